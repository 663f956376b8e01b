// The pond's soft shadows: built on the first frame from the loaded scene's
// plants, stones and fish, bound to the "Shadow." tuning keys, and taken down
// before a scene load and at shut-down.
#include "pond/LevelShadow.h"
#include "pond/MirelPond.h"

#include "Engine/util/EngineLog.h"
#include "pond/TuningInteger.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

namespace
{
// Row 0 holds the fish settings and row 1 the bottom's. The columns are iterations, steps,
// displacement and light-mask factor. The row number is also the layer index handed to SetBlur.
const char* const kBlurKeys[2][4] = {
    {"Shadow.Blur.Fish.IterNum", "Shadow.Blur.Fish.StepNum", "Shadow.Blur.Fish.Disp", "Shadow.Blur.Fish.LightMaskModulateFactor"},
    {"Shadow.Blur.Bottom.IterNum", "Shadow.Blur.Bottom.StepNum", "Shadow.Blur.Bottom.Disp",
        "Shadow.Blur.Bottom.LightMaskModulateFactor"}};
// The same rows as the blur keys: the caster colour's red, green and blue for the fish and for the
// bottom.
const char* const kColourKeys[2][3] = {
    {"Shadow.Color.Fish.r", "Shadow.Color.Fish.g", "Shadow.Color.Fish.b"},
    {"Shadow.Color.Bottom.r", "Shadow.Color.Bottom.g", "Shadow.Color.Bottom.b"}};
// The projector window's width and height, read through TuningWindowSize.
const char* const kProjectionKeys[2] = {"Shadow.Projective.Width", "Shadow.Projective.Height"};
// Each iteration draws the shadow texture again, a pass per eight steps: what
// values.txt allows keeps the frame's cost bounded, where a huge count would
// stall every frame.
constexpr int kMaxBlurIterations = 8;
// The upper bounds passed with each blur iteration and step count, with zero as the lower bound.
constexpr int kMaxBlurSteps = 64;
Ogre::ColourValue MakeColourValue(float r, float g, float b, float a)
{
    return Ogre::ColourValue(r, g, b, a);
}
} // namespace

// When EnableShadow is below 1, every fish's first-pass "Shadow" unit gets white.png and no level
// shadow is built. Otherwise both SCamera01 and Camera01 must exist. Group 0 takes the floating
// plants and stones, group 1 the fish bodies and eyes, and group 2, only when bBottomLevel is set,
// the underwater entities. frameStarted passes false, so two groups are built.
void CMirelPond::CreateShadows(bool bBottomLevel)
{
    if (m_TuningControl.GetParameter("EnableShadow").Get() < 1.0f) {
        // No shadows: the fish show none rather than the shader's default.
        std::vector<Ogre::Entity*> fish;
        FindEntities("Fish.*", fish);
        for (Ogre::Entity* pEntity : fish)
            for (size_t i = 0; i < pEntity->getNumSubEntities(); ++i) {
                const Ogre::MaterialPtr& pMaterial = pEntity->getSubEntity(i)->getMaterial();
                Ogre::Technique* pTechnique = pMaterial ? pMaterial->getBestTechnique(0) : nullptr;
                Ogre::Pass* pPass = pTechnique && pTechnique->getNumPasses() > 0 ? pTechnique->getPass(0) : nullptr;
                if (Ogre::TextureUnitState* pUnit = pPass ? pPass->getTextureUnitState("Shadow") : nullptr)
                    pUnit->setTextureName("white.png", Ogre::TEX_TYPE_2D);
            }
        return;
    }
    // A scene without its projector or reference camera has no shadows.
    for (const char* pName : {"SCamera01", "Camera01"})
        if (!m_pSceneManager->hasCamera(pName)) {
            EngineLog(std::string("Shadows: the scene has no camera ") + pName + ", so no shadows");
            return;
        }

    std::vector<std::vector<Ogre::Entity*>> groups(bBottomLevel ? 3 : 2);
    for (const char* pPattern : {"Duckweed.*", "Waterlily.*", "Nymphaea.*", "GroupedStones.*"})
        FindEntities(pPattern, groups[0]);
    FindEntities("Fish\\d+_body01", groups[1]);
    FindEntities("Fish\\d+_eye\\d+", groups[1]);
    if (bBottomLevel)
        FindEntities("Underwater.*", groups[2]);
    // One entry per group: the plants and stones are static, the fish are not, and the fish
    // casters get the larger texture (512×256 against 512×128).
    const std::vector<bool> staticFlags{true, false};
    const std::vector<std::pair<unsigned, unsigned>> casterSizes{{512, 128}, {512, 256}};
    Ogre::Camera* pProjector = m_pSceneManager->getCamera("SCamera01");
    m_pLevelShadow = std::make_unique<CLevelShadow>(groups, casterSizes, pProjector, m_pSceneManager, staticFlags);
    // The projector's offset from the reference camera is kept, so ShadowProjectorPosition can
    // place the projector relative to whichever camera is in use.
    m_ProjectorOffset = pProjector->getDerivedPosition() - m_pSceneManager->getCamera("Camera01")->getDerivedPosition();
    RegisterShadowSettings();
    // Placed once: its window is wide enough for every viewpoint's fish.
    const Ogre::Camera* pCurrent = m_pCurrentCamera ? m_pCurrentCamera : m_pSceneManager->getCamera("Camera01");
    m_pLevelShadow->SetProjectorPosition(ShadowProjectorPosition(pCurrent->getDerivedPosition(), m_ProjectorOffset));
    m_pLevelShadow->Update();
    m_pLevelShadow->Invalidate();
}

// Binds the blur, projection and colour keys to the new level shadow. The projection and colour
// handlers hold a raw pointer to it. They stay valid only because DestroyShadows removes them
// before resetting the shadow, so that order must be kept.
void CMirelPond::RegisterShadowSettings()
{
    if (!m_pLevelShadow)
        return;
    for (size_t index = 0; index < 2; ++index) {
        const auto& blur = kBlurKeys[index];
        m_TuningControl.AddHandler4(blur[0], blur[1], blur[2], blur[3],
            [this, index](float iterations, float steps, float displacement, float lightMaskFactor) {
                if (m_pLevelShadow)
                    m_pLevelShadow->SetBlur(TuningInteger(kBlurKeys[index][0], iterations, 0, kMaxBlurIterations),
                        TuningInteger(kBlurKeys[index][1], steps, 0, kMaxBlurSteps), displacement, lightMaskFactor, index);
            });
    }
    CLevelShadow* pLevelShadow = m_pLevelShadow.get();
    m_TuningControl.AddHandler2(kProjectionKeys[0], kProjectionKeys[1],
        [pLevelShadow](float width, float height) {
            pLevelShadow->SetProjectionSize(
                TuningWindowSize(kProjectionKeys[0], width), TuningWindowSize(kProjectionKeys[1], height));
        });
    for (size_t index = 0; index < 2; ++index) {
        const auto& colour = kColourKeys[index];
        m_TuningControl.AddHandler3(colour[0], colour[1], colour[2], [pLevelShadow, index](float r, float g, float b) {
            pLevelShadow->SetCasterColour(MakeColourValue(r, g, b, 1.0f), index);
        });
    }
}

// Called before each scene load. The handlers go by key first, then the level shadow. Textures
// left without references, such as the shadow's own, are then freed.
void CMirelPond::DestroyShadows()
{
    for (const auto& blur : kBlurKeys)
        m_TuningControl.RemoveHandlers4(blur[0], blur[1], blur[2], blur[3]);
    m_TuningControl.RemoveHandlers2(kProjectionKeys[0], kProjectionKeys[1]);
    for (const auto& colour : kColourKeys)
        m_TuningControl.RemoveHandlers3(colour[0], colour[1], colour[2]);
    m_pLevelShadow.reset();
    // At shut-down the texture manager may already be gone, and getSingletonPtr then returns null.
    if (Ogre::TextureManager* pTextures = Ogre::TextureManager::getSingletonPtr())
        pTextures->removeUnreferencedResources(true);
}
