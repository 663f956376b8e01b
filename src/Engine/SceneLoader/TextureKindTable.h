// The texture-map kinds a scene pack material may use, and the name of the
// template material that serves a set of them: the kinds present, in table
// order, joined by "-" ("Diffuse-Bump", "Diffuse-Lightmap", ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TextureKindTable
{
public:
    struct Kind
    {
        std::string m_Name;
        std::uint32_t m_Flag;
        // Its part of a template name.
        std::string m_Part;
    };

    TextureKindTable();

    // No kind, or only "Diffuse", gives "Diffuse". Names of no kind are ignored.
    std::string GetTemplateName(const std::vector<std::string>& mapNames) const;

    const std::vector<Kind>& GetKinds() const { return m_Kinds; }

private:
    std::vector<Kind> m_Kinds;
};
