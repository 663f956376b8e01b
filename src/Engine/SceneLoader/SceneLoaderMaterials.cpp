// Materials of a pack: clones of the scene's template materials with the pack's
// colours and texture maps.
#include "Engine/SceneLoader/SceneLoader.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <OgreException.h>
#include <OgreGpuProgramParams.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

#include <algorithm>

namespace
{
// Unit names of the template materials, by map kind.
std::string UnitNameOfMap(const std::string& mapName)
{
    // A texture map kind names the template unit it fills: "DiffuseAlpha" fills the "Diffuse" unit
    // and "Light" fills "Lightmap", while any other kind, such as "Bump", is looked up under its
    // own name.
    if (mapName == "DiffuseAlpha")
        return "Diffuse";
    if (mapName == "Light")
        return "Lightmap";
    return mapName;
}

// With bAlpha false the alpha is forced to 1, so ambient and emissive colours stay opaque whatever
// alpha the pack stores.
Ogre::ColourValue Colour(const ScenePack::Color& colour, bool bAlpha)
{
    return Ogre::ColourValue(colour.r(), colour.g(), colour.b(), bAlpha ? colour.a() : 1.0f);
}
} // namespace

// True when any texture unit in any pass of any technique of the named material is called "Bump".
// An unknown name gives false, so no tangents are made for it.
bool CSceneLoader::MaterialHasBump(const std::string& materialName)
{
    const Ogre::MaterialPtr pMaterial = Ogre::MaterialManager::getSingleton().getByName(materialName);
    if (!pMaterial)
        return false;
    for (const Ogre::Technique* pTechnique : pMaterial->getTechniques()) {
        for (const Ogre::Pass* pPass : pTechnique->getPasses()) {
            for (const Ogre::TextureUnitState* pUnit : pPass->getTextureUnitStates()) {
                if (pUnit->getName() == "Bump")
                    return true;
            }
        }
    }
    return false;
}

// The map names are collected before anything else because the template is chosen from the set of
// map kinds the material uses.
void CSceneLoader::CreateMaterial(const ScenePack::Material& material, const ImageIndex& images)
{
    std::vector<std::string> mapNames;
    for (const ScenePack::TextureMap& map : material.texture_maps())
        mapNames.push_back(map.name());

    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    // The first definition of a name wins, across packs too.
    if (material.name().empty() || materials.getByName(material.name()))
        return;
    // m_TextureKinds turns the list of map kinds into the name of a template material that must
    // already be loaded.
    const std::string templateName = m_TextureKinds.GetTemplateName(mapNames);
    const Ogre::MaterialPtr pTemplate = materials.getByName(templateName);
    if (!pTemplate) {
        EngineLog(FormatString("FAILED to find material %s", templateName.c_str()));
        return;
    }
    // The clone gets the pack's material name in m_ResourceGroup, and m_Materials keeps a
    // reference to it.
    Ogre::MaterialPtr pMaterial = pTemplate->clone(material.name(), true, m_ResourceGroup);
    m_Materials.push_back(pMaterial);

    // Every pass gets a white ambient first; only pass 0 takes the pack's own colours further
    // down.
    for (Ogre::Technique* pTechnique : pMaterial->getTechniques()) {
        for (Ogre::Pass* pPass : pTechnique->getPasses())
            pPass->setAmbient(1.0f, 1.0f, 1.0f);
    }
    // A two-sided material culls nothing; otherwise anticlockwise faces are culled.
    pMaterial->setCullingMode(material.two_sided() ? Ogre::CULL_NONE : Ogre::CULL_ANTICLOCKWISE);
    // A template without a technique or a pass gets no colours or maps, only the culling and
    // ambient set above.
    if (pMaterial->getNumTechniques() == 0 || pMaterial->getTechnique(0)->getNumPasses() == 0)
        return;

    Ogre::Pass* pPass = pMaterial->getTechnique(0)->getPass(0);
    pPass->setAmbient(Colour(material.ambient(), false));
    pPass->setDiffuse(Colour(material.diffuse(), true));
    pPass->setSpecular(Colour(material.specular(), true));
    pPass->setSelfIllumination(Colour(material.emissive(), false));
    pPass->setLightingEnabled(true);

    if (material.has_alpha_reject()) {
        // The field is 32-bit; alpha compares against a byte.
        const int value = std::clamp(material.alpha_reject(), 0, 255);
        // A value of 0 lets every fragment through. With 128, only alpha above 128 is drawn.
        pPass->setAlphaRejectSettings(value > 0 ? Ogre::CMPF_GREATER : Ogre::CMPF_ALWAYS_PASS, static_cast<unsigned char>(value));
        // The render system has no alpha test: the fragment shader rejects.
        if (pPass->hasFragmentProgram()) {
            // The constant is set only when the fragment shader declares it. For example, 128
            // becomes 128 / 255 ≈ 0.502 on the shader's 0..1 scale.
            const Ogre::GpuProgramParametersSharedPtr pParams = pPass->getFragmentProgramParameters();
            if (pParams && pParams->_findNamedConstantDefinition("alphaRejection", false))
                pParams->setNamedConstant("alphaRejection", static_cast<float>(value) / 255.0f);
        }
    }

    // Without a render system there are no textures and no samplers; the
    // template's units stay as they are.
    if (!Ogre::TextureManager::getSingletonPtr())
        return;
    for (const ScenePack::TextureMap& map : material.texture_maps()) {
        // A map kind the template has no unit for is skipped silently.
        Ogre::TextureUnitState* pUnit = pPass->getTextureUnitState(UnitNameOfMap(map.name()));
        if (!pUnit)
            continue;
        // A negative UV set index falls back to set 0.
        pUnit->setTextureCoordSet(static_cast<unsigned>(std::max(0, map.uv_set())));
        // address_mode packs the U mode in bits 2–3 and the V mode in bits 4–5; W always wraps.
        // For example, mode 0x14 (20) gives (20>>2)&3 = 1 for U and (20>>4)&3 = 1 for V.
        const int mode = map.address_mode();
        pUnit->setTextureAddressingMode(static_cast<Ogre::TextureAddressingMode>((mode >> 2) & 3),
            static_cast<Ogre::TextureAddressingMode>((mode >> 4) & 3), Ogre::TAM_WRAP);
        pUnit->setTextureFiltering(Ogre::TFO_TRILINEAR);
        SetTextureFrames(pUnit, map, images);
    }
}

// No file names leave the template's texture in place. One name sets a still texture, and several
// set an animated sequence.
void CSceneLoader::SetTextureFrames(Ogre::TextureUnitState* pUnit, const ScenePack::TextureMap& map, const ImageIndex& images)
{
    if (map.file_names_size() == 0)
        return;

    if (map.file_names_size() == 1) {
        const std::string name = ResolveTexture(map.file_names(0), map, images, true);
        // The template's texture stays: an empty name would throw and end the pack.
        if (!name.empty())
            pUnit->setTextureName(name, Ogre::TEX_TYPE_2D);
        return;
    }

    // A frame that cannot be resolved keeps its raw file name, so the sequence keeps one entry per
    // listed name. Only an empty name drops the whole sequence.
    std::vector<std::string> frames;
    for (const std::string& fileName : map.file_names()) {
        std::string frame = ResolveTexture(fileName, map, images, false);
        if (frame.empty())
            frame = fileName;
        if (frame.empty()) {
            EngineLog("Error: Animated texture with an empty frame name; the template's texture stays");
            return;
        }
        frames.push_back(frame);
    }
    // Duration 0: the scene steps the frames itself.
    pUnit->setAnimatedTextureName(frames, 0.0f);
}

// Lookup order: first a texture file found through LoadTexture, then the image the pack carries
// under the same name. The result is the name to put on the unit, or empty. Animated frames pass
// bLogMissing false, so a missing frame is not logged here.
std::string CSceneLoader::ResolveTexture(const std::string& fileName, const ScenePack::TextureMap& map, const ImageIndex& images, bool bLogMissing)
{
    std::string resolved;
    if (LoadTexture(fileName, resolved))
        return resolved;
    if (bLogMissing)
        EngineLog(FormatString("Texture %s not found.", fileName.c_str()));
    const auto image = images.find(fileName);
    // An empty name is never looked up in the pack's images.
    if (fileName.empty() || image == images.end())
        return std::string();
    // A carried image that does not decode costs its texture, not the pack.
    try {
        // The map's declared width and height are passed on so the size limit can apply to the
        // carried image. A null texture counts as missing.
        if (!CreateTextureFromImage(*image->second, map.width(), map.height()))
            return std::string();
    } catch (const std::exception& e) {
        EngineLog(FormatString("While loading %s:", fileName.c_str()));
        EngineLog(FormatString("%s", e.what()));
        return std::string();
    } catch (...) {
        EngineLog(FormatString("While loading %s: unknown exception", fileName.c_str()));
        return std::string();
    }
    // A texture made from a carried image is named after the file name it was looked up by.
    return fileName;
}
