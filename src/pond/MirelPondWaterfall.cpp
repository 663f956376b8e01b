// The waterfall: the falling sheet's animated bump-mapped material, the spray,
// foam and bubbles at its foot (particle systems run ahead so that the fall is
// in full flow when first seen), and the water's rings where it lands.
#include "pond/MirelPond.h"

#include "Engine/MaterialHelpers.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "pond/MultiCameraClockWater.h"
#include "pond/TuningInteger.h"
#include "pond/WaterfallSystems.h"

#include <OgreEntity.h>
#include <OgreGpuProgramParams.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <cmath>

namespace
{
// The fall is already in full flow when first seen: 20 simulated seconds.
constexpr int kPreWarmSteps = 200;
constexpr float kPreWarmStep = 0.1f;
// Each emitter drops on every step: a few do the fall, values.txt allows 20.
constexpr int kMaxWaterfallWaves = 100;
// Each emitter drops a bump of the strength on every step, into a mound round
// the foot that grows with it: past what values.txt allows the mound fills the
// view, and past the float's range the heights it reaches hold no numbers and
// spread over the whole surface. A dip as deep is the same.
constexpr float kMaxWaterfallWaveStrength = 10.0f;
const char* const kWaveStrength = "Waterfall.Waves.Strength";

const char* const kBumpTile = "Waterfall.Bump.Tile";
const char* const kBumpSpeeds[3][2] = {{"Waterfall.Bump.Bump1_MoveSpeed.x", "Waterfall.Bump.Bump1_MoveSpeed.y"},
    {"Waterfall.Bump.Bump2_MoveSpeed.x", "Waterfall.Bump.Bump2_MoveSpeed.y"},
    {"Waterfall.Bump.Bump3_MoveSpeed.x", "Waterfall.Bump.Bump3_MoveSpeed.y"}};
const char* const kBumpLevel = "Waterfall.Bump.Level";
const char* const kBumpFresnelPower = "Waterfall.Bump.FresnelPower";

Ogre::TextureUnitState* FindUnit(const Ogre::MaterialPtr& pMaterial, const std::string& unitName)
{
    Ogre::Technique* pTechnique = pMaterial ? pMaterial->getBestTechnique() : nullptr;
    if (!pTechnique || pTechnique->getNumPasses() == 0)
        return nullptr;
    return pTechnique->getPass(0)->getTextureUnitState(unitName);
}

// Cells of the live grid round a world point, unbounded; a cell left of the
// grid never reads -1, which would mean the whole surface.
std::int32_t CellIndex(float world, float first, float last, int count)
{
    const float cell = (world - first) / (last - first) * static_cast<float>(count - 1);
    const float bounded = std::isfinite(cell) ? std::clamp(std::floor(cell), -100000.0f, 100000.0f) : -100000.0f;
    const auto index = static_cast<std::int32_t>(bounded);
    return index == -1 ? -2 : index;
}
} // namespace

void SetPassTexture(const Ogre::MaterialPtr& pMaterial, const std::string& unitName, const std::string& textureName)
{
    if (Ogre::TextureUnitState* pUnit = FindUnit(pMaterial, unitName))
        pUnit->setTextureName(textureName, Ogre::TEX_TYPE_2D);
}

void SetPassCubicTexture(const Ogre::MaterialPtr& pMaterial, const std::string& unitName, const std::string& textureName)
{
    if (Ogre::TextureUnitState* pUnit = FindUnit(pMaterial, unitName))
        pUnit->setTextureName(textureName, Ogre::TEX_TYPE_CUBE_MAP);
}

void CMirelPond::CreateWaterfall()
{
    // The heap shows in the underwater view too.
    if (m_pSceneManager->hasEntity("GroupedStones01")) {
        Ogre::Entity* pStones = m_pSceneManager->getEntity("GroupedStones01");
        pStones->setVisibilityFlags(pStones->getVisibilityFlags() | 0x100);
    }
    if (m_pSceneManager->hasEntity("FlowingWater01")) {
        m_WaterfallMaterialName = MakeUniqueName("FlowingWater");
        CloneMaterial("FlowingWater", m_WaterfallMaterialName);
        m_pSceneManager->getEntity("FlowingWater01")
            ->setMaterialName(m_WaterfallMaterialName, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
        SetupWaterfallBump();
    }
    CreateWaterfallParticles();
    CreateWaterfallWaves();
}

void CMirelPond::CreateWaterfallParticles()
{
    Ogre::SceneNode* pEmitterNode = m_pSceneManager->hasSceneNode("Waterfall_Dummy01")
        ? m_pSceneManager->getSceneNode("Waterfall_Dummy01")
        : nullptr;
    if (!pEmitterNode) {
        EngineLog("Waterfall: no node Waterfall_Dummy01, so no spray, foam or bubbles");
        return;
    }
    const Ogre::StringVectorPtr pTextures =
        Ogre::ResourceGroupManager::getSingleton().findResourceNames(Ogre::RGN_DEFAULT, "Drop*.tga");
    for (const auto& [name, texture] : WaterfallSystems(*pTextures)) {
        auto pSystem = std::make_shared<CSmokeParticleSystem>();
        if (name == "Foam")
            m_ParticleSystems.insert(m_ParticleSystems.begin(), pSystem);
        else
            m_ParticleSystems.push_back(pSystem);
        pSystem->m_Renderer.m_pSceneManager = m_pSceneManager;
        pSystem->m_Renderer.m_TextureName = texture;
        const std::string prefix = "Waterfall." + name;
        CObjectParticleEmitter* pEmitter = &pSystem->m_Emitter;
        pSystem->m_Handles.m_Three.push_back(m_TuningControl.AddHandler3(prefix + ".Direction.x",
            prefix + ".Direction.y", prefix + ".Direction.z",
            [pEmitter](float x, float y, float z) { pEmitter->m_Direction = Ogre::Vector3(x, y, z); }));
        // One gravity for all: the last system's keys decide.
        pSystem->m_Handles.m_Three.push_back(m_TuningControl.AddHandler3(prefix + ".Gravity.x",
            prefix + ".Gravity.y", prefix + ".Gravity.z",
            [](float x, float y, float z) { ParticleGravity() = Ogre::Vector3(x, y, z); }));
        pEmitter->m_pNode = pEmitterNode;
        pSystem->RegisterSettings(prefix, m_TuningControl);
        for (int step = 0; step < kPreWarmSteps; ++step)
            pSystem->Update(kPreWarmStep);
    }
}

void CMirelPond::CreateWaterfallWaves()
{
    if (!m_pWater)
        return;
    TuningControl& tuning = m_TuningControl;
    // Declared with its default when missing; the handler below gives the
    // emitters their strength.
    tuning.GetParameterDefault(kWaveStrength, 0.75f);
    const int number = TuningInteger(
        "Waterfall.Waves.Number", tuning.GetParameterDefault("Waterfall.Waves.Number", 5.0f).Get(), 0, kMaxWaterfallWaves);
    const auto cell = [&](const char* pKey, float defaultValue) {
        const float value = tuning.GetParameterDefault(pKey, defaultValue).Get();
        return std::isfinite(value) ? static_cast<int>(std::clamp(value, -100000.0f, 100000.0f)) : 0;
    };
    const int xMin = cell("Waterfall.Waves.X_Min", 110.0f);
    const int xMax = cell("Waterfall.Waves.X_Max", 120.0f);
    const int yMin = cell("Waterfall.Waves.Y_Min", 73.0f);
    const int yMax = cell("Waterfall.Waves.Y_Max", 74.0f);
    // The cells are those of the first camera's grid: keep them as a place in
    // the world, so that every camera's grid drops the rings at the fall.
    const TCameraGrid* pFirstGrid = m_Cameras.empty() ? nullptr : m_pWater->GetGrid(m_Cameras.front());
    m_bWaterfallWaveArea = pFirstGrid && !pFirstGrid->m_Positions.empty();
    if (m_bWaterfallWaveArea) {
        const int columns = m_pWater->GetColumns();
        const int rows = m_pWater->GetRows();
        const auto position = [&](int column, int row) {
            const size_t index = static_cast<size_t>(std::clamp(row, 0, rows - 1)) * static_cast<size_t>(columns) +
                static_cast<size_t>(std::clamp(column, 0, columns - 1));
            return pFirstGrid->m_Positions[index];
        };
        m_WaterfallWaveCorners[0] = position(xMin, yMin);
        m_WaterfallWaveCorners[1] = position(xMax, yMax);
    } else {
        EngineLog("Waterfall: Camera01 has no water grid; the waves' cells are taken in every camera's grid");
    }
    for (int i = 0; i < number; ++i)
        m_WaterfallWaves.push_back(m_pWater->AddWaterfallWaves(0.0f, 0.0f, 0.1f, 0.5f, xMin, xMax, yMin, yMax, {}));
    // At once and on every change: from now on each emitter drops on every
    // step. One handler for them all, so that a held value is logged once.
    if (!m_WaterfallWaves.empty())
        m_WaterfallWaveHandlers.push_back(tuning.AddHandler1(kWaveStrength, [this](float value) {
            const float strength =
                TuningFloat(kWaveStrength, value, -kMaxWaterfallWaveStrength, kMaxWaterfallWaveStrength);
            for (const int index : m_WaterfallWaves)
                m_pWater->SetWaterfallWaveStrength(index, strength, strength, 0.0f, 0.0f);
        }));
    m_pWaterfallWaveGrid = nullptr;
    UpdateWaterfallWaveCells();
}

void CMirelPond::UpdateWaterfallWaveCells()
{
    if (!m_pWater || m_WaterfallWaves.empty() || !m_bWaterfallWaveArea)
        return;
    const TCameraGrid* pGrid = m_pWater->GetCurrentGrid();
    if (!pGrid || pGrid == m_pWaterfallWaveGrid || pGrid->m_Positions.empty())
        return;
    m_pWaterfallWaveGrid = pGrid;
    const Ogre::Vector3& first = pGrid->m_Positions.front();
    const Ogre::Vector3& last = pGrid->m_Positions.back();
    const int columns = m_pWater->GetColumns();
    const int rows = m_pWater->GetRows();
    std::int32_t x[2], y[2];
    for (int k = 0; k < 2; ++k) {
        x[k] = CellIndex(m_WaterfallWaveCorners[k].x, first.x, last.x, columns);
        y[k] = CellIndex(m_WaterfallWaveCorners[k].y, first.y, last.y, rows);
    }
    for (const int index : m_WaterfallWaves)
        m_pWater->SetWaterfallWaveCells(index, std::min(x[0], x[1]), std::max(x[0], x[1]), std::min(y[0], y[1]), std::max(y[0], y[1]));
}

void CMirelPond::SetupWaterfallBump()
{
    const Ogre::MaterialPtr pMaterial = Ogre::MaterialManager::getSingleton().getByName(
        m_WaterfallMaterialName, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    if (!pMaterial)
        return;
    if (m_UnderwaterTexture)
        SetPassTexture(pMaterial, "Diffuse", m_UnderwaterTexture->getName());
    SetPassTexture(pMaterial, "Bump", "bump.dds");
    const std::vector<std::string>& row = m_SceneRows[static_cast<size_t>(m_SelectedScene)];
    // The engine refuses an empty texture name: such a field leaves the unit as it is.
    for (const auto& [pUnit, field] : {std::make_pair("Environment", size_t{2}), std::make_pair("Specular", size_t{3})}) {
        if (field < row.size() && !row[field].empty())
            SetPassCubicTexture(pMaterial, pUnit, row[field]);
    }
    Ogre::Technique* pTechnique = pMaterial->getNumTechniques() > 0 ? pMaterial->getTechnique(0) : nullptr;
    Ogre::Pass* pPass = pTechnique && pTechnique->getNumPasses() > 0 ? pTechnique->getPass(0) : nullptr;
    Ogre::TextureUnitState* pBump = pPass ? pPass->getTextureUnitState("Bump") : nullptr;
    if (!pBump) {
        EngineLog(FormatString("Waterfall: material %s has no texture unit Bump", m_WaterfallMaterialName.c_str()));
        return;
    }
    pBump->setTextureAddressingMode(Ogre::TextureUnitState::TAM_WRAP);

    RemoveWaterfallBumpHandlers();
    pPass = pMaterial->getBestTechnique()->getPass(0);
    const Ogre::GpuProgramParametersSharedPtr pVertex =
        pPass->hasVertexProgram() ? pPass->getVertexProgramParameters() : Ogre::GpuProgramParametersSharedPtr();
    // The engine raises an error for a constant its program does not declare.
    for (const char* pName : {"bumpTile", "bump1_speed", "bump2_speed", "bump3_speed"}) {
        if (!pVertex || !pVertex->_findNamedConstantDefinition(pName)) {
            EngineLog(FormatString("Waterfall: the vertex program of %s has no constant %s", m_WaterfallMaterialName.c_str(), pName));
            return;
        }
    }
    m_TuningControl.AddHandler1(kBumpTile, [pVertex](float value) { pVertex->setNamedConstant("bumpTile", value); });
    for (int layer = 0; layer < 3; ++layer) {
        const std::string constant = FormatString("bump%d_speed", layer + 1);
        m_TuningControl.AddHandler2(kBumpSpeeds[layer][0], kBumpSpeeds[layer][1],
            [pVertex, constant](float x, float y) { pVertex->setNamedConstant(constant, Ogre::Vector2(x, y)); });
    }
    const auto setFragment = [pPass](const char* pName, float value) {
        if (!pPass->hasFragmentProgram())
            return;
        const Ogre::GpuProgramParametersSharedPtr pFragment = pPass->getFragmentProgramParameters();
        if (pFragment->_findNamedConstantDefinition(pName))
            pFragment->setNamedConstant(pName, value);
    };
    m_TuningControl.AddHandler1(kBumpLevel, [setFragment](float value) { setFragment("bumpLevel", value); });
    m_TuningControl.AddHandler1(kBumpFresnelPower, [setFragment](float value) { setFragment("fresnelPower", value); });
}

void CMirelPond::RemoveWaterfallBumpHandlers()
{
    m_TuningControl.RemoveHandlers1(kBumpTile);
    for (const auto& pair : kBumpSpeeds)
        m_TuningControl.RemoveHandlers2(pair[0], pair[1]);
    m_TuningControl.RemoveHandlers1(kBumpLevel);
    m_TuningControl.RemoveHandlers1(kBumpFresnelPower);
}

void CMirelPond::UpdateParticles()
{
    for (const std::shared_ptr<CSmokeParticleSystem>& pSystem : m_ParticleSystems) {
        pSystem->Update(pSystem->m_TimeScale * GetFrameDelta());
        pSystem->m_Renderer.Draw();
        // After drawing: the draw list has dropped the dead by now.
        pSystem->EraseDead();
    }
}

void CMirelPond::DestroyWaterfall()
{
    // The handlers would otherwise reach the freed systems and material.
    for (const std::shared_ptr<CSmokeParticleSystem>& pSystem : m_ParticleSystems)
        pSystem->m_Handles.RemoveFrom(m_TuningControl);
    m_ParticleSystems.clear();
    for (const TuningControl::Handle handle : m_WaterfallWaveHandlers)
        m_TuningControl.RemoveHandler1(handle);
    m_WaterfallWaveHandlers.clear();
    m_WaterfallWaves.clear();
    RemoveWaterfallBumpHandlers();
}
