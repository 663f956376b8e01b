// The pond's water surface in the scene: its grid and emitters from the tuning
// values, its start state, the view under it that its material refracts, and
// the materials of what lies under it.
#include "pond/MirelPond.h"

#include "Engine/MaterialHelpers.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "platform/sysinfo.h"
#include "pond/MultiCameraClockWater.h"
#include "pond/TuningInteger.h"
#include "pond/ViewSizes.h"
#include "pond/WaterStartFile.h"

#include <OgreEntity.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderSystem.h>
#include <OgreRenderSystemCapabilities.h>
#include <OgreRenderTexture.h>
#include <OgreRoot.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>
#include <OgreViewport.h>

#include <algorithm>
#include <cstdint>
#include <regex>

namespace
{
// Base columns per base row.
constexpr float kWaterColumnFactor = 1.3333334f;
constexpr float kWarmUpStep = 0.03f;
// The warm-up runs before the first frame: a minute of waves is plenty, and
// each second costs about 130 steps.
constexpr float kMaxWarmUp = 60.0f;
// The only objects the view under the water shows.
constexpr Ogre::uint32 kUnderwaterVisibility = 0x100;

// The bounds values.txt declares for the grid's size; a scene's values file
// that declares a key again without them is held here.
constexpr int kMinWaterHeight = 2;
constexpr int kMaxWaterHeight = 240;
constexpr int kMaxWaterExtent = 100;
// The emitters' keys carry two digits; the state files' numbers as many.
constexpr int kMaxWaves = 99;
// A drop's height, as values.txt allows it (a dip as deep is the same): past
// it the surface folds over the view many times, and each frame takes longer
// to draw the larger the drops, until the pond stands still.
constexpr float kMaxWaveSize = 10.0f;
constexpr int kMaxWaterFiles = 99;

// A grid size from its key.
std::uint16_t GridSize(const char* pKey, float value, int minimum, int maximum)
{
    return static_cast<std::uint16_t>(TuningInteger(pKey, value, minimum, maximum));
}

// Pass 0 of the technique the engine draws with.
Ogre::Pass* DrawnFirstPass(const Ogre::MaterialPtr& pMaterial)
{
    Ogre::Technique* pTechnique = pMaterial ? pMaterial->getBestTechnique() : nullptr;
    return pTechnique && pTechnique->getNumPasses() > 0 ? pTechnique->getPass(0) : nullptr;
}

constexpr const char* kWaterMaterial = "Water";

// On software GL every pixel of the water costs processor time: the sky and
// the sun are looked up per vertex (a cell of the grid is a few pixels wide),
// so a pixel looks up only the view under the water.
void UseSkyPerVertex(const char* pMaterialName)
{
    const Ogre::MaterialPtr pMaterial = Ogre::MaterialManager::getSingleton().getByName(pMaterialName);
    Ogre::Technique* pTechnique = pMaterial && pMaterial->getNumTechniques() > 0 ? pMaterial->getTechnique(0) : nullptr;
    Ogre::Pass* pPass = pTechnique && pTechnique->getNumPasses() > 0 ? pTechnique->getPass(0) : nullptr;
    if (!pPass || !pPass->hasVertexProgram() || pPass->getVertexProgramName() != "Water_vs")
        return;
    pPass->setVertexProgram("Water_SkyPerVertex_vs");
    pPass->setFragmentProgram("Water_SkyPerVertex_fs");
    // The material may be loaded already, and it loads only the programs it had.
    pPass->getVertexProgram()->load();
    pPass->getFragmentProgram()->load();
}

// Some older AMD devices render only into power-of-two textures.
bool NeedsPowerOfTwoTarget()
{
    const Ogre::RenderSystem* pSystem = Ogre::Root::getSingleton().getRenderSystem();
    const Ogre::RenderSystemCapabilities* pCaps = pSystem ? pSystem->getCapabilities() : nullptr;
    return pCaps && pCaps->getVendor() == Ogre::GPU_AMD &&
        std::regex_match(pCaps->getDeviceName(), std::regex(".* [xX]?1[69]?00 .*"));
}
} // namespace

void CMirelPond::CreateWater()
{
    m_pWater = std::make_unique<CMultiCameraClockWater>();
    CMultiCameraClockWater* pWater = m_pWater.get();
    const auto value = [this](const char* pKey) { return m_TuningControl.GetParameter(pKey).Get(); };
    const auto extent = [&](const char* pKey) { return GridSize(pKey, value(pKey), 0, kMaxWaterExtent); };
    pWater->SetResolution(
        GridSize("Water.Height", value("Water.Height"), kMinWaterHeight, kMaxWaterHeight), kWaterColumnFactor);
    pWater->SetExtents(extent("Water.Extents.Left"), extent("Water.Extents.Top"), extent("Water.Extents.Right"),
        extent("Water.Extents.Bottom"));
    pWater->SetPlane(Ogre::Plane(Ogre::Vector3::UNIT_Z, 0.0f));

    // Viscosity and rate reach whichever surface the pond has when they change;
    // the normal scale is bound to this one. All go with the scene.
    m_WaterHandlers.push_back(m_TuningControl.AddHandler1("Water.Viscosity", [this](float viscosity) {
        if (m_pWater)
            m_pWater->SetViscosity(viscosity);
    }));
    m_WaterHandlers.push_back(m_TuningControl.AddHandler1(
        "Water.NormalScale", [pWater](float scale) { pWater->SetNormalScale(Ogre::Vector3(scale, scale, 0.0f)); }));
    m_WaterHandlers.push_back(m_TuningControl.AddHandler1("Water.UpdatesPerSecond", [this](float rate) {
        if (m_pWater)
            m_pWater->SetUpdatesPerSecond(rate);
    }));
    CreateWaves();

    // A grid per scene camera; the first makes the mesh and entity.
    for (Ogre::Camera* pCamera : m_Cameras) {
        pWater->AddCamera(pCamera);
        pWater->SetCamera(pCamera);
    }

    float warmUp = value("Water.WavesInitTime");
    if (warmUp > kMaxWarmUp) {
        EngineLog(FormatString("Water.WavesInitTime %g s is more than the water warms up for: %g s", warmUp, kMaxWarmUp));
        warmUp = kMaxWarmUp;
    }
    pWater->WarmUp(warmUp, kWarmUpStep);

    // Before the refraction handler: a pass's new programs take their
    // defaults, and the handler sets the constant at once.
    if (IsSoftwareRenderer())
        UseSkyPerVertex(kWaterMaterial);
    m_WaterRefractionHandlers = m_TuningControl.AddHandler3("Water.RefractPerVertexBottomDepth",
        "Water.RefractPerVertexExpansionFactor", "Water.RefractPerVertexDisplFactor",
        [](float bottomDepth, float expansion, float displacement) {
            SetVertexProgramConstant(kWaterMaterial, "RefractPerVertexParams", 1.0f, -bottomDepth, 1.0f - expansion, displacement);
        });
    pWater->SetMaterialName(kWaterMaterial);
    // The water shades its own fog; the engine's unset fog tells its shader so.
    if (Ogre::Pass* pPass = DrawnFirstPass(pWater->GetMaterial()))
        pPass->setFog(true, Ogre::FOG_NONE, Ogre::ColourValue::White, 0.001f, 0.0f, 1.0f);
    pWater->SetCamera(m_pCurrentCamera);

    const int count = WaterFilesCount();
    m_ChosenWaterFile = LoadRandomWaterFile(count, [pWater](const std::string& name) { return pWater->LoadFromFile(name); });
    if (count > 0 && m_ChosenWaterFile < 0)
        EngineLog(FormatString("Water: no start state among %d state files; the warmed-up waves stay", count));
    m_WaterCreated = true;
}

void CMirelPond::CreateWaves()
{
    const int number =
        TuningInteger("Water.Waves.Number", m_TuningControl.GetParameter("Water.Waves.Number").Get(), 0, kMaxWaves);
    const std::vector<CBASSSound*> none;
    for (int n = 1; n <= number; ++n) {
        const std::string prefix = FormatString("Water.Waves.Wave%02i", n);
        const auto value = [&](const char* pName) { return m_TuningControl.GetParameter(prefix + pName).Get(); };
        const auto size = [&](const char* pName) {
            return TuningFloat(prefix + pName, value(pName), -kMaxWaveSize, kMaxWaveSize);
        };
        // Only the last emitter's drops are heard.
        m_pWater->AddWave(size(".MinSize"), size(".MaxSize"), value(".MinTime"), value(".MaxTime"),
            n == number ? m_WaterDropSounds : none);
    }
}

int CMirelPond::WaterFilesCount()
{
    return TuningInteger("Water.FilesCount", m_TuningControl.GetParameter("Water.FilesCount").Get(), 0, kMaxWaterFiles);
}

void CMirelPond::CreateUnderwater()
{
    // On software GL half the size the main view renders at on each side: a
    // screen position is the same fraction of either picture, and the bed,
    // stones and fish cost a quarter of their pixels on a software
    // rasteriser. The ripples blur the view under the water anyway.
    const CWindowEntry& main = m_Windows.front();
    const TViewSizes sizes = ChooseViewSizes(IsSoftwareRenderer(), main.m_Width, main.m_Height);
    std::uint32_t width = sizes.m_UnderwaterWidth;
    std::uint32_t height = sizes.m_UnderwaterHeight;
    if (NeedsPowerOfTwoTarget()) {
        width = main.m_Width > 1024 ? 2048 : 1024;
        height = width / 2;
    }
    // Tried once a scene: a target the engine refuses costs the view under the
    // water, not the start, and is not asked for again every frame.
    m_bUnderwaterTried = true;
    Ogre::RenderTarget* pTarget = nullptr;
    Ogre::Viewport* pViewport = nullptr;
    try {
        m_UnderwaterTexture = Ogre::TextureManager::getSingleton().createManual(MakeUniqueName("underwater_texture"),
            Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, width, height, 1, 0, Ogre::PF_R8G8B8, Ogre::TU_RENDERTARGET);
        pTarget = m_UnderwaterTexture->getBuffer()->getRenderTarget();
        pViewport = pTarget->addViewport(m_pCamera, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    } catch (const Ogre::Exception& e) {
        EngineLog("Water: TextureManager::createManual FAILED, no view under the water: " + e.getDescription());
        if (m_UnderwaterTexture)
            Ogre::TextureManager::getSingleton().remove(m_UnderwaterTexture);
        m_UnderwaterTexture.reset();
        return;
    }
    // Cleared: the bed does not reach under the banks, which are drawn here
    // too and need a fresh depth buffer.
    pViewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
    pViewport->setBackgroundColour(Ogre::ColourValue::Black);
    pViewport->setOverlaysEnabled(false);
    pViewport->setVisibilityMask(kUnderwaterVisibility);
    pViewport->setAutoUpdated(false);
    pTarget->setAutoUpdated(false);

    Ogre::Pass* pPass = m_pWater ? DrawnFirstPass(m_pWater->GetMaterial()) : nullptr;
    Ogre::TextureUnitState* pUnit = pPass ? pPass->getTextureUnitState("Diffuse") : nullptr;
    if (pUnit)
        pUnit->setTextureName(m_UnderwaterTexture->getName(), Ogre::TEX_TYPE_2D);
    else
        EngineLog("Water: no texture unit \"Diffuse\" for the view under the water");
}

void CMirelPond::FindUnderwaterEntities()
{
    m_Underwater01Entities.clear();
    m_Underwater02Entities.clear();
    FindSceneEntities("Underwater01.*", m_Underwater01Entities, 10);
    FindSceneEntities("Underwater02.*", m_Underwater02Entities, 20);
    // The bed first and whole, then the stones over it.
    const auto forEachPass = [](const std::vector<Ogre::Entity*>& entities, const auto& apply) {
        for (Ogre::Entity* pEntity : entities)
            for (size_t i = 0; i < pEntity->getNumSubEntities(); ++i)
                if (Ogre::Pass* pPass = DrawnFirstPass(pEntity->getSubEntity(i)->getMaterial()))
                    apply(pPass);
    };
    forEachPass(m_Underwater01Entities, [](Ogre::Pass* pPass) {
        pPass->setDepthWriteEnabled(true);
        pPass->setDepthFunction(Ogre::CMPF_ALWAYS_PASS);
        pPass->setTransparentSortingForced(true);
    });
    forEachPass(m_Underwater02Entities, [](Ogre::Pass* pPass) { pPass->setDepthWriteEnabled(true); });
    for (const auto* pList : {&m_Underwater01Entities, &m_Underwater02Entities})
        for (Ogre::Entity* pEntity : *pList)
            for (size_t i = 0; i < pEntity->getNumSubEntities(); ++i)
                if (const Ogre::MaterialPtr& pMaterial = pEntity->getSubEntity(i)->getMaterial()) {
                    pMaterial->setAmbient(Ogre::ColourValue::White);
                    pMaterial->setSelfIllumination(Ogre::ColourValue::White);
                }
}

void CMirelPond::DestroyWater()
{
    m_TuningControl.RemoveHandlerList3(m_WaterRefractionHandlers);
    m_WaterRefractionHandlers.clear();
    for (const TuningControl::Handle handle : m_WaterHandlers)
        m_TuningControl.RemoveHandler1(handle);
    m_WaterHandlers.clear();
    m_pWater.reset();
}

void CMirelPond::RenderUnderwater()
{
    if (m_UnderwaterTexture)
        m_UnderwaterTexture->getBuffer()->getRenderTarget()->getViewport(0)->update();
}

std::string CMirelPond::GetUnderwaterTextureName() const
{
    return m_UnderwaterTexture ? m_UnderwaterTexture->getName() : std::string();
}
