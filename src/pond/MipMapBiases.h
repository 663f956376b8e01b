// The mip-map bias list "mipmaps.txt": section lines "[name]" open a group,
// every other line is a pattern (ECMAScript, whole entity name) of that group.
// Each group's key "MipMapBiases.<name>" sets the bias of every texture of the
// matching entities' materials, at once and on every change.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

class TuningControl;
namespace Ogre
{
class Material;
class SceneManager;
} // namespace Ogre

struct CMipMapPattern
{
    std::string m_Section;
    std::string m_Text;
    std::regex m_Pattern;
};

// Lines longer than this are refused: the regular expression library
// recurses per character and would run out of stack.
constexpr std::size_t kMaxMipMapLine = 1000;

// The patterns with their sections; patterns before the first named section, or
// after an empty one, belong to none and are left out. A pattern that does not
// compile (back-references among them), holds a number of ten digits or is
// longer than kMaxMipMapLine is logged and left out; the other lines stand.
std::vector<CMipMapPattern> ParseMipMapList(const std::vector<std::string>& lines);
// Binds each pattern's key to the materials of every sub-entity of every
// matching entity, walking the entities in name order; the handles of the
// bindings come back.
std::vector<std::uint64_t> BindMipMapBiases(const std::vector<CMipMapPattern>& patterns,
    Ogre::SceneManager* pSceneManager, TuningControl& tuning);
// Reads "mipmaps.txt" from whichever group holds it and binds its keys. Every
// engine error on the way, a missing list included, is raised again as a
// file-not-found error carrying the caught error's full description.
std::vector<std::uint64_t> LoadMipMapBiases(Ogre::SceneManager* pSceneManager, TuningControl& tuning);
// The bias on every texture unit of every pass of every technique.
void SetMaterialMipMapBias(Ogre::Material* pMaterial, float bias);
