/*
 * Builds the three dragonfly models and their textures. Each colouring writes a banded body
 * texture and its material, then makes a scaled root node whose children are a body mesh of twelve
 * ellipsoids and four flat wing meshes. The wing texture and material are written once, before the
 * colour loop, and every model's wings share them. AddEllipsoid and AddWing append vertices and
 * faces to a CMeshBuilder, indexing from the builder's current vertex count, so several shapes can
 * share one mesh. Every texture is drawn pixel by pixel from closed-form shapes, with no
 * randomness.
 */
#include "Dragonfly.h"

#include "Image.h"
#include "ImageFiles.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
using ScenePack::CMatrix4;
using ScenePack::CMeshBuilder;
using ScenePack::CSceneBuilder;
using ScenePack::CVec3;
using ScenePack::CVertex;

constexpr float kPi = 3.14159265f;
// The uniform scale of each root node. The body and wing nodes inherit it, so the mesh coordinates
// below stay in unscaled units (the body runs from about -5 to 5.2 along y).
constexpr float kScale = 2.5f;

// An ellipsoid round the centre; v runs along the body (y).
void AddEllipsoid(CMeshBuilder& mesh, const CVec3& centre, const CVec3& radii, int rings, int segments)
{
    // Offset of this ellipsoid's first vertex, so the indices below stay right when the builder
    // already holds earlier shapes.
    const std::uint32_t first = static_cast<std::uint32_t>(mesh.GetVertices().size());
    for (int r = 0; r <= rings; ++r) {
        // theta runs from 0 at the +y pole to pi at the -y pole, and phi runs round the y axis.
        // Each ring repeats its first vertex at phi = 2 pi so the seam gets both u = 0 and u = 1,
        // which gives (rings + 1) × (segments + 1) vertices: 63 for 6 rings of 8 segments.
        const float theta = kPi * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const CVec3 unit{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            // The normal is the unit direction divided by the radii and then normalised, which is
            // the gradient of the ellipsoid's equation at that point. The unit direction alone
            // would only be right when all radii are equal.
            CVertex v{.m_Position = centre + CVec3{unit.x * radii.x, unit.y * radii.y, unit.z * radii.z},
                .m_Normal = ScenePack::Normalised({unit.x / radii.x, unit.y / radii.y, unit.z / radii.z})};
            v.m_TexCoords[0] = {static_cast<float>(s) / static_cast<float>(segments), static_cast<float>(r) / static_cast<float>(rings)};
            mesh.AddVertex(v);
        }
    }
    const std::uint32_t row = static_cast<std::uint32_t>(segments + 1);
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const std::uint32_t a = first + static_cast<std::uint32_t>(r) * row + static_cast<std::uint32_t>(s);
            // Every vertex of the first ring sits on the +y pole, so this quad's upper triangle
            // would have no area there and is skipped.
            if (r > 0)
                mesh.AddTriangleFacing(a, a + 1, a + row + 1);
            // Likewise the last ring's second row lies on the -y pole, so this triangle collapses
            // there and is skipped.
            if (r + 1 < rings)
                mesh.AddTriangleFacing(a, a + row + 1, a + row);
        }
    }
}

// A flat wing from its root at the origin out along +x (or -x), in the xy
// plane, the texture over its whole outline.
void AddWing(CMeshBuilder& mesh, float length, float width, float sweep, float side)
{
    const CVec3 up{0, 0, 1};
    // Adds one vertex, mirrored to -x when side is -1, and returns its index. Every vertex gets
    // normal +z whichever side it is on.
    auto vertex = [&](float x, float y, float u, float v) {
        CVertex vertex{.m_Position = {x * side, y, 0.0f}, .m_Normal = up};
        vertex.m_TexCoords[0] = {u, v};
        return mesh.AddVertex(vertex);
    };
    // Four strips from root to tip; the texture's alpha shapes the outline.
    constexpr int kStrips = 4;
    // Root edge: front at v = 0 and back at v = 1, both at u = 0, so u runs from root to tip.
    std::uint32_t previousFront = vertex(0.0f, width * 0.5f, 0.0f, 0.0f);
    std::uint32_t previousBack = vertex(0.0f, -width * 0.5f, 0.0f, 1.0f);
    for (int i = 1; i <= kStrips; ++i) {
        const float t = static_cast<float>(i) / kStrips;
        // The sweep grows with t squared. For sweep 0.6 the strip at t = 0.5 shifts by -0.15 and
        // the tip by -0.6, bending the wing back toward -y.
        const float y = -sweep * t * t;
        const std::uint32_t front = vertex(length * t, y + width * 0.5f, t, 0.0f);
        const std::uint32_t back = vertex(length * t, y - width * 0.5f, t, 1.0f);
        // Each step adds two vertices and one quad joined to the previous pair, so a wing has 10
        // vertices and 4 quads.
        mesh.AddQuadFacing(previousFront, front, back, previousBack);
        previousFront = front;
        previousBack = back;
    }
}

float Clamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

// Metallic colour over the length with dark rings between the segments.
Content::CImage BodyTexture(const Content::CRgba& colour)
{
    // 16 pixels round the body and 128 along it. Each ellipsoid maps v from 0 to 1 over its own
    // length, so every part gets the full set of bands.
    Content::CImage image(16, 128);
    for (int y = 0; y < image.Height(); ++y) {
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(image.Height());
        // |sin(10 pi v)| falls to zero at each tenth of v, which makes the dark rings. The power
        // 0.3 keeps them narrow: shade stays near 1 between rings and drops to 0.55 at them.
        const float ring = std::fabs(std::sin(v * kPi * 10.0f));
        const float shade = 0.55f + 0.45f * std::pow(ring, 0.3f);
        for (int x = 0; x < image.Width(); ++x) {
            // A darker stripe along the back.
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(image.Width());
            // Darkens to 0.75 at u = 0.25 and u = 0.75. Under AddEllipsoid's mapping (u = phi / 2
            // pi) these are the +z and -z sides.
            const float back = 0.75f + 0.25f * std::fabs(std::cos(u * kPi * 2.0f));
            image.Set(x, y, {colour.r * shade * back, colour.g * shade * back, colour.b * shade * back, 1.0f});
        }
    }
    return image;
}

// Glassy with dark veins, a dark spot near the tip and a rounded outline.
Content::CImage WingTexture()
{
    constexpr int kWidth = 128;
    constexpr int kHeight = 32;
    Content::CImage image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / kWidth;
            const float v = (static_cast<float>(y) + 0.5f) / kHeight;
            // Narrow at the root, widest past the middle, round at the tip.
            const float halfWidth = 0.5f * std::sqrt(Clamp01(1.0f - std::pow((u - 0.55f) / 0.47f, 2.0f))) * (0.55f + 0.45f * Clamp01(u * 3.0f));
            // Soft outline: alpha ramps from 0 to 1 over 1/40 of v inside the edge. The later
            // multiply by this value leaves everything outside the outline transparent.
            const float inside = Clamp01((halfWidth - std::fabs(v - 0.5f)) * 40.0f);
            // Three kinds of vein: 24 cross veins along u, a lengthwise line at the middle of each
            // sixth of v, and one line offset from the centre by 0.35 of the half width.
            const bool bVein = std::fmod(u * 24.0f, 1.0f) < 0.12f || std::fabs(std::fmod(v * 6.0f, 1.0f) - 0.5f) < 0.06f ||
                std::fabs(v - 0.5f - 0.35f * halfWidth) < 0.03f;
            const bool bEdge = halfWidth - std::fabs(v - 0.5f) < 0.035f;
            const bool bSpot = u > 0.86f && u < 0.93f && std::fabs(v - 0.5f) < halfWidth * 0.6f;
            Content::CRgba colour{0.85f, 0.92f, 1.0f, 0.22f};
            if (bVein || bEdge)
                colour = {0.12f, 0.12f, 0.14f, 0.85f};
            // The spot is tested last, so within u = 0.86 to 0.93 it covers any vein or edge.
            if (bSpot)
                colour = {0.1f, 0.08f, 0.06f, 0.95f};
            colour.a *= inside;
            image.Set(x, y, colour);
        }
    }
    return image;
}

CMeshBuilder BodyMesh(const std::string& material)
{
    CMeshBuilder body(material);
    // Head with its two large eyes, the thorax, then a slim abdomen of
    // eight segments narrowing to the tail.
    AddEllipsoid(body, {0.0f, 4.3f, 0.1f}, {0.7f, 0.55f, 0.6f}, 6, 8);
    // The eyes are spheres at x = ±0.62, overlapping the head.
    AddEllipsoid(body, {-0.62f, 4.55f, 0.3f}, {0.62f, 0.62f, 0.62f}, 6, 8);
    AddEllipsoid(body, {0.62f, 4.55f, 0.3f}, {0.62f, 0.62f, 0.62f}, 6, 8);
    AddEllipsoid(body, {0.0f, 2.6f, 0.0f}, {0.85f, 1.45f, 0.95f}, 6, 8);
    for (int i = 0; i < 8; ++i) {
        // Segments step 0.78 down y, from 0.9 to -4.56, with a length radius of 0.46, so
        // neighbours overlap. The radius tapers from 0.42 to 0.28.
        const float y = 0.9f - 0.78f * static_cast<float>(i);
        const float radius = 0.42f - 0.02f * static_cast<float>(i);
        AddEllipsoid(body, {0.0f, y, 0.0f}, {radius, 0.46f, radius}, 4, 6);
    }
    return body;
}
} // namespace

void AddDragonflies(CSceneBuilder& pack, Content::COutput& output)
{
    const struct
    {
        const char* m_pName;
        Content::CRgba m_Colour;
    } colourings[] = {{"Blue", {0.3f, 0.7f, 1.0f}}, {"Green", {0.45f, 1.0f, 0.4f}}, {"Red", {1.0f, 0.3f, 0.18f}}};

    output.Write(Content::EArchive::Main, "DragonflyWing.png", Content::EncodePng(WingTexture()));
    // One wing material and texture serve all three models, so they are made once, before the
    // colour loop.
    ScenePack::Material& wings = pack.AddMaterial("DragonflyWing", {1, 1, 1}, true);
    CSceneBuilder::AddTextureMap(wings, "DiffuseAlpha", "DragonflyWing.png").set_address_mode(0x28);

    int number = 1;
    for (const auto& colouring : colourings) {
        const std::string texture = std::string("Dragonfly") + colouring.m_pName + ".png";
        output.Write(Content::EArchive::Main, texture, Content::EncodePng(BodyTexture(colouring.m_Colour), true));
        const std::string material = std::string("Dragonfly") + colouring.m_pName;
        CSceneBuilder::AddTextureMap(pack.AddMaterial(material, {1, 1, 1}), "Diffuse", texture);

        // Gives "01" to "03". The leading zero is fixed, so the number stays two digits only up to
        // 9.
        const std::string digits = "0" + std::to_string(number++);
        const std::string root = "Dragonfly_" + digits;
        const std::string base = "Dragonfly" + digits;
        // Drawn larger than life: from the cameras' height a dragonfly of 10
        // would be a dozen pixels.
        pack.AddGeomObject(root, CMatrix4::Transform({0, 0, 0}, CMatrix4(), {kScale, kScale, kScale}));
        // The body node and the wing nodes all hang from root and inherit its scale; the body node
        // adds no transform of its own.
        pack.AddMesh(pack.AddGeomObject(base, CMatrix4(), root), BodyMesh(material));
        // Forewings from the front of the thorax, hindwings behind them.
        const struct
        {
            const char* m_pSuffix;
            float m_Side, m_Y, m_Length, m_Width, m_Sweep;
        } wingsOf[] = {{"_lwing01", -1, 3.0f, 6.8f, 1.3f, 0.6f}, {"_lwing02", -1, 2.1f, 6.5f, 1.55f, 0.9f},
            {"_rwing01", 1, 3.0f, 6.8f, 1.3f, 0.6f}, {"_rwing02", 1, 2.1f, 6.5f, 1.55f, 0.9f}};
        // Each wing mesh starts at the origin, so this translation places its pivot beside the
        // thorax: 0.45 out to the wing's side, 3.0 (forewings) or 2.1 (hindwings) along y, and
        // 0.75 up. Two 6.8 forewings give a span of 14.5 before scaling.
        for (const auto& wing : wingsOf) {
            CMeshBuilder mesh("DragonflyWing");
            AddWing(mesh, wing.m_Length, wing.m_Width, wing.m_Sweep, wing.m_Side);
            pack.AddMesh(pack.AddGeomObject(base + wing.m_pSuffix,
                CMatrix4::Translation({0.45f * wing.m_Side, wing.m_Y, 0.75f}), root), mesh);
        }
    }
}
