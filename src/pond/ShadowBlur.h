// Soft shadows: a hard shadow texture averaged over Gaussian-jittered copies of
// itself on the graphics card, ping-ponged between two GL render textures
// through the material "Blur" (additive into a target cleared to black, so the
// weights of one iteration sum to 1).
#pragma once

#include <OgreMaterial.h>
#include <OgreTexture.h>
#include <OgreVector.h>

#include <memory>
#include <vector>

namespace Ogre
{
class Camera;
class Pass;
class Rectangle2D;
class SceneManager;
class Viewport;
} // namespace Ogre

class CShadowBlur
{
public:
    // One pass of an iteration: samples first ... first + count - 1 of it; a
    // single sample goes through the eight units at one offset.
    struct TPass
    {
        int m_First = 0;
        int m_Count = 0;
    };

    // Targets |size| square, or the source's size for 0.
    CShadowBlur(Ogre::SceneManager* pSceneManager, const Ogre::TexturePtr& pSource, int size, bool bStatic);
    ~CShadowBlur();
    CShadowBlur(const CShadowBlur&) = delete;
    CShadowBlur& operator=(const CShadowBlur&) = delete;

    void SetParameters(int iterations, int steps, float displacement);
    void SetSource(const Ogre::TexturePtr& pSource);
    void Invalidate() { m_UpToDate = false; }
    bool IsValid() const { return m_Valid; }
    int GetIterations() const { return m_Iterations; }
    int GetSteps() const { return m_Steps; }
    float GetDisplacement() const { return m_Displacement; }
    // The blurred texture, rendered first when needed; the source itself when
    // the settings blur nothing.
    Ogre::TexturePtr GetTexture();

    // The table every blur reads, refilled by each construction: 10000 pairs of
    // standard normal values from CRand().
    static const std::vector<Ogre::Vector2>& GetOffsets() { return s_Offsets; }
    static void FillOffsets();
    // The passes of one iteration of steps samples, at most maxPerPass a pass.
    static std::vector<TPass> PlanPasses(int steps, int maxPerPass);
    // The target the last of that many iterations draws into.
    static int ResultIndex(int iterations) { return (iterations + 1) % 2; }
    // Whether new settings differ from the stored ones (displacements within
    // the single-precision epsilon are equal).
    static bool ParametersDiffer(int iterations, int steps, float displacement, int newIterations, int newSteps,
        float newDisplacement);

private:
    void DrawRectangle(Ogre::Pass* pPass, Ogre::Viewport* pDestination);
    void Render(const Ogre::TexturePtr& pSource, const Ogre::TexturePtr& pDestination, int iteration);
    void RenderOffsetPass(const Ogre::Vector2& offset, const Ogre::TexturePtr& pSource, Ogre::Viewport* pDestination, float weight);
    void RenderJitterPass(int first, int count, int iteration, const Ogre::Vector2& mean, const Ogre::TexturePtr& pSource,
        Ogre::Viewport* pDestination, float weight);

    static std::vector<Ogre::Vector2> s_Offsets;

    Ogre::TexturePtr m_Source;
    Ogre::TexturePtr m_Targets[2];
    Ogre::SceneManager* m_pSceneManager = nullptr;
    // Ours when the scene manager had no camera for the targets' viewports.
    Ogre::Camera* m_pOwnCamera = nullptr;
    std::unique_ptr<Ogre::Rectangle2D> m_pRectangle;
    Ogre::MaterialPtr m_Material;
    int m_Iterations = 1;
    int m_Steps = 1;
    float m_Displacement = 0.0f;
    bool m_UpToDate = false;
    bool m_Valid = false;
    int m_MaxSamplesPerPass = 8;
    bool m_SourceChanged = false;
    bool m_Static = false;
};
