// The still pond: the scene pack "Mirelfish.SSS" that the first row of the scene
// list names, with its light map (the shared pack "Mirel_units.SSS" comes from
// Fish.cpp). Everything is made from fixed seeds.
//
// The pond is Z-up with the water surface at z = 0 and its centre at x = y = 0.
// A height field gives the bed (deepest near -420), the steep wall up to a
// narrow shelf and the banks; stones ring the banks, a few lie on the bed and a
// heap of rocks ("GroupedStones01") carries the waterfall ("FlowingWater01",
// its particles starting at "Waterfall_Dummy01"). Lily pads and duckweed float
// on the surface, and a few water-lily flowers open on pads of their own. Names
// follow what the pond looks for: "Underwater01..." the bed, "Underwater02..."
// what lies on it, "Waterlily...", "Duckweed..." and "Nymphaea..." the floating
// plants (direct children of the scene root), "Bbox..." the solids that keep
// the fish in the water.
#include "ContentGenerator.h"
#include "ImageFiles.h"
#include "Noise.h"
#include "Shapes.h"

#include "Engine/Scene/SceneBuilder.h"

#include <algorithm>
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

// The viewpoints: close enough over the water that a koi's pattern and fins
// show (a fish 60 units long some 80 pixels or more at 1280x720 from all but
// the first), at heights, lenses and headings of their own, some towards a
// bank. Each looks down at the water under it, tilted by a few degrees: the
// fish swim in a rectangle round the point below the camera and explore spots
// round it in mid-water, so the deep water must lie there. The first sees the
// foot of the fall, where the waterfall's rings are placed by its water grid.
// Each tilts along +y or -y, so the top of the picture runs along the rows
// of the water's grid, which lies square to the axes and covers only a few
// degrees of tilt.
struct CView
{
    CVec3 m_Eye, m_Target;
    float m_fFovYDegrees = 50.0f;
};
const CView kViews[] = {
    {{200, 90, 640}, {200, 130, -200}, 44.0f},
    {{-110, -40, 520}, {-110, -90, -200}, 39.0f},
    {{110, -150, 490}, {110, -100, -200}, 42.0f},
    {{-290, 110, 560}, {-290, 60, -200}, 38.0f},
    {{30, 190, 600}, {30, 140, -200}, 37.0f},
};
ScenePack::CPerspective Lens(const CView& view)
{
    return {.m_fFovY = view.m_fFovYDegrees * kPi / 180.0f, .m_fAspect = 16.0f / 9.0f, .m_fNear = 10.0f, .m_fFar = 1500.0f};
}

// Whether a point can come into view: in front of a viewpoint, short of its far
// clip and inside its vertical field of view, give or take the margin. The sides
// stay open, as the window's shape sets the horizontal field.
bool CanBeSeen(const CVec3& point, float margin)
{
    for (const CView& view : kViews) {
        const float slope = std::tan(Lens(view).m_fFovY * 0.5f);
        const CVec3 forward = Normalised(view.m_Target - view.m_Eye);
        const CVec3 up = Cross(Normalised(Cross(forward, {0, 0, 1})), forward);
        const CVec3 offset = point - view.m_Eye;
        const float depth = ScenePack::Dot(offset, forward);
        if (depth > -margin && depth < Lens(view).m_fFar + margin && std::fabs(ScenePack::Dot(offset, up)) < depth * slope + margin)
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
    // Stones of one group are one object of that name.
    std::string m_Group;
};

// Where the waterfall runs: out from the pond's centre along m_Out, across it
// along m_Side, from the water line at m_Rim from the centre.
struct CFall
{
    CVec3 m_Out, m_Side;
    float m_Rim = 0.0f;
};

struct CPond
{
    std::vector<CStone> m_Stones;
    // Flat stones resting on the bank and reaching out over the water: they
    // shade the fish below them.
    std::vector<CStone> m_Overhangs;
    CFall m_Fall;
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
        const CVec3 half{size * random.Range(0.9f, 1.3f), size * random.Range(0.7f, 1.0f), size * random.Range(0.6f, 0.8f)};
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
    // The waterfall: rocks climbing out of the water near the right bank, far
    // enough into the pond that every viewpoint sees its foot.
    const float fallAngle = 0.55f;
    float r = 250.0f;
    while (PondDistance(std::cos(fallAngle) * r, std::sin(fallAngle) * r) < 0.95f)
        r += 5.0f;
    r -= 110.0f;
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
            {at.x, at.y, std::max(GroundHeight(at.x, at.y), -30.0f) + rock.m_Z * 0.6f}, half, random.Range(0.0f, kPi),
            "GroupedStones01"});
    }
    // On the banks the sun comes from, so their shadows fall into the pond;
    // each lies along the line from the centre, its outer end in the bank.
    const float overhangAngles[] = {2.98f, 3.45f, 2.2f, 1.75f};
    number = 2;
    for (const float angle : overhangAngles) {
        float reach = 300.0f;
        while (PondDistance(std::cos(angle) * reach, std::sin(angle) * reach) < 1.02f)
            reach += 5.0f;
        pond.m_Overhangs.push_back({"GroupedStones0" + std::to_string(number++),
            {std::cos(angle) * reach, std::sin(angle) * reach, 20.0f}, {95.0f, 60.0f, 16.0f}, angle});
    }
    pond.m_Fall = {out, side, r};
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
        // Straight from above the texture would smear down the steep wall:
        // outward from the middle it moves on by as much as the ground has
        // climbed from the deep floor, so a tile covers about as much wall as
        // floor (the pond's walls face the middle).
        const float climb = std::max(0.0f, p.z - (kDeepest + 25.0f));
        const float out = std::hypot(p.x, p.y);
        const float push = out > 1.0f ? climb / out : 0.0f;
        v.m_TexCoords[0] = {p.x * (1.0f + push) / 170.0f, -p.y * (1.0f + push) / 170.0f};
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

// Each stone its own object, except that the stones of a group are one object
// (one draw) round the group's first stone.
void AddStones(CSceneBuilder& pack, const CPond& pond)
{
    std::uint32_t seed = 500;
    std::map<std::string, std::pair<CVec3, CMeshBuilder>> groups;
    std::vector<std::string> groupOrder;
    for (const CStone& stone : pond.m_Stones) {
        CMeshBuilder mesh("PondStone");
        Content::AddRock(mesh, stone.m_HalfSize, 110.0f, seed++);
        const CMatrix4 turn = CMatrix4::Rotation({0, 0, 1}, stone.m_Turn);
        if (stone.m_Group.empty()) {
            pack.AddMesh(pack.AddGeomObject(stone.m_Name, CMatrix4::Transform(stone.m_Position, turn)), mesh);
            continue;
        }
        auto found = groups.find(stone.m_Group);
        if (found == groups.end()) {
            found = groups.emplace(stone.m_Group, std::make_pair(stone.m_Position, CMeshBuilder("PondStone"))).first;
            groupOrder.push_back(stone.m_Group);
        }
        auto& [origin, group] = found->second;
        const CMatrix4 place = CMatrix4::Transform(stone.m_Position - origin, turn);
        const std::uint32_t first = group.GetVertexCount();
        for (CVertex v : mesh.GetVertices()) {
            v.m_Position = place.TransformPoint(v.m_Position);
            v.m_Normal = Normalised(turn.TransformPoint(v.m_Normal));
            group.AddVertex(v);
        }
        const std::vector<std::uint32_t>& indices = mesh.GetIndices();
        for (size_t i = 0; i + 2 < indices.size(); i += 3)
            group.AddTriangle(first + indices[i], first + indices[i + 1], first + indices[i + 2]);
    }
    for (const std::string& name : groupOrder) {
        const auto& [origin, group] = groups.at(name);
        pack.AddMesh(pack.AddGeomObject(name, CMatrix4::Translation(origin)), group);
    }
    for (const CStone& stone : pond.m_Overhangs) {
        CMeshBuilder mesh("PondStone");
        Content::AddRock(mesh, stone.m_HalfSize, 110.0f, seed++);
        const CMatrix4 transform = CMatrix4::Transform(stone.m_Position, CMatrix4::Rotation({0, 0, 1}, stone.m_Turn));
        pack.AddMesh(pack.AddGeomObject(stone.m_Name, transform), mesh);
    }
}

// The height of the top of the group's stones over a point (their rounded
// outline a little enlarged, as the rocks are lumpy), or -1000 beside them.
float GroupTop(const CPond& pond, const std::string& group, float x, float y)
{
    float top = -1000.0f;
    for (const CStone& stone : pond.m_Stones) {
        if (stone.m_Group != group)
            continue;
        const float dx = x - stone.m_Position.x;
        const float dy = y - stone.m_Position.y;
        const float c = std::cos(stone.m_Turn);
        const float s = std::sin(stone.m_Turn);
        const float lx = (dx * c + dy * s) / (stone.m_HalfSize.x * 1.15f);
        const float ly = (-dx * s + dy * c) / (stone.m_HalfSize.y * 1.15f);
        const float q = lx * lx + ly * ly;
        if (q < 1.0f)
            top = std::max(top, stone.m_Position.z + stone.m_HalfSize.z * 1.2f * std::sqrt(1.0f - q));
    }
    return top;
}

// The waterfall: "FlowingWater01", a sheet pouring from the top of the heap
// "GroupedStones01" over its stones into the pond, never rising along its way,
// with v along the flow (a unit per hundred units run), and "Waterfall_Dummy01"
// at its foot just above the water, where the particles start.
void AddWaterfall(CSceneBuilder& pack, const CPond& pond)
{
    const CFall& fall = pond.m_Fall;
    // Out from the water line: the sheet starts at the top stone and ends
    // in the water.
    constexpr float kTop = 255.0f;
    constexpr float kFoot = -75.0f;
    constexpr int kRows = 26;
    constexpr int kColumns = 4;
    const auto along = [&](int row) { return kTop + (kFoot - kTop) * static_cast<float>(row) / kRows; };
    const auto halfWidth = [&](float out) { return 55.0f - 20.0f * (out - kFoot) / (kTop - kFoot); };
    const auto point = [&](float out, float across) { return fall.m_Out * (fall.m_Rim + out) + fall.m_Side * across; };
    // From the foot upwards, each row at least as high as every row below it.
    std::vector<float> heights(kRows + 1);
    float lowest = -1000.0f;
    for (int row = kRows; row >= 0; --row) {
        const float out = along(row);
        float top = -4.0f;
        for (int k = 0; k <= 8; ++k) {
            const CVec3 p = point(out, halfWidth(out) * (static_cast<float>(k) / 4.0f - 1.0f));
            top = std::max(top, GroupTop(pond, "GroupedStones01", p.x, p.y) + 3.0f);
        }
        // It runs over the rocks standing in the water and down their
        // fronts, and ends just under the surface beyond them.
        if (row == kRows)
            top = -4.0f;
        lowest = std::max(lowest, top);
        heights[static_cast<size_t>(row)] = lowest;
    }
    const CVec3 origin = point(kFoot, 0.0f);
    CMeshBuilder sheet("FlowingWater");
    std::vector<std::uint32_t> indices;
    float run = 0.0f;
    for (int row = 0; row <= kRows; ++row) {
        const float out = along(row);
        if (row > 0)
            run += std::hypot(along(row - 1) - out, heights[static_cast<size_t>(row - 1)] - heights[static_cast<size_t>(row)]);
        // The slope along the flow tilts the normal back towards the top.
        const size_t up = static_cast<size_t>(std::max(row - 1, 0));
        const size_t down = static_cast<size_t>(std::min(row + 1, kRows));
        const float slope = (heights[up] - heights[down]) / (along(static_cast<int>(up)) - along(static_cast<int>(down)));
        for (int column = 0; column <= kColumns; ++column) {
            const float t = static_cast<float>(column) / kColumns;
            const float across = halfWidth(out) * (2.0f * t - 1.0f);
            // A little higher in the middle, as running water is.
            const float crown = 3.0f * (1.0f - (2.0f * t - 1.0f) * (2.0f * t - 1.0f));
            CVec3 p = point(out, across);
            p.z = heights[static_cast<size_t>(row)] + crown;
            const CVec3 normal = Normalised(CVec3{0, 0, 1} - fall.m_Out * slope);
            CVertex v{.m_Position = p - origin, .m_Normal = normal};
            v.m_TexCoords[0] = {t, run / 100.0f};
            indices.push_back(sheet.AddVertex(v));
        }
    }
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const auto at = [&](int r, int c) { return indices[static_cast<size_t>(r * (kColumns + 1) + c)]; };
            sheet.AddQuadFacing(at(row, column), at(row, column + 1), at(row + 1, column + 1), at(row + 1, column));
        }
    }
    pack.AddMesh(pack.AddGeomObject("FlowingWater01", CMatrix4::Translation(origin)), sheet);
    // Over the crests of the rings the fall makes there.
    pack.AddGeomObject("Waterfall_Dummy01", CMatrix4::Translation(point(kFoot - 10.0f, 0.0f) + CVec3{0.0f, 0.0f, 8.0f}));
}

// One petal: a quad from near the middle outwards, raised by its angle, its
// outline in the texture's alpha (foot at v = 1, tip at v = 0).
void AddPetal(CMeshBuilder& mesh, float turn, float raise, float foot, float length, float halfWidth, float height)
{
    const CVec3 out{std::cos(turn), std::sin(turn), 0.0f};
    const CVec3 side{-out.y, out.x, 0.0f};
    const CVec3 along = out * std::cos(raise) + CVec3{0, 0, std::sin(raise)};
    // Facing up and into the cup.
    const CVec3 normal = CVec3{0, 0, std::cos(raise)} - out * std::sin(raise);
    const CVec3 base = out * foot + CVec3{0, 0, height};
    const CVec3 tip = base + along * length;
    const CVec3 corners[4] = {base - side * (halfWidth * 0.35f), base + side * (halfWidth * 0.35f), tip + side * halfWidth,
        tip - side * halfWidth};
    const ScenePack::CVec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    std::array<std::uint32_t, 4> index{};
    for (int i = 0; i < 4; ++i) {
        CVertex vertex{.m_Position = corners[i], .m_Normal = normal};
        vertex.m_TexCoords[0] = uvs[i];
        index[i] = mesh.AddVertex(vertex);
    }
    mesh.AddQuadFacing(index[0], index[1], index[2], index[3]);
}

// A water-lily flower: rings of petals, flatter outside and steeper inside, a
// cup about 50 across round yellow stamens, on a pad of its own. The petals
// are the first sub-mesh: the pond lets them alone write depth.
void AddFlower(CSceneBuilder& pack, const std::string& name, float x, float y, float lift, float turn, float padRadius)
{
    CMeshBuilder petals("Nymphaea");
    const struct
    {
        int m_Count;
        float m_Raise, m_Foot, m_Length, m_HalfWidth, m_Height, m_Offset;
    } rings[] = {{8, 0.35f, 2.5f, 23.0f, 7.0f, 1.0f, 0.0f}, {8, 0.8f, 2.0f, 18.0f, 6.0f, 1.5f, 0.5f},
        {6, 1.2f, 1.5f, 11.0f, 4.0f, 2.0f, 0.25f}};
    for (const auto& ring : rings) {
        for (int i = 0; i < ring.m_Count; ++i) {
            const float angle = 2.0f * kPi * (static_cast<float>(i) + ring.m_Offset) / static_cast<float>(ring.m_Count);
            AddPetal(petals, angle, ring.m_Raise, ring.m_Foot, ring.m_Length, ring.m_HalfWidth, ring.m_Height);
        }
    }
    // The stamens: a yellow boss from the petals' foot.
    CVertex centre{.m_Position = {0, 0, 3.0f}, .m_Normal = {0, 0, 1}};
    centre.m_TexCoords[0] = {0.5f, 0.86f};
    const std::uint32_t middle = petals.AddVertex(centre);
    for (int i = 0; i < 8; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) / 8.0f;
        CVertex rim{.m_Position = {4.0f * std::cos(angle), 4.0f * std::sin(angle), 2.0f}, .m_Normal = {0, 0, 1}};
        rim.m_TexCoords[0] = {0.5f, 0.86f};
        petals.AddVertex(rim);
    }
    for (std::uint32_t i = 0; i < 8; ++i)
        petals.AddTriangleFacing(middle, middle + 1 + i, middle + 1 + (i + 1) % 8);
    CMeshBuilder pad("Waterlily");
    Content::AddDisc(pad, padRadius, padRadius * 0.06f, 24);
    ScenePack::GeomObject& object = pack.AddGeomObject(name, CMatrix4::Transform({x, y, lift}, CMatrix4::Rotation({0, 0, 1}, turn)));
    pack.AddMesh(object, petals);
    pack.AddMesh(object, pad);
}

// A few flowers among the lily pads, where the cameras look.
void AddFlowers(CSceneBuilder& pack, const std::function<bool(float, float, float)>& clearOfStones)
{
    Content::CRandom random(302);
    const struct
    {
        float m_X, m_Y;
        int m_Count;
    } beds[] = {{-480, 280, 2}, {-460, -310, 2}, {-90, 400, 1}};
    int number = 1;
    std::vector<CVec3> placed;
    for (const auto& bed : beds) {
        for (int i = 0, tries = 0; i < bed.m_Count && tries < 200; ++tries) {
            const float x = bed.m_X + random.Range(-110.0f, 110.0f);
            const float y = bed.m_Y + random.Range(-80.0f, 80.0f);
            const bool bApart = std::none_of(placed.begin(), placed.end(),
                [&](const CVec3& other) { return std::hypot(other.x - x, other.y - y) < 90.0f; });
            if (PondDistance(x, y) > 0.85f || !clearOfStones(x, y, 40.0f) || !bApart)
                continue;
            placed.push_back({x, y, 0.0f});
            const std::string name = "Nymphaea" + std::string(number < 10 ? "0" : "") + std::to_string(number);
            AddFlower(pack, name, x, y, 6.0f + 0.2f * static_cast<float>(number), random.Range(0.0f, 2.0f * kPi),
                random.Range(28.0f, 36.0f));
            ++number;
            ++i;
        }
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
    AddFlowers(pack, clearOfStones);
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
                // Clear garden water: the deep bed a little dimmer and cooler
                // than the shallows, its sand and pebbles still plain to see.
                const float clear = std::exp(z / 420.0f);
                light = Content::Mix({0.58f, 0.64f, 0.62f}, {0.96f, 0.97f, 0.92f}, clear);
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

// A water-lily petal: a pointed oval, yellow at its foot, white, blushing pink
// towards the tip.
const char* const kPetalTexture = "Nymphaea.png";
Content::CImage PetalTexture()
{
    Content::CImage image(32, 64);
    for (int y = 0; y < image.Height(); ++y) {
        // 0 at the tip, 1 at the foot.
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(image.Height());
        const float halfWidth = 0.5f * std::pow(std::sin(kPi * std::clamp(v * 1.05f, 0.0f, 1.0f)), 0.6f) * (0.55f + 0.45f * v);
        for (int x = 0; x < image.Width(); ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(image.Width());
            const float across = std::fabs(u - 0.5f);
            Content::CRgba colour = Content::Mix({0.95f, 0.55f, 0.72f}, {0.98f, 0.95f, 0.96f}, Smoothstep(0.0f, 0.5f, v));
            colour = Content::Mix(colour, {0.98f, 0.8f, 0.2f}, Smoothstep(0.68f, 0.84f, v));
            // Fine veins along the petal.
            colour = Content::Mix(colour, {0.85f, 0.6f, 0.7f}, 0.15f * std::pow(std::fabs(std::sin(across * 40.0f)), 8.0f));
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
    ScenePack::Material& flower = lit("Nymphaea", {0.9f, 0.9f, 0.9f}, 0.6f, true);
    CSceneBuilder::AddTextureMap(flower, "DiffuseAlpha", kPetalTexture).set_address_mode(0x28);
    ScenePack::WriteColour({0.2f, 0.2f, 0.2f, 1.0f}, *flower.mutable_specular());
    flower.set_shininess(20.0f);
    flower.set_alpha_reject(128);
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
    AddWaterfall(pack, pond);
    AddFloatingPlants(pack, pond);
    AddSwayingPlants(pack);
    AddSolids(pack, pond);

    ScenePack::Light& light = pack.AddLight("Omni01", ScenePack::POINT, CMatrix4::Translation({250.0f, -350.0f, 1100.0f}));
    CSceneBuilder::SetAttenuation(light, 5000.0f, 1.0f, 0.0f, 0.0f);

    int number = 1;
    for (const CView& view : kViews)
        pack.AddCamera("Camera0" + std::to_string(number++), CMatrix4::LookAt(view.m_Eye, view.m_Target, {0, 0, 1}), Lens(view));
    // The shadow projector looks along the sun, normalise(0.25, -0.25, -1). Its
    // offset from the first viewpoint is where the pond places it, once, over
    // the viewpoint in use first: its axis meets the middle of that
    // viewpoint's fish volume (z -190) under the viewpoint.
    const CVec3 sun{0.25f, -0.25f, -1.0f};
    const CVec3 fishMiddle{kViews[0].m_Eye.x, kViews[0].m_Eye.y, -190.0f};
    const CVec3 projector = fishMiddle - sun * 1490.0f;
    pack.AddCamera("SCamera01", CMatrix4::LookAt(projector, projector + sun, {0, 1, 0}),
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
        output.Write(Content::EArchive::Main, kPetalTexture, Content::EncodePng(PetalTexture()));
        for (const auto& leaf : kLeaves)
            output.Write(Content::EArchive::Main, std::string(leaf.m_pName) + ".png", Content::EncodePng(LeafTexture(leaf.m_Base, leaf.m_Tip)));
    }
};
} // namespace

MIREL_CONTENT_GENERATOR(StillPond, CStillPondGenerator)
