#include "pond/MipMapBiases.h"

#include "Engine/TuningControl/TuningControl.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <OgreEntity.h>
#include <OgreException.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

std::vector<CMipMapPattern> ParseMipMapList(const std::vector<std::string>& lines)
{
    static const std::regex section("\\[(.*)\\]", std::regex::ECMAScript);
    std::vector<CMipMapPattern> patterns;
    std::string current;
    for (const std::string& line : lines) {
        if (line.size() > kMaxMipMapLine) {
            EngineLog(FormatString("mipmaps.txt: a line of %zu characters is left out", line.size()));
            continue;
        }
        std::smatch match;
        if (std::regex_match(line, match, section)) {
            current = match[1].str();
            continue;
        }
        if (current.empty())
            continue;
        // The library reads a repeat count or back-reference number into a
        // long without checking for overflow; no name pattern needs a number
        // of ten digits.
        static const std::regex longNumber("[0-9]{10}", std::regex::ECMAScript);
        if (std::regex_search(line, longNumber))
            OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS,
                "mipmaps.txt: \"" + line + "\" holds a number of ten digits or more", "ParseMipMapList");
        try {
            // The library's extension flag matches in time polynomial in the
            // name's length (no back-references): a pattern such as "(a*)*b"
            // would otherwise take exponential time to reject a long name.
            patterns.push_back(
                {current, line, std::regex(line, std::regex::ECMAScript | std::regex_constants::__polynomial)});
        } catch (const std::regex_error& e) {
            OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS,
                "mipmaps.txt: \"" + line + "\" is no regular expression (" + e.what() + ")", "ParseMipMapList");
        }
    }
    return patterns;
}

void BindMipMapBiases(const std::vector<CMipMapPattern>& patterns, Ogre::SceneManager* pSceneManager,
    TuningControl& tuning)
{
    const auto& entities = pSceneManager->getMovableObjects("Entity");
    for (const CMipMapPattern& pattern : patterns) {
        const std::string key = "MipMapBiases." + pattern.m_Section;
        for (const auto& [name, pObject] : entities) {
            if (!std::regex_match(name, pattern.m_Pattern))
                continue;
            for (Ogre::SubEntity* pSubEntity : static_cast<Ogre::Entity*>(pObject)->getSubEntities()) {
                // The engine keeps the scene's materials for the whole run.
                Ogre::Material* pMaterial = pSubEntity->getMaterial().get();
                if (pMaterial)
                    tuning.AddHandler1(key, [pMaterial](float bias) { SetMaterialMipMapBias(pMaterial, bias); });
            }
        }
    }
}

void SetMaterialMipMapBias(Ogre::Material* pMaterial, float bias)
{
    for (Ogre::Technique* pTechnique : pMaterial->getTechniques()) {
        for (Ogre::Pass* pPass : pTechnique->getPasses()) {
            for (Ogre::TextureUnitState* pUnit : pPass->getTextureUnitStates())
                pUnit->setTextureMipmapBias(bias);
        }
    }
}
