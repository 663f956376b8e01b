// The shared pack "Mirel_units.SSS" with the pond's eight fish rigs, their
// materials and textures. Everything is made from fixed seeds.
//
// A rig n (01 to 08) is a tree of nodes the fish code finds by name:
//   FishNN_Dummy01   anchor, root child, on the body axis 12 behind the nose;
//   FishNN_body01    root child at the anchor's place, the skinned body;
//   FishNN_eye01/02  under the anchor at the eyeballs' centres, local +y out
//                    of the eye, so the darting turns (about x and z) show;
//   FishNN_facedummy01, FishNN_plavdummy01  under the anchor, mouth and the
//                    top of the dorsal fin;
//   FishNN_Bone01    head bone at the anchor: local x to the tail, y up;
//   FishNN_Bone02..10  the body chain, identity orientations, offsets along x
//                    (Bone02 at the anchor, Bone10 at the tail tip 48 behind);
//   jaw, gill and fin bones under the bones they ride on, keyframed in loops.
// Model axes: the fish looks along +y with its back along +z; its right is +x.
// Sub-mesh 0 holds the fins ("Fish NN_01"), sub-mesh 1 the body ("Fish NN").
#include "ContentGenerator.h"
#include "ImageFiles.h"
#include "Noise.h"

#include "Engine/Scene/SceneBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Content::CImage;
using Content::CRgba;
using ScenePack::CMatrix4;
using ScenePack::CMeshBuilder;
using ScenePack::CSceneBuilder;
using ScenePack::CVec2;
using ScenePack::CVec3;
using ScenePack::CVertex;

constexpr float kPi = 3.14159265f;
constexpr int kFishCount = 8;
// The body box round the anchor: nose ahead, tail tip behind (half width 10.2,
// half height 20.2).
constexpr float kNose = 12.0f;
constexpr float kTailTip = 48.0f;
// Pivots behind the anchor: Bone01 and Bone02 at the anchor, Bone03 this far
// behind, Bone09 at the root of the tail fin (so the tail rides the last bend),
// Bone10 at the tail tip.
constexpr float kThirdPivot = 6.0f;
// The main texture: the body's skin over u < kBodyU, the eye in the strip beside it.
constexpr int kBodyTextureWidth = 512;
constexpr int kBodyTextureHeight = 256;
constexpr float kBodyU = 0.875f;
constexpr int kEyeCentreX = 480;
constexpr int kEyeCentreY = 32;
constexpr int kEyeRadius = 28;
constexpr int kFinTextureSize = 256;

std::string Number(int n)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%02d", n);
    return text;
}

std::string Fish(int n, const char* part)
{
    return "Fish" + Number(n) + "_" + part;
}

std::string BoneName(int n, const char* kind, int index)
{
    return "Fish" + Number(n) + "_" + kind + Number(index);
}

float Smoothstep(float a, float b, float x)
{
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// ---- colourings

enum class EPattern
{
    Kohaku,    // white, red patches on the back
    Sanke,     // white, red patches, small black spots
    Showa,     // black, red and white patches
    Ogon,      // metallic gold
    Goldfish,  // orange-red, golden belly
    Asagi,     // blue-grey netted back, red flanks
    Shubunkin, // blue-grey calico with orange and black speckles
    Tancho,    // white, one red spot on the head
};

struct CLook
{
    const char* m_pTexture; // main texture; the fins' adds "_fins"
    EPattern m_Pattern;
    CRgba m_Base;
    CRgba m_Patch;
    CRgba m_Belly;
    CRgba m_Fin;
    std::uint32_t m_Seed;
};

const CLook kLooks[kFishCount] = {
    {"fish_kohaku", EPattern::Kohaku, {0.96f, 0.95f, 0.92f}, {0.92f, 0.22f, 0.08f}, {0.98f, 0.97f, 0.95f}, {0.97f, 0.93f, 0.88f}, 11},
    {"fish_sanke", EPattern::Sanke, {0.95f, 0.94f, 0.90f}, {0.88f, 0.18f, 0.08f}, {0.98f, 0.97f, 0.94f}, {0.95f, 0.92f, 0.88f}, 23},
    {"fish_showa", EPattern::Showa, {0.08f, 0.08f, 0.09f}, {0.90f, 0.24f, 0.06f}, {0.90f, 0.88f, 0.84f}, {0.30f, 0.28f, 0.28f}, 37},
    {"fish_ogon", EPattern::Ogon, {1.00f, 0.80f, 0.30f}, {1.00f, 0.92f, 0.55f}, {1.00f, 0.93f, 0.70f}, {1.00f, 0.84f, 0.45f}, 41},
    {"fish_goldfish", EPattern::Goldfish, {1.00f, 0.42f, 0.06f}, {1.00f, 0.60f, 0.15f}, {1.00f, 0.78f, 0.40f}, {1.00f, 0.50f, 0.15f}, 53},
    {"fish_asagi", EPattern::Asagi, {0.42f, 0.55f, 0.68f}, {0.90f, 0.36f, 0.16f}, {0.92f, 0.50f, 0.30f}, {0.85f, 0.55f, 0.40f}, 67},
    {"fish_shubunkin", EPattern::Shubunkin, {0.55f, 0.66f, 0.80f}, {0.98f, 0.50f, 0.12f}, {0.90f, 0.88f, 0.86f}, {0.75f, 0.72f, 0.78f}, 71},
    {"fish_tancho", EPattern::Tancho, {0.97f, 0.97f, 0.96f}, {0.90f, 0.10f, 0.08f}, {0.99f, 0.99f, 0.98f}, {0.98f, 0.97f, 0.96f}, 89},
};

// The skins the renderer's shell hands the school, by material number, each
// wearing its own colouring: equal textures would merge into one skin.
const int kSkinMaterials[kFishCount] = {16, 2, 15, 3, 13, 4, 17, 9};

// The pattern's colour at a point of the skin: s behind the anchor, up = cos
// of the angle round the body (1 on the back), side = its sine (1 on the right).
CRgba PatternColour(const CLook& look, float s, float up, float side)
{
    const std::uint32_t seed = look.m_Seed;
    // Noise over the skin that closes round the body: two planes through it.
    auto blobs = [&](float scale, std::uint32_t salt) {
        return Content::Fbm2(s / scale + 3.1f * static_cast<float>(salt), up * 9.0f / scale, 3, seed + salt) +
            0.6f * Content::Fbm2(s / scale - 7.7f, side * 9.0f / scale + 1.3f * static_cast<float>(salt), 3, seed + salt + 50);
    };
    CRgba colour = look.m_Base;
    switch (look.m_Pattern) {
    case EPattern::Kohaku:
    case EPattern::Sanke: {
        const float red = Smoothstep(0.0f, 0.1f, blobs(7.0f, 1) + 0.1f * up - 0.2f);
        colour = Content::Mix(colour, look.m_Patch, red);
        if (look.m_Pattern == EPattern::Sanke) {
            const float black = Smoothstep(0.55f, 0.62f, blobs(3.5f, 2) + 0.25f * up) * Smoothstep(-8.0f, 0.0f, s);
            colour = Content::Mix(colour, {0.05f, 0.05f, 0.06f}, black);
        }
        break;
    }
    case EPattern::Showa: {
        const float red = Smoothstep(0.05f, 0.15f, blobs(8.0f, 3) + 0.5f * up - 0.05f);
        const float white = Smoothstep(0.2f, 0.3f, blobs(6.0f, 4) - 0.4f * up);
        colour = Content::Mix(colour, look.m_Patch, red);
        colour = Content::Mix(colour, {0.93f, 0.92f, 0.88f}, white * (1.0f - red));
        break;
    }
    case EPattern::Ogon:
    case EPattern::Goldfish: {
        const float light = Smoothstep(-0.4f, 0.6f, blobs(12.0f, 5));
        colour = Content::Mix(colour, look.m_Patch, 0.35f * light);
        break;
    }
    case EPattern::Asagi: {
        const float red = Smoothstep(0.1f, -0.45f, up + 0.1f * blobs(6.0f, 6));
        colour = Content::Mix(colour, look.m_Patch, red);
        // Red cheeks.
        colour = Content::Mix(colour, look.m_Patch, Smoothstep(-3.0f, -7.0f, s) * Smoothstep(0.8f, 0.3f, up) * 0.8f);
        break;
    }
    case EPattern::Shubunkin: {
        const float orange = Smoothstep(0.15f, 0.3f, blobs(5.0f, 7));
        const float black = Smoothstep(0.45f, 0.55f, blobs(2.5f, 8));
        const float white = Smoothstep(0.2f, 0.35f, blobs(7.0f, 9) - 0.3f * up);
        colour = Content::Mix(colour, {0.92f, 0.90f, 0.88f}, white);
        colour = Content::Mix(colour, look.m_Patch, orange);
        colour = Content::Mix(colour, {0.06f, 0.06f, 0.08f}, black);
        break;
    }
    case EPattern::Tancho: {
        const float dx = (s + 4.5f) / 4.0f;
        const float dy = (1.0f - up) / 0.45f;
        const float spot = Smoothstep(1.0f, 0.85f, std::hypot(dx, dy) + 0.05f * blobs(2.0f, 10));
        colour = Content::Mix(colour, look.m_Patch, spot);
        break;
    }
    }
    return colour;
}

// Overlapping scales in rows along the body: a darker rim at each scale's back.
float ScaleShade(float s, float angle)
{
    const float a = s / 1.5f;
    const float row = std::floor(a);
    float b = angle * 40.0f / (2.0f * kPi) + (static_cast<int>(row) % 2 ? 0.5f : 0.0f);
    const float fa = a - row;
    const float fb = b - std::floor(b) - 0.5f;
    const float d = std::hypot(fa, fb * 1.3f);
    return 1.0f + 0.05f * (1.0f - d) - 0.11f * std::exp(-std::pow((d - 0.85f) / 0.09f, 2.0f));
}

CRgba EyeColour(float dx, float dy)
{
    const float r = std::hypot(dx, dy);
    if (std::hypot(dx + 0.32f, dy + 0.32f) < 0.16f)
        return {1.0f, 1.0f, 1.0f};
    if (r < 0.42f)
        return {0.02f, 0.02f, 0.03f};
    if (r < 0.88f) {
        const float t = (r - 0.42f) / 0.46f;
        return Content::Mix({0.95f, 0.72f, 0.25f}, {0.45f, 0.30f, 0.10f}, t);
    }
    return {0.12f, 0.11f, 0.10f};
}

CImage BodyTexture(const CLook& look)
{
    CImage image(kBodyTextureWidth, kBodyTextureHeight);
    for (int py = 0; py < kBodyTextureHeight; ++py) {
        for (int px = 0; px < kBodyTextureWidth; ++px) {
            const float u = (static_cast<float>(px) + 0.5f) / kBodyTextureWidth;
            const float v = (static_cast<float>(py) + 0.5f) / kBodyTextureHeight;
            const float angle = v * 2.0f * kPi;
            const float up = std::cos(angle);
            const float side = std::sin(angle);
            if (u >= kBodyU) {
                const float dx = static_cast<float>(px - kEyeCentreX) / kEyeRadius;
                const float dy = static_cast<float>(py - kEyeCentreY) / kEyeRadius;
                image.Set(px, py, std::hypot(dx, dy) <= 1.05f ? EyeColour(dx, dy) : look.m_Base);
                continue;
            }
            const float s = -kNose + u / kBodyU * (kTailTip - 9.0f + kNose);
            CRgba colour = PatternColour(look, s, up, side);
            // Pale belly, darker back.
            colour = Content::Mix(colour, look.m_Belly, Smoothstep(-0.35f, -0.8f, up));
            const float light = (1.0f - 0.22f * Smoothstep(0.2f, 1.0f, up)) * ScaleShade(s, angle) *
                (1.0f + 0.05f * Content::Fbm2(s * 1.7f, angle * 6.0f, 2, look.m_Seed + 99));
            image.Set(px, py, {std::min(colour.r * light, 1.0f), std::min(colour.g * light, 1.0f), std::min(colour.b * light, 1.0f), 1.0f});
        }
    }
    return image;
}

// u across the fin, v from its root (0) to its edge (1): rays along v, more
// see-through towards a ragged edge.
CImage FinTexture(const CLook& look)
{
    CImage image(kFinTextureSize, kFinTextureSize);
    for (int py = 0; py < kFinTextureSize; ++py) {
        for (int px = 0; px < kFinTextureSize; ++px) {
            const float u = (static_cast<float>(px) + 0.5f) / kFinTextureSize;
            const float v = (static_cast<float>(py) + 0.5f) / kFinTextureSize;
            const float ray = std::pow(std::fabs(std::cos(u * 14.0f * kPi + v * 0.6f)), 8.0f);
            const float edge = 0.9f + 0.05f * Content::Fbm2(u * 24.0f, 0.0f, 2, look.m_Seed + 7);
            float alpha = (0.9f - 0.3f * v + 0.1f * ray) * Smoothstep(edge + 0.08f, edge - 0.04f, v);
            CRgba colour = Content::Mix(look.m_Fin, {look.m_Fin.r * 0.7f, look.m_Fin.g * 0.65f, look.m_Fin.b * 0.62f}, ray * 0.6f);
            if (look.m_Pattern == EPattern::Showa)
                colour = Content::Mix({0.05f, 0.05f, 0.06f}, colour, Smoothstep(0.15f, 0.45f, v));
            if (look.m_Pattern == EPattern::Shubunkin)
                colour = Content::Mix(colour, {0.1f, 0.1f, 0.12f},
                    Smoothstep(0.5f, 0.6f, Content::Fbm2(u * 12.0f, v * 12.0f, 2, look.m_Seed)));
            if (look.m_Pattern == EPattern::Kohaku || look.m_Pattern == EPattern::Sanke)
                colour = Content::Mix(colour, look.m_Patch, 0.25f * (1.0f - v));
            colour.a = std::clamp(alpha, 0.0f, 1.0f);
            image.Set(px, py, colour);
        }
    }
    return image;
}

// ---- the rig

struct CShape
{
    float m_fBodyEnd;     // where the tail stalk ends, behind the anchor
    float m_fWidth;       // largest half width of the body
    float m_fHeight;      // largest half height of the body
    float m_fDorsal;      // height of the dorsal fin
    float m_fTailSpread;  // half height of the tail at its tips
    float m_fFins;        // size of the paired fins
    // Radians: the tail's two halves lean apart about the body's axis, a little
    // for a koi (so its tail shows from above), wide for a goldfish's double tail.
    float m_fTailSplay;
};

const CShape kKoi{38.5f, 5.9f, 7.6f, 6.0f, 12.0f, 1.0f, 0.2f};
const CShape kGoldfish{35.0f, 6.6f, 9.4f, 8.0f, 15.0f, 1.1f, 0.55f};

// Local frame of Bone01 and every bone that keeps its orientation: x to the
// tail (-y), y up (+z), z = x cross y (-x).
CMatrix4 BoneAxes()
{
    CMatrix4 m;
    m(0, 0) = 0.0f, m(1, 0) = -1.0f, m(2, 0) = 0.0f;
    m(0, 1) = 0.0f, m(1, 1) = 0.0f, m(2, 1) = 1.0f;
    m(0, 2) = -1.0f, m(1, 2) = 0.0f, m(2, 2) = 0.0f;
    return m;
}

// A model direction in the bone frame.
CVec3 ToBone(const CVec3& v)
{
    return {-v.y, v.z, -v.x};
}

class CFishRig
{
public:
    CFishRig(CSceneBuilder& pack, int n, const CShape& shape, const CVec3& at)
        : m_Pack(pack), m_n(n), m_Shape(shape), m_At(at), m_Fins(Material("_01"), Format()), m_Body(Material(""), Format())
    {
        for (int k = 3; k <= 9; ++k)
            m_Pivots[k - 1] = kThirdPivot + (TailRoot() - kThirdPivot) * static_cast<float>(k - 3) / 6.0f;
        m_Pivots[9] = kTailTip;
    }

    void Build();

private:
    static ScenePack::CVertexFormat Format() { return {.m_bNormal = true, .m_nTexCoordSets = 1, .m_bSkinned = true}; }
    std::string Material(const char* suffix) const { return "Fish " + Number(m_n) + suffix; }

    // Body outline at s behind the anchor: half width, half height, centre height.
    float T(float s) const { return (s + kNose) / (m_Shape.m_fBodyEnd + kNose); }
    float TailRoot() const { return m_Shape.m_fBodyEnd - 1.5f; }
    float HalfWidth(float s) const;
    float HalfHeight(float s) const;
    float Centre(float s) const;
    CVec3 Surface(float s, float angle) const;

    void AddNodes();
    void AddBone(const std::string& name, const std::string& parent, float parentPivot, const CVec3& at);
    // A looping key set: the bone at its rest place, turned by angle(phase)
    // about the model axis, over the period.
    void Animate(const std::string& bone, const CVec3& axis, int periodMs, const std::function<float(float)>& angle,
        const std::function<CVec3(float)>& shift = nullptr);
    int BodyBoneAt(float s) const;

    void AddBodyMesh();
    void BodyInfluences(float s, float up, float side, CVertex& vertex);
    // A fin: root(a) for a in [0, 1], each point reaching out to tip(a);
    // bone(a, b) names the fin bone of a point. Both faces, each its own triangles.
    void AddFin(const std::function<CVec3(float)>& root, const std::function<CVec3(float)>& tip,
        const std::function<int(float, float)>& bone, int across, int along);
    void AddEyes();

    CSceneBuilder& m_Pack;
    int m_n;
    CShape m_Shape;
    CVec3 m_At;
    CMeshBuilder m_Fins;
    CMeshBuilder m_Body;
    std::vector<int> m_FinBones; // fin bone mesh index, by fin number 1..12 at [number]
    float m_Pivots[10] = {};     // of Bone01..Bone10, behind the anchor
    int m_BodyBones[11] = {};    // mesh index of Bone01..Bone10 at [1..10]
    int m_JawBones[5] = {};
    int m_GillBones[3] = {};
};

float CFishRig::HalfWidth(float s) const
{
    const float t = T(s);
    constexpr float kWidest = 0.33f;
    if (t < kWidest)
        return m_Shape.m_fWidth * std::pow(std::max(0.0f, 1.0f - std::pow((kWidest - t) / kWidest, 2.0f)), 0.5f);
    return m_Shape.m_fWidth * (1.0f - 0.78f * std::pow(Smoothstep(kWidest, 1.0f, t), 0.9f));
}

float CFishRig::HalfHeight(float s) const
{
    const float t = T(s);
    constexpr float kDeepest = 0.36f;
    if (t < kDeepest)
        return m_Shape.m_fHeight * std::pow(std::max(0.0f, 1.0f - std::pow((kDeepest - t) / kDeepest, 2.0f)), 0.55f);
    return m_Shape.m_fHeight * (1.0f - 0.7f * Smoothstep(kDeepest, 1.0f, t));
}

float CFishRig::Centre(float s) const
{
    // The back arches a little; the snout sits low.
    const float t = T(s);
    return 0.6f * std::sin(kPi * t) - 1.2f * std::pow(std::max(0.0f, 1.0f - t / 0.3f), 2.0f);
}

CVec3 CFishRig::Surface(float s, float angle) const
{
    const float up = std::cos(angle);
    const float side = std::sin(angle);
    // A flatter belly.
    const float height = HalfHeight(s) * (up < 0.0f ? 0.9f : 1.0f);
    return {HalfWidth(s) * side, -s, Centre(s) + height * up};
}

int CFishRig::BodyBoneAt(float s) const
{
    int bone = 2;
    for (int k = 3; k <= 9; ++k)
        if (s >= m_Pivots[k - 1])
            bone = k;
    return bone;
}

void CFishRig::AddBone(const std::string& name, const std::string& parent, float parentPivot, const CVec3& at)
{
    // Every bone but Bone01 keeps the bone frame, so its offset is the model
    // offset from its parent turned into that frame.
    const CVec3 parentAt{0.0f, -parentPivot, 0.0f};
    CVec3 offset = ToBone(at - parentAt);
    m_Pack.AddGeomObject(name, CMatrix4::Translation(offset), parent);
}

void CFishRig::Animate(const std::string& bone, const CVec3& axis, int periodMs, const std::function<float(float)>& angle,
    const std::function<CVec3(float)>& shift)
{
    ScenePack::ObjectProperties* pProperties = nullptr;
    for (ScenePack::GeomObject& object : *m_Pack.GetScene().mutable_geom_objects())
        if (object.properties().name() == bone)
            pProperties = object.mutable_properties();
    // The rest place is the first key's translation.
    const ScenePack::Matrix& rest = pProperties->transforms(0).matrix();
    const CVec3 place{rest.values(12), rest.values(13), rest.values(14)};
    pProperties->clear_transforms();
    constexpr int kSteps = 8;
    for (int i = 0; i <= kSteps; ++i) {
        // The last key repeats the first exactly, so the loop closes.
        const float phase = static_cast<float>(i % kSteps) / kSteps;
        const CVec3 moved = shift ? place + ToBone(shift(phase)) : place;
        CSceneBuilder::AddTransformKey(*pProperties, periodMs * i / kSteps,
            CMatrix4::Transform(moved, CMatrix4::Rotation(ToBone(axis), angle(phase))));
    }
}

void CFishRig::AddNodes()
{
    const std::string anchor = Fish(m_n, "Dummy01");
    m_Pack.AddGeomObject(anchor, CMatrix4::Translation(m_At));
    m_Pack.AddGeomObject(Fish(m_n, "body01"), CMatrix4::Translation(m_At));

    // The bones, parents first.
    m_Pack.AddGeomObject(BoneName(m_n, "Bone", 1), CMatrix4::Transform({0, 0, 0}, BoneAxes()), anchor);
    for (int k = 2; k <= 10; ++k)
        AddBone(BoneName(m_n, "Bone", k), BoneName(m_n, "Bone", k - 1), m_Pivots[k - 2], {0.0f, -m_Pivots[k - 1], 0.0f});
    const std::string head = BoneName(m_n, "Bone", 1);
    const float snout = Centre(-kNose);
    // Jaw: lower jaw hinge, upper lip, the two corners of the mouth.
    AddBone(BoneName(m_n, "jaw_Bone", 1), head, 0.0f, {0.0f, 8.0f, snout - 1.6f});
    AddBone(BoneName(m_n, "jaw_Bone", 2), head, 0.0f, {0.0f, 10.5f, snout + 0.6f});
    AddBone(BoneName(m_n, "jaw_Bone", 3), head, 0.0f, {-1.6f, 10.5f, snout - 0.5f});
    AddBone(BoneName(m_n, "jaw_Bone", 4), head, 0.0f, {1.6f, 10.5f, snout - 0.5f});
    // Gill covers, hinged at their front edge.
    AddBone(BoneName(m_n, "gills_Bone", 1), head, 0.0f, {-HalfWidth(-3.0f) * 0.9f, 3.0f, Centre(-3.0f)});
    AddBone(BoneName(m_n, "gills_Bone", 2), head, 0.0f, {HalfWidth(-3.0f) * 0.9f, 3.0f, Centre(-3.0f)});
}

void CFishRig::Build()
{
    AddNodes();
    const float fins = m_Shape.m_fFins;
    // Fin roots, behind the anchor.
    const float pectoral = 2.5f;
    const float pelvic = 9.5f;
    const float dorsalFrom = 9.0f, dorsalTo = 26.0f;
    const float analFrom = 27.0f, analTo = 31.5f;
    const float tailRoot = TailRoot();
    auto top = [&](float s) { return Centre(s) + HalfHeight(s) - 0.3f; };
    auto bottom = [&](float s) { return Centre(s) - HalfHeight(s) * 0.9f + 0.3f; };

    // Pectoral (01 left, 02 right) and pelvic (03 left, 04 right) fins.
    const float pectoralZ = Centre(pectoral) - HalfHeight(pectoral) * 0.55f;
    const float pectoralX = HalfWidth(pectoral) * 0.8f;
    const float pelvicZ = bottom(pelvic) + 0.4f;
    const struct
    {
        CVec3 m_Root;
        int m_Index;
    } paired[] = {{{-pectoralX, -pectoral, pectoralZ}, 1}, {{pectoralX, -pectoral, pectoralZ}, 2},
        {{-1.6f, -pelvic, pelvicZ}, 3}, {{1.6f, -pelvic, pelvicZ}, 4}};
    for (const auto& fin : paired)
        AddBone(BoneName(m_n, "plav_Bone", fin.m_Index), BoneName(m_n, "Bone", BodyBoneAt(-fin.m_Root.y)),
            m_Pivots[BodyBoneAt(-fin.m_Root.y) - 1], fin.m_Root);
    // Dorsal (05 to 07 front to back), anal (08), tail lobes (09 upper outer,
    // 10 upper inner, 11 lower inner, 12 lower outer).
    const float dorsalPivots[3] = {dorsalFrom + 2.5f, (dorsalFrom + dorsalTo) * 0.5f, dorsalTo - 3.5f};
    for (int i = 0; i < 3; ++i) {
        const float s = dorsalPivots[i];
        AddBone(BoneName(m_n, "plav_Bone", 5 + i), BoneName(m_n, "Bone", BodyBoneAt(s)), m_Pivots[BodyBoneAt(s) - 1], {0.0f, -s, top(s)});
    }
    const float analPivot = (analFrom + analTo) * 0.5f;
    AddBone(BoneName(m_n, "plav_Bone", 8), BoneName(m_n, "Bone", BodyBoneAt(analPivot)), m_Pivots[BodyBoneAt(analPivot) - 1],
        {0.0f, -analPivot, bottom(analPivot)});
    const float tailHalf = HalfHeight(tailRoot) * 1.15f;
    const float tailCentre = Centre(tailRoot);
    const float lobes[4] = {0.75f, 0.3f, -0.3f, -0.75f};
    for (int i = 0; i < 4; ++i)
        AddBone(BoneName(m_n, "plav_Bone", 9 + i), BoneName(m_n, "Bone", BodyBoneAt(tailRoot)), m_Pivots[BodyBoneAt(tailRoot) - 1],
            {0.0f, -tailRoot, tailCentre + lobes[i] * tailHalf});

    // Contacts: the mouth, the top of the dorsal fin.
    const std::string anchor = Fish(m_n, "Dummy01");
    m_Pack.AddGeomObject(Fish(m_n, "facedummy01"), CMatrix4::Translation({0.0f, kNose, Centre(-kNose)}), anchor);
    const float dorsalPeak = dorsalFrom + 0.3f * (dorsalTo - dorsalFrom);
    m_Pack.AddGeomObject(Fish(m_n, "plavdummy01"),
        CMatrix4::Translation({0.0f, -dorsalPeak - 2.0f, top(dorsalPeak) + m_Shape.m_fDorsal * 0.95f}), anchor);

    // Every bone in the mesh's list, in a fixed order.
    for (int k = 1; k <= 10; ++k)
        m_BodyBones[k] = m_Body.AddBone(BoneName(m_n, "Bone", k));
    for (int k = 1; k <= 4; ++k)
        m_JawBones[k] = m_Body.AddBone(BoneName(m_n, "jaw_Bone", k));
    for (int k = 1; k <= 2; ++k)
        m_GillBones[k] = m_Body.AddBone(BoneName(m_n, "gills_Bone", k));
    m_FinBones.assign(13, -1);
    for (int k = 1; k <= 12; ++k)
        m_FinBones[static_cast<size_t>(k)] = m_Fins.AddBone(BoneName(m_n, "plav_Bone", k));

    AddBodyMesh();

    // Fins, sub-mesh 0.
    for (int side = -1; side <= 1; side += 2) {
        const int index = side < 0 ? 1 : 2;
        // Broad and nearly level: from above they are what shows a fish's fins.
        const float length = 9.0f * fins;
        AddFin([&, side](float a) { return CVec3{side * pectoralX, -(pectoral - 1.5f + 4.5f * a), pectoralZ + 0.3f * a}; },
            [&, side, length](float a) {
                // A rounded paddle, widest beyond its root.
                const float reach = length * (0.8f + 0.25f * std::sin(kPi * a)) * (1.0f - 0.35f * a);
                const float out = std::min(0.72f * reach, 10.0f - pectoralX);
                return CVec3{side * (pectoralX + out), -(pectoral - 1.5f + 0.5f * reach + 6.5f * a), pectoralZ - 0.15f * reach};
            },
            [&, index](float, float) { return m_FinBones[static_cast<size_t>(index)]; }, 6, 6);
        const int pelvicIndex = side < 0 ? 3 : 4;
        const float pelvicLength = 5.5f * fins;
        AddFin([&, side](float a) { return CVec3{side * 1.4f, -(pelvic - 1.0f + 2.5f * a), pelvicZ + 0.2f * a}; },
            [&, side, pelvicLength](float a) {
                const float reach = pelvicLength * (1.0f - 0.4f * a);
                return CVec3{side * (1.6f + 0.4f * reach), -(pelvic + 0.75f * reach + 1.5f * a), pelvicZ - 0.55f * reach};
            },
            [&, pelvicIndex](float, float) { return m_FinBones[static_cast<size_t>(pelvicIndex)]; }, 4, 5);
    }
    const float dorsal = m_Shape.m_fDorsal;
    AddFin([&](float a) { const float s = dorsalFrom + a * (dorsalTo - dorsalFrom); return CVec3{0.0f, -s, top(s)}; },
        [&](float a) {
            const float s = dorsalFrom + a * (dorsalTo - dorsalFrom);
            // Rises steeply at the front, then runs back low.
            const float height = dorsal * (a < 0.3f ? 0.4f + 0.6f * a / 0.3f : 1.0f - 0.65f * (a - 0.3f) / 0.7f);
            return CVec3{0.0f, -(s + height * 0.55f), top(s) + height};
        },
        [&](float a, float) {
            const float s = dorsalFrom + a * (dorsalTo - dorsalFrom);
            const int index = s < (dorsalPivots[0] + dorsalPivots[1]) * 0.5f ? 5 : s < (dorsalPivots[1] + dorsalPivots[2]) * 0.5f ? 6 : 7;
            return m_FinBones[static_cast<size_t>(index)];
        },
        8, 5);
    AddFin([&](float a) { const float s = analFrom + a * (analTo - analFrom); return CVec3{0.0f, -s, bottom(s)}; },
        [&](float a) {
            const float s = analFrom + a * (analTo - analFrom);
            const float height = 4.0f * fins * (1.0f - 0.5f * a);
            return CVec3{0.0f, -(s + height * 0.7f), bottom(s) - height};
        },
        [&](float, float) { return m_FinBones[8]; }, 4, 4);
    // The forked tail: rows from the lower tip (a = 0) to the upper (a = 1),
    // longest at the tips: two of them leaning apart about the body's axis, so
    // that the tail spreads like a fan seen from above.
    const float spread = m_Shape.m_fTailSpread;
    const float splay = m_Shape.m_fTailSplay;
    for (int half = -1; half <= 1; half += 2) {
        const float lean = splay * static_cast<float>(half);
        auto leaning = [&, lean](float y, float dz) { return CVec3{dz * std::sin(lean), y, tailCentre + dz * std::cos(lean)}; };
        AddFin([&, leaning](float a) { return leaning(-tailRoot, (2.0f * a - 1.0f) * tailHalf); },
            [&, leaning](float a) {
                const float fork = std::pow(std::fabs(2.0f * a - 1.0f), 1.3f);
                const float reach = (kTailTip - 0.2f - tailRoot) * (0.55f + 0.45f * fork);
                return leaning(-(tailRoot + reach), (2.0f * a - 1.0f) * spread);
            },
            [&](float a, float) { return m_FinBones[static_cast<size_t>(a > 0.75f ? 9 : a > 0.5f ? 10 : a > 0.25f ? 11 : 12)]; }, 12, 6);
    }

    AddEyes();

    ScenePack::GeomObject& body = *std::find_if(m_Pack.GetScene().mutable_geom_objects()->begin(),
        m_Pack.GetScene().mutable_geom_objects()->end(),
        [&](const ScenePack::GeomObject& object) { return object.properties().name() == Fish(m_n, "body01"); });
    m_Pack.AddMesh(body, m_Fins);
    m_Pack.AddMesh(body, m_Body);

    // Loops: the mouth at about 1 Hz, gills flaring with it, front fins
    // paddling, the dorsal, anal and tail fins rippling from front to back.
    auto wave = [](float amplitude, float lag) {
        return [amplitude, lag](float phase) { return amplitude * std::sin(2.0f * kPi * (phase - lag)); };
    };
    auto pulse = [](float amplitude) {
        return [amplitude](float phase) { return amplitude * 0.5f * (1.0f - std::cos(2.0f * kPi * phase)); };
    };
    const float degree = kPi / 180.0f;
    Animate(BoneName(m_n, "jaw_Bone", 1), {1, 0, 0}, 1000, pulse(-14.0f * degree));
    Animate(BoneName(m_n, "jaw_Bone", 2), {1, 0, 0}, 1000, pulse(4.0f * degree),
        [](float phase) { return CVec3{0.0f, 0.35f * 0.5f * (1.0f - std::cos(2.0f * kPi * phase)), 0.0f}; });
    for (int side = -1; side <= 1; side += 2) {
        Animate(BoneName(m_n, "jaw_Bone", side < 0 ? 3 : 4), {0, 0, 1}, 1000, pulse(side * 6.0f * degree),
            [side](float phase) { return CVec3{side * 0.25f * 0.5f * (1.0f - std::cos(2.0f * kPi * phase)), 0.0f, 0.0f}; });
        Animate(BoneName(m_n, "gills_Bone", side < 0 ? 1 : 2), {0, 0, 1}, 1000, pulse(side * 7.0f * degree));
        Animate(BoneName(m_n, "plav_Bone", side < 0 ? 1 : 2), {0, 1, 0}, 1400, wave(side * 18.0f * degree, 0.0f));
        Animate(BoneName(m_n, "plav_Bone", side < 0 ? 3 : 4), {0, 1, 0}, 1400, wave(side * 12.0f * degree, 0.25f));
    }
    for (int i = 0; i < 3; ++i)
        Animate(BoneName(m_n, "plav_Bone", 5 + i), {0, 1, 0}, 1200, wave(5.0f * degree, 0.15f * static_cast<float>(i)));
    Animate(BoneName(m_n, "plav_Bone", 8), {0, 1, 0}, 1200, wave(7.0f * degree, 0.45f));
    for (int i = 0; i < 4; ++i)
        Animate(BoneName(m_n, "plav_Bone", 9 + i), {0, 0, 1}, 900, wave(11.0f * degree, i == 0 || i == 3 ? 0.08f : 0.0f));
}

void CFishRig::BodyInfluences(float s, float up, float side, CVertex& vertex)
{
    // Two neighbouring body bones by the place along the body: each bone owns
    // the middle of its segment, and neighbours blend between middles.
    int a = 1, b = 1;
    float u = 0.0f;
    if (s >= 0.0f) {
        float middle[11] = {};
        middle[1] = 0.0f;
        for (int k = 2; k <= 9; ++k)
            middle[k] = 0.5f * (m_Pivots[k - 1] + m_Pivots[k]);
        middle[10] = m_Pivots[9];
        a = 1;
        for (int k = 2; k <= 10; ++k)
            if (s >= middle[k - 1])
                a = k - 1;
        b = std::min(a + 1, 10);
        u = b == a ? 0.0f : std::clamp((s - middle[a]) / (middle[b] - middle[a]), 0.0f, 1.0f);
    }
    float rest = 1.0f;
    int slot = 0;
    // The mouth and the gill covers go with their bones.
    if (s < -9.0f) {
        const float mouth = Smoothstep(-9.0f, -11.5f, s);
        int jaw = 0;
        float weight = 0.0f;
        if (up < -0.2f) {
            jaw = m_JawBones[1], weight = 0.9f * mouth;
        } else if (up > 0.3f) {
            jaw = m_JawBones[2], weight = 0.6f * mouth;
        } else {
            jaw = m_JawBones[side < 0.0f ? 3 : 4], weight = 0.6f * mouth;
        }
        if (weight > 0.0f) {
            vertex.m_Influences[slot++] = {jaw, weight};
            rest -= weight;
        }
    }
    if (s > -4.5f && s < 1.5f && std::fabs(side) > 0.55f && up < 0.6f) {
        const float weight = 0.7f * Smoothstep(-4.5f, -2.5f, s) * Smoothstep(1.5f, 0.0f, s);
        if (weight > 0.0f) {
            vertex.m_Influences[slot++] = {m_GillBones[side < 0.0f ? 1 : 2], weight};
            rest -= weight;
        }
    }
    vertex.m_Influences[slot++] = {m_BodyBones[a], rest * (1.0f - u)};
    if (b != a && u > 0.0f)
        vertex.m_Influences[slot++] = {m_BodyBones[b], rest * u};
}

void CFishRig::AddBodyMesh()
{
    constexpr int kRing = 24;
    constexpr int kStations = 34;
    // Stations close together at the rounded snout, then evenly spaced.
    std::vector<float> stations;
    for (float offset : {0.12f, 0.45f, 0.95f, 1.6f, 2.4f, 3.4f, 4.6f})
        stations.push_back(-kNose + offset);
    const float step = (m_Shape.m_fBodyEnd - stations.back()) / (kStations - 7);
    for (int i = 1; i <= kStations - 7; ++i)
        stations.push_back(-kNose + 4.6f + step * static_cast<float>(i));
    // Normal from the surface's tangents, pointing away from the axis.
    auto normal = [&](float s, float angle) {
        const float ds = 0.05f, da = 0.01f;
        const CVec3 along = Surface(s + ds, angle) - Surface(s - ds, angle);
        const CVec3 round = Surface(s, angle + da) - Surface(s, angle - da);
        CVec3 n = ScenePack::Normalised(ScenePack::Cross(round, along));
        const CVec3 out = Surface(s, angle) - CVec3{0.0f, -s, Centre(s)};
        if (ScenePack::Dot(n, out) < 0.0f)
            n = n * -1.0f;
        return n;
    };
    auto vertex = [&](float s, float angle) {
        CVertex v{.m_Position = Surface(s, angle), .m_Normal = normal(s, angle)};
        v.m_TexCoords[0] = {kBodyU * std::clamp(T(s), 0.0f, 1.0f), angle / (2.0f * kPi)};
        BodyInfluences(s, std::cos(angle), std::sin(angle), v);
        return m_Body.AddVertex(v);
    };
    std::vector<std::vector<std::uint32_t>> rings;
    for (float s : stations) {
        std::vector<std::uint32_t> ring;
        for (int j = 0; j <= kRing; ++j)
            ring.push_back(vertex(s, 2.0f * kPi * static_cast<float>(j) / kRing));
        rings.push_back(ring);
    }
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        for (int j = 0; j < kRing; ++j)
            m_Body.AddQuadFacing(rings[i][static_cast<size_t>(j)], rings[i + 1][static_cast<size_t>(j)],
                rings[i + 1][static_cast<size_t>(j + 1)], rings[i][static_cast<size_t>(j + 1)]);
    // Close the snout and the end of the tail stalk with a point each.
    auto cap = [&](const std::vector<std::uint32_t>& ring, float s, const CVec3& direction) {
        CVertex tip{.m_Position = {0.0f, -s, Centre(s)}, .m_Normal = direction};
        tip.m_TexCoords[0] = {kBodyU * std::clamp(T(s), 0.0f, 1.0f), 0.5f};
        BodyInfluences(s, 0.5f, 0.0f, tip);
        const std::uint32_t centre = m_Body.AddVertex(tip);
        for (int j = 0; j < kRing; ++j)
            m_Body.AddTriangleFacing(centre, ring[static_cast<size_t>(j)], ring[static_cast<size_t>(j + 1)]);
    };
    cap(rings.front(), -kNose, {0, 1, 0});
    cap(rings.back(), m_Shape.m_fBodyEnd + 0.6f, {0, -1, 0});
}

void CFishRig::AddFin(const std::function<CVec3(float)>& root, const std::function<CVec3(float)>& tip,
    const std::function<int(float, float)>& bone, int across, int along)
{
    auto point = [&](float a, float b) {
        const CVec3 r = root(a), t = tip(a);
        return r + (t - r) * b;
    };
    const float da = 0.01f, db = 0.01f;
    for (int face = 0; face < 2; ++face) {
        std::vector<std::uint32_t> grid;
        for (int i = 0; i <= across; ++i) {
            for (int j = 0; j <= along; ++j) {
                const float a = static_cast<float>(i) / across;
                const float b = static_cast<float>(j) / along;
                CVec3 n = ScenePack::Normalised(ScenePack::Cross(point(std::min(a + da, 1.0f), b) - point(std::max(a - da, 0.0f), b),
                    point(a, std::min(b + db, 1.0f)) - point(a, std::max(b - db, 0.0f))));
                if (face == 1)
                    n = n * -1.0f;
                CVertex v{.m_Position = point(a, b), .m_Normal = n};
                v.m_TexCoords[0] = {0.05f + 0.9f * a, 0.02f + 0.97f * b};
                v.m_Influences[0] = {bone(a, b), 1.0f};
                grid.push_back(m_Fins.AddVertex(v));
            }
        }
        auto at = [&](int i, int j) { return grid[static_cast<size_t>(i * (along + 1) + j)]; };
        for (int i = 0; i < across; ++i)
            for (int j = 0; j < along; ++j)
                m_Fins.AddQuadFacing(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    }
}

void CFishRig::AddEyes()
{
    const std::string anchor = Fish(m_n, "Dummy01");
    constexpr float kRadius = 1.5f;
    const float s = -6.5f;
    for (int side = -1; side <= 1; side += 2) {
        // Eye node: local y out of the eye (a little forward and up), z up.
        const CVec3 out = ScenePack::Normalised({static_cast<float>(side), 0.25f, 0.3f});
        const CVec3 xAxis = ScenePack::Normalised(ScenePack::Cross(out, {0, 0, 1}));
        const CVec3 zAxis = ScenePack::Cross(xAxis, out);
        CMatrix4 axes;
        axes(0, 0) = xAxis.x, axes(1, 0) = xAxis.y, axes(2, 0) = xAxis.z;
        axes(0, 1) = out.x, axes(1, 1) = out.y, axes(2, 1) = out.z;
        axes(0, 2) = zAxis.x, axes(1, 2) = zAxis.y, axes(2, 2) = zAxis.z;
        const float up = 0.35f;
        const float angle = side < 0 ? 2.0f * kPi - std::acos(up) : std::acos(up);
        const CVec3 centre = Surface(s, angle) - out * (kRadius * 0.45f);
        const std::string name = Fish(m_n, side < 0 ? "eye01" : "eye02");
        ScenePack::GeomObject& eye = m_Pack.AddGeomObject(name, CMatrix4::Transform(centre, axes), anchor);

        // A ball round the local y axis: its front half shows the eye picture
        // of the main texture, pupil at the pole.
        CMeshBuilder ball(Material(""));
        constexpr int kRings = 8, kSegments = 12;
        std::vector<std::uint32_t> grid;
        for (int i = 0; i <= kRings; ++i) {
            const float polar = kPi * static_cast<float>(i) / kRings;
            for (int j = 0; j <= kSegments; ++j) {
                const float around = 2.0f * kPi * static_cast<float>(j) / kSegments;
                const CVec3 d{std::sin(polar) * std::cos(around), std::cos(polar), std::sin(polar) * std::sin(around)};
                CVertex v{.m_Position = d * kRadius, .m_Normal = d};
                // The front half spreads over the eye disc, the back sits on its rim.
                const float reach = d.y > 0.0f ? std::sin(polar) : 1.0f;
                v.m_TexCoords[0] = {(kEyeCentreX + kEyeRadius * reach * std::cos(around)) / kBodyTextureWidth,
                    (kEyeCentreY - kEyeRadius * reach * std::sin(around)) / kBodyTextureHeight};
                grid.push_back(ball.AddVertex(v));
            }
        }
        auto at = [&](int i, int j) { return grid[static_cast<size_t>(i * (kSegments + 1) + j)]; };
        for (int i = 0; i < kRings; ++i)
            for (int j = 0; j < kSegments; ++j) {
                if (i == 0)
                    ball.AddTriangleFacing(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                else if (i == kRings - 1)
                    ball.AddTriangleFacing(at(i, j), at(i + 1, j), at(i, j + 1));
                else
                    ball.AddQuadFacing(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
            }
        m_Pack.AddMesh(eye, ball);
    }
}

void AddFishMaterials(CSceneBuilder& pack)
{
    auto add = [&](int number, const CLook& look) {
        ScenePack::Material& main = pack.AddMaterial("Fish " + Number(number), {1, 1, 1});
        CSceneBuilder::AddTextureMap(main, "Diffuse", std::string(look.m_pTexture) + ".png");
        ScenePack::WriteColour({0.4f, 0.4f, 0.4f, 1.0f}, *main.mutable_specular());
        main.set_shininess(32.0f);
        ScenePack::Material& fins = pack.AddMaterial("Fish " + Number(number) + "_01", {1, 1, 1});
        CSceneBuilder::AddTextureMap(fins, "DiffuseAlpha", std::string(look.m_pTexture) + "_fins.png");
        ScenePack::WriteColour({0.2f, 0.2f, 0.2f, 1.0f}, *fins.mutable_specular());
        fins.set_shininess(16.0f);
        fins.set_alpha_reject(8);
    };
    // The rigs' own materials, whose colours the fish's clones take over...
    for (int n = 1; n <= kFishCount; ++n)
        add(n, kLooks[n - 1]);
    // ...and the skins, one colouring each: numbers both lists share are one
    // material, the others take the colourings those leave.
    bool bWorn[kFishCount] = {};
    for (int number : kSkinMaterials)
        if (number <= kFishCount)
            bWorn[number - 1] = true;
    int next = 0;
    for (int number : kSkinMaterials) {
        if (number <= kFishCount)
            continue;
        while (bWorn[next])
            ++next;
        bWorn[next] = true;
        add(number, kLooks[next]);
    }
}

void AddFish(CSceneBuilder& pack)
{
    AddFishMaterials(pack);
    for (int n = 1; n <= kFishCount; ++n) {
        // Stored in a row far below the pond, beyond every camera's far clip,
        // where nothing draws or skins them; the fish code takes them from there.
        const CShape& shape = kLooks[n - 1].m_Pattern == EPattern::Goldfish || kLooks[n - 1].m_Pattern == EPattern::Shubunkin
            ? kGoldfish : kKoi;
        CFishRig(pack, n, shape, {-350.0f + 100.0f * static_cast<float>(n - 1), 0.0f, -5000.0f}).Build();
    }
}

class CFishGenerator : public Content::IContentGenerator
{
public:
    void Run(Content::COutput& output) override
    {
        // The shared units of every scene; more of them join the same pack here.
        CSceneBuilder pack;
        AddFish(pack);
        output.Write(Content::EArchive::Main, "Mirel_units.SSS", pack.Serialize());
        for (const CLook& look : kLooks) {
            output.Write(Content::EArchive::Main, std::string(look.m_pTexture) + ".png", Content::EncodePng(BodyTexture(look), true));
            output.Write(Content::EArchive::Main, std::string(look.m_pTexture) + "_fins.png", Content::EncodePng(FinTexture(look)));
        }
        // What the fish's shadow and caustic units show until those arrive.
        output.Write(Content::EArchive::Main, "white.png", Content::EncodePng(CImage(8, 8, {1, 1, 1, 1}), true));
        output.Write(Content::EArchive::Main, "grey.png", Content::EncodePng(CImage(8, 8, {0.5f, 0.5f, 0.5f, 1}), true));
    }
};
} // namespace

MIREL_CONTENT_GENERATOR(Fish, CFishGenerator)
