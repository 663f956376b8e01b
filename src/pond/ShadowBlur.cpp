/*
 * Blurs a shadow texture on the graphics card. The constructor fills the shared offset table,
 * checks the material "Blur", borrows or makes a camera and creates two render targets. GetTexture
 * runs the iterations: the first reads the source, and each later one reads the other target. Each
 * iteration centres a run of table offsets on their mean and draws full-screen passes additively
 * into a black target. A static blur keeps its result until the settings or the source change or
 * Invalidate is called. A failed construction leaves it invalid, and GetTexture then returns the
 * source.
 */
#include "pond/ShadowBlur.h"

#include "pond/ShadowCaster.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "platform/crand.h"

#include <OgreCamera.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRectangle2D.h>
#include <OgreRenderTexture.h>
#include <OgreSceneManager.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>
#include <OgreViewport.h>

#include <cmath>
#include <limits>

namespace
{
// A target and its name go from the texture manager.
void RemoveTarget(Ogre::TexturePtr& pTarget)
{
    // A null target, as left by a failed creation, is skipped.
    if (!pTarget)
        return;
    const std::string name = pTarget->getName();
    const std::string group = pTarget->getGroup();
    // This reference is dropped before the manager removes the texture by its name and group.
    pTarget.reset();
    Ogre::TextureManager::getSingleton().remove(name, group);
}
} // namespace

std::vector<Ogre::Vector2> CShadowBlur::s_Offsets;

void CShadowBlur::FillOffsets()
{
    // Render indexes this table modulo its size, so a long run of samples wraps around to the
    // start.
    constexpr int kCount = 10000;
    constexpr double kTwoPi = 6.283185307179586;
    // Box-Muller; u is kept off 0 and 1.
    const auto radius = [] {
        // u starts at 0.0001 and grows with the scaled CRand value; its log is negative, so the
        // square root of −2·log u is real.
        const float u = static_cast<float>(CRand()) / 32767.0f * 0.9998f + 0.0001f;
        return static_cast<float>(std::sqrt(-2.0 * std::log(static_cast<double>(u))));
    };
    const auto cosine = [] {
        const float angle = static_cast<float>(CRand()) / 32767.0f * static_cast<float>(kTwoPi);
        return static_cast<float>(std::cos(static_cast<double>(angle)));
    };
    s_Offsets.clear();
    s_Offsets.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        const float r1 = radius();
        const float c1 = cosine();
        const float r2 = radius();
        const float c2 = cosine();
        // Each coordinate takes its own radius and angle: x from the second pair, y from the
        // first.
        s_Offsets.emplace_back(r2 * c2, r1 * c1);
    }
}

std::vector<CShadowBlur::TPass> CShadowBlur::PlanPasses(int steps, int maxPerPass)
{
    std::vector<TPass> passes;
    // Full passes of maxPerPass samples come first, then one pass for the rest. For example, steps
    // 17 with maxPerPass 8 give {0,8}, {8,8}, {16,1}. maxPerPass must be at least 1 for first to
    // advance.
    for (int first = 0; first < steps;) {
        const int remaining = steps - first;
        const int count = remaining == 1 ? 1 : std::min(remaining, maxPerPass);
        passes.push_back({first, count});
        first += count;
    }
    return passes;
}

bool CShadowBlur::ParametersDiffer(
    int iterations, int steps, float displacement, int newIterations, int newSteps, float newDisplacement)
{
    // Compares against the stored values, which SetParameters holds clamped at 0 for iterations
    // and steps.
    return newIterations != iterations || newSteps != steps ||
        std::fabs(newDisplacement - displacement) > std::numeric_limits<float>::epsilon();
}

CShadowBlur::CShadowBlur(Ogre::SceneManager* pSceneManager, const Ogre::TexturePtr& pSource, int size, bool bStatic)
    : m_Source(pSource)
    , m_pSceneManager(pSceneManager)
    , m_Static(bStatic)
{
    FillOffsets();
    // Eight texture units are required because a single-sample pass binds the source to all eight.
    m_Material = Ogre::MaterialManager::getSingleton().getByName("Blur");
    if (!m_Material || m_Material->getNumTechniques() == 0 || m_Material->getTechnique(0)->getNumPasses() == 0 ||
        m_Material->getTechnique(0)->getPass(0)->getNumTextureUnitStates() < 8 || !m_Source) {
        EngineLog("Shadow blur: no material \"Blur\" with 8 units, or no source: no blur");
        return;
    }
    m_Material->load();

    // The viewports want a camera though every pass draws with identity matrices.
    Ogre::Camera* pCamera = nullptr;
    // The scene manager's first listed camera is borrowed; only a camera made here is destroyed
    // with the blur.
    const Ogre::SceneManager::CameraList& cameras = pSceneManager->getCameras();
    if (!cameras.empty()) {
        pCamera = cameras.begin()->second;
    } else {
        m_pOwnCamera = pSceneManager->createCamera(MakeUniqueName("BlurCamera"));
        pCamera = m_pOwnCamera;
    }
    // A size of 256 or −256 gives 256 × 256 targets; 0 copies the source's width and height.
    const unsigned width = size != 0 ? static_cast<unsigned>(std::abs(size)) : static_cast<unsigned>(m_Source->getWidth());
    const unsigned height = size != 0 ? static_cast<unsigned>(std::abs(size)) : static_cast<unsigned>(m_Source->getHeight());
    // A target the engine refuses costs the shadows, not the start.
    try {
        for (Ogre::TexturePtr& pTarget : m_Targets) {
            pTarget = Ogre::TextureManager::getSingleton().createManual(MakeUniqueName("Blur"), Ogre::RGN_DEFAULT,
                Ogre::TEX_TYPE_2D, width, height, 1, 0, Ogre::PF_R8G8B8, Ogre::TU_RENDERTARGET);
            // Mask 128 matches the rectangle's visibility flags. AddShadowViewport leaves the
            // viewport neither cleared nor updated on its own.
            AddShadowViewport(pTarget, pCamera, Ogre::ColourValue::Black, 128);
        }
    } catch (const Ogre::Exception& e) {
        EngineLog("Shadow blur: TextureManager::createManual FAILED, no shadows: " + e.getDescription());
        // Targets made before the failure are removed. m_Valid stays false, so GetTexture hands
        // back the source.
        for (Ogre::TexturePtr& pTarget : m_Targets)
            RemoveTarget(pTarget);
        return;
    }
    // Drawn only through manualRender, so it stays out of the scene graph.
    m_pRectangle = std::make_unique<Ogre::Rectangle2D>(true, Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY);
    // Corners −1 to 1 cover the whole target, matching the identity matrices that DrawRectangle
    // passes.
    m_pRectangle->setCorners(-1.0f, 1.0f, 1.0f, -1.0f);
    m_pRectangle->setBoundingBox(Ogre::AxisAlignedBox(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f));
    m_pRectangle->setMaterial(m_Material);
    m_pRectangle->setVisibilityFlags(128);
    // Set last, so every early return leaves the blur invalid.
    m_Valid = true;
}

CShadowBlur::~CShadowBlur()
{
    // The targets go before the own camera, since their viewports were made with it.
    for (Ogre::TexturePtr& pTarget : m_Targets)
        RemoveTarget(pTarget);
    m_pRectangle.reset();
    if (m_pOwnCamera)
        m_pSceneManager->destroyCamera(m_pOwnCamera);
    m_Source.reset();
}

void CShadowBlur::SetParameters(int iterations, int steps, float displacement)
{
    // Only a real change marks the result stale; repeating the same settings keeps a static blur's
    // cached texture.
    if (ParametersDiffer(m_Iterations, m_Steps, m_Displacement, iterations, steps, displacement))
        m_UpToDate = false;
    m_Displacement = displacement;
    m_Iterations = std::max(iterations, 0);
    m_Steps = std::max(steps, 0);
}

void CShadowBlur::SetSource(const Ogre::TexturePtr& pSource)
{
    if (pSource == m_Source)
        return;
    m_Source = pSource;
    m_SourceChanged = true;
}

Ogre::TexturePtr CShadowBlur::GetTexture()
{
    // Nothing to blur: an invalid setup, zero steps or iterations, or a displacement below 1e-7
    // returns the source unchanged.
    if (!m_Valid || m_Steps == 0 || m_Iterations == 0 || std::fabs(m_Displacement) < 1e-7f)
        return m_Source;
    // A static blur reuses its last result, while a non-static one renders again on every call.
    if (m_Static && m_UpToDate && !m_SourceChanged)
        return m_Targets[ResultIndex(m_Iterations)];
    m_SourceChanged = false;
    // Iteration 0 reads the source into target 0, and iteration i writes target i % 2 from the
    // other target. For example, three iterations go source→0, 0→1, 1→0, and ResultIndex(3) is 0.
    Render(m_Source, m_Targets[0], 0);
    for (int i = 1; i < m_Iterations; ++i)
        Render(m_Targets[(i + 1) % 2], m_Targets[i % 2], i);
    m_UpToDate = true;
    return m_Targets[ResultIndex(m_Iterations)];
}

void CShadowBlur::Render(const Ogre::TexturePtr& pSource, const Ogre::TexturePtr& pDestination, int iteration)
{
    const int steps = m_Steps;
    const size_t size = s_Offsets.size();
    // Iteration i reads entries steps·i to steps·i + steps − 1, wrapped. For example, steps 12 at
    // iteration 2 reads entries 24 to 35, so each iteration jitters differently.
    const auto entry = [&](int sample) {
        return s_Offsets[(static_cast<size_t>(steps) * static_cast<size_t>(iteration) + static_cast<size_t>(sample)) % size];
    };
    Ogre::Vector2 mean = Ogre::Vector2::ZERO;
    for (int k = 0; k < steps; ++k)
        mean += entry(k);
    // Every offset has this mean subtracted, so the samples' average shift is zero.
    mean /= static_cast<float>(steps);
    // steps is at least 1 here, because GetTexture returns early when it is 0.
    const float weight = 1.0f / static_cast<float>(steps);

    // The passes add up into black: one iteration's weights sum to 1.
    Ogre::Viewport* pViewport = pDestination->getBuffer()->getRenderTarget()->getViewport(0);
    ClearShadowViewport(pViewport, Ogre::FBT_COLOUR, Ogre::ColourValue::Black);
    const float halfTexelX = 0.5f / static_cast<float>(pSource->getWidth());
    const float halfTexelY = 0.5f / static_cast<float>(pSource->getHeight());
    // A lone sample goes through the offset pass; runs of two or more go through the jitter pass.
    for (const TPass& pass : PlanPasses(steps, m_MaxSamplesPerPass)) {
        if (pass.m_Count == 1) {
            const Ogre::Vector2 t = entry(pass.m_First);
            const Ogre::Vector2 offset(m_Displacement * (t.x - mean.x) + halfTexelX, m_Displacement * (t.y - mean.y) + halfTexelY);
            RenderOffsetPass(offset, pSource, pViewport, weight);
        } else {
            RenderJitterPass(pass.m_First, pass.m_Count, iteration, mean, pSource, pViewport, weight);
        }
    }
}

// The rectangle's own operation: the engine's renderable path wants a camera
// in the middle of a scene render.
void CShadowBlur::DrawRectangle(Ogre::Pass* pPass, Ogre::Viewport* pDestination)
{
    Ogre::RenderOperation operation;
    m_pRectangle->getRenderOperation(operation);
    // Identity world, view and projection, so the rectangle's corners land exactly as set.
    m_pSceneManager->manualRender(&operation, pPass, pDestination, Ogre::Affine3::IDENTITY, Ogre::Affine3::IDENTITY,
        Ogre::Matrix4::IDENTITY);
}

void CShadowBlur::RenderOffsetPass(
    const Ogre::Vector2& offset, const Ogre::TexturePtr& pSource, Ogre::Viewport* pDestination, float weight)
{
    Ogre::Pass* pPass = m_Material->getTechnique(0)->getPass(0);
    // All eight units read the same source at the same scroll. factor1 and factor2 carry the
    // weight, and factor is zeroed.
    for (unsigned short i = 0; i < 8; ++i) {
        Ogre::TextureUnitState* pUnit = pPass->getTextureUnitState(i);
        pUnit->setTextureName(pSource->getName(), Ogre::TEX_TYPE_2D);
        pUnit->setTextureScroll(offset.x, offset.y);
    }
    const Ogre::GpuProgramParametersSharedPtr& pParameters = pPass->getFragmentProgramParameters();
    pParameters->setNamedConstant("factor1", Ogre::Vector4(weight));
    pParameters->setNamedConstant("factor2", Ogre::Vector4(weight));
    pParameters->setNamedConstant("factor", 0.0f);
    DrawRectangle(pPass, pDestination);
}

void CShadowBlur::RenderJitterPass(int first, int count, int iteration, const Ogre::Vector2& mean,
    const Ogre::TexturePtr& pSource, Ogre::Viewport* pDestination, float weight)
{
    Ogre::Pass* pPass = m_Material->getTechnique(0)->getPass(0);
    Ogre::TextureUnitState* pUnit = pPass->getTextureUnitState(0);
    pUnit->setTextureName(pSource->getName(), Ogre::TEX_TYPE_2D);
    pUnit->setTextureScroll(0.0f, 0.0f);
    const float halfTexelX = 0.5f / static_cast<float>(pSource->getWidth());
    const float halfTexelY = 0.5f / static_cast<float>(pSource->getHeight());
    const size_t size = s_Offsets.size();
    // z marks the entries in use.
    float displacements[8 * 4] = {};
    // m_MaxSamplesPerPass is 8, so PlanPasses never hands this pass more entries than the array
    // holds.
    for (int j = 0; j < count && j < 8; ++j) {
        const Ogre::Vector2& t =
            s_Offsets[(static_cast<size_t>(m_Steps) * static_cast<size_t>(iteration) + static_cast<size_t>(first + j)) % size];
        displacements[j * 4 + 0] = m_Displacement * (t.x - mean.x + halfTexelX);
        displacements[j * 4 + 1] = m_Displacement * (t.y - mean.y + halfTexelY);
        displacements[j * 4 + 2] = 1.0f;
    }
    const Ogre::GpuProgramParametersSharedPtr& pParameters = pPass->getFragmentProgramParameters();
    // Here the per-unit factors are zeroed and factor carries the weight. The offsets go to displ
    // as eight vectors of four.
    pParameters->setNamedConstant("factor1", Ogre::Vector4(0.0f));
    pParameters->setNamedConstant("factor2", Ogre::Vector4(0.0f));
    pParameters->setNamedConstant("factor", weight);
    pParameters->setNamedConstant("displ", displacements, 8, 4);
    DrawRectangle(pPass, pDestination);
}
