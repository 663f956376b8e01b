// Loading packs into a root without a render system: the load order, the node
// tree with its animations, cameras, lights and material clones.
#include "LoaderTestEngine.h"

#include "Engine/SceneLoader/TextureKindTable.h"

#include <gtest/gtest.h>

#include "Engine/Scene/ParseScene.h"

#include <cmath>
#include <filesystem>
#include <functional>

using namespace ScenePack;

namespace
{
// Adds a lookup by name to the shared loader fixture, which supplies m_pSceneManager, m_pLoader,
// m_Log and the helpers that write and load packs.
class SceneLoaderTest : public CLoaderTest
{
protected:
    Ogre::SceneNode* Node(const std::string& name) { return m_pSceneManager->getSceneNode(name); }
};

// Compares axis by axis within 1e-4, room for values that pass through matrix decomposition and
// interpolation.
void ExpectNear(const Ogre::Vector3& expected, const Ogre::Vector3& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f);
    EXPECT_NEAR(expected.y, actual.y, 1e-4f);
    EXPECT_NEAR(expected.z, actual.z, 1e-4f);
}
} // namespace

TEST_F(SceneLoaderTest, MissingFileThrowsFileNotFoundAndCorruptFileOnlyLogs)
{
    // A missing file is the one failure here that throws, and the exception names Load as its
    // source.
    CSceneLoader loader;
    try {
        loader.Load("Nothing.SSS", m_pSceneManager);
        FAIL() << "no exception";
    } catch (const Ogre::FileNotFoundException& e) {
        EXPECT_EQ(e.getSource(), "CSceneLoader::Load()");
    }

    // Logged, and the caller learns that nothing could be built.
    WriteFile("Corrupt.SSS", std::string("\x0a\xff\xff\xff\x0f garbage", 12));
    EXPECT_FALSE(loader.Load("Corrupt.SSS", m_pSceneManager));
    EXPECT_TRUE(m_Log.Contains("FAILED to parse scene file: : Corrupt.SSS"));

    // An empty pack is a valid empty scene.
    m_Log.Clear();
    // A zero-byte file parses as a scene with nothing in it, so Load succeeds and builds no nodes.
    WriteFile("Empty.SSS", "");
    EXPECT_TRUE(loader.Load("Empty.SSS", m_pSceneManager));
    EXPECT_FALSE(m_Log.Contains("FAILED"));
    EXPECT_EQ(loader.GetNodeCount(), 0u);
}

TEST_F(SceneLoaderTest, PackOverTheSizeLimitIsRefusedBeforeItIsRead)
{
    // Sparse: no disk space, and the loader must not allocate for it either.
    WriteFile("Huge.SSS", "");
    // One byte over kMaxPackBytes, the smallest size the limit must refuse; Load reports a read
    // failure and builds nothing.
    std::filesystem::resize_file(m_ResourceDir + "/Huge.SSS", ScenePack::kMaxPackBytes + 1);
    CSceneLoader loader;
    EXPECT_FALSE(loader.Load("Huge.SSS", m_pSceneManager));
    EXPECT_TRUE(m_Log.Contains("FAILED to read scene file Huge.SSS"));
    EXPECT_EQ(loader.GetNodeCount(), 0u);
}

TEST_F(SceneLoaderTest, OneBadObjectCostsOnlyItself)
{
    AddTemplate("Diffuse", {"Diffuse"});
    // Builds a three-vertex, one-triangle skinned mesh whose vertices all weigh fully on bone
    // index 0, with bones named in the order given.
    const auto skinned = [](const std::vector<std::string>& bones) {
        CMeshBuilder skin("Stone", CVertexFormat{.m_bSkinned = true});
        for (const std::string& bone : bones)
            skin.AddBone(bone);
        for (int i = 0; i < 3; ++i)
            skin.AddVertex({.m_Position = {float(i), float(i % 2), 0}, .m_Influences = {CInfluence{0, 1.0f}}});
        skin.AddTriangle(0, 1, 2);
        return skin;
    };
    const struct
    {
        const char* m_pName;
        std::function<void(Scene&)> m_Add; // the bad object, before a good one
        const char* m_pLogged;
        std::function<void(Ogre::SceneManager*)> m_Check;
    } cases[] = {
        {"light named like an object",
            [](Scene& scene) {
                // The light reuses the name of a geometry object added first; the light is still
                // made, but on a node other than the object's.
                CSceneBuilder pack;
                pack.AddGeomObject("Rock");
                *scene.add_geom_objects() = pack.GetScene().geom_objects(0);
                *scene.add_lights() = CSceneBuilder().AddLight("Rock", POINT, CMatrix4());
            },
            "Node Rock exists already",
            [](Ogre::SceneManager* pScene) {
                EXPECT_TRUE(pScene->hasLight("Rock"));
                EXPECT_NE(pScene->getLight("Rock")->getParentSceneNode(), pScene->getSceneNode("Rock"));
            }},
        {"object without a name",
            [](Scene& scene) {
                CSceneBuilder pack;
                pack.AddGeomObject("Nameless");
                // Child names an empty parent and so hangs from the root; it must still load after
                // the nameless object is left out.
                pack.AddGeomObject("Child", CMatrix4(), "");
                *scene.add_geom_objects() = pack.GetScene().geom_objects(0);
                scene.mutable_geom_objects(0)->mutable_properties()->set_name("");
                *scene.add_geom_objects() = pack.GetScene().geom_objects(1);
            },
            "A geometry object without a name in Raw.SSS is left out",
            [](Ogre::SceneManager* pScene) { EXPECT_TRUE(pScene->hasSceneNode("Child")); }},
        {"skinned mesh with a bone named twice",
            [&skinned](Scene& scene) {
                CSceneBuilder pack;
                pack.AddGeomObject("Arm");
                // Arm is both a node of its own and the first of Body's bones; after the edit
                // below both bone indices name Arm.
                pack.AddMesh(pack.AddGeomObject("Body"), skinned({"Arm", "Hand"}));
                for (const GeomObject& object : pack.GetScene().geom_objects())
                    *scene.add_geom_objects() = object;
                // The writer lists a name once: the second index names it again here.
                scene.mutable_geom_objects(1)->mutable_frames(0)->mutable_meshes(0)->mutable_bones(1)->set_name("Arm");
            },
            "Mesh Body_mesh is loaded without its skeleton",
            [](Ogre::SceneManager* pScene) {
                // The entity survives with its one submesh; only the skeleton is lost.
                ASSERT_TRUE(pScene->hasEntity("Body"));
                EXPECT_FALSE(pScene->getEntity("Body")->getMesh()->hasSkeleton());
                EXPECT_EQ(pScene->getEntity("Body")->getMesh()->getNumSubMeshes(), 1u);
            }},
    };
    // Each case starts from an empty scene with no cameras, no meshes and a clear log, so names
    // from an earlier case cannot clash and the log check sees only this load.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        m_pSceneManager->clearScene();
        m_pSceneManager->destroyAllCameras();
        Ogre::MeshManager::getSingleton().removeAll();
        m_Log.Clear();
        Scene scene;
        c.m_Add(scene);
        // The good object follows the bad one, so finding it proves the loader carried on past the
        // failure.
        CSceneBuilder after;
        after.AddGeomObject("After");
        *scene.add_geom_objects() = after.GetScene().geom_objects(0);
        ASSERT_NO_THROW(LoadRaw(scene));
        EXPECT_TRUE(m_pSceneManager->hasSceneNode("After"));
        EXPECT_TRUE(m_Log.Contains(c.m_pLogged));
        c.m_Check(m_pSceneManager);
    }
}

TEST_F(SceneLoaderTest, NodeTreeParentsCamerasAndNullEntries)
{
    CSceneBuilder pack;
    // The child comes first in the file.
    pack.AddGeomObject("Child", CMatrix4::Translation({1, 0, 0}), "Parent");
    pack.AddGeomObject("Parent", CMatrix4::Translation({0, 2, 0}));
    pack.AddCamera("Cam", CMatrix4::Translation({0, 0, 5}), CPerspective(), "Parent");
    pack.AddLight("Lamp", POINT, CMatrix4(), CColour(), "Cam");
    pack.AddLight("Sun", DIRECTIONAL, CMatrix4(), CColour(), "Scene Root");
    // The application's node: every loaded node carries its user value.
    int application = 0;
    // App exists before the load and holds a pointer as its user value; every node the load
    // creates must carry the same pointer.
    m_pSceneManager->getRootSceneNode()->createChildSceneNode("App")->getUserObjectBindings().setUserAny(Ogre::Any(&application));
    LoadPack(pack);
    EXPECT_EQ(Ogre::any_cast<int*>(Node("Child")->getUserObjectBindings().getUserAny()), &application);
    EXPECT_EQ(Ogre::any_cast<int*>(Node("Lamp")->getUserObjectBindings().getUserAny()), &application);

    EXPECT_EQ(Node("Child")->getParent(), Node("Parent"));
    EXPECT_EQ(Node("Parent")->getParent(), m_pSceneManager->getRootSceneNode());
    // Child's local (1, 0, 0) under Parent's (0, 2, 0) gives (1, 2, 0) in world space.
    ExpectNear({1, 2, 0}, Node("Child")->_getDerivedPosition());
    EXPECT_EQ(Node("Cam")->getParent(), Node("Parent"));
    // A light may hang under a camera's node, and the parent name "Scene Root" means the root
    // itself.
    EXPECT_EQ(Node("Lamp")->getParent(), Node("Cam"));
    EXPECT_EQ(Node("Sun")->getParent(), m_pSceneManager->getRootSceneNode());

    // Nodes by name, plus null entries for the parent names "" (none) and "Scene Root".
    std::vector<std::string> names;
    size_t nulls = 0;
    // Walks every index below GetNodeCount, counting slots that hold no node.
    for (size_t i = 0; i < m_pLoader->GetNodeCount(); ++i) {
        if (Ogre::SceneNode* pNode = m_pLoader->GetNodeAt(i))
            names.push_back(pNode->getName());
        else
            ++nulls;
    }
    // Names come back in sorted order, not file order.
    EXPECT_EQ(names, (std::vector<std::string>{"Cam", "Child", "Lamp", "Parent", "Sun"}));
    EXPECT_EQ(nulls, 1u);
    // An index equal to the count is out of range and gives null instead of throwing.
    EXPECT_EQ(m_pLoader->GetNodeAt(m_pLoader->GetNodeCount()), nullptr);
}

TEST_F(SceneLoaderTest, ParentCycleHangsUnderTheRootAndDuplicateObjectsWarn)
{
    CSceneBuilder pack;
    // A and B name each other as parent and Self names itself, so none can be built under the
    // parent it asks for.
    pack.AddGeomObject("A", CMatrix4(), "B");
    pack.AddGeomObject("B", CMatrix4(), "A");
    pack.AddGeomObject("Self", CMatrix4(), "Self");
    Scene scene = pack.GetScene();
    // A second copy of A makes the loader warn that A already exists.
    scene.add_geom_objects()->CopyFrom(scene.geom_objects(0));
    LoadRaw(scene);

    // A asks for B first; B finds A under construction and hangs under the root.
    EXPECT_EQ(Node("B")->getParent(), m_pSceneManager->getRootSceneNode());
    EXPECT_EQ(Node("A")->getParent(), Node("B"));
    EXPECT_EQ(Node("Self")->getParent(), m_pSceneManager->getRootSceneNode());
    EXPECT_TRUE(m_Log.Contains("own ancestor"));
    EXPECT_TRUE(m_Log.Contains("Warning: Already has A when loading Raw.SSS"));
}

TEST_F(SceneLoaderTest, LongParentChainIsBuiltWithoutRecursion)
{
    // Listed leaf first, so every ancestor must be made before its child.
    constexpr int kDepth = 200000;
    Scene scene;
    CSceneBuilder one;
    one.AddGeomObject("Template");
    const GeomObject& model = one.GetScene().geom_objects(0);
    // Runs from N199999 down to N0, so the first object read needs 199999 ancestors made before
    // it.
    for (int i = kDepth - 1; i >= 0; --i) {
        GeomObject& object = *scene.add_geom_objects();
        object = model;
        object.mutable_properties()->set_name("N" + std::to_string(i));
        // Only N0 has no parent and ends under the root.
        if (i > 0)
            object.mutable_properties()->set_parent("N" + std::to_string(i - 1));
    }
    LoadRaw(scene);
    EXPECT_EQ(Node("N199999")->getParent(), Node("N199998"));
    EXPECT_EQ(Node("N0")->getParent(), m_pSceneManager->getRootSceneNode());
    // OGRE's own recursion must not meet this chain: it goes leaf first.
    for (int i = kDepth - 1; i >= 0; --i)
        m_pSceneManager->destroySceneNode("N" + std::to_string(i));
}

TEST_F(SceneLoaderTest, NodeAnimationKeysAndMidTime)
{
    CSceneBuilder pack;
    // The base transform becomes the key at time 0 and the two added keys follow at 1000 and 2500
    // ms, three keys in all.
    GeomObject& object = pack.AddGeomObject("Boat", CMatrix4::Translation({0, 0, 0}));
    CSceneBuilder::AddTransformKey(*object.mutable_properties(), 1000, CMatrix4::Translation({10, 0, 0}));
    CSceneBuilder::AddTransformKey(*object.mutable_properties(), 2500,
        CMatrix4::Transform({10, 0, 0}, CMatrix4::Rotation({0, 1, 0}, 1.5707963f), {2, 2, 2}));
    // Still has a single transform, so it gets no animation.
    pack.AddGeomObject("Still", CMatrix4::Translation({3, 0, 0}));
    LoadPack(pack);

    ASSERT_TRUE(m_pSceneManager->hasAnimation("Boat_anim"));
    EXPECT_FALSE(m_pSceneManager->hasAnimation("Still_anim"));
    Ogre::Animation* pAnimation = m_pSceneManager->getAnimation("Boat_anim");
    // Key times are in milliseconds and the length in seconds: 2500 ms gives 2.5.
    EXPECT_FLOAT_EQ(pAnimation->getLength(), 2.5f);
    EXPECT_EQ(pAnimation->getInterpolationMode(), Ogre::Animation::IM_LINEAR);
    Ogre::NodeAnimationTrack* pTrack = pAnimation->getNodeTrack(0);
    ASSERT_EQ(pTrack->getNumKeyFrames(), 3u);
    EXPECT_FLOAT_EQ(pTrack->getKeyFrame(1)->getTime(), 1.0f);

    // Before playing, the node stands at the first key; halfway to the second, halfway there.
    Ogre::SceneNode* pNode = Node("Boat");
    ExpectNear(Ogre::Vector3::ZERO, pNode->getPosition());
    Ogre::AnimationState* pState = m_pSceneManager->createAnimationState("Boat_anim");
    pState->setEnabled(true);
    pState->setLoop(false);
    // 0.5 s lies halfway between the keys at 0 and 1 s, so linear interpolation of (0, 0, 0) and
    // (10, 0, 0) gives (5, 0, 0).
    pState->setTimePosition(0.5f);
    m_pSceneManager->_applySceneAnimations();
    ExpectNear({5, 0, 0}, pNode->getPosition());
    // At the last key the node takes that key's full transform: translation (10, 0, 0), scale 2 on
    // each axis, and a quarter turn about Y that carries +X to -Z.
    pState->setTimePosition(2.5f);
    m_pSceneManager->_applySceneAnimations();
    ExpectNear({10, 0, 0}, pNode->getPosition());
    ExpectNear({2, 2, 2}, pNode->getScale());
    ExpectNear({0, 0, -1}, pNode->getOrientation() * Ogre::Vector3::UNIT_X);
}

TEST_F(SceneLoaderTest, UnusableTransformsGiveIdentityWithALogLine)
{
    CSceneBuilder pack;
    pack.AddGeomObject("NoTransform");
    pack.AddGeomObject("Short");
    pack.AddGeomObject("Projective");
    pack.AddGeomObject("Backwards");
    pack.AddGeomObject("Flat", CMatrix4::Scale({1, 0, 1}));
    Scene scene = pack.GetScene();
    // Four ways to spoil the one transform: none at all, only nine of its values, a nonzero entry
    // at row 3 column 0, and a zero scale on Y.
    scene.mutable_geom_objects(0)->mutable_properties()->clear_transforms();
    scene.mutable_geom_objects(1)->mutable_properties()->mutable_transforms(0)->mutable_matrix()->mutable_values()->Truncate(9);
    CMatrix4 projective = CMatrix4::Translation({4, 0, 0});
    projective(3, 0) = 0.5f;
    projective.WriteTo(*scene.mutable_geom_objects(2)->mutable_properties()->mutable_transforms(0)->mutable_matrix());
    // Keys at 1000 then 500 ms.
    ObjectProperties& backwards = *scene.mutable_geom_objects(3)->mutable_properties();
    // The first key moves to 1000 ms and the second is added at 500 ms, so times fall.
    backwards.mutable_transforms(0)->set_time(1000);
    MatrixFrame& second = *backwards.add_transforms();
    second.set_time(500);
    CMatrix4::Translation({1, 0, 0}).WriteTo(*second.mutable_matrix());
    // Keys that ascend but end at 0 ms: an animation of no length.
    ObjectProperties& early = *scene.add_geom_objects()->mutable_properties();
    early.set_name("Early");
    // Times -500 then 0 do ascend, but ending at 0 ms leaves nothing to play.
    for (int time : {-500, 0}) {
        MatrixFrame& key = *early.add_transforms();
        key.set_time(time);
        CMatrix4::Translation({1, 0, 0}).WriteTo(*key.mutable_matrix());
    }
    LoadRaw(scene);

    // Each spoiled node is still built, at the origin with unit scale, and named in the log.
    for (const char* pName : {"NoTransform", "Short", "Projective", "Flat"}) {
        SCOPED_TRACE(pName);
        ExpectNear(Ogre::Vector3::ZERO, Node(pName)->getPosition());
        ExpectNear(Ogre::Vector3::UNIT_SCALE, Node(pName)->getScale());
        EXPECT_TRUE(m_Log.Contains(std::string("Node ") + pName + " has no usable transform"));
    }
    // Keys that fall or end at 0 ms cost only the animation; the node itself is kept.
    EXPECT_FALSE(m_pSceneManager->hasAnimation("Backwards_anim"));
    EXPECT_TRUE(m_Log.Contains("Node Backwards has key times that do not ascend"));
    EXPECT_FALSE(m_pSceneManager->hasAnimation("Early_anim"));
    EXPECT_TRUE(m_Log.Contains("Node Early has keys that end at 0 ms"));
}

TEST_F(SceneLoaderTest, CameraFromDirect3DProjectionAndDegenerateOnes)
{
    CSceneBuilder pack;
    // The camera is stored as a projection matrix; field of view, aspect ratio and clip distances
    // are read back out of it.
    pack.AddCamera("Cam", CMatrix4::Translation({0, 1, 0}), CPerspective{1.0471976f, 16.0f / 9.0f, 1.0f, 1000.0f});
    pack.AddCamera("Flat", CMatrix4(), CPerspective());
    Scene scene = pack.GetScene();
    // m10 = 1 means far = infinity / 0.
    scene.mutable_cameras(1)->mutable_projection()->set_values(10, 1.0f);
    // A second copy of Cam is logged as a duplicate camera.
    scene.add_cameras()->CopyFrom(scene.cameras(0));
    LoadRaw(scene);

    Ogre::Camera* pCamera = m_pSceneManager->getCamera("Cam");
    EXPECT_NEAR(pCamera->getFOVy().valueRadians(), 1.0471976f, 1e-5f);
    EXPECT_NEAR(pCamera->getAspectRatio(), 16.0f / 9.0f, 1e-5f);
    EXPECT_NEAR(pCamera->getNearClipDistance(), 1.0f, 1e-3f);
    EXPECT_NEAR(pCamera->getFarClipDistance(), 1000.0f, 0.5f);
    EXPECT_EQ(pCamera->getParentSceneNode(), Node("Cam"));

    Ogre::Camera* pFlat = m_pSceneManager->getCamera("Flat");
    // Even the unusable projection leaves finite clip distances, along with a log line naming the
    // camera.
    EXPECT_TRUE(std::isfinite(pFlat->getFarClipDistance()));
    EXPECT_TRUE(std::isfinite(pFlat->getNearClipDistance()));
    EXPECT_TRUE(m_Log.Contains("Camera Flat has no usable projection"));
    EXPECT_TRUE(m_Log.Contains("Already has camera: Cam"));
}

TEST_F(SceneLoaderTest, LightKindsColoursAndAttenuation)
{
    CSceneBuilder pack;
    pack.AddLight("Point", POINT, CMatrix4(), CColour{1.0f, 0.5f, 0.25f, 1.0f});
    // Only the range of 50 and the quadratic 0.01 are checked here; the 1.0 and 0.1 arguments are
    // not.
    CSceneBuilder::SetAttenuation(pack.AddLight("Spot", SPOT, CMatrix4()), 50.0f, 1.0f, 0.1f, 0.01f);
    Light& partial = pack.AddLight("Sun", DIRECTIONAL, CMatrix4());
    partial.set_range(10.0f);
    LoadPack(pack);

    Ogre::Light* pPoint = m_pSceneManager->getLight("Point");
    EXPECT_EQ(pPoint->getType(), Ogre::Light::LT_POINT);
    // The expected colour takes ColourValue's default alpha of 1, the same alpha the pack gave.
    EXPECT_EQ(pPoint->getDiffuseColour(), Ogre::ColourValue(1.0f, 0.5f, 0.25f));
    Ogre::Light* pSpot = m_pSceneManager->getLight("Spot");
    EXPECT_EQ(pSpot->getType(), Ogre::Light::LT_SPOTLIGHT);
    EXPECT_FLOAT_EQ(pSpot->getAttenuationRange(), 50.0f);
    EXPECT_FLOAT_EQ(pSpot->getAttenuationQuadric(), 0.01f);
    Ogre::Light* pSun = m_pSceneManager->getLight("Sun");
    EXPECT_EQ(pSun->getType(), Ogre::Light::LT_DIRECTIONAL);
    // A range alone keeps the engine's default attenuation.
    EXPECT_FLOAT_EQ(pSun->getAttenuationRange(), 100000.0f);
    // Each light sits on a node named after it.
    EXPECT_EQ(pSun->getParentSceneNode(), Node("Sun"));
}

TEST(TextureKindTableTest, TemplateNames)
{
    // Known maps are listed in one fixed order whatever order they come in, and no map or an
    // unknown one falls back to Diffuse: {"Light", "Diffuse"} gives "Diffuse-Lightmap", and
    // Specular adds nothing to "Diffuse-Bump".
    const TextureKindTable table;
    const struct
    {
        std::vector<std::string> m_Maps;
        const char* m_pExpected;
    } cases[] = {
        {{}, "Diffuse"},
        {{"Diffuse"}, "Diffuse"},
        {{"Unknown"}, "Diffuse"},
        {{"Diffuse", "Bump", "Specular"}, "Diffuse-Bump"},
        {{"DiffuseAlpha"}, "DiffuseAlpha"},
        {{"Light", "Diffuse"}, "Diffuse-Lightmap"},
        {{"Environment", "EnvAlpha", "Diffuse"}, "Diffuse-EnvironmentAlpha-Environment"},
        {{"DiffuseAlpha", "Diffuse"}, "Diffuse-DiffuseAlpha"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.GetTemplateName(c.m_Maps), c.m_pExpected);
}

TEST_F(SceneLoaderTest, MaterialClonesTemplateWithColoursUnitsAndAlphaReject)
{
    // Only these two templates exist, so a material whose maps ask for any other template is not
    // made.
    AddTemplate("Diffuse-Bump", {"Diffuse", "Bump"});
    AddTemplate("Diffuse", {"Diffuse"});
    CSceneBuilder pack;
    // The maps select the Diffuse-Bump template, and the colour, alpha 0.75 included, becomes the
    // pass diffuse; Bumpy, made with true as third argument, is expected unculled while Plain
    // keeps anticlockwise culling.
    Material& bumpy = pack.AddMaterial("Bumpy", CColour{0.5f, 0.25f, 1.0f, 0.75f}, true);
    // The Diffuse map reads texture coordinate set 1, and its address mode is checked for u and v
    // apart.
    CSceneBuilder::AddTextureMap(bumpy, "Diffuse", "stone.png", 1).set_address_mode(0x18);
    CSceneBuilder::AddTextureMap(bumpy, "Bump", "stone_n.png");
    CSceneBuilder::AddTextureMap(bumpy, "Specular", "stone_s.png");
    // 128 makes the pass reject alpha not greater than 128; 0 gives an always-pass function.
    bumpy.set_alpha_reject(128);
    pack.AddMaterial("Plain").set_alpha_reject(0);
    pack.AddMaterial("Over").set_alpha_reject(300);
    // A light map alone asks for a Lightmap template that is not there, so Orphan is left out and
    // the missing template logged.
    CSceneBuilder::AddTextureMap(pack.AddMaterial("Orphan"), "Light", "light.png");
    LoadPack(pack);

    Ogre::MaterialPtr pBumpy = Ogre::MaterialManager::getSingleton().getByName("Bumpy");
    ASSERT_TRUE(pBumpy);
    EXPECT_EQ(pBumpy->getGroup(), Ogre::RGN_DEFAULT);
    Ogre::Pass* pPass = pBumpy->getTechnique(0)->getPass(0);
    EXPECT_EQ(pPass->getDiffuse(), Ogre::ColourValue(0.5f, 0.25f, 1.0f, 0.75f));
    EXPECT_EQ(pPass->getCullingMode(), Ogre::CULL_NONE);
    EXPECT_TRUE(pPass->getLightingEnabled());
    EXPECT_EQ(pPass->getAlphaRejectFunction(), Ogre::CMPF_GREATER);
    EXPECT_EQ(pPass->getAlphaRejectValue(), 128);
    Ogre::TextureUnitState* pDiffuse = pPass->getTextureUnitState("Diffuse");
    EXPECT_EQ(pDiffuse->getTextureCoordSet(), 1u);
    EXPECT_EQ(pDiffuse->getTextureAddressingMode().u, Ogre::TAM_CLAMP);
    EXPECT_EQ(pDiffuse->getTextureAddressingMode().v, Ogre::TAM_MIRROR);
    // MaterialHasBump is static and gives false both for a material without a Bump map and for a
    // name that was never loaded.
    EXPECT_TRUE(CSceneLoader::MaterialHasBump("Bumpy"));

    Ogre::Pass* pPlain = Ogre::MaterialManager::getSingleton().getByName("Plain")->getTechnique(0)->getPass(0);
    EXPECT_EQ(pPlain->getAlphaRejectFunction(), Ogre::CMPF_ALWAYS_PASS);
    EXPECT_EQ(pPlain->getCullingMode(), Ogre::CULL_ANTICLOCKWISE);
    EXPECT_FALSE(CSceneLoader::MaterialHasBump("Plain"));
    EXPECT_FALSE(CSceneLoader::MaterialHasBump("NoSuchMaterial"));
    // 300 would wrap to 44 as a byte.
    Ogre::Pass* pOver = Ogre::MaterialManager::getSingleton().getByName("Over")->getTechnique(0)->getPass(0);
    EXPECT_EQ(pOver->getAlphaRejectValue(), 255);

    EXPECT_FALSE(Ogre::MaterialManager::getSingleton().getByName("Orphan"));
    EXPECT_TRUE(m_Log.Contains("FAILED to find material Lightmap"));
    EXPECT_FALSE(m_Log.Contains("FAILED to find material Diffuse"));
}

TEST_F(SceneLoaderTest, FirstDefinitionOfAMaterialWins)
{
    AddTemplate("Diffuse", {"Diffuse"});
    CSceneBuilder first;
    first.AddMaterial("Shared", CColour{1, 0, 0, 1});
    // Shared is loaded from two packs in turn; the second definition leaves the first pack's red
    // in place.
    LoadPack(first, "First.SSS");
    CSceneBuilder second;
    second.AddMaterial("Shared", CColour{0, 1, 0, 1});
    LoadPack(second, "Second.SSS");
    EXPECT_EQ(Ogre::MaterialManager::getSingleton().getByName("Shared")->getTechnique(0)->getPass(0)->getDiffuse(),
        Ogre::ColourValue(1, 0, 0, 1));
}
