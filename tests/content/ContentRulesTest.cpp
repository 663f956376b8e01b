// The rules the pond relies on, checked on the built archives: entries at the
// root in exact case, the scene list and what it names, faces clockwise from
// their visible side, node names unique across the packs loaded together, the
// floor solid under the whole pond, cameras over the middle looking down at
// the fish's rectangle, room for the fish at their goals, the water's grid
// under every camera's view, state files of the grid's size, textures with
// power-of-two sides, and the same bytes from every run of the generators.
#include "TestEnvironment.h"
#include "FileBytes.h"
#include "PackVec.h"
#include "ZipArchive.h"

#include "Engine/Scene/ScenePack.pb.h"
#include "Engine/TuningControl/StructLoader.h"
#include "Engine/TuningControl/TuningControl.h"
#include "Engine/util/StringUtils.h"
#include "pond/AquaVolume.h"
#include "pond/FishGoals.h"
#include "pond/LevelShadow.h"
#include "pond/WaterStateFile.h"
#include "pond/WaterSurfaceCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace
{
const Content::CZipEntries& MainArchive()
{
    static const Content::CZipEntries entries = Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat"));
    return entries;
}

const Content::CZipEntries& StartupArchive()
{
    static const Content::CZipEntries entries =
        Content::ReadZip(Content::ReadFileBytes(std::string(MIREL_TEST_BIN_DIR) + "/StartupResources.dat"));
    return entries;
}

ScenePack::Scene Pack(const std::string& name)
{
    ScenePack::Scene scene;
    const auto found = MainArchive().find(name);
    EXPECT_NE(found, MainArchive().end()) << name;
    if (found != MainArchive().end()) {
        EXPECT_TRUE(scene.ParseFromString(found->second)) << name;
    }
    return scene;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The first value of every parameter a values file of the archive declares.
std::map<std::string, double> DeclaredValues(const std::string& file)
{
    std::map<std::string, double> values;
    for (const std::string& line : Lines(MainArchive().at(file))) {
        std::istringstream words(line);
        std::string path;
        double value = 0;
        if (words >> path >> value && std::isalpha(static_cast<unsigned char>(path[0])))
            values[path] = value;
    }
    return values;
}

// The fields of the scene list's first row.
std::vector<std::string> FirstSceneRow()
{
    std::vector<std::string> fields;
    std::istringstream row(Lines(MainArchive().at("pond_scenes.txt")).at(0));
    for (std::string field; row >> field;)
        fields.push_back(field);
    return fields;
}

std::vector<std::string> PackNames()
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : MainArchive())
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".SSS") == 0)
            names.push_back(name);
    return names;
}

// Column-major 4x4 (value k is row k % 4, column k / 4).
CVec Apply(const ScenePack::Matrix& m, const CVec& p, double w = 1.0)
{
    auto v = [&](int row, int column) { return static_cast<double>(m.values(4 * column + row)); };
    return {v(0, 0) * p.x + v(0, 1) * p.y + v(0, 2) * p.z + v(0, 3) * w,
        v(1, 0) * p.x + v(1, 1) * p.y + v(1, 2) * p.z + v(1, 3) * w,
        v(2, 0) * p.x + v(2, 1) * p.y + v(2, 2) * p.z + v(2, 3) * w};
}

struct CMeshView
{
    std::vector<CVec> m_Positions;
    std::vector<CVec> m_Normals;
    std::vector<std::uint32_t> m_Indices;
};

// Position and normal of every vertex (the formats the content uses: position,
// skinned or not, normal, then colour and texture coordinates).
CMeshView View(const ScenePack::Mesh& mesh)
{
    CMeshView view;
    const auto count = static_cast<size_t>(mesh.vertex_count());
    const size_t stride = count ? mesh.vertex_data().size() / count : 0;
    const bool bNormal = (mesh.vertex_format() & 0x10) != 0;
    // A skinned position carries 3 bone weights and 4 bone bytes.
    const size_t normalAt = (mesh.vertex_format() & 0x04) ? 28 : 12;
    for (size_t i = 0; i < count; ++i) {
        float values[6] = {};
        const char* pVertex = mesh.vertex_data().data() + i * stride;
        std::memcpy(values, pVertex, 12);
        if (bNormal)
            std::memcpy(values + 3, pVertex + normalAt, 12);
        view.m_Positions.push_back({values[0], values[1], values[2]});
        view.m_Normals.push_back({values[3], values[4], values[5]});
    }
    const bool bWide = count > 65535;
    for (int i = 0; i < mesh.index_count(); ++i) {
        std::uint32_t index = 0;
        std::memcpy(&index, mesh.index_data().data() + static_cast<size_t>(i) * (bWide ? 4 : 2), bWide ? 4 : 2);
        view.m_Indices.push_back(index);
    }
    return view;
}

// World-space bounds of a geometry object's first frame.
void Bounds(const ScenePack::GeomObject& object, CVec& lo, CVec& hi)
{
    lo = {1e30, 1e30, 1e30};
    hi = {-1e30, -1e30, -1e30};
    for (const ScenePack::Mesh& mesh : object.frames(0).meshes())
        for (const CVec& p : View(mesh).m_Positions) {
            const CVec w = Apply(object.properties().transforms(0).matrix(), p);
            lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
            hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
        }
}

std::string FormatCorner(double aspect, double sx, double sy)
{
    return std::string(aspect > 1.5 ? " at 16:9, " : " at 4:3, ") + (sy > 0 ? "top " : "bottom ") + (sx > 0 ? "right" : "left");
}

// Bounds of the volume solid ("Bbox...") that covers the most ground: the floor.
bool FloorSolidBounds(const ScenePack::Scene& scene, CVec& lo, CVec& hi)
{
    double floorArea = 0;
    for (const ScenePack::GeomObject& object : scene.geom_objects()) {
        if (object.properties().name().rfind("Bbox", 0) != 0)
            continue;
        CVec objectLo, objectHi;
        Bounds(object, objectLo, objectHi);
        if ((objectHi.x - objectLo.x) * (objectHi.y - objectLo.y) > floorArea) {
            floorArea = (objectHi.x - objectLo.x) * (objectHi.y - objectLo.y);
            lo = objectLo;
            hi = objectHi;
        }
    }
    return floorArea > 0;
}

// The scene's views, Camera01 and on (not the shadow projector).
std::vector<const ScenePack::Camera*> SceneCameras(const ScenePack::Scene& scene)
{
    std::vector<const ScenePack::Camera*> cameras;
    for (const ScenePack::Camera& camera : scene.cameras())
        if (std::regex_match(camera.properties().name(), std::regex("Camera..")))
            cameras.push_back(&camera);
    return cameras;
}

bool IsPowerOfTwo(std::uint32_t n)
{
    return n && !(n & (n - 1));
}

std::uint32_t Be32(const std::string& bytes, size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
        static_cast<unsigned char>(bytes[at + 3]);
}
// The code of a GLSL source that the preprocessor keeps with these defines
// ("A=1,B=1"). Enough for our shaders: #ifdef, #ifndef, #if [defined] NAME,
// #else and #endif; any other #if counts as true.
std::string ActiveSource(const std::string& source, const std::string& defines)
{
    std::set<std::string> defined;
    std::istringstream list(defines);
    for (std::string define; std::getline(list, define, ',');)
        defined.insert(define.substr(0, define.find('=')));
    std::vector<std::pair<bool, bool>> stack; // (this branch active, enclosing active)
    std::string active;
    const std::regex directive(R"(^\s*#\s*(ifdef|ifndef|if|else|endif)\b\s*(?:defined\s*\(?\s*)?(\w*).*)");
    for (const std::string& line : Lines(source)) {
        const bool bOuter = stack.empty() || (stack.back().first && stack.back().second);
        std::smatch match;
        if (!std::regex_match(line, match, directive)) {
            if (bOuter)
                active += line.substr(0, line.find("//")) + "\n";
            continue;
        }
        const std::string word = match[1];
        const bool bKnown = defined.count(match[2]) > 0;
        if (word == "ifdef" || (word == "if" && !match[2].str().empty() && std::isalpha(static_cast<unsigned char>(match[2].str()[0]))))
            stack.push_back({bKnown, bOuter});
        else if (word == "ifndef")
            stack.push_back({!bKnown, bOuter});
        else if (word == "if")
            stack.push_back({true, bOuter});
        else if (word == "else" && !stack.empty())
            stack.back().first = !stack.back().first;
        else if (word == "endif" && !stack.empty())
            stack.pop_back();
    }
    return active;
}

struct CProgram
{
    std::string m_Source;
    std::string m_Defines;
    std::string m_Params;
};

struct CMaterialScript
{
    std::map<std::string, CProgram> m_FragmentPrograms;
    // Material name -> (fragment program, blended).
    std::map<std::string, std::pair<std::string, bool>> m_Materials;
};

// Fragment programs and materials of every material script of the archive.
CMaterialScript MaterialScripts()
{
    CMaterialScript scripts;
    const std::regex header(R"(^\s*(fragment_program|vertex_program|material)\s+(\S+).*)");
    for (const auto& [name, bytes] : MainArchive()) {
        if (name.size() < 9 || name.compare(name.size() - 9, 9, ".material") != 0)
            continue;
        std::string kind, object;
        for (const std::string& line : Lines(bytes)) {
            std::smatch match;
            std::istringstream words(line);
            std::string first, second;
            words >> first >> second;
            if (std::regex_match(line, match, header)) {
                kind = match[1];
                object = match[2];
                if (kind == "material")
                    scripts.m_Materials[object] = {"", false};
            } else if (kind == "fragment_program" && first == "source") {
                scripts.m_FragmentPrograms[object].m_Source = second;
            } else if (kind == "fragment_program" && first == "preprocessor_defines") {
                scripts.m_FragmentPrograms[object].m_Defines = second;
            } else if (kind == "fragment_program" && first.rfind("param_named", 0) == 0) {
                scripts.m_FragmentPrograms[object].m_Params += line + "\n";
            } else if (kind == "material" && first == "fragment_program_ref") {
                scripts.m_Materials[object].first = second;
            } else if (kind == "material" && first == "scene_blend") {
                scripts.m_Materials[object].second = true;
            }
        }
    }
    return scripts;
}
} // namespace

TEST(ContentRulesTest, EntriesSitAtTheArchiveRootUnderTheNamesTheProgramUses)
{
    for (const auto* pArchive : {&MainArchive(), &StartupArchive()})
        for (const auto& [name, bytes] : *pArchive)
            EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name;

    EXPECT_TRUE(StartupArchive().count("SplashScreen.png"));
    for (const char* name : {"values.txt", "pond_scenes.txt", "mipmaps.txt", "Mirel_units.SSS", "app_system_font.fnt",
             "Outline.png", "BaseWhite.material", "Font.material", "Water.material", "Templates.material"})
        EXPECT_TRUE(MainArchive().count(name)) << name;
    // What the scene list's row names: pack, its values file, the sky.
    const std::vector<std::string> row = FirstSceneRow();
    ASSERT_GE(row.size(), 2u);
    for (const std::string& name : row)
        EXPECT_TRUE(MainArchive().count(name)) << name;
    // Textures that packs name: the loader tries .pvr, .dds, .tga and .png of
    // the name's base, in exact case.
    for (const std::string& pack : PackNames()) {
        const ScenePack::Scene scene = Pack(pack);
        for (const ScenePack::Material& material : scene.materials())
            for (const ScenePack::TextureMap& map : material.texture_maps())
                for (const std::string& file : map.file_names()) {
                    const std::string base = file.substr(0, file.rfind('.'));
                    bool bFound = false;
                    for (const char* extension : {".pvr", ".dds", ".tga", ".png"})
                        bFound = bFound || MainArchive().count(base + extension);
                    EXPECT_TRUE(bFound) << pack << ": " << file;
                }
    }
}

TEST(ContentRulesTest, PicturesHavePowerOfTwoSides)
{
    int checked = 0;
    for (const auto* pArchive : {&MainArchive(), &StartupArchive()})
        for (const auto& [name, bytes] : *pArchive) {
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0)
                continue;
            ASSERT_GT(bytes.size(), 24u) << name;
            ASSERT_EQ(bytes.compare(1, 3, "PNG"), 0) << name;
            EXPECT_TRUE(IsPowerOfTwo(Be32(bytes, 16)) && IsPowerOfTwo(Be32(bytes, 20)))
                << name << " is " << Be32(bytes, 16) << " x " << Be32(bytes, 20);
            ++checked;
        }
    EXPECT_GE(checked, 8);
}

TEST(ContentRulesTest, VisibleFacesAreClockwiseSeenFromTheirNormalsSide)
{
    size_t faces = 0;
    for (const std::string& pack : PackNames()) {
        const ScenePack::Scene scene = Pack(pack);
        for (const ScenePack::GeomObject& object : scene.geom_objects()) {
            for (const ScenePack::MeshFrame& frame : object.frames())
                for (const ScenePack::Mesh& mesh : frame.meshes()) {
                    if (!(mesh.vertex_format() & 0x10))
                        continue;
                    const CMeshView view = View(mesh);
                    int wrong = 0;
                    faces += view.m_Indices.size() / 3;
                    for (size_t i = 0; i + 2 < view.m_Indices.size(); i += 3) {
                        const std::uint32_t a = view.m_Indices[i], b = view.m_Indices[i + 1], c = view.m_Indices[i + 2];
                        // Clockwise seen from the front: the corners' cross product points away.
                        const CVec face = Cross(view.m_Positions[b] - view.m_Positions[a], view.m_Positions[c] - view.m_Positions[a]);
                        const CVec normals = {view.m_Normals[a].x + view.m_Normals[b].x + view.m_Normals[c].x,
                            view.m_Normals[a].y + view.m_Normals[b].y + view.m_Normals[c].y,
                            view.m_Normals[a].z + view.m_Normals[b].z + view.m_Normals[c].z};
                        if (Dot(face, normals) > 1e-9)
                            ++wrong;
                    }
                    EXPECT_EQ(wrong, 0) << pack << ": " << object.properties().name() << " has " << wrong << " of "
                                        << view.m_Indices.size() / 3 << " faces anticlockwise";
                }
        }
    }
    // The ground and the stones have thousands.
    EXPECT_GT(faces, 10000u);
}

TEST(ContentRulesTest, NodeNamesAreUniqueAcrossThePacksLoadedTogether)
{
    // The shared pack and the scene's pack go into one scene manager.
    std::set<std::string> names;
    for (const std::string& pack : {std::string("Mirel_units.SSS"), FirstSceneRow().at(0)}) {
        const ScenePack::Scene scene = Pack(pack);
        auto add = [&](const std::string& name) { EXPECT_TRUE(names.insert(name).second) << pack << ": " << name; };
        for (const ScenePack::GeomObject& object : scene.geom_objects())
            add(object.properties().name());
        for (const ScenePack::Light& light : scene.lights())
            add(light.properties().name());
        for (const ScenePack::Camera& camera : scene.cameras())
            add(camera.properties().name());
    }
    for (const char* name : {"Omni01", "Camera01", "SCamera01"})
        EXPECT_TRUE(names.count(name)) << name;
}

TEST(ContentRulesTest, ObjectsCarryTheNamesThePondFindsThemBy)
{
    const ScenePack::Scene scene = Pack(FirstSceneRow().at(0));
    int bed = 0, plants = 0, branches = 0, leaves = 0;
    for (const ScenePack::GeomObject& object : scene.geom_objects()) {
        const std::string& name = object.properties().name();
        bed += name.rfind("Underwater01", 0) == 0;
        // Floating plants rock only as direct children of the scene root.
        if (std::regex_match(name, std::regex("(Waterlily|Duckweed|Nymphaea).+"))) {
            ++plants;
            EXPECT_TRUE(object.properties().parent().empty() || object.properties().parent() == "Scene Root") << name;
        }
        // Nodes named with "branch" or "leaf" sway: only the bank plants, as
        // root children "BranchNN" with their leaves "BranchNN_LeafMM" below.
        if (std::regex_match(name, std::regex(".*(branch|leaf).*", std::regex::icase))) {
            const std::string& parent = object.properties().parent();
            const bool bRoot = parent.empty() || parent == "Scene Root";
            if (std::regex_match(name, std::regex("Branch\\d\\d"))) {
                ++branches;
                EXPECT_TRUE(bRoot) << name;
            } else {
                EXPECT_TRUE(std::regex_match(name, std::regex("Branch\\d\\d_Leaf\\d\\d"))) << name;
                EXPECT_EQ(name.substr(0, 8), parent) << name;
                ++leaves;
            }
        }
    }
    EXPECT_EQ(bed, 1);
    EXPECT_GE(plants, 10);
    EXPECT_GE(branches, 3);
    EXPECT_GE(leaves, 3 * branches);
    ASSERT_EQ(scene.lights_size(), 1);
    EXPECT_EQ(scene.lights(0).properties().name(), "Omni01");
}

// The ground is what every pixel of the pond's view shades first: the bed and the
// banks are two objects, each triangle large enough to fill whole blocks of
// pixels, few enough for a software rasteriser, and no patch of ground lies in
// both or twice in one, so nothing is drawn twice.
TEST(ContentRulesTest, BedAndBanksAreSeparateCoarseGroundsThatNeverOverlap)
{
    const ScenePack::Scene scene = Pack(FirstSceneRow().at(0));
    std::map<std::string, std::vector<std::array<CVec, 3>>> grounds;
    for (const ScenePack::GeomObject& object : scene.geom_objects()) {
        const std::string& name = object.properties().name();
        if (name != "Underwater01_PondBed" && name != "PondBank")
            continue;
        for (const ScenePack::Mesh& mesh : object.frames(0).meshes()) {
            const CMeshView view = View(mesh);
            for (size_t i = 0; i + 2 < view.m_Indices.size(); i += 3) {
                std::array<CVec, 3> corners;
                for (int k = 0; k < 3; ++k)
                    corners[k] = Apply(object.properties().transforms(0).matrix(), view.m_Positions[view.m_Indices[i + k]]);
                grounds[name].push_back(corners);
            }
        }
    }
    ASSERT_EQ(grounds.size(), 2u);
    size_t triangles = 0;
    for (const auto& [name, faces] : grounds) {
        EXPECT_GT(faces.size(), 1000u) << name;
        triangles += faces.size();
        // Seen from 900 to 1300 units away at 1280x720, 150 square units are
        // 60 pixels or more.
        double smallest = 1e30;
        for (const auto& f : faces)
            smallest = std::min(smallest, 0.5 * std::fabs(Cross(f[1] - f[0], f[2] - f[0]).z));
        EXPECT_GE(smallest, 150.0) << name;
    }
    EXPECT_LE(triangles, 20000u);

    // Ground seen from above: sample points on a fine raster, each under at most
    // one triangle of both objects together.
    constexpr double kSpacing = 5.0;
    std::map<std::pair<int, int>, int> cover;
    for (const auto& [name, faces] : grounds)
        for (const auto& f : faces) {
            const double loX = std::min({f[0].x, f[1].x, f[2].x}), hiX = std::max({f[0].x, f[1].x, f[2].x});
            const double loY = std::min({f[0].y, f[1].y, f[2].y}), hiY = std::max({f[0].y, f[1].y, f[2].y});
            const double area = (f[1] - f[0]).x * (f[2] - f[0]).y - (f[1] - f[0]).y * (f[2] - f[0]).x;
            // Off the raster's lines, so that no point falls on a shared edge.
            for (int i = static_cast<int>(std::floor(loX / kSpacing)); i * kSpacing <= hiX; ++i)
                for (int j = static_cast<int>(std::floor(loY / kSpacing)); j * kSpacing <= hiY; ++j) {
                    const CVec p{i * kSpacing + 0.371, j * kSpacing + 0.613, 0};
                    bool bInside = true;
                    for (int k = 0; k < 3; ++k) {
                        const CVec& a = f[k];
                        const CVec& b = f[(k + 1) % 3];
                        const double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
                        bInside = bInside && side * area > 0.0;
                    }
                    if (bInside)
                        ++cover[{i, j}];
                }
        }
    int twice = 0;
    for (const auto& [point, count] : cover)
        twice += count > 1;
    EXPECT_EQ(twice, 0);
    EXPECT_GT(cover.size(), 10000u);
}

// Opaque materials let the rasteriser test depth before it shades: their
// programs never discard, see-through ones test alpha in a variant of their
// own. No program lights more than one light per pixel.
TEST(ContentRulesTest, OpaqueProgramsNeverDiscardAndPixelsLightOneLightAtMost)
{
    const CMaterialScript scripts = MaterialScripts();
    int opaque = 0, tested = 0;
    for (const auto& [name, material] : scripts.m_Materials) {
        const auto& [programName, bBlended] = material;
        const auto program = scripts.m_FragmentPrograms.find(programName);
        ASSERT_NE(program, scripts.m_FragmentPrograms.end()) << name << " names " << programName;
        ASSERT_TRUE(MainArchive().count(program->second.m_Source)) << programName;
        const std::string active = ActiveSource(MainArchive().at(program->second.m_Source), program->second.m_Defines);
        const bool bDiscards = std::regex_search(active, std::regex(R"(\bdiscard\b)"));
        if (!bBlended) {
            EXPECT_FALSE(bDiscards) << name << " (" << programName << ")";
        }
        opaque += !bBlended;
        tested += bDiscards;
    }
    // The templates alone are over a hundred, half of them see-through.
    EXPECT_GE(opaque, 30);
    EXPECT_GE(tested, 30);
    for (const auto& [name, program] : scripts.m_FragmentPrograms)
        EXPECT_FALSE(std::regex_search(program.m_Params, std::regex(R"(light_\w+_array)"))) << name;
}

TEST(ContentRulesTest, FloorSolidLiesUnderTheWholePondAndEachSolidHasItsOwnNode)
{
    const ScenePack::Scene scene = Pack(FirstSceneRow().at(0));
    std::set<std::string> parents;
    for (const ScenePack::GeomObject& object : scene.geom_objects())
        parents.insert(object.properties().parent());
    CVec groundLo, groundHi;
    for (const ScenePack::GeomObject& object : scene.geom_objects()) {
        const std::string& name = object.properties().name();
        if (name.rfind("Underwater01", 0) == 0)
            Bounds(object, groundLo, groundHi);
        if (name.rfind("Bbox", 0) != 0)
            continue;
        // One mesh, hung from the root, carrying nothing else.
        EXPECT_EQ(object.frames_size(), 1) << name;
        EXPECT_EQ(object.frames(0).meshes_size(), 1) << name;
        EXPECT_TRUE(object.properties().parent().empty() || object.properties().parent() == "Scene Root") << name;
        EXPECT_FALSE(parents.count(name)) << name << " has children";
    }
    CVec lo, hi;
    ASSERT_TRUE(FloorSolidBounds(scene, lo, hi));
    EXPECT_LE(hi.z, -380.0);
    // The fish volumes reach down to z = -500.
    EXPECT_LE(lo.z, -500.0);
    // The bed is deepest at about -420, and the floor spans all of it.
    EXPECT_NEAR(groundLo.z, -420.0, 25.0);
    EXPECT_LE(lo.x, groundLo.x);
    EXPECT_LE(lo.y, groundLo.y);
    EXPECT_GE(hi.x, groundHi.x);
    EXPECT_GE(hi.y, groundHi.y);
}

// A scene camera as its pack keeps it: where it stands, its axes (cameras look
// down their local -Z), its vertical field of view and its clip range.
struct CCameraView
{
    CVec m_Eye, m_Forward, m_Up, m_Side;
    float m_fFovY = 0.0f, m_fNear = 0.0f, m_fFar = 0.0f;
};

CCameraView ViewOf(const ScenePack::Camera& camera)
{
    const ScenePack::Matrix& m = camera.properties().transforms(0).matrix();
    const ScenePack::Matrix& projection = camera.projection();
    CCameraView view;
    view.m_Eye = Apply(m, {0, 0, 0});
    view.m_Forward = Apply(m, {0, 0, -1}, 0.0);
    view.m_Up = Apply(m, {0, 1, 0}, 0.0);
    view.m_Side = Apply(m, {1, 0, 0}, 0.0);
    view.m_fFovY = 2.0f * std::atan(1.0f / projection.values(5));
    const double m10 = projection.values(10);
    const double m14 = projection.values(14);
    // Direct3D's depth range, as the packs keep it.
    view.m_fNear = static_cast<float>(-m14 / m10);
    view.m_fFar = static_cast<float>(m14 / (1.0 - m10));
    return view;
}

TEST(ContentRulesTest, CamerasHangOverTheMiddleLookingDownAtTheWater)
{
    const ScenePack::Scene scene = Pack(FirstSceneRow().at(0));
    const std::vector<const ScenePack::Camera*> cameras = SceneCameras(scene);
    EXPECT_GE(cameras.size(), 2u);
    for (const ScenePack::Camera* pCamera : cameras) {
        const ScenePack::Camera& camera = *pCamera;
        const std::string& name = camera.properties().name();
        const CCameraView view = ViewOf(camera);
        const CVec& eye = view.m_Eye;
        const CVec& forward = view.m_Forward;
        EXPECT_LT(std::hypot(eye.x, eye.y), 450.0) << name;
        EXPECT_GT(eye.z, 300.0) << name;
        EXPECT_LT(forward.z / std::sqrt(Dot(forward, forward)), -0.7) << name << " does not look down";
        // Where the view's centre meets the water, still over the pond.
        const double t = -eye.z / forward.z;
        EXPECT_LT(std::hypot(eye.x + forward.x * t, eye.y + forward.y * t), 450.0) << name;
        // The clip range holds the bed below the camera.
        EXPECT_GT(view.m_fFar, eye.z + 420.0) << name;
    }
}

// The fish swim in a volume round each camera (region x aspect by region, from
// z -500 to 15) and show themselves in a rectangle round the point under it.
// A plan must be able to leave the rectangle, and a fish starts with its body
// 58 beyond it; Bottom goals and the deepest research spot need the floor
// below them; plans the camera sees for less than a quarter are thrown away.
TEST(ContentRulesTest, EveryCameraLooksAtTheFishRectangleInsideItsVolumeOverTheFloor)
{
    const ScenePack::Scene scene = Pack(FirstSceneRow().at(0));
    const std::map<std::string, double> values = DeclaredValues("values.txt");
    const double region = values.at("Fish.AquaSystem.STATIC.RegionSizeY");
    const double left = values.at("Fish.Trajectory.VisibleRect.left"), right = values.at("Fish.Trajectory.VisibleRect.right");
    const double top = values.at("Fish.Trajectory.VisibleRect.top"), bottom = values.at("Fish.Trajectory.VisibleRect.bottom");
    CVec floorLo, floorHi;
    ASSERT_TRUE(FloorSolidBounds(scene, floorLo, floorHi));
    EXPECT_LE(floorHi.z, -380.0);
    const std::vector<const ScenePack::Camera*> cameras = SceneCameras(scene);
    EXPECT_GE(cameras.size(), 2u);
    for (const ScenePack::Camera* pCamera : cameras) {
        const ScenePack::Camera& camera = *pCamera;
        const std::string& name = camera.properties().name();
        const CCameraView view = ViewOf(camera);
        const CVec& eye = view.m_Eye;
        const double slope = std::tan(view.m_fFovY / 2.0);
        for (const double aspect : {4.0 / 3.0, 5.0 / 4.0, 16.0 / 10.0, 16.0 / 9.0}) {
            SCOPED_TRACE(testing::Message() << name << " at aspect " << aspect);
            const double volumeLoX = eye.x - region * aspect / 2, volumeHiX = eye.x + region * aspect / 2;
            const double volumeLoY = eye.y - region / 2, volumeHiY = eye.y + region / 2;
            const double rectLoX = eye.x - left * aspect / 1.333, rectHiX = eye.x + right * aspect / 1.333;
            const double rectLoY = eye.y - bottom, rectHiY = eye.y + top;
            EXPECT_GE(rectLoX - volumeLoX, 160.0);
            EXPECT_GE(volumeHiX - rectHiX, 160.0);
            EXPECT_GE(rectLoY - volumeLoY, 160.0);
            EXPECT_GE(volumeHiY - rectHiY, 160.0);
            EXPECT_TRUE(floorLo.x <= volumeLoX && floorHi.x >= volumeHiX && floorLo.y <= volumeLoY && floorHi.y >= volumeHiY);

            // The rectangle from the water down to the floor: its middle always
            // in view, and nearly all of it.
            const auto inView = [&](const CVec& point) {
                const CVec offset = point - eye;
                const double depth = Dot(offset, view.m_Forward);
                return depth > view.m_fNear && depth < view.m_fFar && std::fabs(Dot(offset, view.m_Up)) < depth * slope &&
                    std::fabs(Dot(offset, view.m_Side)) < depth * slope * aspect;
            };
            int seen = 0, points = 0;
            for (const double z : {0.0, -100.0, -200.0, -300.0, -380.0}) {
                EXPECT_TRUE(inView({eye.x, eye.y, z})) << z;
                for (int i = 0; i <= 10; ++i)
                    for (int j = 0; j <= 10; ++j) {
                        seen += inView({rectLoX + (rectHiX - rectLoX) * i / 10, rectLoY + (rectHiY - rectLoY) * j / 10, z});
                        ++points;
                    }
            }
            EXPECT_GE(seen, points * 85 / 100);
        }
    }
}

// The shadow projector is placed once, when the shadows are made: at the offset
// of "SCamera01" from "Camera01", from whichever camera is in use then (the
// first is chosen at random), swaying by up to the camera noise, and looking
// along the sun. From there its window (the "Shadow.Projective" half sizes)
// must take in every camera's whole fish volume, from the water down to the
// floor, or fish swim out of their shadows' reach after a cut.
TEST(ContentRulesTest, ShadowWindowPlacedFromAnyFirstCameraTakesInEveryCamerasFishVolume)
{
    const ScenePack::Scene scene = Pack(FirstSceneRow().at(0));
    const std::map<std::string, double> values = DeclaredValues("values.txt");
    const double region = values.at("Fish.AquaSystem.STATIC.RegionSizeY");
    const double halfWidth = values.at("Shadow.Projective.Width"), halfHeight = values.at("Shadow.Projective.Height");
    const CVec sway{values.at("Camera.Noise.Strength.x"), values.at("Camera.Noise.Strength.y"), values.at("Camera.Noise.Strength.z")};
    CVec floorLo, floorHi;
    ASSERT_TRUE(FloorSolidBounds(scene, floorLo, floorHi));
    const ScenePack::Camera* pProjector = nullptr;
    const ScenePack::Camera* pReference = nullptr;
    for (const ScenePack::Camera& camera : scene.cameras()) {
        pProjector = camera.properties().name() == "SCamera01" ? &camera : pProjector;
        pReference = camera.properties().name() == "Camera01" ? &camera : pReference;
    }
    ASSERT_TRUE(pProjector && pReference);
    const CCameraView projector = ViewOf(*pProjector);
    const CVec offset = projector.m_Eye - ViewOf(*pReference).m_Eye;
    const double length = std::sqrt(Dot(projector.m_Forward, projector.m_Forward));
    const double sunLength = std::sqrt(0.25 * 0.25 * 2 + 1);
    EXPECT_NEAR(projector.m_Forward.x / length, 0.25 / sunLength, 1e-3);
    EXPECT_NEAR(projector.m_Forward.y / length, -0.25 / sunLength, 1e-3);
    EXPECT_NEAR(projector.m_Forward.z / length, -1.0 / sunLength, 1e-3);
    const auto unit = [](const CVec& v) {
        const double n = std::sqrt(Dot(v, v));
        return CVec{v.x / n, v.y / n, v.z / n};
    };
    const CVec side = unit(projector.m_Side), up = unit(projector.m_Up), forward = unit(projector.m_Forward);
    // How far the sway can move the projector across its window.
    const auto swayAlong = [&sway](const CVec& axis) {
        return std::fabs(sway.x * axis.x) + std::fabs(sway.y * axis.y) + std::fabs(sway.z * axis.z);
    };
    const std::vector<const ScenePack::Camera*> cameras = SceneCameras(scene);
    double worstSide = 0.0, worstUp = 0.0;
    for (const ScenePack::Camera* pFirst : cameras) {
        const CVec eye = ViewOf(*pFirst).m_Eye;
        const Ogre::Vector3 place = ShadowProjectorPosition(Ogre::Vector3(Ogre::Real(eye.x), Ogre::Real(eye.y), Ogre::Real(eye.z)),
            Ogre::Vector3(Ogre::Real(offset.x), Ogre::Real(offset.y), Ogre::Real(offset.z)));
        const CVec at{place.x, place.y, place.z};
        for (const ScenePack::Camera* pShown : cameras) {
            const CVec centre = ViewOf(*pShown).m_Eye;
            for (const double aspect : {4.0 / 3.0, 16.0 / 9.0}) {
                SCOPED_TRACE(testing::Message() << "placed from " << pFirst->properties().name() << ", showing "
                                                << pShown->properties().name() << " at aspect " << aspect);
                for (const double x : {centre.x - region * aspect / 2, centre.x + region * aspect / 2})
                    for (const double y : {centre.y - region / 2, centre.y + region / 2})
                        for (const double z : {floorHi.z, 0.0}) {
                            const CVec to = CVec{x, y, z} - at;
                            worstSide = std::max(worstSide, std::fabs(Dot(to, side)) + swayAlong(side));
                            worstUp = std::max(worstUp, std::fabs(Dot(to, up)) + swayAlong(up));
                            EXPECT_GT(Dot(to, forward), 1.0);
                        }
            }
        }
    }
    EXPECT_LE(worstSide, halfWidth);
    EXPECT_LE(worstUp, halfHeight);
}

// Research goals lie at fixed spots of each camera's volume and count as
// reached within a tenth of its extent; Bottom goals lie below z = -469 and
// count as reached within 0.48 of its height. The solids must leave a fish
// room there, or that kind never gets to its stay.
TEST(ContentRulesTest, TheSolidsLeaveTheFishRoomAtEveryGoalOfEveryCamera)
{
    const ScenePack::Scene scene = Pack(FirstSceneRow().at(0));
    const std::map<std::string, double> values = DeclaredValues("values.txt");
    const auto region = static_cast<float>(values.at("Fish.AquaSystem.STATIC.RegionSizeY"));
    const auto cage = static_cast<float>(values.at("Fish.AquaSystem.STATIC.CageSize"));
    std::vector<TAquaBox> solids;
    for (const ScenePack::GeomObject& object : scene.geom_objects()) {
        if (object.properties().name().rfind("Bbox", 0) != 0)
            continue;
        CVec lo, hi;
        Bounds(object, lo, hi);
        solids.push_back({Ogre::Vector3(Ogre::Real(lo.x), Ogre::Real(lo.y), Ogre::Real(lo.z)),
            Ogre::Vector3(Ogre::Real(hi.x), Ogre::Real(hi.y), Ogre::Real(hi.z))});
    }
    TuningControl tuning;
    const std::vector<Ogre::Vector3> spots = ReadFishGoalParameters(tuning).m_ResearchPoints;
    ASSERT_FALSE(spots.empty());
    const Ogre::Vector3 body(60.0f, 20.4f, 40.4f);
    // Free body positions (heading along x) on a grid of steps through a box.
    const auto freeShare = [&](const CAquaVolume& volume, const Ogre::Vector3& lo, const Ogre::Vector3& hi, const Ogre::Vector3& step) {
        int free = 0, total = 0;
        for (float x = lo.x + step.x / 2; x < hi.x; x += step.x)
            for (float y = lo.y + step.y / 2; y < hi.y; y += step.y)
                for (float z = lo.z + step.z / 2; z < hi.z; z += step.z) {
                    ++total;
                    free += !volume.TestBox(MakeBodyBox({Ogre::Vector3(x, y, z), Ogre::Vector3::UNIT_X}, body, 0.2f), true, false);
                }
        return total ? static_cast<double>(free) / total : 0.0;
    };
    const std::vector<const ScenePack::Camera*> cameras = SceneCameras(scene);
    EXPECT_GE(cameras.size(), 2u);
    for (const ScenePack::Camera* pCamera : cameras) {
        const ScenePack::Camera& camera = *pCamera;
        const std::string& name = camera.properties().name();
        const CVec eye = Apply(camera.properties().transforms(0).matrix(), {0, 0, 0});
        for (const float aspect : {4.0f / 3.0f, 16.0f / 9.0f}) {
            SCOPED_TRACE(testing::Message() << name << " at aspect " << aspect);
            const Ogre::Vector3 centre(Ogre::Real(eye.x), Ogre::Real(eye.y), 0.0f);
            const Ogre::Vector3 half(region * aspect / 2, region / 2, 0.0f);
            const TAquaBox box{Ogre::Vector3(centre.x - half.x, centre.y - half.y, -500.0f), Ogre::Vector3(centre.x + half.x, centre.y + half.y, 15.0f)};
            CAquaVolume volume;
            volume.Init(box, Ogre::Vector3(cage, cage, cage));
            for (const TAquaBox& solid : solids)
                volume.MarkSolid(solid);
            const Ogre::Vector3 extent = box.m_Maximum - box.m_Minimum;
            for (const Ogre::Vector3& spot : spots) {
                const Ogre::Vector3 at = box.m_Minimum + spot * extent;
                EXPECT_GE(freeShare(volume, at - extent * 0.1f, at + extent * 0.1f, Ogre::Vector3(10, 10, 5)), 0.05) << spot;
            }
            // Deeper than z = -253 every Bottom goal is within reach.
            EXPECT_GE(freeShare(volume, Ogre::Vector3(centre.x - half.x, centre.y - half.y, -385),
                          Ogre::Vector3(centre.x + half.x, centre.y + half.y, -253), Ogre::Vector3(20, 20, 20)), 0.02);
        }
    }
}

// The water as values.txt configures it, with one grid under a camera's view
// at this aspect; the camera's own parameters come from its pack.
std::unique_ptr<CWaterSurfaceCore> ConfiguredWater()
{
    TuningControl tuning;
    for (const std::string& line : Lines(MainArchive().at("values.txt")))
        tuning.GetLoader().ParseLine(line, 2);
    auto count = [&](const char* key) { return static_cast<std::uint16_t>(tuning.GetParameter(key).Get()); };
    auto water = std::make_unique<CWaterSurfaceCore>();
    water->SetResolution(count("Water.Height"), 4.0f / 3.0f);
    water->SetExtents(count("Water.Extents.Left"), count("Water.Extents.Top"), count("Water.Extents.Right"), count("Water.Extents.Bottom"));
    water->SetPlane(Ogre::Plane(Ogre::Vector3::UNIT_Z, 0.0f));
    return water;
}

Ogre::Vector3 ToOgre(const CVec& v)
{
    return Ogre::Vector3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// Each view's grid covers it: the corner rays of the picture at 16:9 and 4:3
// meet the water in front of the camera inside the grid. The grid's rows run
// along y, so the picture's vertical must too (within 45 degrees either way).
TEST(ContentRulesTest, WaterGridsCoverEveryCameraViewAndRunAlongTheY)
{
    const ScenePack::Scene scene = Pack(FirstSceneRow().at(0));
    const std::vector<const ScenePack::Camera*> cameras = SceneCameras(scene);
    EXPECT_GE(cameras.size(), 2u);
    for (const ScenePack::Camera* pCamera : cameras) {
        const ScenePack::Camera& camera = *pCamera;
        const std::string& name = camera.properties().name();
        const CCameraView view = ViewOf(camera);
        EXPECT_GE(std::fabs(view.m_Up.y), std::fabs(view.m_Up.x)) << name << ": the picture's vertical runs along x";
        for (const double aspect : {16.0 / 9.0, 4.0 / 3.0}) {
            auto water = ConfiguredWater();
            ASSERT_EQ(water->GetColumns() * water->GetRows(), 184 * 106);
            const auto planes = WaterViewPlanes(ToOgre(view.m_Eye), ToOgre(view.m_Forward), ToOgre(view.m_Up), view.m_fFovY,
                static_cast<float>(aspect), view.m_fNear, view.m_fFar);
            ASSERT_TRUE(water->AddGrid(&camera, planes.data())) << name;
            ASSERT_TRUE(water->SelectGrid(&camera));
            const auto [first, last] = water->GetExtents(true);
            const CVec forward = view.m_Forward;
            const CVec& right = view.m_Side;
            const double slope = std::tan(view.m_fFovY / 2.0);
            for (const double sx : {-1.0, 1.0})
                for (const double sy : {-1.0, 1.0}) {
                    const CVec ray{forward.x + (right.x * sx * aspect + view.m_Up.x * sy) * slope,
                        forward.y + (right.y * sx * aspect + view.m_Up.y * sy) * slope,
                        forward.z + (right.z * sx * aspect + view.m_Up.z * sy) * slope};
                    ASSERT_LT(ray.z, 0.0) << name << ": a corner of the view misses the water";
                    const double t = -view.m_Eye.z / ray.z;
                    const double x = view.m_Eye.x + ray.x * t;
                    const double y = view.m_Eye.y + ray.y * t;
                    const std::string corner = name + FormatCorner(aspect, sx, sy);
                    EXPECT_GE(x, std::min(first.x, last.x)) << corner;
                    EXPECT_LE(x, std::max(first.x, last.x)) << corner;
                    EXPECT_GE(y, std::min(first.y, last.y)) << corner;
                    EXPECT_LE(y, std::max(first.y, last.y)) << corner;
                }
        }
    }
}

// The caustic shows on every piece of bed a camera sees: the sun camera
// stands over the water grid's centre and the receivers take the texture
// within +- the projection size of its view round that point.
TEST(ContentRulesTest, TheCausticProjectionCoversTheBedEveryCameraSees)
{
    const ScenePack::Scene scene = Pack(FirstSceneRow().at(0));
    const std::map<std::string, double> values = DeclaredValues("values.txt");
    const double width = values.at("Caustic.ProjectionWidth");
    const double height = values.at("Caustic.ProjectionHeight");
    const double targetZ = values.at("Caustic.CameraTargetZ");
    std::vector<CVec> bed;
    for (const ScenePack::GeomObject& object : scene.geom_objects()) {
        if (object.properties().name().rfind("Underwater01", 0) != 0)
            continue;
        for (const ScenePack::Mesh& mesh : object.frames(0).meshes())
            for (const CVec& p : View(mesh).m_Positions)
                bed.push_back(Apply(object.properties().transforms(0).matrix(), p));
    }
    ASSERT_FALSE(bed.empty());
    // The sun camera's axes, as a node turned towards its target about a fixed
    // z axis has them.
    const Ogre::Vector3 sun = Ogre::Vector3(0.25f, -0.25f, -1.0f).normalisedCopy();
    const Ogre::Vector3 back = -sun;
    const Ogre::Vector3 side = Ogre::Vector3::UNIT_Z.crossProduct(back).normalisedCopy();
    const Ogre::Vector3 up = back.crossProduct(side);
    for (const ScenePack::Camera* pCamera : SceneCameras(scene)) {
        const std::string& name = pCamera->properties().name();
        const CCameraView view = ViewOf(*pCamera);
        const double slope = std::tan(view.m_fFovY / 2.0);
        for (const double aspect : {16.0 / 9.0, 4.0 / 3.0}) {
            auto water = ConfiguredWater();
            const auto planes = WaterViewPlanes(ToOgre(view.m_Eye), ToOgre(view.m_Forward), ToOgre(view.m_Up), view.m_fFovY,
                static_cast<float>(aspect), view.m_fNear, view.m_fFar);
            ASSERT_TRUE(water->AddGrid(&view, planes.data())) << name;
            const Ogre::Vector3 target(water->GetCenter().x, water->GetCenter().y, static_cast<float>(targetZ));
            int seen = 0, outside = 0;
            for (const CVec& point : bed) {
                const CVec offset = point - view.m_Eye;
                const double depth = Dot(offset, view.m_Forward);
                if (depth < view.m_fNear || depth > view.m_fFar || std::fabs(Dot(offset, view.m_Up)) > depth * slope ||
                    std::fabs(Dot(offset, view.m_Side)) > depth * slope * aspect)
                    continue;
                ++seen;
                const Ogre::Vector3 fromTarget = ToOgre(point) - target;
                outside += std::fabs(fromTarget.dotProduct(side)) > width || std::fabs(fromTarget.dotProduct(up)) > height;
            }
            EXPECT_GT(seen, 100) << name;
            EXPECT_EQ(outside, 0) << name << " at aspect " << aspect << ": of " << seen << " bed points in view";
        }
    }
}

// The waterfall's rings drop in a rectangle of cells of Camera01's grid, and
// the pond carries that place to the other grids: it must lie at the foot of
// the fall, under the particles' start, in the grid at 16:9 and at 4:3.
TEST(ContentRulesTest, WaterfallWaveCellsLieAtTheFootOfTheFall)
{
    const ScenePack::Scene scene = Pack(FirstSceneRow().at(0));
    const std::map<std::string, double> values = DeclaredValues("values.txt");
    const ScenePack::Camera* pFirst = nullptr;
    for (const ScenePack::Camera& camera : scene.cameras())
        pFirst = camera.properties().name() == "Camera01" ? &camera : pFirst;
    CVec foot;
    bool bFoot = false;
    for (const ScenePack::GeomObject& object : scene.geom_objects())
        if (object.properties().name() == "Waterfall_Dummy01") {
            foot = Apply(object.properties().transforms(0).matrix(), {0, 0, 0});
            bFoot = true;
        }
    ASSERT_TRUE(pFirst && bFoot);
    const CCameraView view = ViewOf(*pFirst);
    for (const double aspect : {16.0 / 9.0, 4.0 / 3.0}) {
        SCOPED_TRACE(testing::Message() << "aspect " << aspect);
        auto water = ConfiguredWater();
        const auto planes = WaterViewPlanes(ToOgre(view.m_Eye), ToOgre(view.m_Forward), ToOgre(view.m_Up), view.m_fFovY,
            static_cast<float>(aspect), view.m_fNear, view.m_fFar);
        ASSERT_TRUE(water->AddGrid(&view, planes.data()));
        ASSERT_TRUE(water->SelectGrid(&view));
        int column = 0, row = 0;
        ASSERT_TRUE(water->GetCell(Ogre::Vector3(Ogre::Real(foot.x), Ogre::Real(foot.y), 0.0f), column, row)) << "the foot is off the grid";
        const double xMin = values.at("Waterfall.Waves.X_Min"), xMax = values.at("Waterfall.Waves.X_Max");
        const double yMin = values.at("Waterfall.Waves.Y_Min"), yMax = values.at("Waterfall.Waves.Y_Max");
        // Within a few cells of the rectangle, the fall's foot being wider than the spot under its particles.
        EXPECT_GE(column, xMin - 4) << column << ", " << row;
        EXPECT_LE(column, xMax + 4) << column << ", " << row;
        EXPECT_GE(row, yMin - 4) << column << ", " << row;
        EXPECT_LE(row, yMax + 4) << column << ", " << row;
    }
}

// The falling sheet lies on top of the heap of rocks it pours over, all the
// way down to the water: no rock stands above it anywhere, so nowhere does it
// run hidden under a stone.
TEST(ContentRulesTest, TheWaterfallRunsOverItsRocksDownToTheWater)
{
    const ScenePack::Scene scene = Pack(FirstSceneRow().at(0));
    std::vector<CVec> sheet, rocks;
    for (const ScenePack::GeomObject& object : scene.geom_objects()) {
        const std::string& name = object.properties().name();
        if (name != "FlowingWater01" && name != "GroupedStones01")
            continue;
        for (const ScenePack::Mesh& mesh : object.frames(0).meshes()) {
            const CMeshView view = View(mesh);
            if (name == "FlowingWater01") {
                for (const CVec& p : view.m_Positions)
                    sheet.push_back(Apply(object.properties().transforms(0).matrix(), p));
                continue;
            }
            for (const std::uint32_t index : view.m_Indices)
                rocks.push_back(Apply(object.properties().transforms(0).matrix(), view.m_Positions.at(index)));
        }
    }
    ASSERT_FALSE(sheet.empty());
    ASSERT_FALSE(rocks.empty());
    double lowest = 1e30;
    int hidden = 0;
    for (const CVec& p : sheet) {
        lowest = std::min(lowest, p.z);
        for (size_t t = 0; t + 2 < rocks.size(); t += 3) {
            const CVec& a = rocks[t];
            const CVec& b = rocks[t + 1];
            const CVec& c = rocks[t + 2];
            const double d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
            if (std::fabs(d) < 1e-9)
                continue;
            const double l1 = ((b.y - c.y) * (p.x - c.x) + (c.x - b.x) * (p.y - c.y)) / d;
            const double l2 = ((c.y - a.y) * (p.x - c.x) + (a.x - c.x) * (p.y - c.y)) / d;
            if (l1 < 0.0 || l2 < 0.0 || l1 + l2 > 1.0)
                continue;
            const double rock = l1 * a.z + l2 * b.z + (1.0 - l1 - l2) * c.z;
            if (rock > p.z + 0.5 && hidden++ < 5)
                ADD_FAILURE() << "a rock at " << rock << " over the sheet at " << p.x << ", " << p.y << ", " << p.z;
        }
    }
    EXPECT_EQ(hidden, 0);
    // It ends in the pond, under its surface.
    EXPECT_LT(lowest, 0.0);
}

// The state files fit the configured grid: each loads into the grid of each
// camera and holds waves.
TEST(ContentRulesTest, WaterStateFilesFitTheConfiguredGrid)
{
    const ScenePack::Scene scene = Pack(FirstSceneRow().at(0));
    for (int number = 0; number <= 2; ++number) {
        const std::string name = "Water" + std::to_string(number) + ".dat";
        ASSERT_TRUE(MainArchive().count(name)) << name;
        const std::string& bytes = MainArchive().at(name);
        EXPECT_EQ(bytes.size(), 132u + 32u * 184 * 106) << name;
        for (const ScenePack::Camera* pCamera : SceneCameras(scene)) {
            const ScenePack::Camera& camera = *pCamera;
            const CCameraView view = ViewOf(camera);
            auto water = ConfiguredWater();
            const auto planes =
                WaterViewPlanes(ToOgre(view.m_Eye), ToOgre(view.m_Forward), ToOgre(view.m_Up), view.m_fFovY, 16.0f / 9.0f, view.m_fNear, view.m_fFar);
            ASSERT_TRUE(water->AddGrid(&camera, planes.data()));
            water->SelectGrid(&camera);
            size_t at = 0;
            EXPECT_TRUE(ReadWaterState(*water, name, [&](void* pBuffer, size_t size) {
                const size_t count = std::min(size, bytes.size() - at);
                std::memcpy(pBuffer, bytes.data() + at, count);
                at += count;
                return count;
            })) << name << " " << camera.properties().name();
            float largest = 0.0f;
            for (const float h : water->GetCurrentGrid()->m_SecondHeights)
                largest = std::max(largest, std::fabs(h));
            EXPECT_GT(largest, 0.01f) << name;
        }
    }
}

TEST(ContentRulesTest, ValuesFilesAndListsReadAsThePondReadsThem)
{
    // Every non-comment line of a values file declares a parameter with a value.
    const std::regex declaration(R"(^\s*#?\s*[A-Za-z0-9_]+(\s*\.\s*[A-Za-z0-9_]+)*\s*(\[\])?\s+[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?.*)");
    std::set<std::string> declared;
    for (const std::string& file : {std::string("values.txt"), FirstSceneRow().at(1)})
        for (const std::string& line : Lines(MainArchive().at(file))) {
            const size_t start = line.find_first_not_of(" \t\r");
            if (start == std::string::npos || std::strchr("/;\\", line[start]))
                continue;
            EXPECT_TRUE(std::regex_match(line, declaration)) << file << ": " << line;
            if (file == "values.txt")
                declared.insert(line.substr(start, line.find_first_of(" \t", start) - start));
        }
    for (const char* key : {"BackgroundColor.r", "BackgroundColor.g", "BackgroundColor.b", "CameraPeriod", "CameraAutoChange",
             "CameraNo", "Scene.Mirelfish_SSS.Omni01.Range", "Scene.Mirelfish_SSS.Omni01.AttenuationConst",
             "Scene.Mirelfish_SSS.Omni01.AttenuationLinear", "Scene.Mirelfish_SSS.Omni01.AttenuationQuadratic",
             "FogEnable", "FogColorR", "FogColorG", "FogColorB", "FogStart", "FogEnd",
             "Fish.AquaSystem.STATIC.RegionSizeY", "Fish.AquaSystem.STATIC.CageSize", "Fish.BiasPerLayer",
             "Fish.Goals.Probabilities.Air", "Fish.Goals.Probabilities.Bottom", "Fish.Goals.Probabilities.Research",
             "Fish.Trajectory.MaxAngles.A", "Fish.Trajectory.MaxAngles.B", "Fish.Trajectory.VisibleRect.left",
             "Fish.Trajectory.VisibleRect.top", "Fish.Trajectory.VisibleRect.right", "Fish.Trajectory.VisibleRect.bottom",
             "Fish.Speed.Max", "Fish.Speed.Min", "Fish.Speed.Unvisible", "Fish.Speed.Acts.Air.PreFactor",
             "Fish.Speed.Acts.Air.MinFactor", "Fish.Speed.Acts.Air.AcelFactor", "Fish.Speed.Acts.Research.NoiseScale",
             "Fish.Speed.Acts.Research.NoiseFactor", "Fish.Speed.Acts.Bottom.MinFactor",
             "Fish.Speed.Lifting.FactorDown", "Fish.Speed.Lifting.FactorUp", "Water.Height", "Water.Extents.Left",
             "Water.Extents.Top", "Water.Extents.Right", "Water.Extents.Bottom", "Water.Viscosity", "Water.NormalScale",
             "Water.UpdatesPerSecond", "Water.FilesCount", "Water.Waves.Number"})
        EXPECT_TRUE(declared.count(key)) << key;
    // Every wave the count names has its four values, in values.txt itself:
    // the scene's own file is read after the emitters are made.
    const int waves = static_cast<int>(DeclaredValues("values.txt").at("Water.Waves.Number"));
    EXPECT_GE(waves, 1);
    for (int wave = 1; wave <= waves; ++wave)
        for (const char* value : {"MinSize", "MaxSize", "MinTime", "MaxTime"}) {
            const std::string key = FormatString("Water.Waves.Wave%02d.%s", wave, value);
            EXPECT_TRUE(declared.count(key)) << key;
        }
    // Each group of the mip-map list has its bias.
    for (const std::string& line : Lines(MainArchive().at("mipmaps.txt"))) {
        std::smatch section;
        if (std::regex_match(line, section, std::regex(R"(\[(.*)\])"))) {
            EXPECT_TRUE(declared.count("MipMapBiases." + section[1].str())) << line;
        }
    }
}

namespace
{
struct TGenerator
{
    std::string m_Program;
    std::string Name() const
    {
        return std::filesystem::path(m_Program).filename().string().substr(std::strlen("mirel_gen_"));
    }
};

// By name: CTest then calls the case ".../Music" rather than ".../3".
void PrintTo(const TGenerator& generator, std::ostream* pStream)
{
    *pStream << generator.Name();
}

// The generators' programs, one a line, as the build lists them.
std::vector<TGenerator> Generators()
{
    std::vector<TGenerator> generators;
    try {
        std::istringstream list(Content::ReadFileBytes(MIREL_CONTENT_GENERATOR_LIST));
        for (std::string program; std::getline(list, program);)
            generators.push_back({program});
    } catch (const std::exception&) {
        // No cases then: GoogleTest fails a parameterised suite left without any.
    }
    return generators;
}
} // namespace

TEST(ContentGeneratorListTest, ListsTheGenerators)
{
    EXPECT_GE(Generators().size(), 4u);
}

// A case per generator, each with a time limit of its own: all of them one
// after another under the sanitizers took most of one on a busy machine.
class ContentReproducibleTest : public CTempDirTest, public ::testing::WithParamInterface<TGenerator>
{
};

TEST_P(ContentReproducibleTest, RunAgainItMakesTheSameBytes)
{
    const std::string& program = GetParam().m_Program;
    const std::string name = GetParam().Name();
    const std::string again = TempPath(name);
    ASSERT_EQ(std::system((program + " " + again + " > /dev/null").c_str()), 0) << program;
    const std::string built = std::string(MIREL_CONTENT_OUT) + "/" + name;
    for (const char* archive : {"/main", "/startup"}) {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(built + archive)) {
            files.insert(entry.path().filename().string());
            EXPECT_EQ(Content::ReadFileBytes(entry.path().string()), Content::ReadFileBytes(again + archive + "/" + entry.path().filename().string()))
                << name << ": " << entry.path().filename().string();
        }
        for (const auto& entry : std::filesystem::directory_iterator(again + archive))
            EXPECT_TRUE(files.count(entry.path().filename().string())) << name << ": " << entry.path().filename();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryGenerator, ContentReproducibleTest, ::testing::ValuesIn(Generators()));

class ContentFileBytesTest : public CTempDirTest
{
};

// The packer and the generators read their sources through this: a file that
// cannot be read must stop them, not become an empty entry.
TEST_F(ContentFileBytesTest, WholeFilesReadBackAndMissingOnesThrow)
{
    const std::string bytes("with\0zero\r\nand line ends", 24);
    std::ofstream(TempPath("file.bin"), std::ios::binary) << bytes;
    EXPECT_EQ(Content::ReadFileBytes(TempPath("file.bin")), bytes);
    EXPECT_THROW(Content::ReadFileBytes(TempPath("missing.bin")), std::runtime_error);
}

TEST(ContentZipTest, ArchivesReadBackAndTheSameEntriesGiveTheSameBytes)
{
    const Content::CZipEntries entries{{"b.txt", "second"}, {"a.txt", std::string(1000, 'x')}, {"empty", ""}};
    const std::string zip = Content::WriteZip(entries);
    EXPECT_EQ(zip, Content::WriteZip(entries));
    EXPECT_EQ(Content::ReadZip(zip), entries);
    // Sorted by name: a.txt's header comes first.
    EXPECT_EQ(zip.compare(30, 5, "a.txt"), 0);
    EXPECT_THROW(Content::WriteZip({{"folder/file.png", "x"}}), std::invalid_argument);
    std::string damaged = zip;
    damaged[40] ^= 0x55;
    EXPECT_THROW(Content::ReadZip(damaged), std::runtime_error);
}

TEST(ContentRulesTest, FontFileHoldsEveryCharacterOfTheTextsInsideItsPicture)
{
    const std::string& font = MainArchive().at("app_system_font.fnt");
    ASSERT_GE(font.size(), 32u);
    ASSERT_EQ(font.compare(0, 5, "fnt01"), 0);
    auto le32 = [&](size_t at) {
        std::int32_t value = 0;
        std::memcpy(&value, font.data() + at, 4);
        return value;
    };
    const std::int32_t lineHeight = le32(8), width = le32(12), height = le32(16), pictureSize = le32(20);
    const std::int32_t glyphs = le32(24), kerning = le32(28);
    EXPECT_GT(lineHeight, 10);
    EXPECT_TRUE(IsPowerOfTwo(static_cast<std::uint32_t>(width)) && IsPowerOfTwo(static_cast<std::uint32_t>(height)));
    ASSERT_EQ(font.size(), 32u + 32u * static_cast<size_t>(glyphs) + 8u * static_cast<size_t>(kerning) + static_cast<size_t>(pictureSize));
    std::set<std::uint32_t> codes;
    for (std::int32_t i = 0; i < glyphs; ++i) {
        const size_t at = 32 + 32 * static_cast<size_t>(i);
        std::uint16_t code = 0;
        std::memcpy(&code, font.data() + at, 2);
        codes.insert(code);
        const std::int32_t x = le32(at + 12), y = le32(at + 16), w = le32(at + 20), h = le32(at + 24);
        EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= width && y + h <= height) << "U+" << std::hex << code;
        EXPECT_GE(le32(at + 28), 0);
    }
    // Every character of the translations (but the byte-order mark).
    std::u32string texts;
    const std::string& xml = Content::ReadFileBytes(std::string(MIREL_SOURCE_DIR) + "/content/Languages.xml");
    for (size_t i = 0; i < xml.size();) {
        const auto byte = static_cast<unsigned char>(xml[i]);
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1 ? byte : byte & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(xml[i + static_cast<size_t>(k)]) & 0x3F);
        if (code >= 0x20 && code != 0xFEFF) {
            EXPECT_TRUE(codes.count(code)) << "U+" << std::hex << code;
        }
        i += static_cast<size_t>(length);
    }
    // The picture is a TGA file.
    EXPECT_EQ(font[32 + 32 * static_cast<size_t>(glyphs) + 8 * static_cast<size_t>(kerning) + 2], 2);
}
