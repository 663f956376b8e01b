// The fish's three material clones (body, fins, eyes), the skin they show and
// the shader constants every fish shares.
#include "pond/FishObjectControl.h"
#include "pond/FishSkins.h"

#include "Engine/MaterialHelpers.h"

#include <Ogre.h>

namespace
{
// Only the first pass is touched. When there is no pass, or no unit of that name, nothing changes.
void SetUnitTexture(const Ogre::MaterialPtr& pMaterial, const char* pUnit, const std::string& texture,
    Ogre::TextureType type)
{
    Ogre::Pass* pPass = FirstPass(pMaterial);
    Ogre::TextureUnitState* pState = pPass ? pPass->getTextureUnitState(pUnit) : nullptr;
    // The engine refuses an empty texture name.
    if (pState && !texture.empty())
        pState->setTextureName(texture, type);
}

} // namespace

// For base "Fish 03" the clones are "Fish 03_shader" and "Fish 03_01_shader" (both from
// "Mirelfish") and "Fish 03_eyes_shader" (from "MirelfishEyes").
void CFishObjectControl::CreateMaterials(const std::string& base)
{
    const std::string main = base + "_shader";
    const std::string second = base + "_01_shader";
    const std::string eyes = base + "_eyes_shader";
    CloneMaterial("Mirelfish", main);
    CloneMaterial("Mirelfish", second);
    CloneMaterial("MirelfishEyes", eyes);
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    m_pMainMaterial = materials.getByName(main, Ogre::RGN_AUTODETECT);
    m_pSecondMaterial = materials.getByName(second, Ogre::RGN_AUTODETECT);
    m_pEyeMaterial = materials.getByName(eyes, Ogre::RGN_AUTODETECT);
    CopyCloneProperties(base, main);
    // The fins' clone takes its properties under the "_01" name, while the body and eyes share the
    // base name.
    CopyCloneProperties(base + "_01", second);
    CopyCloneProperties(base, eyes);

    // Forced transparent sorting is set on the body's first pass only.
    if (Ogre::Pass* pPass = FirstPass(m_pMainMaterial))
        pPass->setTransparentSortingForced(true);
    // Materials() yields body, fins, eyes in that order; a lookup that came back empty is skipped.
    for (Ogre::MaterialPtr* pMaterial : Materials()) {
        if (!*pMaterial)
            continue;
        for (Ogre::Technique* pTechnique : (*pMaterial)->getTechniques())
            for (Ogre::Pass* pPass : pTechnique->getPasses()) {
                // Body and fins cull anticlockwise faces, while the eyes keep the culling their
                // source material has.
                if (pMaterial != &m_pEyeMaterial)
                    pPass->setCullingMode(Ogre::CULL_ANTICLOCKWISE);
                // A constant a program leaves out is skipped, not thrown.
                if (pPass->hasVertexProgram())
                    pPass->getVertexProgramParameters()->setIgnoreMissingParams(true);
                if (pPass->hasFragmentProgram())
                    pPass->getFragmentProgramParameters()->setIgnoreMissingParams(true);
            }
    }
}

bool CFishObjectControl::AssignSkin()
{
    // Without a skin table, or when Exchange returns false, the skin name is emptied, so HasSkin
    // reports false and PrepareSwim draws no roll.
    if (!m_pSkins || !m_pSkins->Exchange(m_Skin, m_SecondSkin)) {
        m_Skin.clear();
        return false;
    }
    // Body and eyes show the main skin and the fins show the second one; SetUnitTexture leaves a
    // unit alone when its name is empty.
    SetUnitTexture(m_pMainMaterial, "Diffuse", m_Skin, Ogre::TEX_TYPE_2D);
    SetUnitTexture(m_pSecondMaterial, "Diffuse", m_SecondSkin, Ogre::TEX_TYPE_2D);
    SetUnitTexture(m_pEyeMaterial, "Diffuse", m_Skin, Ogre::TEX_TYPE_2D);
    return true;
}

void CFishObjectControl::UpdateMaterial()
{
    const TFishMaterialParameters& m = m_Material;
    // Index i follows the Materials() order, so m_DepthBiasTargets[i] belongs to material i.
    for (size_t i = 0; i < m_DepthBiasTargets.size(); ++i) {
        Ogre::Pass* pPass = FirstPass(*Materials()[i]);
        if (!pPass)
            continue;
        if (pPass->hasFragmentProgram()) {
            const Ogre::GpuProgramParametersSharedPtr& pFragment = pPass->getFragmentProgramParameters();
            pFragment->setNamedConstant("specularPower", m.m_SpecularPower);
            pFragment->setNamedConstant("causticFactor", m.m_CausticFactor);
            pFragment->setNamedConstant("fresnelPower", m.m_FresnelPower);
            pFragment->setNamedConstant("ambientColor", m.m_AmbientColour);
            pFragment->setNamedConstant("specularColor", m.m_SpecularColour);
            pFragment->setNamedConstant("diffuseColor", m.m_DiffuseColour);
            pFragment->setNamedConstant("levels", m.m_Levels);
        } else {
            // A pass without a fragment program gets fixed-function linear fog instead of the
            // shader constants.
            pPass->setFog(true, Ogre::FOG_LINEAR, m.m_FixedFunctionFogColour, 0.0f, m.m_FixedFunctionFogStart,
                m.m_FixedFunctionFogEnd);
        }
        if (pPass->hasVertexProgram()) {
            const Ogre::GpuProgramParametersSharedPtr& pVertex = pPass->getVertexProgramParameters();
            pVertex->setNamedConstant("fogParameters", m.m_FogParameters);
            // A target is only ever recorded here, never cleared. SetDepthBias therefore writes
            // nothing until a call of this method has found a program declaring depthBias.
            if (Declares(pVertex, "depthBias"))
                m_DepthBiasTargets[i] = {pVertex, true};
            if (Declares(pVertex, "fixedFunctionAmbient"))
                pVertex->setNamedConstant("fixedFunctionAmbient", m.m_FixedFunctionAmbient);
        }
        pPass->setAmbient(m.m_AmbientColour);
    }
}

void CFishObjectControl::SetEnvironmentMap(const std::string& name)
{
    // An empty name returns at once, although SetUnitTexture would skip it anyway.
    if (name.empty())
        return;
    for (Ogre::MaterialPtr* pMaterial : Materials())
        SetUnitTexture(*pMaterial, "Environment", name, Ogre::TEX_TYPE_CUBE_MAP);
}

void CFishObjectControl::SetDepthBias(float bias)
{
    // The bias goes in x. CFishGroup passes layer times its step, so the third-highest fish gets 2
    // * 0.00005 = 0.0001.
    for (const TDepthBiasTarget& target : m_DepthBiasTargets)
        if (target.m_pParameters && target.m_bDeclared)
            target.m_pParameters->setNamedConstant("depthBias", Ogre::Vector4(bias, 0.0f, 0.0f, 0.0f));
}
