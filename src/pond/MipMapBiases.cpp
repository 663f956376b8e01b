/*
 * Turns the lines of "mipmaps.txt" into compiled patterns grouped by section, then binds each
 * pattern to tuning handlers that set the mip-map bias on the materials of matching entities.
 * LoadMipMapBiases drives the whole path: read the file, parse it, bind it, and rewrap engine
 * errors. Binding looks at the entities that exist when it runs, so the scene must already be
 * loaded; entities made later get no handler. The returned handles are the caller's to keep for
 * removing the bindings.
 */
#include "pond/MipMapBiases.h"

#include "Engine/TuningControl/TuningControl.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/ResourceText.h"
#include "Engine/util/StringUtils.h"

#include <OgreEntity.h>
#include <OgreException.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

std::vector<CMipMapPattern> ParseMipMapList(const std::vector<std::string>& lines)
{
    // The whole line must be bracketed, so "[a]x" is read as a pattern of the current section, not
    // as a section line.
    static const std::regex section("\\[(.*)\\]", std::regex::ECMAScript);
    // The library reads a repeat count or back-reference number into a long
    // without checking for overflow; no name pattern needs a number of ten digits.
    static const std::regex longNumber("[0-9]{10}", std::regex::ECMAScript);
    std::vector<CMipMapPattern> patterns;
    std::string current;
    unsigned lineNumber = 0;
    for (const std::string& line : lines) {
        ++lineNumber;
        if (line.size() > kMaxMipMapLine) {
            EngineLog(FormatString("mipmaps.txt: a line of %zu characters is left out", line.size()));
            continue;
        }
        // A section line replaces the current section outright; a later "[name]" that repeats an
        // earlier one simply adds to that group's patterns.
        std::smatch match;
        if (std::regex_match(line, match, section)) {
            current = match[1].str();
            continue;
        }
        if (current.empty())
            continue;
        // A bad pattern costs only its own line.
        if (std::regex_search(line, longNumber)) {
            EngineLog(FormatString("mipmaps.txt, line %u: \"%s\" holds a number of ten digits or more; left out",
                lineNumber, line.c_str()));
            continue;
        }
        try {
            // The library's extension flag matches in time polynomial in the
            // name's length (no back-references): a pattern such as "(a*)*b"
            // would otherwise take exponential time to reject a long name.
            patterns.push_back(
                {current, line, std::regex(line, std::regex::ECMAScript | std::regex_constants::__polynomial)});
        } catch (const std::regex_error& e) {
            EngineLog(FormatString("mipmaps.txt, line %u: \"%s\" is no regular expression (%s); left out", lineNumber,
                line.c_str(), e.what()));
        }
    }
    return patterns;
}

std::vector<std::uint64_t> BindMipMapBiases(const std::vector<CMipMapPattern>& patterns,
    Ogre::SceneManager* pSceneManager, TuningControl& tuning)
{
    std::vector<std::uint64_t> handles;
    const auto& entities = pSceneManager->getMovableObjects("Entity");
    // One handle comes back per pattern, matching entity and sub-entity with a material: two
    // patterns that both match an entity with three sub-entities give six handles, even when those
    // sub-entities share one material.
    for (const CMipMapPattern& pattern : patterns) {
        const std::string key = "MipMapBiases." + pattern.m_Section;
        for (const auto& [name, pObject] : entities) {
            // The whole name must match: "Fish" misses "Fish01_body01", while "Fish.*" matches it.
            if (!std::regex_match(name, pattern.m_Pattern))
                continue;
            for (Ogre::SubEntity* pSubEntity : static_cast<Ogre::Entity*>(pObject)->getSubEntities()) {
                // The engine keeps the scene's materials for the whole run.
                Ogre::Material* pMaterial = pSubEntity->getMaterial().get();
                // A sub-entity without a material gets no handler and adds no handle.
                if (pMaterial)
                    handles.push_back(
                        tuning.AddHandler1(key, [pMaterial](float bias) { SetMaterialMipMapBias(pMaterial, bias); }));
            }
        }
    }
    return handles;
}

std::vector<std::uint64_t> LoadMipMapBiases(Ogre::SceneManager* pSceneManager, TuningControl& tuning)
{
    // Names the source on both exceptions raised below.
    const char* pSource = "CTarsel::InitMipMapBiases";
    if (!Ogre::ResourceGroupManager::getSingletonPtr())
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "Unable to find Ogre::ResourceGroupManager", pSource);
    try {
        return BindMipMapBiases(ParseMipMapList(LoadStringsFromFile("mipmaps.txt")), pSceneManager, tuning);
    } catch (const Ogre::Exception& e) {
        // Only Ogre exceptions are rewrapped; any other exception leaves the call unchanged.
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, e.getFullDescription(), pSource);
    }
}

void SetMaterialMipMapBias(Ogre::Material* pMaterial, float bias)
{
    // Every technique is set, not only the best one, so whichever technique is used for rendering
    // shows the bias.
    for (Ogre::Technique* pTechnique : pMaterial->getTechniques()) {
        for (Ogre::Pass* pPass : pTechnique->getPasses()) {
            for (Ogre::TextureUnitState* pUnit : pPass->getTextureUnitStates())
                pUnit->setTextureMipmapBias(bias);
        }
    }
}
