/*
 * Renders hard shadow silhouettes into a render texture seen from a projector camera. Shared
 * helpers bind and clear a viewport and set up a render texture's manual viewport; the blur uses
 * them too. A caster makes its texture at the preferred size or else the fallback, and adds a
 * "Shadow" technique copied from the material "Shadow" to its entities' materials. Render draws
 * each visible entity's first sub-entity with that technique onto white, and SetColour sets the
 * silhouette colour. A static caster renders only once. The dummy caster just holds a loaded
 * texture.
 */
#include "pond/ShadowCaster.h"

#include "Engine/MaterialHelpers.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <OgreCamera.h>
#include <OgreDepthBuffer.h>
#include <OgreEntity.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderSystem.h>
#include <OgreRenderTexture.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>
#include <OgreViewport.h>

void LogShadowError(unsigned line)
{
    // Logs "Error in Shadows, line N" for the number given.
    EngineLog(FormatString("Error in %s, line %u", "Shadows", line));
}

void ClearShadowViewport(Ogre::Viewport* pViewport, unsigned buffers, const Ogre::ColourValue& colour)
{
    Ogre::RenderSystem* pRenderSystem = Ogre::Root::getSingleton().getRenderSystem();
    // Bound anew: making a render texture binds its frame buffer behind the
    // render system's back, which then takes this viewport for still bound.
    pRenderSystem->_setViewport(nullptr);
    pRenderSystem->_setViewport(pViewport);
    // Depth is cleared to 1 and stencil to 0, for whichever buffers are asked for.
    pRenderSystem->clearFrameBuffer(buffers, colour, 1.0f, 0);
}

Ogre::Viewport* AddShadowViewport(
    const Ogre::TexturePtr& pTexture, Ogre::Camera* pCamera, const Ogre::ColourValue& background, Ogre::uint32 mask)
{
    Ogre::RenderTarget* pTarget = pTexture->getBuffer()->getRenderTarget();
    // The target gets no depth buffer from the pool.
    pTarget->setDepthBufferPool(Ogre::DepthBuffer::POOL_NO_DEPTH);
    Ogre::Viewport* pViewport = pTarget->addViewport(pCamera, 0);
    // Neither cleared nor updated automatically: owners clear with ClearShadowViewport and draw by
    // hand.
    pViewport->setClearEveryFrame(false, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
    pViewport->setBackgroundColour(background);
    pViewport->setOverlaysEnabled(false);
    // A scene update of this viewport draws only objects whose flags share a bit with mask.
    pViewport->setVisibilityMask(mask);
    pViewport->setAutoUpdated(false);
    pTarget->setAutoUpdated(false);
    return pViewport;
}

CCaster::CCaster(const std::vector<Ogre::Entity*>& entities, unsigned preferredSize, unsigned fallbackSize,
    Ogre::Camera* pProjector, bool bStatic, Ogre::SceneManager* pSceneManager, Ogre::uint32 visibilityMask)
    : m_Entities(entities)
    , m_pProjector(pProjector)
    , m_VisibilityMask(visibilityMask)
    , m_Static(bStatic)
    , m_pSceneManager(pSceneManager)
{
    // The fallback size is tried only when the preferred one fails. If both fail, the caster is
    // invalid and Render does nothing.
    if (!CreateTexture(preferredSize) && !CreateTexture(fallbackSize)) {
        m_Valid = false;
        LogShadowError(23);
        return;
    }

    Ogre::Viewport* pViewport = AddShadowViewport(m_Texture, m_pProjector, Ogre::ColourValue::White, m_VisibilityMask);
    // This scheme makes a scene update through this viewport use each material's "Shadow"
    // technique.
    pViewport->setMaterialScheme("Shadow");

    m_ShadowMaterial = Ogre::MaterialManager::getSingleton().getByName("Shadow");
    // Without a usable "Shadow" material no technique is added, and Render then skips every
    // entity.
    const bool bShadowMaterial = m_ShadowMaterial && m_ShadowMaterial->getNumTechniques() > 0 &&
        m_ShadowMaterial->getTechnique(0)->getNumPasses() > 0;
    if (bShadowMaterial)
        m_ShadowMaterial->load();
    for (Ogre::Entity* pEntity : m_Entities) {
        // The entity's flags gain the caster's mask, so this viewport's scene update includes it.
        pEntity->addVisibilityFlags(m_VisibilityMask);
        for (size_t i = 0; i < pEntity->getNumSubEntities(); ++i) {
            const Ogre::MaterialPtr& pMaterial = pEntity->getSubEntity(i)->getMaterial();
            // The name check gives a material shared by several sub-entities only one added
            // technique.
            if (bShadowMaterial && pMaterial && !pMaterial->getTechnique("Shadow"))
                AddShadowTechnique(pMaterial);
        }
    }
    // One scene update through the projector, in the "Shadow" scheme.
    pViewport->update();
}

// Each try takes a name of its own: a failed one may leave its name taken.
bool CCaster::CreateTexture(unsigned size)
{
    const std::string name = MakeUniqueName("CasterTexture");
    try {
        m_Texture = Ogre::TextureManager::getSingleton().createManual(name, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D,
            size, size, 1, 0, Ogre::PF_R8G8B8, Ogre::TU_RENDERTARGET);
    } catch (const Ogre::Exception& e) {
        EngineLog("TextureManager::createManual FAILED: " + e.getDescription());
        m_Texture.reset();
    }
    // On failure m_Texture is empty and this returns false, so the constructor can try the
    // fallback.
    return static_cast<bool>(m_Texture);
}

void CCaster::AddShadowTechnique(const Ogre::MaterialPtr& pMaterial)
{
    Ogre::Technique* pSource = m_ShadowMaterial->getTechnique(0);
    const Ogre::Pass* pSourcePass = pSource->getPass(0);
    Ogre::Technique* pTechnique = pMaterial->createTechnique();
    pTechnique->setName("Shadow");
    pTechnique->setSchemeName("Shadow");
    Ogre::Pass* pPass = pTechnique->createPass();
    Ogre::TextureUnitState* pDiffuse = pPass->createTextureUnitState();
    pDiffuse->setName("Diffuse");
    pDiffuse->setTextureCoordSet(0);
    // The programs' constants are shared with "Shadow": one colour reaches every silhouette.
    if (pSourcePass->hasFragmentProgram()) {
        pPass->setFragmentProgram(pSourcePass->getFragmentProgramName(), true);
        pPass->setFragmentProgramParameters(pSourcePass->getFragmentProgramParameters());
    }
    if (pSourcePass->hasVertexProgram()) {
        pPass->setVertexProgram(pSourcePass->getVertexProgramName(), true);
        pPass->setVertexProgramParameters(pSourcePass->getVertexProgramParameters());
    }
    // No culling and alpha blending, so the diffuse texture's alpha cuts the silhouette's outline.
    pPass->setCullingMode(Ogre::CULL_NONE);
    pPass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
    CopyTechniqueProperties(pSource, pTechnique);
    // The silhouette's alpha is the entity's own diffuse texture's.
    const Ogre::Technique* pOwn = pMaterial->getTechnique(0);
    // If the material had no technique before, the new one is technique 0 and there is no texture
    // to borrow. An empty texture name also leaves the unit unset.
    if (pOwn != pTechnique && pOwn->getNumPasses() > 0 && pOwn->getPass(0)->getNumTextureUnitStates() > 0) {
        const std::string& texture = pOwn->getPass(0)->getTextureUnitState(0)->getTextureName();
        if (!texture.empty())
            pDiffuse->setTextureName(texture, Ogre::TEX_TYPE_2D);
    }
    // Reloaded so the added technique is in place before Render looks it up.
    pMaterial->load();
}

void CCaster::Render()
{
    // A static caster draws only once. m_Rendered is set even if every entity was skipped.
    if (!m_Valid || (m_Static && m_Rendered))
        return;
    const Ogre::Affine3& view = m_pProjector->getViewMatrix(true);
    const Ogre::Matrix4& projection = m_pProjector->getProjectionMatrix();
    Ogre::Viewport* pViewport = m_Texture->getBuffer()->getRenderTarget()->getViewport(0);
    // White is the unshadowed value, and silhouettes are drawn over it.
    ClearShadowViewport(pViewport, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH, Ogre::ColourValue::White);
    for (Ogre::Entity* pEntity : m_Entities) {
        if (!pEntity->isVisible() || !pEntity->isInScene() || pEntity->getNumSubEntities() == 0)
            continue;
        // The skeletal pose is brought up to date before its geometry is drawn.
        if (pEntity->hasSkeleton())
            pEntity->_updateAnimation();
        // Only the first sub-entity is drawn, and only through pass 0 of its "Shadow" technique.
        Ogre::SubEntity* pSubEntity = pEntity->getSubEntity(0);
        const Ogre::MaterialPtr& pMaterial = pSubEntity->getMaterial();
        // Made without a material "Shadow": nothing to draw it with.
        Ogre::Technique* pTechnique = pMaterial ? pMaterial->getTechnique("Shadow") : nullptr;
        if (!pTechnique || pTechnique->getNumPasses() == 0)
            continue;
        // Its own operation and place: the engine's renderable path wants a
        // camera in the middle of a scene render.
        Ogre::RenderOperation operation;
        pSubEntity->getRenderOperation(operation);
        Ogre::Matrix4 world;
        pSubEntity->getWorldTransforms(&world);
        m_pSceneManager->manualRender(&operation, pTechnique->getPass(0), pViewport, Ogre::Affine3(world), view, projection);
    }
    m_Rendered = true;
    ++m_RenderCount;
}

void CCaster::SetColour(const Ogre::ColourValue& colour)
{
    m_Colour = colour;
    for (Ogre::Entity* pEntity : m_Entities) {
        for (size_t i = 0; i < pEntity->getNumSubEntities(); ++i) {
            const Ogre::MaterialPtr& pMaterial = pEntity->getSubEntity(i)->getMaterial();
            Ogre::Technique* pTechnique = pMaterial ? pMaterial->getTechnique("Shadow") : nullptr;
            if (!pTechnique || pTechnique->getNumPasses() == 0)
                continue;
            Ogre::Pass* pPass = pTechnique->getPass(0);
            // Unit 0 takes its alpha from the texture and its colour from the manual colour given.
            if (Ogre::TextureUnitState* pUnit = pPass->getNumTextureUnitStates() > 0 ? pPass->getTextureUnitState(0) : nullptr) {
                pUnit->setAlphaOperation(Ogre::LBX_SOURCE1, Ogre::LBS_TEXTURE, Ogre::LBS_TEXTURE);
                pUnit->setColourOperationEx(
                    Ogre::LBX_SOURCE1, Ogre::LBS_MANUAL, Ogre::LBS_CURRENT, colour, Ogre::ColourValue::White);
            }
            if (!pPass->hasFragmentProgram())
                continue;
            const Ogre::GpuProgramParametersSharedPtr& pParameters = pPass->getFragmentProgramParameters();
            // Only programs that declare ShadowColor are given it.
            if (pParameters->_findNamedConstantDefinition("ShadowColor"))
                pParameters->setNamedConstant("ShadowColor", colour);
        }
    }
}

// The material "Shadow" stays loaded: other casters' techniques share its programs.
CCaster::~CCaster()
{
    if (m_Texture) {
        const std::string name = m_Texture->getName();
        const std::string group = m_Texture->getGroup();
        // The texture is unloaded and this reference released before the manager removes it by
        // name and group.
        m_Texture->unload();
        m_Texture.reset();
        Ogre::TextureManager::getSingleton().remove(name, group);
    }
    m_ShadowMaterial.reset();
}

CDummyCaster::CDummyCaster()
{
    // A texture that cannot be read costs the shadows, not the start.
    try {
        // Loaded with default mipmaps and gamma 1. On failure m_Texture is left empty.
        m_Texture = Ogre::TextureManager::getSingleton().load(
            "white.png", Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, Ogre::MIP_DEFAULT, 1.0f, Ogre::PF_UNKNOWN, false);
    } catch (const Ogre::Exception& e) {
        EngineLog("Shadows: TextureManager::load(\"white.png\") FAILED, no shadows: " + e.getDescription());
        m_Texture.reset();
    }
}

CDummyCaster::~CDummyCaster() = default;
