/*
 * Works out a template material name from a list of texture-map names. Each known name sets one
 * bit of a flag set. Then the parts of the set bits are joined in table order, so the order and
 * any repeats in the input never change the result.
 */
#include "Engine/SceneLoader/TextureKindTable.h"

#include <algorithm>

TextureKindTable::TextureKindTable()
    // The order is the order of the parts in template names.
    : m_Kinds{
          {"Diffuse", 1, "Diffuse"},
          {"DiffuseAlpha", 2, "DiffuseAlpha"},
          {"Alpha", 4, "Alpha"},
          {"Light", 8, "Lightmap"},
          {"Bump", 16, "Bump"},
          {"EnvAlpha", 32, "EnvironmentAlpha"},
          {"Environment", 64, "Environment"},
      }
{
}

std::string TextureKindTable::GetTemplateName(const std::vector<std::string>& mapNames) const
{
    std::uint32_t flags = 0;
    for (const Kind& kind : m_Kinds) {
        if (std::find(mapNames.begin(), mapNames.end(), kind.m_Name) != mapNames.end())
            flags |= kind.m_Flag;
    }
    // Example: unknown names only give 0 and "Diffuse", and {"Light"} alone gives 8 and
    // "Lightmap".
    if (flags == 0 || flags == 1)
        return "Diffuse";

    std::string name;
    // Example: {"Bump", "Diffuse"} gives flags 17 and the name "Diffuse-Bump", because the table
    // order wins.
    for (const Kind& kind : m_Kinds) {
        if (flags & kind.m_Flag) {
            if (!name.empty())
                name += '-';
            name += kind.m_Part;
        }
    }
    return name;
}
