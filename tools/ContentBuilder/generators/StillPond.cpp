// The still pond: the scene pack "Mirelfish.SSS" that the first row of the scene
// list names, with its light map (the shared pack "Mirel_units.SSS" comes from
// Fish.cpp). Everything is made from fixed seeds.
//
// The pond is Z-up with the water surface at z = 0 and its centre at x = y = 0.
// A height field gives the bed (deepest near -420), the steep wall up to a
// narrow shelf and the banks; stones ring the banks, a few lie on the bed and a
// heap of rocks carries the waterfall. Lily pads and duckweed float on the
// surface. Names follow what the pond looks for: "Underwater01..." the bed,
// "Underwater02..." what lies on it, "Waterlily..." and "Duckweed..." the
// floating plants (direct children of the scene root), "Bbox..." the solids
// that keep the fish in the water.
#include "ContentGenerator.h"
#include "ImageFiles.h"
#include "Noise.h"
#include "Shapes.h"

#include "Engine/Scene/SceneBuilder.h"

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace
{
using ScenePack::CColour;
using ScenePack::CMatrix4;
using ScenePack::CMeshBuilder;
using ScenePack::CSceneBuilder;
using ScenePack::CVec3;
using ScenePack::CVertex;
using ScenePack::CVertexFormat;

constexpr float kPi = 3.14159265f;
// Half the side of the ground square; the far clip of the cameras ends inside it.
constexpr float kExtent = 1400.0f;
// Cells of about 25 units: 16 to 22 pixels across at 1280x720 from every
// viewpoint, so that software rasterisers shade whole blocks, not slivers.
constexpr int kGridCells = 110;
constexpr float kDeepest = -420.0f;
// Top of the floor solid: the fish stay above it.
constexpr float kFloorTop = -385.0f;
constexpr int kLightMapSize = 256;
const char* const kLightMap = "Mirelfish_Lightmap.png";

float Smoothstep(float a, float b, float x)
{
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Half the width and length of the water. The fish swim in a rectangle of
// about 930 by 520 round the point under the camera and turn beyond it, down to
// the floor solid: the deep bed must reach that far, or their plans fail and
// their start points fall into the banks.
constexpr float kWaterHalfX = 760.0f;
constexpr float kWaterHalfY = 500.0f;

// Distance from the centre relative to the pond's edge, a rounded rectangle:
// 1 on the water line. Everything along the banks is placed by it.
float PondDistance(float x, float y)
{
    const float angle = std::atan2(y, x);
    const float wobble = 1.0f + 0.05f * Content::Fbm2(std::cos(angle) * 1.3f + 5.0f, std::sin(angle) * 1.3f, 3, 7u);
    const float u = std::fabs(x) / kWaterHalfX;
    const float v = std::fabs(y) / kWaterHalfY;
    return std::cbrt(u * u * u + v * v * v) / wobble;
}

float GroundHeight(float x, float y)
{
    const float s = PondDistance(x, y);
    const float ripple = Content::Fbm2(x / 160.0f, y / 160.0f, 4, 11u);
    float z = 0.0f;
    if (s < 0.97f) {
        // Deep almost to the edge, a steep wall, then a narrow shelf below
        // the rim.
        z = kDeepest + (-50.0f - kDeepest) * Smoothstep(0.84f, 0.95f, s);
        z += ripple * 12.0f * (1.0f - Smoothstep(0.9f, 0.97f, s));
        z = std::min(z, -8.0f);
    } else {
        // The rim, then banks rolling away.
        z = -60.0f + 85.0f * Smoothstep(0.95f, 1.1f, s) + 60.0f * Smoothstep(1.1f, 1.8f, s);
        z += ripple * 22.0f * Smoothstep(1.0f, 1.15f, s);
    }
    return z;
}

CVec3 GroundNormal(float x, float y)
{
    constexpr float d = 4.0f;
    const float dx = GroundHeight(x + d, y) - GroundHeight(x - d, y);
    const float dy = GroundHeight(x, y + d) - GroundHeight(x, y - d);
    return ScenePack::Normalised({-dx, -dy, 2.0f * d});
}

// The viewpoints: near the middle, high enough that the banks show at the
// sides and corners of the picture, each looking down at the water under it,
// tilted by two or three degrees: the fish swim in a rectangle round the point
// below the camera and explore spots round it in mid-water, so the deep water
// must lie there. Each tilts along +y or -y, so the top of the picture runs
// along the rows of the water's grid, which lies square to the axes and covers
// only a few degrees of tilt.
struct CView
{
    CVec3 m_Eye, m_Target;
};
const CView kViews[] = {
    {{0, -40, 970}, {0, 0, -200}},
    {{80, -10, 890}, {80, -50, -200}},
    {{-80, -70, 870}, {-80, -30, -200}},
    {{-90, 10, 1000}, {-90, -30, -200}},
};
const ScenePack::CPerspective kLens{.m_fFovY = 50.0f * kPi / 180.0f, .m_fAspect = 16.0f / 9.0f, .m_fNear = 10.0f, .m_fFar = 1500.0f};

// Whether a point can come into view: in front of a viewpoint, short of its far
// clip and inside its vertical field of view, give or take the margin. The sides
// stay open, as the window's shape sets the horizontal field.
bool CanBeSeen(const CVec3& point, float margin)
{
    const float slope = std::tan(kLens.m_fFovY * 0.5f);
    for (const CView& view : kViews) {
        const CVec3 forward = Normalised(view.m_Target - view.m_Eye);
        const CVec3 up = Cross(Normalised(Cross(forward, {0, 0, 1})), forward);
        const CVec3 offset = point - view.m_Eye;
        const float depth = ScenePack::Dot(offset, forward);
        if (depth > -margin && depth < kLens.m_fFar + margin && std::fabs(ScenePack::Dot(offset, up)) < depth * slope + margin)
            return true;
    }
    return false;
}

ScenePack::CVec2 LightMapCoords(float x, float y)
{
    return {(x + kExtent) / (2.0f * kExtent), (kExtent - y) / (2.0f * kExtent)};
}

struct CStone
{
    std::string m_Name;
    CVec3 m_Position;
    CVec3 m_HalfSize;
    float m_Turn = 0.0f;
};

struct CPond
{
    std::vector<CStone> m_Stones;
};

// Stones round the rim, a few on the bed, and the heap the waterfall runs over.
CPond PlaceStones()
{
    CPond pond;
    Content::CRandom random(101);
    const int rimCount = 50;
    for (int i = 0; i < rimCount; ++i) {
        const float angle = 2.0f * kPi * (static_cast<float>(i) + random.Range(-0.3f, 0.3f)) / rimCount;
        // Walk out from the centre to the water line along this direction.
        float r = 200.0f;
        while (PondDistance(std::cos(angle) * r, std::sin(angle) * r) < random.Range(0.97f, 1.04f))
            r += 5.0f;
        const float x = std::cos(angle) * r;
        const float y = std::sin(angle) * r;
        const float size = random.Range(34.0f, 70.0f);
        const CVec3 half{size * random.Range(0.9f, 1.3f), size * random.Range(0.7f, 1.0f), size * random.Range(0.45f, 0.6f)};
        pond.m_Stones.push_back({"BankStone" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1),
            {x, y, std::max(GroundHeight(x, y), -40.0f) + half.z * 0.15f}, half, random.Range(0.0f, kPi)});
    }
    for (int i = 0, number = 1; i < 10; ++i) {
        const float angle = random.Range(0.0f, 2.0f * kPi);
        const float r = random.Range(60.0f, 330.0f);
        const float x = std::cos(angle) * r * 1.2f;
        const float y = std::sin(angle) * r;
        if (PondDistance(x, y) > 0.8f)
            continue;
        const float size = random.Range(18.0f, 42.0f);
        const CVec3 half{size * random.Range(0.9f, 1.4f), size, size * random.Range(0.4f, 0.55f)};
        pond.m_Stones.push_back({"Underwater02_Stone" + std::string(number < 10 ? "0" : "") +
                std::to_string(number), {x, y, GroundHeight(x, y) + half.z * 0.2f}, half, random.Range(0.0f, kPi)});
        ++number;
    }
    // The waterfall: rocks climbing out of the water on the far bank.
    const float fallAngle = 0.95f;
    float r = 250.0f;
    while (PondDistance(std::cos(fallAngle) * r, std::sin(fallAngle) * r) < 0.95f)
        r += 5.0f;
    const struct
    {
        float m_Out, m_Side, m_Z, m_Size;
    } heap[] = {{0, -70, -10, 80}, {10, 60, 0, 85}, {90, -20, 40, 100}, {70, 110, 30, 75}, {170, 20, 90, 110},
        {150, -110, 60, 80}, {250, -20, 130, 105}};
    const CVec3 out{std::cos(fallAngle), std::sin(fallAngle), 0};
    const CVec3 side{-out.y, out.x, 0};
    int number = 1;
    for (const auto& rock : heap) {
        const CVec3 at = out * (r + rock.m_Out) + side * rock.m_Side;
        const CVec3 half{rock.m_Size * random.Range(0.9f, 1.2f), rock.m_Size * random.Range(0.8f, 1.0f), rock.m_Size * 0.6f};
        pond.m_Stones.push_back({"WaterfallRock0" + std::to_string(number++),
            {at.x, at.y, std::max(GroundHeight(at.x, at.y), -30.0f) + rock.m_Z * 0.6f}, half, random.Range(0.0f, kPi)});
    }
    return pond;
}

// The ground as two objects that share no cell: what lies under water (the bed
// the pond renders into its underwater view) and the banks above it. Cells that
// no viewpoint can see are left out. Both hang from a node at the pond's deepest
// point, so that sorted by distance they come after what stands on them.
void AddGround(CSceneBuilder& pack)
{
    const CVertexFormat format{.m_nTexCoordSets = 2};
    const CVec3 origin{0.0f, 0.0f, kDeepest};
    CMeshBuilder bed("PondBed", format);
    CMeshBuilder bank("PondBank", format);
    std::map<std::pair<int, int>, std::uint32_t> bedIndex;
    std::map<std::pair<int, int>, std::uint32_t> bankIndex;
    const float step = 2.0f * kExtent / kGridCells;
    auto corner = [&](int i, int j) {
        const float x = -kExtent + step * static_cast<float>(i);
        const float y = -kExtent + step * static_cast<float>(j);
        return CVec3{x, y, GroundHeight(x, y)};
    };
    auto vertex = [&](CMeshBuilder& mesh, std::map<std::pair<int, int>, std::uint32_t>& indices, int i, int j) {
        auto found = indices.find({i, j});
        if (found != indices.end())
            return found->second;
        const CVec3 p = corner(i, j);
        CVertex v{.m_Position = p - origin, .m_Normal = GroundNormal(p.x, p.y)};
        v.m_TexCoords[0] = {p.x / 170.0f, -p.y / 170.0f};
        v.m_TexCoords[1] = LightMapCoords(p.x, p.y);
        const std::uint32_t index = mesh.AddVertex(v);
        indices[{i, j}] = index;
        return index;
    };
    for (int j = 0; j < kGridCells; ++j) {
        for (int i = 0; i < kGridCells; ++i) {
            // A cell belongs to the bed only when all of it lies under water, so
            // no sand shows above the water line; the banks reach into the water.
            bool bUnder = true;
            bool bSeen = false;
            for (int k = 0; k < 4; ++k) {
                const CVec3 p = corner(i + (k & 1), j + (k >> 1));
                bUnder = bUnder && p.z < 0.0f;
                // The margin covers the cell's size and the cameras' drift.
                bSeen = bSeen || CanBeSeen(p, 2.0f * step + 40.0f);
            }
            if (!bSeen)
                continue;
            CMeshBuilder& mesh = bUnder ? bed : bank;
            auto& indices = bUnder ? bedIndex : bankIndex;
            const std::uint32_t a = vertex(mesh, indices, i, j);
            const std::uint32_t b = vertex(mesh, indices, i + 1, j);
            const std::uint32_t c = vertex(mesh, indices, i + 1, j + 1);
            const std::uint32_t d = vertex(mesh, indices, i, j + 1);
            // Split along the diagonal whose ends differ less in height, so
            // the steep rim does not break into teeth.
            const auto height = [&](std::uint32_t index) { return mesh.GetVertices()[index].m_Position.z; };
            if (std::fabs(height(a) - height(c)) <= std::fabs(height(b) - height(d)))
                mesh.AddQuadFacing(a, b, c, d);
            else
                mesh.AddQuadFacing(b, c, d, a);
        }
    }
    pack.AddMesh(pack.AddGeomObject("Underwater01_PondBed", CMatrix4::Translation(origin)), bed);
    pack.AddMesh(pack.AddGeomObject("PondBank", CMatrix4::Translation(origin)), bank);
}

void AddStones(CSceneBuilder& pack, const CPond& pond)
{
    std::uint32_t seed = 500;
    for (const CStone& stone : pond.m_Stones) {
        CMeshBuilder mesh("PondStone");
        Content::AddRock(mesh, stone.m_HalfSize, 110.0f, seed++);
        const CMatrix4 transform = CMatrix4::Transform(stone.m_Position, CMatrix4::Rotation({0, 0, 1}, stone.m_Turn));
        pack.AddMesh(pack.AddGeomObject(stone.m_Name, transform), mesh);
    }
}

void AddFloatingPlants(CSceneBuilder& pack, const CPond& pond)
{
    Content::CRandom random(301);
    auto clearOfStones = [&](float x, float y, float radius) {
        for (const CStone& stone : pond.m_Stones)
            if (std::hypot(stone.m_Position.x - x, stone.m_Position.y - y) < radius + stone.m_HalfSize.x)
                return false;
        return true;
    };
    // Lily pads in three beds towards the edges, each a little above the last so
    // overlapping pads do not flicker.
    const struct
    {
        float m_X, m_Y;
        int m_Count;
    } beds[] = {{-520, 300, 14}, {-480, -330, 12}, {-100, 420, 8}};
    int number = 1;
    float lift = 0.5f;
    for (const auto& bed : beds) {
        for (int i = 0, tries = 0; i < bed.m_Count && tries < 200; ++tries) {
            const float x = bed.m_X + random.Range(-120.0f, 120.0f);
            const float y = bed.m_Y + random.Range(-90.0f, 90.0f);
            const float radius = random.Range(26.0f, 46.0f);
            if (PondDistance(x, y) > 0.9f || !clearOfStones(x, y, radius))
                continue;
            CMeshBuilder pad("Waterlily");
            Content::AddDisc(pad, radius, radius * 0.06f, 24);
            const std::string name = "Waterlily" + std::string(number < 10 ? "0" : "") + std::to_string(number);
            pack.AddMesh(pack.AddGeomObject(name, CMatrix4::Transform({x, y, lift},
                CMatrix4::Rotation({0, 0, 1}, random.Range(0.0f, 2.0f * kPi)))), pad);
            lift += 0.15f;
            ++number;
            ++i;
        }
    }
    // Duckweed drifts against the banks, in rafts of a few overlapping sheets.
    number = 1;
    for (int raft = 0, tries = 0; raft < 40 && tries < 2000; ++tries) {
        const float angle = random.Range(1.2f, 4.4f);
        const float r = random.Range(380.0f, 800.0f);
        const float x = std::cos(angle) * r;
        const float y = std::sin(angle) * r;
        const float s = PondDistance(x, y);
        if (s < 0.72f || s > 0.95f || !clearOfStones(x, y, 20.0f))
            continue;
        CMeshBuilder sheet("Duckweed", CVertexFormat{});
        Content::AddQuad(sheet, random.Range(40.0f, 70.0f));
        const std::string name = "Duckweed" + std::string(number < 10 ? "0" : "") + std::to_string(number);
        pack.AddMesh(pack.AddGeomObject(name, CMatrix4::Transform({x, y, 0.3f + 0.01f * static_cast<float>(number)},
            CMatrix4::Rotation({0, 0, 1}, random.Range(0.0f, 2.0f * kPi)))), sheet);
        ++number;
        ++raft;
    }
}

// Solids for the fish: one floor under the whole pond, and columns up to the
// ground wherever the ground rises above the floor, each box on its own node.
void AddSolids(CSceneBuilder& pack, const CPond& pond)
{
    int number = 1;
    auto addBox = [&](const CVec3& lo, const CVec3& hi) {
        CMeshBuilder mesh("BboxHidden", CVertexFormat{.m_nTexCoordSets = 0});
        const CVec3 centre = (lo + hi) * 0.5f;
        Content::AddBox(mesh, lo - centre, hi - centre);
        char name[16];
        std::snprintf(name, sizeof(name), "Bbox%03d", number++);
        pack.AddMesh(pack.AddGeomObject(name, CMatrix4::Translation(centre)), mesh);
    };
    addBox({-kExtent, -kExtent, -520.0f}, {kExtent, kExtent, kFloorTop});
    // Each column is as high as the highest ground under it: wider ones would
    // fill the water over the slopes where the fish explore.
    constexpr float kCell = 60.0f;
    constexpr int kCells = 40;
    // Columns end just above the water, so neighbours along a row that reach it
    // merge into one box.
    constexpr float kColumnTop = 20.0f;
    for (int j = 0; j < kCells; ++j) {
        const float y0 = -kCell * kCells / 2 + kCell * static_cast<float>(j);
        float runStart = 0.0f;
        float runTop = 0.0f;
        bool bRun = false;
        for (int i = 0; i <= kCells; ++i) {
            const float x0 = -kCell * kCells / 2 + kCell * static_cast<float>(i);
            float top = -1000.0f;
            if (i < kCells) {
                for (int sy = 0; sy <= 4; ++sy)
                    for (int sx = 0; sx <= 4; ++sx)
                        top = std::max(top, GroundHeight(x0 + kCell * static_cast<float>(sx) / 4, y0 + kCell * static_cast<float>(sy) / 4));
                top = std::min(top, kColumnTop);
            }
            const bool bSolid = top > kFloorTop + 20.0f;
            if (bRun && (!bSolid || top != runTop || runTop != kColumnTop)) {
                addBox({runStart, y0, kFloorTop}, {x0, y0 + kCell, runTop});
                bRun = false;
            }
            if (bSolid && !bRun) {
                runStart = x0;
                runTop = top;
                bRun = true;
            }
        }
    }
    for (const CStone& stone : pond.m_Stones) {
        if (stone.m_Position.z - stone.m_HalfSize.z > 0.0f)
            continue;
        const float reach = std::max(stone.m_HalfSize.x, stone.m_HalfSize.y);
        addBox({stone.m_Position.x - reach, stone.m_Position.y - reach, stone.m_Position.z - stone.m_HalfSize.z},
            {stone.m_Position.x + reach, stone.m_Position.y + reach, std::min(stone.m_Position.z + stone.m_HalfSize.z, 20.0f)});
    }
}

// Darker and bluer with depth, darker still in the hollows round the stones,
// and damp earth along the water line.
Content::CImage LightMap(const CPond& pond)
{
    Content::CImage image(kLightMapSize, kLightMapSize);
    for (int py = 0; py < kLightMapSize; ++py) {
        for (int px = 0; px < kLightMapSize; ++px) {
            const float x = -kExtent + (px + 0.5f) * 2.0f * kExtent / kLightMapSize;
            const float y = kExtent - (py + 0.5f) * 2.0f * kExtent / kLightMapSize;
            const float z = GroundHeight(x, y);
            Content::CRgba light{1, 1, 1, 1};
            if (z < 0.0f) {
                const float clear = std::exp(z / 230.0f);
                light = Content::Mix({0.30f, 0.42f, 0.42f}, {1.0f, 1.0f, 0.95f}, clear);
            } else {
                light = Content::Mix({0.65f, 0.62f, 0.58f}, {1, 1, 1}, Smoothstep(0.0f, 25.0f, z));
            }
            float occlusion = 1.0f;
            for (const CStone& stone : pond.m_Stones) {
                const float d = std::hypot(stone.m_Position.x - x, stone.m_Position.y - y) / std::max(stone.m_HalfSize.x, stone.m_HalfSize.y);
                occlusion *= 1.0f - 0.45f * (1.0f - Smoothstep(0.7f, 1.5f, d));
            }
            image.Set(px, py, {light.r * occlusion, light.g * occlusion, light.b * occlusion, 1.0f});
        }
    }
    return image;
}

// A leaf from its foot at the origin up along +z, bending towards +y, flat
// across x; the texture's alpha gives the outline.
void AddBlade(CMeshBuilder& mesh, float length, float width, float bend)
{
    constexpr int kSegments = 4;
    std::uint32_t previous[2] = {};
    for (int i = 0; i <= kSegments; ++i) {
        const float t = static_cast<float>(i) / kSegments;
        const CVec3 centre{0.0f, bend * t * t, length * t * (1.0f - 0.15f * t * bend / std::max(length, 1.0f))};
        const CVec3 normal = ScenePack::Normalised({0.0f, -1.0f, 2.0f * bend * t / std::max(length, 1.0f)});
        std::uint32_t row[2];
        for (int side = 0; side < 2; ++side) {
            CVertex v{.m_Position = centre + CVec3{(side ? 0.5f : -0.5f) * width, 0.0f, 0.0f}, .m_Normal = normal};
            v.m_TexCoords[0] = {static_cast<float>(side), 1.0f - t};
            row[side] = mesh.AddVertex(v);
        }
        if (i > 0)
            mesh.AddQuadFacing(previous[0], previous[1], row[1], row[0]);
        previous[0] = row[0];
        previous[1] = row[1];
    }
}

// Where the water line meets the direction from the centre.
CVec3 WaterLine(float angle, float at)
{
    float r = 200.0f;
    while (PondDistance(std::cos(angle) * r, std::sin(angle) * r) < at)
        r += 4.0f;
    const float x = std::cos(angle) * r;
    const float y = std::sin(angle) * r;
    return {x, y, std::max(GroundHeight(x, y), -40.0f)};
}

std::string Numbered(const std::string& prefix, int number)
{
    return prefix + (number < 10 ? "0" : "") + std::to_string(number);
}

// Reeds and irises in clumps in the shallows round the pond, and a branch
// leaning out over the water from the left bank.
void AddSwayingPlants(CSceneBuilder& pack)
{
    Content::CRandom random(707);
    int number = 1;
    const struct
    {
        float m_Angle;
        bool m_bIris;
    } clumps[] = {{-0.32f, false}, {0.02f, true}, {0.42f, false}, {0.8f, false}, {kPi - 0.38f, false},
        {kPi - 0.05f, true}, {kPi + 0.3f, false}, {-0.75f, true}, {kPi + 0.7f, false}, {kPi - 0.8f, true}};
    for (const auto& clump : clumps) {
        // In the shallows of the shelf, where the cameras see them.
        const CVec3 foot = WaterLine(clump.m_Angle, random.Range(0.9f, 0.95f));
        const std::string name = Numbered("Branch", number++);
        pack.AddGeomObject(name, CMatrix4::Transform(foot, CMatrix4::Rotation({0, 0, 1}, random.Range(0.0f, 2.0f * kPi))));
        const int count = clump.m_bIris ? 5 : 6;
        for (int i = 0; i < count; ++i) {
            CMeshBuilder blade(clump.m_bIris ? "PondIris" : "PondReed");
            const float length = clump.m_bIris ? random.Range(90.0f, 130.0f) : random.Range(120.0f, 190.0f);
            const float width = clump.m_bIris ? random.Range(10.0f, 14.0f) : random.Range(4.0f, 6.0f);
            AddBlade(blade, length, width, random.Range(8.0f, 30.0f) * (clump.m_bIris ? 1.5f : 1.0f));
            // Irises fan out in one plane, reeds stand all round.
            const float turn = clump.m_bIris ? (random.Range(-0.2f, 0.2f)) : random.Range(0.0f, 2.0f * kPi);
            const float lean = clump.m_bIris ? (static_cast<float>(i) - count / 2.0f) * 0.12f : random.Range(-0.15f, 0.15f);
            const CVec3 at{random.Range(-14.0f, 14.0f), random.Range(-14.0f, 14.0f), 0.0f};
            pack.AddMesh(pack.AddGeomObject(Numbered(name + "_Leaf", i + 1),
                             CMatrix4::Transform(at, CMatrix4::Rotation({0, 0, 1}, turn) * CMatrix4::Rotation({0, 1, 0}, lean)), name),
                blade);
        }
    }

    // The branch: a tapering limb from the bank out over the water, its
    // leaves hanging along it.
    const CVec3 foot = WaterLine(kPi + 0.12f, 1.22f) + CVec3{0.0f, 0.0f, 10.0f};
    const CVec3 tip = WaterLine(kPi + 0.12f, 0.62f);
    const CVec3 reach{tip.x - foot.x, tip.y - foot.y, 0.0f};
    const float length = std::hypot(reach.x, reach.y);
    const std::string name = Numbered("Branch", number++);
    const float heading = std::atan2(reach.y, reach.x);
    CMeshBuilder limb("PondBark");
    {
        constexpr int kRings = 6;
        constexpr int kSides = 6;
        for (int i = 0; i <= kRings; ++i) {
            const float t = static_cast<float>(i) / kRings;
            const float radius = 9.0f * (1.0f - 0.75f * t);
            const float rise = 140.0f * std::sin(t * kPi * 0.5f);
            for (int k = 0; k <= kSides; ++k) {
                const float a = 2.0f * kPi * static_cast<float>(k) / kSides;
                CVertex v{.m_Position = {length * t, std::cos(a) * radius, rise + std::sin(a) * radius},
                    .m_Normal = {0.0f, std::cos(a), std::sin(a)}};
                v.m_TexCoords[0] = {static_cast<float>(k) / kSides, t * 4.0f};
                limb.AddVertex(v);
            }
        }
        for (int i = 0; i < kRings; ++i) {
            for (int k = 0; k < kSides; ++k) {
                const std::uint32_t a = static_cast<std::uint32_t>(i * (kSides + 1) + k);
                limb.AddQuadFacing(a, a + 1, a + kSides + 2, a + kSides + 1);
            }
        }
    }
    pack.AddMesh(pack.AddGeomObject(name, CMatrix4::Transform(foot, CMatrix4::Rotation({0, 0, 1}, heading))), limb);
    for (int i = 0; i < 10; ++i) {
        const float t = 0.35f + 0.65f * static_cast<float>(i) / 9.0f;
        const CVec3 at{length * t, random.Range(-6.0f, 6.0f), 140.0f * std::sin(t * kPi * 0.5f) - 4.0f};
        CMeshBuilder leaf("PondLeaf");
        AddBlade(leaf, random.Range(26.0f, 36.0f), random.Range(12.0f, 16.0f), random.Range(2.0f, 6.0f));
        // Hanging down and out to either side of the limb.
        const float side = (i % 2 == 0) ? 1.0f : -1.0f;
        pack.AddMesh(pack.AddGeomObject(Numbered(name + "_Leaf", i + 1),
                         CMatrix4::Transform(at, CMatrix4::Rotation({1, 0, 0}, side * random.Range(1.9f, 2.4f)) *
                                 CMatrix4::Rotation({0, 1, 0}, random.Range(-0.4f, 0.4f))),
                         name),
            leaf);
    }
}

// Green leaf outlines in the alpha: narrow at the foot, pointed at the tip.
Content::CImage LeafTexture(const Content::CRgba& base, const Content::CRgba& tip)
{
    Content::CImage image(32, 128);
    for (int y = 0; y < image.Height(); ++y) {
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(image.Height());
        const float halfWidth = 0.5f * std::sqrt(std::clamp(v * (1.08f - v) * 4.0f, 0.0f, 1.0f));
        for (int x = 0; x < image.Width(); ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(image.Width());
            const float across = std::fabs(u - 0.5f);
            Content::CRgba colour = Content::Mix(tip, base, v);
            // A paler midrib.
            if (across < 0.04f)
                colour = Content::Mix(colour, {0.85f, 0.9f, 0.6f}, 0.4f);
            colour.a = across < halfWidth ? 1.0f : 0.0f;
            image.Set(x, y, colour);
        }
    }
    return image;
}

// Leaves of the bank plants, each its own material.
const struct
{
    const char* m_pName;
    Content::CRgba m_Base, m_Tip;
} kLeaves[] = {{"PondReed", {0.25f, 0.38f, 0.16f}, {0.62f, 0.66f, 0.34f}},
    {"PondIris", {0.2f, 0.42f, 0.3f}, {0.42f, 0.6f, 0.4f}}, {"PondLeaf", {0.2f, 0.4f, 0.12f}, {0.45f, 0.62f, 0.2f}}};

void AddMaterials(CSceneBuilder& pack)
{
    auto lit = [&](const std::string& name, const CColour& diffuse, float ambient, bool bTwoSided = false) -> ScenePack::Material& {
        ScenePack::Material& material = pack.AddMaterial(name, diffuse, bTwoSided);
        ScenePack::WriteColour({diffuse.r * ambient, diffuse.g * ambient, diffuse.b * ambient, 1.0f}, *material.mutable_ambient());
        return material;
    };
    ScenePack::Material& bed = lit("PondBed", {0.78f, 0.78f, 0.78f}, 0.55f);
    CSceneBuilder::AddTextureMap(bed, "Diffuse", "PondSand.png");
    CSceneBuilder::AddTextureMap(bed, "Light", kLightMap, 1);
    ScenePack::Material& bank = lit("PondBank", {0.75f, 0.75f, 0.75f}, 0.5f);
    CSceneBuilder::AddTextureMap(bank, "Diffuse", "PondMoss.png");
    CSceneBuilder::AddTextureMap(bank, "Light", kLightMap, 1);
    ScenePack::Material& stone = lit("PondStone", {0.8f, 0.8f, 0.8f}, 0.5f);
    CSceneBuilder::AddTextureMap(stone, "Diffuse", "PondStone.png");
    ScenePack::WriteColour({0.15f, 0.15f, 0.15f, 1.0f}, *stone.mutable_specular());
    stone.set_shininess(12.0f);
    ScenePack::Material& lily = lit("Waterlily", {0.68f, 0.68f, 0.68f}, 0.5f, true);
    CSceneBuilder::AddTextureMap(lily, "DiffuseAlpha", "Waterlily.png").set_address_mode(0x28); // clamp U and V
    ScenePack::WriteColour({0.25f, 0.25f, 0.25f, 1.0f}, *lily.mutable_specular());
    lily.set_shininess(30.0f);
    lily.set_alpha_reject(128);
    ScenePack::Material& duckweed = lit("Duckweed", {0.7f, 0.7f, 0.7f}, 0.5f, true);
    CSceneBuilder::AddTextureMap(duckweed, "DiffuseAlpha", "Duckweed.png").set_address_mode(0x28);
    duckweed.set_alpha_reject(100);
    // The bank plants: leaves cut out by their texture's alpha, seen from both sides.
    for (const auto& leaf : kLeaves) {
        const std::string texture = std::string(leaf.m_pName) + ".png";
        ScenePack::Material& material = lit(leaf.m_pName, {0.8f, 0.8f, 0.8f}, 0.55f, true);
        CSceneBuilder::AddTextureMap(material, "DiffuseAlpha", texture).set_address_mode(0x28);
        material.set_alpha_reject(128);
    }
    ScenePack::Material& bark = lit("PondBark", {0.45f, 0.36f, 0.28f}, 0.5f);
    CSceneBuilder::AddTextureMap(bark, "Diffuse", "PondStone.png");
}

CSceneBuilder StillPondPack(const CPond& pond)
{
    CSceneBuilder pack;
    AddMaterials(pack);
    AddGround(pack);
    AddStones(pack, pond);
    AddFloatingPlants(pack, pond);
    AddSwayingPlants(pack);
    AddSolids(pack, pond);

    ScenePack::Light& light = pack.AddLight("Omni01", ScenePack::POINT, CMatrix4::Translation({250.0f, -350.0f, 1100.0f}));
    CSceneBuilder::SetAttenuation(light, 5000.0f, 1.0f, 0.0f, 0.0f);

    int number = 1;
    for (const CView& view : kViews)
        pack.AddCamera("Camera0" + std::to_string(number++), CMatrix4::LookAt(view.m_Eye, view.m_Target, {0, 0, 1}), kLens);
    // The shadow projector: high above the first viewpoint, looking straight down.
    pack.AddCamera("SCamera01", CMatrix4::LookAt({0, -40, 1300}, {0, -39, 0}, {0, 1, 0}),
        {.m_fFovY = 60.0f * kPi / 180.0f, .m_fAspect = 1.0f, .m_fNear = 10.0f, .m_fFar = 3000.0f});
    return pack;
}

class CStillPondGenerator : public Content::IContentGenerator
{
public:
    void Run(Content::COutput& output) override
    {
        const CPond pond = PlaceStones();
        output.Write(Content::EArchive::Main, "Mirelfish.SSS", StillPondPack(pond).Serialize());
        output.Write(Content::EArchive::Main, kLightMap, Content::EncodePng(LightMap(pond), true));
        for (const auto& leaf : kLeaves)
            output.Write(Content::EArchive::Main, std::string(leaf.m_pName) + ".png", Content::EncodePng(LeafTexture(leaf.m_Base, leaf.m_Tip)));
    }
};
} // namespace

MIREL_CONTENT_GENERATOR(StillPond, CStillPondGenerator)
