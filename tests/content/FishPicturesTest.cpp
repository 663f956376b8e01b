// The fish rigs as the pond draws them: the pack's bodies with clones of the
// fish templates, skinned on the GPU, straight and bent. Pictures are kept in
// <build>/tests/content-output/FishPicturesTest to judge the rigs by eye.
#include "ContentEngine.h"

#include "Engine/MaterialHelpers.h"
#include "Engine/SceneLoader/SceneLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace
{
// Pictures are 640 by 360; the camera's aspect ratio and the pixel indexing in the first test both
// use these values, so changing them here keeps all three in step.
constexpr unsigned kWidth = 640;
constexpr unsigned kHeight = 360;

std::string OutputFolder()
{
    // create_directories does nothing if the folder already exists, so every call can safely
    // return the same path.
    const std::string folder = std::string(MIREL_TEST_OUTPUT_DIR) + "/FishPicturesTest";
    std::filesystem::create_directories(folder);
    return folder;
}

std::string Name(int n, const char* part)
{
    char name[64];
    // For example, n = 3 and part "body01" give "Fish03_body01". This is how the loaded scene's
    // nodes and entities are looked up for each fish.
    std::snprintf(name, sizeof(name), "Fish%02d_%s", n, part);
    return name;
}

std::string MaterialName(int n)
{
    char name[16];
    // The material base name has a space and no underscore: n = 3 gives "Fish 03".
    std::snprintf(name, sizeof(name), "Fish %02d", n);
    return name;
}

// The clones the fish code makes: body and fins from "Mirelfish", the eyes
// from "MirelfishEyes", each taking the pack material's textures.
void Dress(Ogre::SceneManager* pScene, int n)
{
    const std::string base = MaterialName(n);
    // ASSERT_TRUE inside a void helper returns only from Dress, so a failed clone skips the rest
    // of this fish's dressing while SetUp goes on.
    ASSERT_TRUE(CloneMaterial("Mirelfish", base + "_shader"));
    ASSERT_TRUE(CloneMaterial("Mirelfish", base + "_01_shader"));
    ASSERT_TRUE(CloneMaterial("MirelfishEyes", base + "_eyes_shader"));
    // The body clone takes textures from "Fish 03", the fin clone from "Fish 03_01", and the eye
    // clone from "Fish 03" again.
    CopyCloneProperties(base, base + "_shader");
    CopyCloneProperties(base + "_01", base + "_01_shader");
    CopyCloneProperties(base, base + "_eyes_shader");
    // All three clones cull anticlockwise-wound faces instead of Ogre's default clockwise culling.
    for (const char* suffix : {"_shader", "_01_shader", "_eyes_shader"})
        Ogre::MaterialManager::getSingleton().getByName(base + suffix)->setCullingMode(Ogre::CULL_ANTICLOCKWISE);
    Ogre::Entity* pBody = pScene->getEntity(Name(n, "body01"));
    // Sub-entity 1 takes the body shader and sub-entity 0 takes the "_01" shader, matching the
    // texture sources copied above.
    pBody->getSubEntity(1)->setMaterialName(base + "_shader");
    pBody->getSubEntity(0)->setMaterialName(base + "_01_shader");
    for (const char* eye : {"eye01", "eye02"})
        static_cast<Ogre::Entity*>(pScene->getSceneNode(Name(n, eye))->getAttachedObject(0))->getSubEntity(0)->setMaterialName(base + "_eyes_shader");
    // Manually controlled bones keep the orientations that Bend and PoseKeyframedBones give them.
    for (Ogre::Bone* pBone : pBody->getSkeleton()->getBones())
        pBone->setManuallyControlled(true);
}

// Puts fish n's anchor (and the body beside it) at the place, turned about z.
void Place(Ogre::SceneManager* pScene, int n, const Ogre::Vector3& at, Ogre::Radian heading)
{
    // Both nodes get the same transform, so the anchor and the skinned body stay together.
    for (const char* node : {"Dummy01", "body01"}) {
        Ogre::SceneNode* pNode = pScene->getSceneNode(Name(n, node));
        pNode->setPosition(at);
        // Headings turn about z, which is up in this scene.
        pNode->setOrientation(Ogre::Quaternion(heading, Ogre::Vector3::UNIT_Z));
    }
}

// Turns Bone02 ... Bone10 about their parents' -y as the body modifier does.
void Bend(Ogre::SceneManager* pScene, int n, float anglePerBone, float wave)
{
    Ogre::SkeletonInstance* pSkeleton = pScene->getEntity(Name(n, "body01"))->getSkeleton();
    // Nine bones, Bone02 to Bone10; each turn is relative to its parent, so the turns add up along
    // the chain.
    for (int k = 2; k <= 10; ++k) {
        char name[32];
        std::snprintf(name, sizeof(name), "Fish%02d_Bone%02d", n, k);
        Ogre::Bone* pBone = pSkeleton->getBone(name);
        // Resetting first stops bends from piling up across calls, so Bend(..., 0, 0) makes the
        // fish straight again.
        pBone->resetToInitialState();
        // With wave 0 every bone turns by anglePerBone; 0.12 gives 1.08 rad over the chain. With
        // anglePerBone 0 and wave 0.25, Bone02 turns 0.25*sin(1.6)*2/8 ≈ 0.062 rad and Bone10
        // turns 0.25*sin(8)*10/8 ≈ 0.309 rad.
        const float angle = anglePerBone + wave * std::sin(0.8f * static_cast<float>(k)) * static_cast<float>(k) / 8.0f;
        pBone->setOrientation(Ogre::Quaternion(Ogre::Radian(angle), Ogre::Vector3::NEGATIVE_UNIT_Y) * pBone->getOrientation());
    }
}

// Poses the keyframed bones as their players would at time t: each bone
// takes its node's transform from "<bone>_anim".
void PoseKeyframedBones(Ogre::SceneManager* pScene, int n, float t)
{
    for (Ogre::Bone* pBone : pScene->getEntity(Name(n, "body01"))->getSkeleton()->getBones()) {
        // Only bones that have an animation named "<bone>_anim" are posed; all others keep their
        // current state.
        const std::string animation = pBone->getName() + "_anim";
        if (!pScene->hasAnimation(animation))
            continue;
        Ogre::Animation* pAnimation = pScene->getAnimation(animation);
        // The animation drives a scene node that has the bone's name, not the bone itself, so its
        // result is read back from that node.
        Ogre::SceneNode* pNode = pScene->getSceneNode(pBone->getName());
        pNode->resetToInitialState();
        // fmod wraps t into the loop, so any t lands inside the animation's length.
        pAnimation->apply(std::fmod(t, pAnimation->getLength()));
        // The node's local transform is copied onto the bone.
        pBone->setPosition(pNode->getPosition());
        pBone->setOrientation(pNode->getOrientation());
    }
}

// Sums the absolute byte differences and divides by 255. One pixel going from black to white in
// all three channels adds 3.0. The bytes promote to int, so the subtraction cannot wrap. b must be
// at least as long as a.
double Difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return sum / 255.0;
}

class FishPicturesTest : public CContentEngineTest
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh scene manager, so poses and placements never leak between tests.
        m_pScene = s_pEngine->GetRoot().createSceneManager();
        // Clearing the log limits the first test's error check to messages from this setup and its
        // render.
        s_pEngine->ClearLog();
        CSceneLoader loader;
        loader.Load("Mirel_units.SSS", m_pScene);
        m_pScene->setAmbientLight(Ogre::ColourValue(0.35f, 0.35f, 0.35f));
        m_pLightNode = m_pScene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(250, -350, 1100));
        m_pLightNode->attachObject(m_pScene->createLight("FishTestLight"));
        m_pCamera = m_pScene->createCamera("FishCamera");
        m_pCamera->setNearClipDistance(1.0f);
        m_pCamera->setAspectRatio(static_cast<float>(kWidth) / kHeight);
        m_pCamera->setFOVy(Ogre::Degree(50));
        m_pCameraNode = m_pScene->getRootSceneNode()->createChildSceneNode();
        m_pCameraNode->attachObject(m_pCamera);
        // All eight fish are dressed before any test places or bends them.
        for (int n = 1; n <= 8; ++n)
            Dress(m_pScene, n);
    }
    void TearDown() override
    {
        s_pEngine->GetRoot().destroySceneManager(m_pScene);
        // Meshes and skeletons are unloaded so the next SetUp loads them fresh.
        Ogre::MeshManager::getSingleton().removeAll();
        Ogre::SkeletonManager::getSingleton().removeAll();
    }
    void Look(const Ogre::Vector3& eye, const Ogre::Vector3& target, const Ogre::Vector3& up)
    {
        m_pCameraNode->setPosition(eye);
        // Without a fixed yaw axis, the orientation set below can roll freely.
        m_pCameraNode->setFixedYawAxis(false);
        m_pCameraNode->lookAt(target, Ogre::Node::TS_WORLD);
        const Ogre::Vector3 back = (eye - target).normalisedCopy();
        const Ogre::Vector3 right = up.crossProduct(back).normalisedCopy();
        // The camera looks down its local -z, so its axes are right = up × back and y = back ×
        // right. For eye (0,0,120), target at the origin and up (0,1,0), this gives the identity
        // orientation.
        m_pCameraNode->setOrientation(Ogre::Quaternion(right, back.crossProduct(right), back));
    }
    std::vector<unsigned char> Shoot(const std::string& name)
    {
        // The render comes back as tightly packed RGB rows, 3 bytes per pixel.
        const std::vector<unsigned char> picture = s_pEngine->Render(m_pCamera, kWidth, kHeight);
        CContentEngine::SavePng(OutputFolder() + "/" + name + ".png", picture, kWidth, kHeight);
        return picture;
    }

    Ogre::SceneManager* m_pScene = nullptr;
    Ogre::Camera* m_pCamera = nullptr;
    Ogre::SceneNode* m_pCameraNode = nullptr;
    Ogre::SceneNode* m_pLightNode = nullptr;
};
} // namespace

TEST_F(FishPicturesTest, EightFishFromAboveEachColouredTheirOwnWay)
{
    // Two rows of four: x = -150, -50, 50, 150, with y = 45 for fish 1 to 4 and y = -75 for fish 5
    // to 8.
    for (int n = 1; n <= 8; ++n)
        Place(m_pScene, n, Ogre::Vector3(-150.0f + 100.0f * static_cast<float>((n - 1) % 4), (n <= 4 ? 45.0f : -75.0f), 0),
            Ogre::Degree(0));
    // The camera is straight above at z = 330, centred on y = -15, halfway between the two rows.
    Look({0, -15, 330}, {0, -15, 0}, {0, 1, 0});
    const std::vector<unsigned char> picture = Shoot("EightFromAbove");
    for (const std::string& line : s_pEngine->GetLog())
        EXPECT_TRUE(line.find("rror") == std::string::npos && line.find("GLSL") == std::string::npos) << line;
    // Each fish covers its own patch of the picture in a colour of its own.
    std::vector<Ogre::ColourValue> means;
    for (int n = 1; n <= 8; ++n) {
        Ogre::Vector3 centre = m_pScene->getSceneNode(Name(n, "Dummy01"))->getPosition() + Ogre::Vector3(0, -12, 0);
        // Ogre's Matrix4 times Vector3 divides by w, which leaves the point in normalised device
        // coordinates.
        const Ogre::Vector3 projected = m_pCamera->getProjectionMatrix() * (m_pCamera->getViewMatrix() * centre);
        const int cx = static_cast<int>((projected.x * 0.5f + 0.5f) * kWidth);
        // The y value is flipped because picture rows run from top to bottom.
        const int cy = static_cast<int>((0.5f - projected.y * 0.5f) * kHeight);
        Ogre::ColourValue sum(0, 0, 0, 0);
        int count = 0;
        // The window is 51 rows by 17 columns, 867 pixels; more than 200 of them must be
        // non-background.
        for (int y = cy - 25; y <= cy + 25; ++y)
            for (int x = cx - 8; x <= cx + 8; ++x) {
                const unsigned char* p = &picture[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 3];
                if (p[0] + p[1] + p[2] < 60)
                    continue; // background
                sum += Ogre::ColourValue(p[0], p[1], p[2], 0) / 255.0f;
                ++count;
            }
        EXPECT_GT(count, 200) << "fish " << n << " is not where it was put";
        // The max keeps an empty patch from dividing by zero.
        means.push_back(sum / static_cast<float>(std::max(count, 1)));
    }
    // All 28 pairs must differ by more than 0.06 in summed channel distance.
    for (size_t a = 0; a < means.size(); ++a)
        for (size_t b = a + 1; b < means.size(); ++b) {
            const Ogre::ColourValue d = means[a] - means[b];
            EXPECT_GT(std::fabs(d.r) + std::fabs(d.g) + std::fabs(d.b), 0.06) << "fish " << a + 1 << " and " << b + 1 << " look alike";
        }
}

TEST_F(FishPicturesTest, BonesBendTheBodyAndItsTail)
{
    // Every fish is moved far off, then fish 1 alone is placed in view.
    for (int n = 1; n <= 8; ++n)
        Place(m_pScene, n, Ogre::Vector3(1000.0f * static_cast<float>(n), 0, 0), Ogre::Degree(0));
    Place(m_pScene, 1, Ogre::Vector3(0, 20, 0), Ogre::Degree(0));
    Look({0, 0, 120}, {0, 0, 0}, {0, 1, 0});
    const std::vector<unsigned char> straight = Shoot("OneStraight");
    // Turns about -y swing the tail to the fish's left (-x): inside a left turn.
    Bend(m_pScene, 1, 0.12f, 0.0f);
    const std::vector<unsigned char> bent = Shoot("OneTurningLeft");
    EXPECT_GT(Difference(straight, bent), 200.0);
    Bend(m_pScene, 1, 0.0f, 0.25f);
    Shoot("OneSwimming");
    Ogre::Bone* pTail = m_pScene->getEntity(Name(1, "body01"))->getSkeleton()->getBone(Name(1, "Bone10"));
    Bend(m_pScene, 1, 0.12f, 0.0f);
    // The skeleton's transforms are refreshed so the tail's derived position reflects the bend
    // without a render.
    m_pScene->getEntity(Name(1, "body01"))->getSkeleton()->_updateTransforms();
    // The derived position is in the skeleton's space, so -x is the fish's left whatever its
    // placement.
    EXPECT_LT(pTail->_getDerivedPosition().x, -10.0f);

    // From the side, for the shape of body and fins.
    Bend(m_pScene, 1, 0.0f, 0.0f);
    Look({-110, -18, 0}, {0, -18, 0}, {0, 0, 1});
    Shoot("OneFromTheSide");
    Look({-60, 40, 25}, {0, -5, 0}, {0, 0, 1});
    Shoot("OneHeadOn");
    // Fins and mouth a third into their loops.
    PoseKeyframedBones(m_pScene, 1, 0.35f);
    // This shot is taken from the head-on view set above.
    const std::vector<unsigned char> keyed = Shoot("OneFinsMoving");
    Look({0, 0, 120}, {0, 0, 0}, {0, 1, 0});
    Shoot("OneFinsMovingFromAbove");
    PoseKeyframedBones(m_pScene, 1, 0.0f);
    // The head-on view is restored so that both pictures in the comparison share a viewpoint.
    Look({-60, 40, 25}, {0, -5, 0}, {0, 0, 1});
    EXPECT_GT(Difference(keyed, Shoot("OneHeadOn")), 50.0) << "the keys move nothing";
    // A goldfish rig, with its double tail.
    Place(m_pScene, 1, Ogre::Vector3(1000, 0, 0), Ogre::Degree(0));
    Place(m_pScene, 5, Ogre::Vector3(0, 0, 0), Ogre::Degree(0));
    Look({-60, 40, 25}, {0, -5, 0}, {0, 0, 1});
    Shoot("GoldfishHeadOn");
    Look({-30, -100, 60}, {0, -20, 0}, {0, 0, 1});
    Shoot("GoldfishFromBehind");
}

// As the pond's first camera sees them over the bed, without the water (the
// pond draws the fish into its underwater view).
TEST_F(FishPicturesTest, EightFishInThePondFromItsFirstCamera)
{
    // The test light is removed before the pond scene is loaded into the same manager.
    m_pScene->destroyLight("FishTestLight");
    CSceneLoader loader;
    loader.Load("Mirelfish.SSS", m_pScene);
    for (const auto& [name, pObject] : m_pScene->getMovableObjects("Entity"))
        if (name.rfind("Bbox", 0) == 0)
            pObject->setVisible(false);
    for (int n = 1; n <= 8; ++n) {
        const float angle = 0.8f * static_cast<float>(n);
        // x runs from -260 to 265 in steps of 75, z runs from -130 to -200, and y swings by up to
        // 120.
        Place(m_pScene, n, Ogre::Vector3(-260.0f + 75.0f * static_cast<float>(n - 1), 120.0f * std::sin(1.7f * angle), -120.0f - 10.0f * n),
            Ogre::Radian(angle));
        // n%3 - 1 cycles through 0, 1, -1, so fish turn straight, right, or left, each with the
        // same swimming wave.
        Bend(m_pScene, n, 0.03f * static_cast<float>(n % 3 - 1), 0.2f);
    }
    Ogre::Camera* pCamera = m_pScene->getCamera("Camera01");
    const std::vector<unsigned char> picture = s_pEngine->Render(pCamera, kWidth, kHeight);
    CContentEngine::SavePng(OutputFolder() + "/EightInThePond.png", picture, kWidth, kHeight);
    for (int n = 1; n <= 8; ++n)
        Place(m_pScene, n, Ogre::Vector3(0, 0, -5000), Ogre::Degree(0));
    // Moving every fish to z = -5000 and rendering again must change the picture, which proves the
    // fish were visible.
    EXPECT_GT(Difference(picture, s_pEngine->Render(pCamera, kWidth, kHeight)), 100.0) << "the fish do not show";
}
