// Sunlight through the rippling water, drawn on the bed and the fish. Every
// frame the water mesh is drawn from the sun by an orthographic camera into a
// render texture, cleared to the base colour, with the material "Caustic",
// whose programs bend each vertex through its normal down to the bed and read
// the light's brightness from a level of the bright texture (level i shines
// start + i x step) that the squeeze of the light through each triangle and
// the mip-map bias pick. The texture is then projected onto every registered
// material: shader materials through a unit "Caustic" and the constant
// "matCausticProjection", others through a unit or an added pass run by our
// GLSL programs "bottom_caustic_vs"/"..._fs" (the render system has no fixed
// function). Receivers take the light from the texel over the base colour
// (the programs' own rule, see Caustic.frag): the base colour, and the mid
// grey border, are no caustic.
//
// Render texture convention (GL3Plus): the engine flips render textures, so
// every program that draws into one takes its clip position from the engine's
// matrices (worldviewproj_matrix); the texture is then read Direct3D style, v
// down from the camera's up side, which the projection below assumes. Matrices
// passed as constants arrive as the engine holds them: "matCausticProjection"
// is written transposed and read as a row vector, vec4(world, 1) * matrix.
// Main thread only.
#pragma once

#include <OgreColourValue.h>
#include <OgreGpuProgramParams.h>
#include <OgreMaterial.h>
#include <OgreMatrix4.h>
#include <OgreTexture.h>
#include <OgreVector.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ogre
{
class Camera;
class Entity;
class SceneManager;
class Viewport;
} // namespace Ogre

// World point to caustic texture coordinates: view, then the orthographic
// window halved (S = diag(0.5 / width, -0.5 / height)) and moved to (0.5, 0.5).
Ogre::Matrix4 CausticTextureProjection(const Ogre::Affine3& view, float width, float height);
// One byte of bright texture level i: (start + i x step) x 255, truncated and
// held in 0 .. 255.
std::uint8_t BrightLevelByte(float start, float step, int level);

class CCaustic
{
public:
    static constexpr int kBrightSize = 256;
    // 256 down to 1 x 1.
    static constexpr int kBrightLevels = 9;
    // Shown by the caustic camera: the water surface.
    static constexpr std::uint32_t kVisibilityMask = 0x1000;

    CCaustic();
    ~CCaustic();
    CCaustic(const CCaustic&) = delete;
    CCaustic& operator=(const CCaustic&) = delete;

    // The caustic texture, its camera and viewport, the bright texture and the
    // material "Caustic"; false (logged) when a texture cannot be made.
    bool Create(std::uint32_t width, std::uint32_t height, float brightStart, float brightStep, Ogre::SceneManager* pSceneManager);
    // Makes the bright texture on the first call; (re)fills every level.
    bool CreateBrightTexture(float start, float step);
    bool IsCreated() const { return m_bCreated; }

    // AddCausticPass for the material of every sub-entity, in order.
    void AddEntity(Ogre::Entity* pEntity);
    // Registers the material and gives it the caustic; needs Create first.
    void AddCausticPass(const std::string& name);
    // Lets go of a registered material, as its scene goes.
    void RemoveMaterial(const std::string& name);

    // Pushes the projection from the sun towards the target to the registered
    // materials, and draws the caustic texture again when it would change: when
    // the water's vertices (waterVersion, see CMultiCameraClockWater), the
    // sun, the target, the window or a value of the caustic changed. The water
    // steps at its own rate, slower than the frames; drawing its many small
    // triangles is the caustic's main cost.
    void UpdateRefraction(
        const Ogre::Vector3& target, const Ogre::Vector3& lightDirection, Ogre::Entity* pWater, std::uint64_t waterVersion);
    void UpdateProjection();

    void SetBaseColour(const Ogre::ColourValue& colour);
    void SetBright(bool bBright);
    void SetFogRange(float start, float end);
    void SetProjectionSize(float width, float height);
    void SetRefraction(float value);
    void SetBottomHeight(float value);
    void SetNormalScale(float value);
    void SetMipMapLodBias(float value);

    void ApplyBaseColour(const Ogre::MaterialPtr& pMaterial) const;
    void ApplyAttenuation(const Ogre::MaterialPtr& pMaterial) const;
    void UpdateAttenuation();

    const Ogre::TexturePtr& GetCausticTexture() const { return m_CausticTexture; }
    const Ogre::TexturePtr& GetBrightTexture() const { return m_BrightTexture; }
    Ogre::Camera* GetCamera() const { return m_pCamera; }
    const Ogre::Matrix4& GetProjection() const { return m_Projection; }
    const Ogre::ColourValue& GetBaseColour() const { return m_BaseColour; }
    const std::vector<Ogre::MaterialPtr>& GetMaterials() const { return m_Materials; }
    float GetProjectionWidth() const { return m_ProjectionWidth; }
    // The times the water was drawn into the caustic texture.
    unsigned GetDrawCount() const { return m_DrawCount; }

private:
    void FinishCausticUnit(Ogre::TextureUnitState* pUnit, const Ogre::MaterialPtr& pMaterial) const;
    void PushCausticParameters();

    Ogre::TexturePtr m_CausticTexture;
    Ogre::TexturePtr m_BrightTexture;
    bool m_bParametersDirty = true;
    // What the caustic texture shows: drawn again when any of it changes.
    bool m_bRedrawDue = true;
    Ogre::Matrix4 m_DrawnProjection = Ogre::Matrix4::IDENTITY;
    const Ogre::Entity* m_pDrawnWater = nullptr;
    std::uint64_t m_DrawnWaterVersion = 0;
    unsigned m_DrawCount = 0;
    float m_Refraction = 0.0f;
    float m_BottomHeight = 0.0f;
    float m_NormalScale = 0.0f;
    float m_ProjectionWidth = 0.0f;
    float m_ProjectionHeight = 0.0f;
    float m_AttenuationStart = 0.0f;
    float m_AttenuationEnd = 5000.0f;
    float m_MipMapBias = 0.0f;
    bool m_bCreated = false;
    Ogre::Camera* m_pCamera = nullptr;
    Ogre::SceneNode* m_pCameraNode = nullptr;
    Ogre::Viewport* m_pViewport = nullptr;
    Ogre::SceneManager* m_pSceneManager = nullptr;
    Ogre::MaterialPtr m_CausticMaterial;
    Ogre::Affine3 m_View = Ogre::Affine3::IDENTITY;
    Ogre::Matrix4 m_ProjectionMatrix = Ogre::Matrix4::IDENTITY;
    // World to caustic texture coordinates, as last pushed.
    Ogre::Matrix4 m_Projection = Ogre::Matrix4::IDENTITY;
    std::vector<Ogre::MaterialPtr> m_Materials;
    // Where each registered material takes the projection: its parameters as
    // last seen and the constant's place in them (npos: not declared). Found
    // again only when the parameters change, as a look-up by name allocates.
    struct TProjectionTarget
    {
        Ogre::GpuProgramParametersSharedPtr m_pParameters;
        size_t m_PhysicalIndex = std::string::npos;
        size_t m_ElementSize = 0;
    };
    std::vector<TProjectionTarget> m_ProjectionTargets;
    Ogre::ColourValue m_BaseColour{0.5f, 0.5f, 0.5f, 1.0f};
};
