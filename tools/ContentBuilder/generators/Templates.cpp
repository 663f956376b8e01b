// The template materials that scene pack materials are cloned from. A pack
// material names its texture maps by kind; the set of kinds picks the template
// by name ("Diffuse", "Diffuse-Bump", "DiffuseAlpha", ...). This writes one
// template for every set of kinds, each with a texture unit per kind, and the
// GLSL programs they use (Template.vert and Template.frag, compiled with the
// defines of the set), plus the neutral textures the units show until a pack
// gives them one. "DiffuseCaustic" is the caustic receivers' template, which
// the pond clones for the bed and what lies on it. Only the see-through templates test alpha: a program that may
// discard a pixel makes the rasteriser shade before it tests depth.
#include "ContentGenerator.h"
#include "ImageFiles.h"

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct CKind
{
    const char* m_pName;       // texture-map kind in the pack
    unsigned m_Flag;
    const char* m_pNamePart;   // part of the template name
    const char* m_pUnit;       // texture unit that the map configures
    const char* m_pDefine;     // shader define of the unit
    const char* m_pTexture;    // what the unit shows until the pack sets a file
};

// In the order that builds template names.
const CKind kKinds[] = {
    {"Diffuse", 1, "Diffuse", "Diffuse", "DIFFUSE_MAP", "TemplateWhite.png"},
    {"DiffuseAlpha", 2, "DiffuseAlpha", "Diffuse", "DIFFUSE_MAP", "TemplateWhite.png"},
    {"Alpha", 4, "Alpha", "Alpha", "ALPHA_MAP", "TemplateWhite.png"},
    {"Light", 8, "Lightmap", "Lightmap", "LIGHTMAP", "TemplateWhite.png"},
    {"Bump", 16, "Bump", "Bump", "BUMP", "TemplateFlatNormal.png"},
    {"EnvAlpha", 32, "EnvironmentAlpha", "EnvAlpha", "ENV_ALPHA", "TemplateWhite.png"},
    {"Environment", 64, "Environment", "Environment", "ENVIRONMENT", "TemplateEnvironment.png"},
};
constexpr unsigned kAllKinds = 127;

// The vertices carry the lighting but for the first light's diffuse part,
// and the fog.
constexpr const char* kVertexAutoParams = "        param_named_auto worldViewProj worldviewproj_matrix\n"
                                          "        param_named_auto world world_matrix\n"
                                          "        param_named_auto inverseTransposeWorld inverse_transpose_world_matrix\n"
                                          "        param_named_auto ambient derived_ambient_light_colour\n"
                                          "        param_named_auto emissive surface_emissive_colour\n"
                                          "        param_named_auto shininess surface_shininess\n"
                                          "        param_named_auto lightPosition light_position_array 3\n"
                                          "        param_named_auto lightDiffuse derived_light_diffuse_colour_array 3\n"
                                          "        param_named_auto lightSpecular derived_light_specular_colour_array 3\n"
                                          "        param_named_auto lightAttenuation light_attenuation_array 3\n"
                                          "        param_named_auto cameraPosition camera_position\n"
                                          "        param_named_auto fogParams fog_params\n";

std::string TemplateName(unsigned flags)
{
    if (flags == 0 || flags == 1)
        return "Diffuse";
    std::string name;
    for (const CKind& kind : kKinds) {
        if (flags & kind.m_Flag) {
            if (!name.empty())
                name += "-";
            name += kind.m_pNamePart;
        }
    }
    return name;
}

struct CUnit
{
    std::string m_Name;
    std::string m_Texture;
};

// The units of a template, one per unit name, in kind order.
std::vector<CUnit> Units(unsigned flags)
{
    if (flags == 0)
        flags = 1;
    std::vector<CUnit> units;
    for (const CKind& kind : kKinds) {
        if (!(flags & kind.m_Flag))
            continue;
        bool bHave = false;
        for (const CUnit& unit : units)
            bHave = bHave || unit.m_Name == kind.m_pUnit;
        if (!bHave)
            units.push_back({kind.m_pUnit, kind.m_pTexture});
    }
    return units;
}

bool IsTransparent(unsigned flags)
{
    return (flags & (2 | 4)) != 0;
}

std::string FragmentDefines(unsigned flags)
{
    if (flags == 0)
        flags = 1;
    std::string defines;
    auto add = [&](const char* define) {
        if (defines.find(std::string(define) + "=1") != std::string::npos)
            return;
        if (!defines.empty())
            defines += ",";
        defines += std::string(define) + "=1";
    };
    for (const CKind& kind : kKinds)
        if (flags & kind.m_Flag)
            add(kind.m_pDefine);
    if (flags & 2)
        add("DIFFUSE_ALPHA");
    if (IsTransparent(flags))
        add("ALPHA_TEST");
    return defines;
}

std::string Suffix(const std::string& defines)
{
    std::string suffix;
    for (char c : defines)
        if (c != '=' && c != '1' && c != ',')
            suffix += c;
        else if (c == ',')
            suffix += '_';
    return suffix;
}

std::string MaterialScript()
{
    std::ostringstream script;
    script << "// Made by the content builder (Templates). Scene pack materials are cloned\n"
              "// from these by the names their texture-map kinds make. The light map reads\n"
              "// the second texture-coordinate set; every other unit the first.\n\n";

    std::map<std::string, std::string> vertexPrograms;   // defines -> name
    std::map<std::string, std::string> fragmentPrograms; // defines -> name
    for (unsigned flags = 0; flags <= kAllKinds; ++flags) {
        std::string vertexDefines;
        if (flags & 8)
            vertexDefines = "LIGHTMAP=1";
        if (flags & 16)
            vertexDefines += std::string(vertexDefines.empty() ? "" : ",") + "BUMP=1";
        vertexPrograms.emplace(vertexDefines, "Template_vs" + (vertexDefines.empty() ? "" : "_" + Suffix(vertexDefines)));
        const std::string fragmentDefines = FragmentDefines(flags);
        fragmentPrograms.emplace(fragmentDefines, "Template_fs_" + Suffix(fragmentDefines));
    }

    for (const auto& [defines, name] : vertexPrograms) {
        script << "vertex_program " << name << " glsl\n{\n    source Template.vert\n";
        if (!defines.empty())
            script << "    preprocessor_defines " << defines << "\n";
        script << "    default_params\n    {\n" << kVertexAutoParams << "    }\n}\n\n";
    }
    for (const auto& [defines, name] : fragmentPrograms) {
        script << "fragment_program " << name << " glsl\n{\n    source Template.frag\n"
               << "    preprocessor_defines " << defines << "\n"
               << "    default_params\n    {\n";
        // Samplers take the units in kind order, as the templates declare them.
        int unit = 0;
        for (const char* sampler : {"DIFFUSE_MAP:Diffuse", "ALPHA_MAP:Alpha", "LIGHTMAP:Lightmap", "BUMP:Bump",
                 "ENV_ALPHA:EnvAlpha", "ENVIRONMENT:Environment"}) {
            const std::string entry(sampler);
            const std::string define = entry.substr(0, entry.find(':'));
            if (defines.find(define + "=1") != std::string::npos)
                script << "        param_named " << entry.substr(entry.find(':') + 1) << " int " << unit++ << "\n";
        }
        if (defines.find("ENVIRONMENT=1") != std::string::npos)
            script << "        param_named_auto view view_matrix\n"
                      "        param_named_auto cameraPosition camera_position\n";
        if (defines.find("ALPHA_TEST=1") != std::string::npos)
            script << "        param_named alphaRejection float 0\n";
        script << "        param_named_auto surfaceDiffuse surface_diffuse_colour\n"
                  "        param_named_auto fogColour fog_colour\n"
                  "    }\n}\n\n";
    }

    for (unsigned flags = 1; flags <= kAllKinds; ++flags) {
        std::string vertexDefines;
        if (flags & 8)
            vertexDefines = "LIGHTMAP=1";
        if (flags & 16)
            vertexDefines += std::string(vertexDefines.empty() ? "" : ",") + "BUMP=1";
        script << "material " << TemplateName(flags) << "\n{\n    technique\n    {\n        pass\n        {\n";
        if (IsTransparent(flags))
            script << "            scene_blend alpha_blend\n";
        script << "            vertex_program_ref " << vertexPrograms[vertexDefines] << "\n            {\n            }\n"
               << "            fragment_program_ref " << fragmentPrograms[FragmentDefines(flags)]
               << "\n            {\n            }\n";
        for (const CUnit& unit : Units(flags))
            script << "            texture_unit " << unit.m_Name << "\n            {\n                texture "
                   << unit.m_Texture << "\n            }\n";
        script << "        }\n    }\n}\n\n";
    }
    return script.str();
}

// The caustic receivers' template: "Diffuse" and the caustic texture on the
// first texture-coordinate set, the light map on the second (white where a
// receiver has none), so the bed keeps its depth shading under the caustic.
std::string CausticTemplateScript()
{
    return "vertex_program Template_vs_LIGHTMAP_CAUSTIC glsl\n{\n    source Template.vert\n"
           "    preprocessor_defines LIGHTMAP=1,CAUSTIC=1\n"
           "    default_params\n    {\n" +
        std::string(kVertexAutoParams) +
           "        param_named matCausticProjection matrix4x4 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
           "        param_named causticAttenParameters float4 0 1000000 0 0\n"
           "    }\n}\n\n"
           "fragment_program Template_fs_DIFFUSE_MAP_LIGHTMAP_CAUSTIC glsl\n{\n    source Template.frag\n"
           "    preprocessor_defines DIFFUSE_MAP=1,LIGHTMAP=1,CAUSTIC=1\n"
           "    default_params\n    {\n"
           "        param_named Diffuse int 0\n"
           "        param_named Caustic int 1\n"
           "        param_named Lightmap int 2\n"
           "        param_named causticBaseColor float4 0.5 0.5 0.5 1\n"
           "        param_named_auto surfaceDiffuse surface_diffuse_colour\n"
           "        param_named_auto fogColour fog_colour\n"
           "    }\n}\n\n"
           "material DiffuseCaustic\n{\n    technique\n    {\n        pass\n        {\n"
           "            vertex_program_ref Template_vs_LIGHTMAP_CAUSTIC\n            {\n            }\n"
           "            fragment_program_ref Template_fs_DIFFUSE_MAP_LIGHTMAP_CAUSTIC\n            {\n            }\n"
           "            texture_unit Diffuse\n            {\n                texture TemplateWhite.png\n            }\n"
           "            texture_unit Caustic\n            {\n                texture TemplateGrey.png\n"
           "                tex_address_mode border\n                tex_border_colour 0.5 0.5 0.5 1\n            }\n"
           "            texture_unit Lightmap\n            {\n                texture TemplateWhite.png\n"
           "                tex_coord_set 1\n            }\n"
           "        }\n    }\n}\n\n";
}

// A soft sky over a bright horizon, as a sphere map: the centre looks back at
// the viewer, the rim is the sky behind.
Content::CImage EnvironmentMap()
{
    constexpr int kSize = 128;
    Content::CImage image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float u = (x + 0.5f) / kSize * 2.0f - 1.0f;
            const float v = 1.0f - (y + 0.5f) / kSize * 2.0f;
            // Up in the reflected direction: the sphere map's v.
            const float up = std::clamp(v, -1.0f, 1.0f);
            Content::CRgba sky = Content::Mix({0.55f, 0.62f, 0.58f}, {0.42f, 0.58f, 0.78f}, std::clamp(up, 0.0f, 1.0f));
            if (up < 0.0f)
                sky = Content::Mix({0.55f, 0.62f, 0.58f}, {0.18f, 0.24f, 0.16f}, std::clamp(-up * 2.0f, 0.0f, 1.0f));
            if (u * u + v * v > 1.0f)
                sky = {0.42f, 0.58f, 0.78f};
            image.Set(x, y, sky);
        }
    }
    return image;
}

class CTemplatesGenerator : public Content::IContentGenerator
{
public:
    void Run(Content::COutput& output) override
    {
        using Content::EArchive;
        output.Write(EArchive::Main, "Templates.material", MaterialScript() + CausticTemplateScript());
        output.Write(EArchive::Main, "TemplateWhite.png", Content::EncodePng(Content::CImage(8, 8, {1, 1, 1, 1})));
        output.Write(EArchive::Main, "TemplateGrey.png", Content::EncodePng(Content::CImage(8, 8, {0.5f, 0.5f, 0.5f, 1}), true));
        output.Write(EArchive::Main, "TemplateFlatNormal.png",
            Content::EncodePng(Content::CImage(8, 8, {0.5f, 0.5f, 1.0f, 1.0f}), true));
        output.Write(EArchive::Main, "TemplateEnvironment.png", Content::EncodePng(EnvironmentMap(), true));
    }
};
} // namespace

MIREL_CONTENT_GENERATOR(Templates, CTemplatesGenerator)
