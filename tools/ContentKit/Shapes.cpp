/*
 * Appends simple solids to a ScenePack::CMeshBuilder: a six-sided box, a subdivided rock displaced
 * by noise, a cupped disc and a flat square. Each function adds its vertices first and then passes
 * their indices to the builder's AddQuadFacing or AddTriangleFacing. The rock computes smoothed
 * normals from its shaped surface, while the box, disc and quad set their normals directly.
 * Indices come from AddVertex or from GetVertexCount taken before the vertices are added, so each
 * call can follow others on the same builder.
 */
#include "Shapes.h"

#include "Noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

using ScenePack::CMeshBuilder;
using ScenePack::CVec3;
using ScenePack::CVertex;

namespace Content
{

void AddBox(CMeshBuilder& mesh, const CVec3& lo, const CVec3& hi)
{
    struct CFace
    {
        CVec3 m_Normal;
        std::array<CVec3, 4> m_Corners;
    };
    // Each face has its own four vertices, so every corner carries that face's flat normal rather
    // than a shared one; a box adds 24 vertices.
    const CFace faces[] = {
        {{1, 0, 0}, {{{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}}},
        {{-1, 0, 0}, {{{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}}}},
        {{0, 1, 0}, {{{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}}}},
        {{0, -1, 0}, {{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}}},
        {{0, 0, 1}, {{{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}}},
        {{0, 0, -1}, {{{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}}}},
    };
    for (const CFace& face : faces) {
        std::array<std::uint32_t, 4> index{};
        for (int i = 0; i < 4; ++i)
            index[i] = mesh.AddVertex({.m_Position = face.m_Corners[i], .m_Normal = face.m_Normal});
        mesh.AddQuadFacing(index[0], index[1], index[2], index[3]);
    }
}

void AddRock(CMeshBuilder& mesh, const CVec3& half, float uvScale, std::uint32_t seed)
{
    // An icosahedron subdivided twice (320 faces), pushed out to a noisy
    // ellipsoid: round at its outline seen from close above, while a stone 120
    // to 280 pixels across keeps faces of a few hundred pixels, which software
    // rasterisers shade in whole blocks.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<CVec3> points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t}, {0, -1, -t},
        {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<std::uint32_t, 3>> triangles = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11},
        {1, 5, 9}, {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
        {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    // Pushes each corner onto the unit sphere so that every vertex starts at radius 1.
    for (CVec3& p : points)
        p = ScenePack::Normalised(p);
    for (int level = 0; level < 2; ++level) {
        // A new middles map is made for each level and keyed on the sorted pair of indices, so the
        // two triangles sharing an edge get one midpoint and the surface stays closed.
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middles;
        auto middle = [&](std::uint32_t a, std::uint32_t b) {
            const auto key = std::minmax(a, b);
            auto found = middles.find(key);
            if (found != middles.end())
                return found->second;
            // The midpoint is pushed back onto the unit sphere.
            points.push_back(ScenePack::Normalised((points[a] + points[b]) * 0.5f));
            const auto index = static_cast<std::uint32_t>(points.size() - 1);
            middles[key] = index;
            return index;
        };
        std::vector<std::array<std::uint32_t, 3>> finer;
        for (const auto& tri : triangles) {
            const std::uint32_t ab = middle(tri[0], tri[1]);
            const std::uint32_t bc = middle(tri[1], tri[2]);
            const std::uint32_t ca = middle(tri[2], tri[0]);
            // Each triangle becomes three corner triangles and one centre triangle, so the face
            // count goes 20, 80, 320 and the vertex count goes 12, 42, 162.
            finer.push_back({tri[0], ab, ca});
            finer.push_back({tri[1], bc, ab});
            finer.push_back({tri[2], ca, bc});
            finer.push_back({ab, bc, ca});
        }
        triangles = std::move(finer);
    }
    std::vector<CVec3> shaped(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const CVec3& p = points[i];
        // Fbm2 gives about -1..1, so the radius is scaled by about 0.82 to 1.18. The noise is
        // sampled at a fixed blend of the sphere coordinates, so the same seed gives the same
        // rock.
        const float bump = 1.0f + 0.18f * Fbm2(p.x * 1.7f + p.z * 0.9f, p.y * 1.7f - p.z * 0.6f, 3, seed);
        // Rocks are flatter underneath, where they rest.
        const float z = p.z < 0.0f ? p.z * 0.6f : p.z;
        shaped[i] = {p.x * half.x * bump, p.y * half.y * bump, z * half.z * bump};
    }
    // Normals from the shaped surface, averaged over the faces round a point.
    std::vector<CVec3> normals(points.size());
    for (const auto& tri : triangles) {
        CVec3 n = ScenePack::Cross(shaped[tri[1]] - shaped[tri[0]], shaped[tri[2]] - shaped[tri[0]]);
        // Flips a face normal that points back towards the origin; for a shape around the origin
        // that makes it point outward.
        if (ScenePack::Dot(n, shaped[tri[0]]) < 0.0f)
            n = n * -1.0f;
        for (std::uint32_t corner : tri)
            normals[corner] = normals[corner] + n;
    }
    // base shifts the local indices past the vertices already in the builder.
    const std::uint32_t base = mesh.GetVertexCount();
    for (size_t i = 0; i < points.size(); ++i) {
        CVertex vertex{.m_Position = shaped[i], .m_Normal = ScenePack::Normalised(normals[i])};
        // The texture is a planar projection along z, slanted a little by z so the steep sides do
        // not squeeze into a line.
        vertex.m_TexCoords[0] = {(shaped[i].x + 0.4f * shaped[i].z) / uvScale, (-shaped[i].y + 0.3f * shaped[i].z) / uvScale};
        mesh.AddVertex(vertex);
    }
    for (const auto& tri : triangles)
        mesh.AddTriangleFacing(base + tri[0], base + tri[1], base + tri[2]);
}

void AddDisc(CMeshBuilder& mesh, float radius, float cup, int segments)
{
    CVertex centre{.m_Position = {0, 0, 0}, .m_Normal = {0, 0, 1}};
    centre.m_TexCoords[0] = {0.5f, 0.5f};
    const std::uint32_t middle = mesh.AddVertex(centre);
    const std::uint32_t first = mesh.GetVertexCount();
    for (int i = 0; i < segments; ++i) {
        // The segments are evenly spaced over a full turn; no vertex is made at a full turn, and
        // the last triangle wraps back to the first rim vertex through the modulo.
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        // The rim sits cup above the centre. The normal (-c*cup, -s*cup, radius) is perpendicular
        // to the slope from the centre to the rim, so a cup of 0 gives a normal straight up.
        CVertex rim{.m_Position = {c * radius, s * radius, cup}, .m_Normal = ScenePack::Normalised({-c * cup, -s * cup, radius})};
        // v runs down as y rises, so the rim point at 90 degrees maps to the top edge, v = 0.
        rim.m_TexCoords[0] = {0.5f + 0.5f * c, 0.5f - 0.5f * s};
        mesh.AddVertex(rim);
    }
    for (int i = 0; i < segments; ++i)
        mesh.AddTriangleFacing(middle, first + static_cast<std::uint32_t>(i),
            first + static_cast<std::uint32_t>((i + 1) % segments));
}

void AddQuad(CMeshBuilder& mesh, float h)
{
    const CVec3 up{0, 0, 1};
    const CVec3 corners[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    // Corner (-h, -h) gets (0, 1), so u runs along +x and v along -y, as on the disc.
    const ScenePack::CVec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    std::array<std::uint32_t, 4> index{};
    for (int i = 0; i < 4; ++i) {
        CVertex vertex{.m_Position = corners[i], .m_Normal = up};
        vertex.m_TexCoords[0] = uvs[i];
        index[i] = mesh.AddVertex(vertex);
    }
    mesh.AddQuadFacing(index[0], index[1], index[2], index[3]);
}

} // namespace Content
