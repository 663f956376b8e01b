/*
 * Renders sunlight bent by the water into a render texture and wires that texture into the
 * materials that receive it. Create must succeed first: it builds the texture, its orthographic
 * camera and viewport, the bright texture and the material that draws the water. AddEntity and
 * AddCausticPass then register materials and rewrite their passes or units. Each frame
 * UpdateRefraction moves the camera, has UpdateProjection write the new projection into every
 * registered material, pushes changed shader values, and redraws only when something the picture
 * depends on has changed. m_Materials and m_ProjectionTargets are parallel vectors that are always
 * grown and shrunk together.
 */
#include "pond/Caustic.h"

#include "Engine/MaterialHelpers.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <OgreCamera.h>
#include <OgreDepthBuffer.h>
#include <OgreEntity.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderTexture.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>
#include <OgreViewport.h>

#include <algorithm>
#include <cstring>

namespace
{
// Grey borders go on units whose blend or program treats mid grey as no light; black goes on units
// that FinishCausticUnit sets up.
const Ogre::ColourValue kBorderGrey(0.5f, 0.5f, 0.5f, 1.0f);
const Ogre::ColourValue kBorderBlack(0.0f, 0.0f, 0.0f, 1.0f);
// The sun camera stands this far from its target.
constexpr float kCameraDistance = 2000.0f;

// Looked up every frame: made once, so a frame allocates no names.
const std::string kCausticProjection = "matCausticProjection";

// The automatic constants that "bottom_caustic_vs" needs wherever it runs.
void BindBottomCausticProgram(Ogre::Pass* pPass)
{
    // Shared by the single-unit path and the added pass. The light position is bound for light
    // index 0, the first light that reaches the object.
    pPass->setVertexProgram("bottom_caustic_vs");
    const Ogre::GpuProgramParametersSharedPtr pParameters = pPass->getVertexProgramParameters();
    pParameters->setNamedAutoConstant("model_matrix", Ogre::GpuProgramParameters::ACT_WORLD_MATRIX);
    pParameters->setNamedAutoConstant("viewproj_matrix", Ogre::GpuProgramParameters::ACT_VIEWPROJ_MATRIX);
    pParameters->setNamedAutoConstant("camera_position", Ogre::GpuProgramParameters::ACT_CAMERA_POSITION);
    pParameters->setNamedAutoConstant("lightPosition", Ogre::GpuProgramParameters::ACT_LIGHT_POSITION, 0);
}

} // namespace

// A view-space point on the camera's axis lands at (0.5, 0.5), and the negative y scale makes v
// grow away from the camera's up side. With width 100, a point 20 units to the view's right gets u
// = 0.5 + 20 x 0.5 / 100 = 0.6. Depth passes through unchanged.
Ogre::Matrix4 CausticTextureProjection(const Ogre::Affine3& view, float width, float height)
{
    Ogre::Matrix4 scale = Ogre::Matrix4::IDENTITY;
    scale[0][0] = 0.5f / width;
    scale[1][1] = -0.5f / height;
    Ogre::Matrix4 translation = Ogre::Matrix4::IDENTITY;
    translation.setTrans(Ogre::Vector3(0.5f, 0.5f, 0.0f));
    return translation * scale * Ogre::Matrix4(view);
}

// Worked example: start 0.25, step 0.125, level 2 gives 0.5 x 255 = 127.5, stored as 127. Start
// 0.9 with step 0.1 at level 3 gives 1.2 x 255, which is clamped to 255. Negative sums give 0.
std::uint8_t BrightLevelByte(float start, float step, int level)
{
    const float value = (start + static_cast<float>(level) * step) * 255.0f;
    // Truncated toward zero, as a byte holds it.
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

CCaustic::CCaustic() = default;

CCaustic::~CCaustic()
{
    // The viewport names our camera; the texture outlives us in its manager.
    if (m_CausticTexture)
        m_CausticTexture->getBuffer()->getRenderTarget()->removeAllViewports();
    // The parallel material vectors are cleared together after the texture references have been
    // dropped.
    m_CausticTexture.reset();
    m_BrightTexture.reset();
    m_CausticMaterial.reset();
    m_Materials.clear();
    m_ProjectionTargets.clear();
}

// The scene manager is stored even when creation fails. Each failure returns false with m_bCreated
// still false, so AddCausticPass and UpdateRefraction then do nothing. A failure after the texture
// exists leaves the texture, camera and viewport in place.
bool CCaustic::Create(std::uint32_t width, std::uint32_t height, float brightStart, float brightStep, Ogre::SceneManager* pSceneManager)
{
    m_pSceneManager = pSceneManager;
    // A size of 0 turns the caustics off.
    if (width > 0 && height > 0) {
        try {
            // One face and no mipmaps. A creation exception is logged here and also reported as a
            // general failure just below.
            m_CausticTexture = Ogre::TextureManager::getSingleton().createManual(MakeUniqueName("caustic_texture"),
                Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, width, height, 1, 0, Ogre::PF_R8G8B8, Ogre::TU_RENDERTARGET);
        } catch (const Ogre::Exception& e) {
            EngineLog(e.getFullDescription());
            m_CausticTexture.reset();
        }
    }
    if (!m_CausticTexture) {
        EngineLog("Cannot create caustic texture.");
        return false;
    }

    // Z is world up. The fixed yaw axis keeps the camera's roll tied to it when UpdateRefraction
    // calls lookAt.
    m_pCamera = pSceneManager->createCamera(MakeUniqueName("caustic_camera"));
    m_pCamera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
    // Off the scene graph: only this object moves it.
    m_pCameraNode = pSceneManager->createSceneNode();
    m_pCameraNode->attachObject(m_pCamera);
    m_pCameraNode->setFixedYawAxis(true, Ogre::Vector3::UNIT_Z);
    Ogre::RenderTarget* pTarget = m_CausticTexture->getBuffer()->getRenderTarget();
    // The viewport covers the whole target at z-order 0. No depth buffer is attached, and every
    // clear touches colour only.
    m_pViewport = pTarget->addViewport(m_pCamera, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    pTarget->setDepthBufferPool(Ogre::DepthBuffer::POOL_NO_DEPTH);
    // Drawn by hand every frame, never by the engine's target updates.
    m_pViewport->setClearEveryFrame(false);
    m_pViewport->setBackgroundColour(m_BaseColour);
    m_pViewport->setOverlaysEnabled(false);
    m_pViewport->setVisibilityMask(kVisibilityMask);
    m_pViewport->setAutoUpdated(false);
    m_pViewport->update();
    pTarget->setAutoUpdated(false);
    // Receivers read "no caustic" until the first frame draws one.
    m_pViewport->clear(Ogre::FBT_COLOUR, m_BaseColour, 1.0f, 0);

    // The bright texture must exist before the material's first unit can be pointed at it.
    if (!CreateBrightTexture(brightStart, brightStep)) {
        EngineLog("Cannot create custic [bright] texture.");
        return false;
    }

    // A material that is missing or has no texture unit is dropped, and creation fails.
    m_CausticMaterial = Ogre::MaterialManager::getSingleton().getByName(
        "Caustic", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    Ogre::Pass* pPass = FirstPass(m_CausticMaterial);
    if (!pPass || pPass->getNumTextureUnitStates() == 0) {
        EngineLog("Caustic: the material Caustic is missing or has no texture unit; no caustics");
        m_CausticMaterial.reset();
        return false;
    }
    m_CausticMaterial->load();
    // Unit 0 of the water material reads the bright texture; the material's programs choose the
    // mip level.
    pPass->getTextureUnitState(0)->setTextureName(m_BrightTexture->getName(), Ogre::TEX_TYPE_2D);
    m_bCreated = true;
    return true;
}

// Creates the texture only when none exists, with kBrightLevels - 1 mipmaps (256 x 256 down to 1 x
// 1). It refills every level on each call, so it can be called again with a new start and step;
// the caustic is then redrawn with the new brightness.
bool CCaustic::CreateBrightTexture(float start, float step)
{
    if (!m_BrightTexture) {
        try {
            m_BrightTexture = Ogre::TextureManager::getSingleton().createManual(MakeUniqueName("bright_texture"),
                Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, kBrightSize, kBrightSize, 1, kBrightLevels - 1, Ogre::PF_X8R8G8B8,
                Ogre::TU_STATIC_WRITE_ONLY);
        } catch (const Ogre::Exception& e) {
            EngineLog(e.getFullDescription());
            m_BrightTexture.reset();
        }
        if (!m_BrightTexture)
            return false;
    }
    // Every level, the 1 x 1 one too: a level left unwritten shows whatever
    // the memory held at grazing views.
    const int levels = std::min<int>(kBrightLevels, static_cast<int>(m_BrightTexture->getNumMipmaps()) + 1);
    for (int level = 0; level < levels; ++level) {
        const std::uint8_t value = BrightLevelByte(start, step, level);
        // Face 0, at the requested mip level.
        const Ogre::HardwarePixelBufferSharedPtr pBuffer = m_BrightTexture->getBuffer(0, static_cast<size_t>(level));
        // Locks the whole level with discard, since every byte is rewritten.
        const Ogre::PixelBox& box = pBuffer->lock(Ogre::Box(0, 0, pBuffer->getWidth(), pBuffer->getHeight()), Ogre::HardwareBuffer::HBL_DISCARD);
        const size_t pixelBytes = Ogre::PixelUtil::getNumElemBytes(box.format);
        auto* pData = static_cast<std::uint8_t*>(box.data);
        // rowPitch counts pixels, so row y starts y x rowPitch x pixelBytes bytes in. memset
        // writes the same byte into every channel, giving a flat grey for the level; level 8 is a
        // single 4-byte pixel.
        for (size_t y = 0; y < box.getHeight(); ++y)
            std::memset(pData + y * box.rowPitch * pixelBytes, value, box.getWidth() * pixelBytes);
        pBuffer->unlock();
    }
    m_bRedrawDue = true;
    return true;
}

// A material shared by several sub-entities is registered once for each use. On later calls,
// AddCausticPass finds the unit or pass it made earlier and only binds it again.
void CCaustic::AddEntity(Ogre::Entity* pEntity)
{
    for (size_t i = 0; i < pEntity->getNumSubEntities(); ++i)
        AddCausticPass(pEntity->getSubEntity(i)->getMaterialName());
}

// Walks backwards so that an erase never skips the next entry. It removes every registration with
// that name from both parallel vectors, but leaves the material's rewritten passes as they are.
void CCaustic::RemoveMaterial(const std::string& name)
{
    for (size_t i = m_Materials.size(); i-- > 0;) {
        if (m_Materials[i]->getName() == name) {
            m_Materials.erase(m_Materials.begin() + static_cast<std::ptrdiff_t>(i));
            m_ProjectionTargets.erase(m_ProjectionTargets.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// There are three paths: materials with a vertex program get a caustic unit; a single-unit pass is
// rebuilt around our programs; any other pass gets an extra pass that multiplies the caustic in.
void CCaustic::AddCausticPass(const std::string& name)
{
    // Every path below hands the material the caustic texture.
    if (!m_bCreated) {
        EngineLog(FormatString("Caustic: %s gets no caustic, as the caustic was not created", name.c_str()));
        return;
    }
    const Ogre::MaterialPtr pMaterial =
        Ogre::MaterialManager::getSingleton().getByName(name, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    Ogre::Pass* pPass = FirstPass(pMaterial);
    if (!pPass)
        return;
    // The material is registered before any early return. A material with a Caustic pass already,
    // or with no Alpha or Diffuse unit, is still listed and receives fog and base colour updates.
    m_Materials.push_back(pMaterial);
    m_ProjectionTargets.emplace_back();
    Ogre::Technique* pTechnique = pMaterial->getTechnique(0);

    // The material's own programs are kept. An existing unit named Caustic gets the texture with a
    // grey border; otherwise a new unit is added and finished with a black border.
    if (pPass->hasVertexProgram()) {
        if (pPass->hasFragmentProgram() && Declares(pPass->getFragmentProgramParameters(), "causticBaseColor"))
            pPass->getFragmentProgramParameters()->setNamedConstant("causticBaseColor", m_BaseColour);
        if (Ogre::TextureUnitState* pUnit = pPass->getTextureUnitState("Caustic")) {
            pUnit->setTexture(m_CausticTexture);
            pUnit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_BORDER);
            pUnit->setTextureBorderColour(kBorderGrey);
            return;
        }
        FinishCausticUnit(pPass->createTextureUnitState(), pMaterial);
        return;
    }
    // An earlier call on this material already added the Caustic pass.
    if (pTechnique->getPass("Caustic"))
        return;

    if (pPass->getNumTextureUnitStates() == 1) {
        // The caustic first, then the diffuse texture over it at twice its
        // colour: mid grey leaves the diffuse colour as it was.
        auto* pCopy = OGRE_NEW Ogre::TextureUnitState(pPass, *pPass->getTextureUnitState(0));
        pCopy->setColourOperationEx(Ogre::LBX_MODULATE_X2, Ogre::LBS_TEXTURE, Ogre::LBS_CURRENT,
            Ogre::ColourValue::White, Ogre::ColourValue::White);
        pCopy->setTextureCoordSet(0);
        pPass->removeTextureUnitState(0);
        // This becomes the only unit, so the caustic is unit 0 and the appended copy is unit 1.
        Ogre::TextureUnitState* pUnit = pPass->createTextureUnitState();
        // Blends the caustic texel and the base colour by the diffuse alpha.
        pUnit->setColourOperationEx(Ogre::LBX_BLEND_DIFFUSE_ALPHA, Ogre::LBS_TEXTURE, Ogre::LBS_MANUAL,
            Ogre::ColourValue::White, m_BaseColour);
        pUnit->setTexture(m_CausticTexture);
        pUnit->setName("Caustic");
        pUnit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_BORDER);
        pUnit->setTextureBorderColour(kBorderGrey);
        pPass->addTextureUnitState(pCopy);
        BindBottomCausticProgram(pPass);
        // The render system draws nothing without a fragment program.
        pPass->setFragmentProgram("bottom_caustic_fs");
        const Ogre::GpuProgramParametersSharedPtr pParameters = pPass->getVertexProgramParameters();
        if (Declares(pParameters, "causticAttenParameters"))
            pParameters->setNamedConstant(
                "causticAttenParameters", Ogre::Vector4(m_AttenuationStart, m_AttenuationEnd, 0.0f, 0.0f));
        // This pass has no Caustic pass, so attenuation goes through causticAttenParameters, a
        // second time if it was set just above.
        ApplyAttenuation(pMaterial);
        ApplyBaseColour(pMaterial);
        return;
    }

    // Zero or several units: a pass of its own multiplies the caustic in.
    Ogre::TextureUnitState* pAlpha = pPass->getTextureUnitState("Alpha");
    if (!pAlpha)
        pAlpha = pPass->getTextureUnitState("Diffuse");
    if (!pAlpha) {
        EngineLog(FormatString("Caustic: %s has neither an Alpha nor a Diffuse unit; no caustic on it", name.c_str()));
        return;
    }
    Ogre::Pass* pCaustic = pTechnique->createPass();
    // The result is src x dst + dst x src = 2 x src x dst. A caustic of 0.5 therefore leaves the
    // colour below it unchanged (2 x 0.5 x d = d).
    pCaustic->setSceneBlending(Ogre::SBF_DEST_COLOUR, Ogre::SBF_SOURCE_COLOUR);
    pCaustic->setCullingMode(Ogre::CULL_ANTICLOCKWISE);
    // Linear fog towards the base colour fades the caustic to no light between the attenuation
    // start and end.
    pCaustic->setFog(true, Ogre::FOG_LINEAR, m_BaseColour, 0.0f, m_AttenuationStart, m_AttenuationEnd);
    pCaustic->setLightingEnabled(false);
    pCaustic->setName("Caustic");
    // The bias lets this pass win the depth test on the surface the first pass has already drawn.
    // Depth writes are off, so it leaves the depth buffer as it was.
    pCaustic->setDepthBias(1.0f, 0.0f);
    pCaustic->setDepthWriteEnabled(false);
    BindBottomCausticProgram(pCaustic);
    pCaustic->setFragmentProgram("bottom_caustic_pass_fs");
    const Ogre::GpuProgramParametersSharedPtr pParameters = pCaustic->getVertexProgramParameters();
    if (Declares(pParameters, "fogParameters"))
        pParameters->setNamedAutoConstant("fogParameters", Ogre::GpuProgramParameters::ACT_FOG_PARAMS);

    if (Ogre::TextureUnitState* pDiffuse = pPass->getTextureUnitState("Diffuse")) {
        // The choice is fixed when the material is added. The default base colour 0.5 gives a
        // plain modulate; the bright setting 0.25 gives x2.
        pDiffuse->setColourOperationEx(m_BaseColour.r > 0.25f ? Ogre::LBX_MODULATE : Ogre::LBX_MODULATE_X2,
            Ogre::LBS_TEXTURE, Ogre::LBS_CURRENT);
    }
    Ogre::TextureUnitState* pAlphaCopy = pCaustic->createTextureUnitState();
    pAlphaCopy->setTextureCoordSet(pAlpha->getTextureCoordSet());
    // The texture is copied by name, or by pointer when the unit has no name, for example a
    // texture set directly on the unit.
    if (!pAlpha->getTextureName().empty())
        pAlphaCopy->setTextureName(pAlpha->getTextureName());
    else if (pAlpha->_getTexturePtr())
        pAlphaCopy->setTexture(pAlpha->_getTexturePtr());
    if (Declares(pParameters, "texCoordSet"))
        pParameters->setNamedConstant("texCoordSet", static_cast<int>(pAlpha->getTextureCoordSet()));
    // The second unit of the added pass is the caustic.
    FinishCausticUnit(pCaustic->createTextureUnitState(), pMaterial);
}

// Blends the caustic texel and the base colour by the current alpha. It then pushes the fog or
// attenuation and the base colour to the material, so a newly added material matches the current
// settings.
void CCaustic::FinishCausticUnit(Ogre::TextureUnitState* pUnit, const Ogre::MaterialPtr& pMaterial) const
{
    pUnit->setColourOperationEx(Ogre::LBX_BLEND_CURRENT_ALPHA, Ogre::LBS_TEXTURE, Ogre::LBS_MANUAL,
        Ogre::ColourValue::White, m_BaseColour);
    pUnit->setTexture(m_CausticTexture);
    pUnit->setName("Caustic");
    pUnit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_BORDER);
    pUnit->setTextureBorderColour(kBorderBlack);
    ApplyAttenuation(pMaterial);
    ApplyBaseColour(pMaterial);
}

// Prefers the added Caustic pass, falling back to pass 0. The constant is written only when that
// pass has a Caustic unit and a fragment program that declares causticBaseColor.
void CCaustic::ApplyBaseColour(const Ogre::MaterialPtr& pMaterial) const
{
    if (!FirstPass(pMaterial))
        return;
    Ogre::Technique* pTechnique = pMaterial->getTechnique(0);
    Ogre::Pass* pPass = pTechnique->getPass("Caustic");
    if (!pPass)
        pPass = pTechnique->getPass(0);
    if (pPass->getTextureUnitState("Caustic") && pPass->hasFragmentProgram() &&
        Declares(pPass->getFragmentProgramParameters(), "causticBaseColor"))
        pPass->getFragmentProgramParameters()->setNamedConstant("causticBaseColor", m_BaseColour);
}

// An added Caustic pass gets fog values, which its program reads through the fogParameters auto
// constant. Otherwise the first pass gets (start, end, 0, 0), but only if it has a Caustic unit
// and its vertex program declares the constant.
void CCaustic::ApplyAttenuation(const Ogre::MaterialPtr& pMaterial) const
{
    Ogre::Pass* pFirst = FirstPass(pMaterial);
    if (!pFirst)
        return;
    if (Ogre::Pass* pPass = pMaterial->getTechnique(0)->getPass("Caustic")) {
        pPass->setFog(true, Ogre::FOG_LINEAR, m_BaseColour, 0.0f, m_AttenuationStart, m_AttenuationEnd);
        return;
    }
    if (pFirst->getTextureUnitState("Caustic") && pFirst->hasVertexProgram() &&
        Declares(pFirst->getVertexProgramParameters(), "causticAttenParameters"))
        pFirst->getVertexProgramParameters()->setNamedConstant(
            "causticAttenParameters", Ogre::Vector4(m_AttenuationStart, m_AttenuationEnd, 0.0f, 0.0f));
}

void CCaustic::UpdateAttenuation()
{
    for (const Ogre::MaterialPtr& pMaterial : m_Materials)
        ApplyAttenuation(pMaterial);
}

// Attenuation is reapplied because the fog of added passes carries the base colour.
void CCaustic::SetBaseColour(const Ogre::ColourValue& colour)
{
    m_BaseColour = colour;
    // The texture is cleared to it where no water's light lands.
    m_bRedrawDue = true;
    UpdateAttenuation();
    for (const Ogre::MaterialPtr& pMaterial : m_Materials)
        ApplyBaseColour(pMaterial);
}

// Bright uses a darker base colour, 0.25 instead of 0.5. Against the same texels, receivers then
// show more light.
void CCaustic::SetBright(bool bBright)
{
    const float grey = bBright ? 0.25f : 0.5f;
    SetBaseColour(Ogre::ColourValue(grey, grey, grey, 1.0f));
}

// No redraw is needed: the texture itself does not depend on the fog range.
void CCaustic::SetFogRange(float start, float end)
{
    m_AttenuationStart = start;
    m_AttenuationEnd = end;
    UpdateAttenuation();
}

// The negated test also rejects NaN. Until a valid size arrives, UpdateProjection and the redraw
// do nothing.
void CCaustic::SetProjectionSize(float width, float height)
{
    // The window divides by both.
    if (!(width > 0.0f && height > 0.0f)) {
        EngineLog(FormatString("Caustic: projection size %f x %f ignored", width, height));
        return;
    }
    m_ProjectionWidth = width;
    m_ProjectionHeight = height;
}

void CCaustic::SetRefraction(float value)
{
    // These four setters only mark the values dirty. The next UpdateRefraction pushes them and
    // redraws.
    m_Refraction = value;
    m_bParametersDirty = true;
}

void CCaustic::SetBottomHeight(float value)
{
    m_BottomHeight = value;
    m_bParametersDirty = true;
}

void CCaustic::SetNormalScale(float value)
{
    m_NormalScale = value;
    m_bParametersDirty = true;
}

void CCaustic::SetMipMapLodBias(float value)
{
    m_MipMapBias = value;
    m_bParametersDirty = true;
}

// The order matters. The view must be read after lookAt, UpdateProjection uses that view, and
// PushCausticParameters can request a redraw that the check below must see. The camera stands
// kCameraDistance times lightDirection back from the target, which is 2000 units for a unit
// direction.
void CCaustic::UpdateRefraction(
    const Ogre::Vector3& target, const Ogre::Vector3& lightDirection, Ogre::Entity* pWater, std::uint64_t waterVersion)
{
    if (!m_bCreated)
        return;
    m_pCameraNode->setPosition(target - kCameraDistance * lightDirection);
    m_pCameraNode->lookAt(target, Ogre::Node::TS_WORLD);
    m_View = m_pCamera->getViewMatrix();
    UpdateProjection();
    PushCausticParameters();

    // The projection holds the sun, the target and the window; the water's
    // node never moves.
    if (!m_bRedrawDue && m_Projection == m_DrawnProjection && pWater == m_pDrawnWater
        && waterVersion == m_DrawnWaterVersion)
        return;
    // Records what is about to be drawn, so that an unchanged next frame skips the draw.
    m_bRedrawDue = false;
    m_DrawnProjection = m_Projection;
    m_pDrawnWater = pWater;
    m_DrawnWaterVersion = waterVersion;
    // The clear happens even when nothing is drawn, so a missing water entity leaves the texture
    // showing no caustic.
    m_pViewport->clear(Ogre::FBT_COLOUR, m_BaseColour, 1.0f, 0);
    if (!pWater || pWater->getNumSubEntities() == 0 || m_ProjectionWidth <= 0.0f)
        return;
    Ogre::Pass* pPass = FirstPass(m_CausticMaterial);
    // Its own operation and place: the engine's renderable path puts back the
    // camera the last draw left, which a draw outside a scene render leaves
    // gone (the shadows draw so too).
    Ogre::SubEntity* pSubEntity = pWater->getSubEntity(0);
    Ogre::RenderOperation operation;
    pSubEntity->getRenderOperation(operation);
    Ogre::Matrix4 world;
    pSubEntity->getWorldTransforms(&world);
    // Only sub-entity 0 of the water is drawn, with the caustic material's first pass and our own
    // view and projection.
    m_pSceneManager->manualRender(&operation, pPass, m_pViewport, Ogre::Affine3(world), m_View, m_ProjectionMatrix);
    ++m_DrawCount;
}

// Does nothing unless a setter ran. It writes vNormalScale as (s, s, 1, 1) and
// RefractPerVertexParams as (1, bottom height, refraction, 1), each only if the program declares
// it. The fragment lookup gets an empty pointer when the pass has no fragment program. A redraw
// follows because these values shape the texture.
void CCaustic::PushCausticParameters()
{
    if (!m_bParametersDirty)
        return;
    Ogre::Pass* pPass = FirstPass(m_CausticMaterial);
    const Ogre::GpuProgramParametersSharedPtr pVertex = pPass->getVertexProgramParameters();
    if (Declares(pVertex, "vNormalScale"))
        pVertex->setNamedConstant("vNormalScale", Ogre::Vector4(m_NormalScale, m_NormalScale, 1.0f, 1.0f));
    if (Declares(pVertex, "RefractPerVertexParams"))
        pVertex->setNamedConstant("RefractPerVertexParams", Ogre::Vector4(1.0f, m_BottomHeight, m_Refraction, 1.0f));
    const Ogre::GpuProgramParametersSharedPtr pFragment =
        pPass->hasFragmentProgram() ? pPass->getFragmentProgramParameters() : Ogre::GpuProgramParametersSharedPtr();
    if (Declares(pFragment, "MipMapLODBias")) {
        pFragment->setNamedConstant("MipMapLODBias", m_MipMapBias);
        EngineLog(FormatString("MipMapLodBis: %f", m_MipMapBias));
    }
    m_bParametersDirty = false;
    m_bRedrawDue = true;
}

// Runs every frame from UpdateRefraction and returns early until a valid size has been set.
void CCaustic::UpdateProjection()
{
    if (!m_pCamera || m_ProjectionWidth <= 0.0f || m_ProjectionHeight <= 0.0f)
        return;
    m_pCamera->setOrthoWindow(m_ProjectionWidth, m_ProjectionHeight);
    // The window just set is the one drawn this frame.
    m_ProjectionMatrix = m_pCamera->getProjectionMatrix();
    m_Projection = CausticTextureProjection(m_View, m_ProjectionWidth, m_ProjectionHeight);
    // Transposed once here, then written raw into each material's vertex parameters at its cached
    // index.
    const Ogre::Matrix4 transposed = m_Projection.transpose();
    // Uses pass 0 if it has a vertex program, otherwise the added Caustic pass; materials with
    // neither are skipped.
    for (size_t i = 0; i < m_Materials.size(); ++i) {
        Ogre::Technique* pTechnique = m_Materials[i]->getTechnique(0);
        Ogre::Pass* pPass = pTechnique->getPass(0);
        if (!pPass->hasVertexProgram()) {
            pPass = pTechnique->getPass("Caustic");
            if (!pPass || !pPass->hasVertexProgram())
                continue;
        }
        TProjectionTarget& target = m_ProjectionTargets[i];
        const Ogre::GpuProgramParametersSharedPtr& pParameters = pPass->getGpuProgramParameters(Ogre::GPT_VERTEX_PROGRAM);
        // The lookup is redone only when the material's parameter object has changed, for example
        // after it was rebuilt.
        if (pParameters != target.m_pParameters) {
            target.m_pParameters = pParameters;
            const Ogre::GpuConstantDefinition* pDefinition =
                pParameters ? pParameters->_findNamedConstantDefinition(kCausticProjection) : nullptr;
            target.m_PhysicalIndex = pDefinition ? pDefinition->physicalIndex : std::string::npos;
            target.m_ElementSize = pDefinition ? pDefinition->elementSize : 0;
        }
        if (target.m_PhysicalIndex != std::string::npos)
            pParameters->_writeRawConstant(target.m_PhysicalIndex, transposed, target.m_ElementSize);
    }
}
