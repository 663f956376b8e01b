#include "Engine/SceneLoader/TextureKindTable.h"

#include <algorithm>

TextureKindTable::TextureKindTable()
{
    // The order is the order of the parts in template names.
    const struct
    {
        const char* m_pName;
        std::uint32_t m_Flag;
        const char* m_pPart;
    } kinds[] = {
        {"Diffuse", 1, "Diffuse"},
        {"DiffuseAlpha", 2, "DiffuseAlpha"},
        {"Alpha", 4, "Alpha"},
        {"Light", 8, "Lightmap"},
        {"Bump", 16, "Bump"},
        {"EnvAlpha", 32, "EnvironmentAlpha"},
        {"Environment", 64, "Environment"},
    };
    for (const auto& kind : kinds) {
        m_Kinds.push_back({kind.m_pName, kind.m_Flag});
        m_TemplateParts[kind.m_Flag] = kind.m_pPart;
    }
}

std::string TextureKindTable::GetTemplateName(const std::vector<std::string>& mapNames) const
{
    std::uint32_t flags = 0;
    for (const Kind& kind : m_Kinds) {
        if (std::find(mapNames.begin(), mapNames.end(), kind.m_Name) != mapNames.end())
            flags |= kind.m_Flag;
    }
    if (flags == 0 || flags == 1)
        return "Diffuse";

    std::string name;
    for (const Kind& kind : m_Kinds) {
        if (flags & kind.m_Flag) {
            if (!name.empty())
                name += '-';
            name += m_TemplateParts.at(kind.m_Flag);
        }
    }
    return name;
}
