/*
 * Projects layered shadows from one orthographic projector: the entity groups form levels in which
 * group i casts onto group i + 1, each with a caster (a dummy when group i is empty), a blur of
 * its texture when it has one, and a receiver set. The receivers get a projective "Shadow" texture
 * unit on their materials and are fed the caster's or blur's texture and the projector's matrix.
 * CLevelShadow::Update checks every part, renders the casters, then hands each texture to its
 * receivers; position, size and colour changes invalidate the casters and blurs.
 */
#include "pond/LevelShadow.h"

#include "Engine/MaterialHelpers.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreGpuProgramParams.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <limits>

namespace
{
// Visits every material of every sub-entity, skipping sub-entities that have none.
template <typename F> void ForEachMaterial(const std::vector<Ogre::Entity*>& entities, F&& f)
{
    for (Ogre::Entity* pEntity : entities)
        for (size_t i = 0; i < pEntity->getNumSubEntities(); ++i)
            if (const Ogre::MaterialPtr& pMaterial = pEntity->getSubEntity(i)->getMaterial())
                f(pMaterial);
}

Ogre::Pass* ShadowPass(const Ogre::MaterialPtr& pMaterial)
{
    // Null when the material has no technique or its first technique has no pass named "Shadow".
    return pMaterial->getNumTechniques() > 0 ? pMaterial->getTechnique(0)->getPass("Shadow") : nullptr;
}

// A material of four or more units without programs: the shadow multiplies the
// picture in a pass of its own, which GL needs programs for.
void AddShadowPass(Ogre::Technique* pTechnique, Ogre::Pass* pFirst, Ogre::LayerBlendOperationEx& operation)
{
    Ogre::Pass* pPass = pTechnique->createPass();
    // Destination colour times source plus zero times destination multiplies the picture under the
    // pass by the pass's output, so white leaves it unchanged.
    pPass->setSceneBlending(Ogre::SBF_DEST_COLOUR, Ogre::SBF_ZERO);
    pPass->setCullingMode(Ogre::CULL_ANTICLOCKWISE);
    pPass->setDepthWriteEnabled(false);
    pPass->setFog(true, Ogre::FOG_NONE, Ogre::ColourValue::White, 0.001f, 0.0f, 1.0f);
    pPass->setName("Shadow");
    // With an alpha unit the pass copies its texture and coordinate set and keeps anticlockwise
    // culling; without one it draws both faces.
    Ogre::TextureUnitState* pAlpha = pFirst->getTextureUnitState("Alpha");
    if (pAlpha) {
        Ogre::TextureUnitState* pUnit = pPass->createTextureUnitState(pAlpha->getTextureName(), 0);
        pUnit->setTextureCoordSet(pAlpha->getTextureCoordSet());
        pUnit->setColourOperationEx(Ogre::LBX_SOURCE1, Ogre::LBS_MANUAL, Ogre::LBS_CURRENT, Ogre::ColourValue::White);
        pUnit->setAlphaOperation(Ogre::LBX_SOURCE1, Ogre::LBS_TEXTURE, Ogre::LBS_TEXTURE);
        pUnit->setName("Alpha");
        // Blending by current alpha weights the shadow texture by the copied alpha and the white
        // current colour by the rest, so where alpha is 0 the pass outputs white.
        operation = Ogre::LBX_BLEND_CURRENT_ALPHA;
    } else {
        pPass->setCullingMode(Ogre::CULL_NONE);
        operation = Ogre::LBX_SOURCE1;
    }
    pPass->setVertexProgram("ShadowReceiver_vs");
    pPass->setFragmentProgram(pAlpha ? "ShadowReceiverAlpha_fs" : "ShadowReceiver_fs");
}

void PrepareReceiver(const Ogre::MaterialPtr& pMaterial, Ogre::Camera* pProjector)
{
    Ogre::Pass* pFirst = FirstPass(pMaterial);
    // A material whose first pass already holds a Shadow unit is left as it is, so it never gets a
    // second one.
    if (!pFirst || pFirst->getTextureUnitState("Shadow"))
        return;
    Ogre::Pass* pTarget = pFirst;
    Ogre::LayerBlendOperationEx operation = Ogre::LBX_MODULATE;
    // Four or more units and no vertex program: the shadow goes in its own pass, and an existing
    // shadow pass means the material is already prepared.
    if (pFirst->getNumTextureUnitStates() >= 4 && !pFirst->hasVertexProgram()) {
        if (ShadowPass(pMaterial))
            return;
        AddShadowPass(pMaterial->getTechnique(0), pFirst, operation);
        pTarget = ShadowPass(pMaterial);
    }
    // Without the extra pass the unit is added to pass 0 and modulates.
    Ogre::TextureUnitState* pUnit = pTarget->createTextureUnitState();
    pUnit->setTextureCoordSet(0);
    // Outside the projector's window the white border colour is sampled, which leaves the picture
    // unchanged under both modulate and multiply.
    pUnit->setTextureAddressingMode(Ogre::TAM_BORDER);
    pUnit->setTextureBorderColour(Ogre::ColourValue::White);
    pUnit->setProjectiveTexturing(true, pProjector);
    pUnit->setColourOperationEx(operation, Ogre::LBS_TEXTURE, Ogre::LBS_CURRENT, Ogre::ColourValue::White,
        Ogre::ColourValue::White);
    pUnit->setName("Shadow");
}

// The receiver's programs that project the shadow: pass 0's, and the shadow pass's.
template <typename F> void ForEachProjectingProgram(const Ogre::MaterialPtr& pMaterial, F&& f)
{
    for (Ogre::Pass* pPass : {FirstPass(pMaterial), ShadowPass(pMaterial)})
        if (pPass && pPass->hasVertexProgram())
            f(pMaterial, pPass->getVertexProgramParameters());
}
} // namespace

Ogre::TextureUnitState* FindShadowUnit(const Ogre::MaterialPtr& pMaterial)
{
    // Looks in pass 0 first, then in the separate shadow pass; null when neither holds a unit
    // named "Shadow".
    Ogre::Pass* pFirst = FirstPass(pMaterial);
    if (!pFirst)
        return nullptr;
    if (Ogre::TextureUnitState* pUnit = pFirst->getTextureUnitState("Shadow"))
        return pUnit;
    Ogre::Pass* pShadow = ShadowPass(pMaterial);
    return pShadow ? pShadow->getTextureUnitState("Shadow") : nullptr;
}

CShadowReceivers::CShadowReceivers(const std::vector<Ogre::Entity*>& entities, Ogre::Camera* pProjector)
    : m_Entities(entities)
    , m_pProjector(pProjector)
{
    ForEachMaterial(m_Entities, [pProjector](const Ogre::MaterialPtr& pMaterial) { PrepareReceiver(pMaterial, pProjector); });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares unequal to everything, so the first Update always pushes the matrix.
    m_LastProjection = Ogre::Matrix4(nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan);
}

CShadowReceivers::~CShadowReceivers()
{
    // Turns projective texturing off on the shadow units; the units and passes stay in the
    // materials.
    ForEachMaterial(m_Entities, [](const Ogre::MaterialPtr& pMaterial) {
        if (Ogre::TextureUnitState* pUnit = FindShadowUnit(pMaterial))
            pUnit->setProjectiveTexturing(false, nullptr);
    });
    m_Texture.reset();
}

void CShadowReceivers::Update(Ogre::TexturePtr pTexture)
{
    // A null texture changes nothing, not even the matrix.
    if (!pTexture)
        return;
    // Renames the texture on each shadow unit only when a different texture arrives.
    if (pTexture != m_Texture) {
        m_Texture = pTexture;
        ForEachMaterial(m_Entities, [this](const Ogre::MaterialPtr& pMaterial) {
            if (Ogre::TextureUnitState* pUnit = FindShadowUnit(pMaterial))
                pUnit->setTextureName(m_Texture->getName(), Ogre::TEX_TYPE_2D);
        });
    }
    // The whole matrix, not the position alone: a new window must reach the
    // receivers together with the casters drawn through it.
    const Ogre::Matrix4 projection = m_pProjector->getProjectionMatrix() * Ogre::Matrix4(m_pProjector->getViewMatrix(true));
    bool bChanged = false;
    // Stops at the first element that differs; the negated equality also counts a NaN as a change.
    for (size_t i = 0; i < 16 && !bChanged; ++i)
        bChanged = !(projection[i / 4][i % 4] == m_LastProjection[i / 4][i % 4]);
    if (!bChanged)
        return;
    m_LastProjection = projection;
    ForEachMaterial(m_Entities, [this, &projection](const Ogre::MaterialPtr& pMaterial) {
        ForEachProjectingProgram(pMaterial, [this, &projection](const Ogre::MaterialPtr& pOwner,
                                               const Ogre::GpuProgramParametersSharedPtr& pParameters) {
            if (pParameters->_findNamedConstantDefinition("matShadowProjection")) {
                pParameters->setNamedConstant("matShadowProjection", projection);
            } else if (!m_MissingConstantLogged) {
                m_MissingConstantLogged = true;
                EngineLog("Shadow receiver " + pOwner->getName() + " has no matShadowProjection: it shows no shadow");
            }
        });
    });
}

std::vector<CLevelShadow::TLevel> CLevelShadow::PlanLevels(const std::vector<size_t>& groupSizes)
{
    std::vector<TLevel> levels;
    // Bits start at 16 and each level uses one, dummies included: sizes {3, 0, 2, 4} give level 1
    // as a dummy with mask 0 and level 2 with mask 1 << 17; a group followed by an empty group
    // casts nothing.
    int bit = 15;
    for (size_t i = 0; i + 1 < groupSizes.size(); ++i) {
        if (groupSizes[i + 1] == 0)
            continue;
        ++bit;
        const bool bDummy = groupSizes[i] == 0;
        levels.push_back({static_cast<int>(i), bDummy, bDummy ? 0u : 1u << bit});
    }
    return levels;
}

CLevelShadow::CLevelShadow(const std::vector<std::vector<Ogre::Entity*>>& groups,
    const std::vector<std::pair<unsigned, unsigned>>& casterSizes, Ogre::Camera* pProjector,
    Ogre::SceneManager* pSceneManager, const std::vector<bool>& staticFlags)
    : m_pSceneManager(pSceneManager)
    , m_Groups(groups)
    , m_pProjector(pProjector)
{
    std::vector<size_t> sizes;
    for (const std::vector<Ogre::Entity*>& group : m_Groups)
        sizes.push_back(group.size());
    for (const TLevel& level : PlanLevels(sizes)) {
        const size_t i = static_cast<size_t>(level.m_Level);
        if (level.m_Dummy) {
            m_Casters.push_back(std::make_unique<CDummyCaster>());
            m_Blurs.push_back(nullptr);
        } else {
            // A level past the flags is not static, and one past the sizes gets 512 by 128.
            const bool bStatic = i < staticFlags.size() && staticFlags[i];
            const std::pair<unsigned, unsigned> size = i < casterSizes.size() ? casterSizes[i] : std::make_pair(512u, 128u);
            auto pCaster = std::make_unique<CCaster>(
                m_Groups[i], size.first, size.second, m_pProjector, bStatic, m_pSceneManager, level.m_VisibilityMask);
            Ogre::TexturePtr pTexture = pCaster->GetTexture();
            m_Casters.push_back(std::move(pCaster));
            // Null blur entries keep casters, blurs and receivers indexed alike by level.
            m_Blurs.push_back(pTexture ? std::make_unique<CShadowBlur>(m_pSceneManager, pTexture, 0, bStatic) : nullptr);
        }
        m_Receivers.push_back(std::make_unique<CShadowReceivers>(m_Groups[i + 1], m_pProjector));
    }
}

CLevelShadow::~CLevelShadow()
{
    // Blurs and receivers go before the casters whose textures they were handed.
    m_Blurs.clear();
    m_Receivers.clear();
    m_Casters.clear();
}

void CLevelShadow::Update()
{
    if (!m_Enabled)
        return;
    // Any invalid caster, receiver set or blur turns m_Enabled off before anything renders.
    for (const auto& pCaster : m_Casters)
        m_Enabled = m_Enabled && pCaster->IsValid();
    for (const auto& pReceivers : m_Receivers)
        m_Enabled = m_Enabled && pReceivers->m_Valid;
    for (const auto& pBlur : m_Blurs)
        m_Enabled = m_Enabled && (!pBlur || pBlur->IsValid());
    if (!m_Enabled)
        return;
    // Casters render from the last level to the first.
    for (auto it = m_Casters.rbegin(); it != m_Casters.rend(); ++it)
        (*it)->Render();
    for (size_t k = 0; k < m_Casters.size(); ++k) {
        // The blur's source is set just before its texture goes to the receivers; without a blur
        // they take the caster's own texture.
        if (m_Blurs[k]) {
            m_Blurs[k]->SetSource(m_Casters[k]->GetTexture());
            m_Receivers[k]->Update(m_Blurs[k]->GetTexture());
        } else {
            m_Receivers[k]->Update(m_Casters[k]->GetTexture());
        }
    }
}

void CLevelShadow::Invalidate()
{
    // Receivers are left alone; they pick up new textures or a new matrix in their own Update.
    for (const auto& pCaster : m_Casters)
        pCaster->Invalidate();
    for (const auto& pBlur : m_Blurs)
        if (pBlur)
            pBlur->Invalidate();
}

Ogre::TexturePtr CLevelShadow::GetTexture(size_t index) const
{
    // An index past the levels gives a null texture.
    return index < m_Receivers.size() ? m_Receivers[index]->GetTexture() : Ogre::TexturePtr();
}

void CLevelShadow::SetBlur(int iterations, int steps, float displacement, float /*lightMaskFactor*/, size_t index)
{
    if (index >= m_Blurs.size() || !m_Blurs[index])
        return;
    m_Blurs[index]->SetParameters(iterations, steps, displacement);
    m_Blurs[index]->Invalidate();
}

void CLevelShadow::SetCasterColour(const Ogre::ColourValue& colour, size_t index)
{
    if (index >= m_Casters.size())
        return;
    m_Casters[index]->SetColour(colour);
    m_Casters[index]->Invalidate();
    // The blur works on the caster's texture, so it is invalidated together with it.
    if (m_Blurs[index])
        m_Blurs[index]->Invalidate();
}

void CLevelShadow::SetProjectorPosition(const Ogre::Vector3& position)
{
    Ogre::SceneNode* pNode = m_pProjector->getParentSceneNode();
    // The projector moves through its parent node; without one the move is logged as a shadow
    // error and dropped.
    if (!pNode) {
        LogShadowError(__LINE__);
        return;
    }
    // An unchanged position leaves casters and blurs valid.
    if (pNode->getPosition() == position)
        return;
    pNode->setPosition(position);
    Invalidate();
}

void CLevelShadow::SetProjectionSize(float halfWidth, float halfHeight)
{
    // The negated test also rejects NaN half sizes.
    if (!(halfWidth > 0.0f && halfHeight > 0.0f)) {
        EngineLog(FormatString("Shadow projection %g x %g ignored: both half sizes must be above 0",
            static_cast<double>(halfWidth), static_cast<double>(halfHeight)));
        return;
    }
    m_pProjector->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
    // The window takes full sizes: half sizes 100 and 50 give 200 by 100.
    m_pProjector->setOrthoWindow(2.0f * halfWidth, 2.0f * halfHeight);
    m_pProjector->setNearClipDistance(1.0f);
    m_pProjector->setFarClipDistance(10000.0f);
    Invalidate();
}
