/*
 * Builds and drives the content tests' engine. The constructor loads the GL3Plus render system and
 * the FreeImage codec, opens a hidden 64x64 window, adds the built archive to the default group
 * and initialises every group, keeping the warnings logged so far. Render draws a camera's view
 * into an off-screen RGBA texture and drops the alpha. RenderOnScreen draws into a shown window
 * and reads the screen back. SavePng writes such RGB bytes out, and the log accessors return what
 * was captured since the start or the last ClearLog.
 */
#include "ContentEngine.h"

#include "ImageFiles.h"
#include "XProbe.h"

#include <fstream>
#include <stdexcept>

namespace
{
const Ogre::ColourValue kBackground(0.05f, 0.09f, 0.08f);
} // namespace

CContentEngine::CContentEngine()
{
    // Attached before the plugins load and the resources compile, so the start's warnings are
    // caught too.
    Ogre::LogManager::getSingleton().getDefaultLog()->addListener(&m_Warnings);
    Ogre::Root* pRoot = &m_Engine.GetRoot();
    pRoot->loadPlugin(std::string(MIREL_OGRE_PLUGIN_DIR) + "/RenderSystem_GL3Plus");
    pRoot->loadPlugin(std::string(MIREL_OGRE_PLUGIN_DIR) + "/Codec_FreeImage");
    const Ogre::RenderSystemList& systems = pRoot->getAvailableRenderers();
    if (systems.empty())
        throw std::runtime_error("no render system");
    pRoot->setRenderSystem(systems.front());
    // No automatic window: the hidden one below is made by hand.
    pRoot->initialise(false);
    Ogre::NameValuePairList options{{"hidden", "true"}};
    m_pWindow = pRoot->createRenderWindow("Content", 64, 64, false, &options);
    m_pSceneManager = pRoot->createSceneManager();
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(
        std::string(MIREL_TEST_BIN_DIR) + "/Resources.dat", "Zip", Ogre::RGN_DEFAULT, false);
    // As the application does: the archive's shader versions of the engine's
    // fallback materials fill the engine's own.
    Ogre::ScriptCompilerManager::getSingleton().setListener(&m_FallbackMaterials);
    Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
    // A snapshot taken now; later warnings only add to the live list.
    m_StartWarnings = m_Warnings.GetLines();
}

CContentEngine::~CContentEngine()
{
    // The render target goes before the engine's root.
    m_Target.reset();
}

std::vector<unsigned char> CContentEngine::Render(
    Ogre::Camera* pCamera, unsigned width, unsigned height, Ogre::uint32 visibilityMask)
{
    // The target is reused while the size stays the same. A new size removes the old texture
    // first, since the new one takes the same name.
    if (!m_Target || m_Target->getWidth() != width || m_Target->getHeight() != height) {
        if (m_Target)
            Ogre::TextureManager::getSingleton().remove(m_Target);
        m_Target = Ogre::TextureManager::getSingleton().createManual("ContentTestTarget", Ogre::RGN_DEFAULT,
            Ogre::TEX_TYPE_2D, width, height, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
    }
    Ogre::RenderTarget* pTarget = m_Target->getBuffer()->getRenderTarget();
    // Clears the viewport of any earlier call, which would otherwise draw again with its old
    // camera.
    pTarget->removeAllViewports();
    Ogre::Viewport* pViewport = pTarget->addViewport(pCamera);
    pViewport->setBackgroundColour(kBackground);
    pViewport->setOverlaysEnabled(false);
    pViewport->setVisibilityMask(visibilityMask);
    // Taken from the requested size: 1280x720 gives 1.78.
    pCamera->setAspectRatio(static_cast<float>(width) / static_cast<float>(height));
    pTarget->update();
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    Ogre::PixelBox box(width, height, 1, Ogre::PF_BYTE_RGBA, rgba.data());
    pTarget->copyContentsToMemory(box, box);
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    // Keeps three of every four bytes: 64x64 gives 16384 RGBA bytes and 12288 RGB bytes.
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    // Leaves the target holding no viewport, and so no camera, between calls.
    pTarget->removeAllViewports();
    return rgb;
}

std::vector<unsigned char> CContentEngine::RenderOnScreen(Ogre::Camera* pCamera, unsigned width, unsigned height)
{
    if (!m_pScreen || m_pScreen->getWidth() != width || m_pScreen->getHeight() != height) {
        if (m_pScreen)
            GetRoot().destroyRenderTarget(m_pScreen);
        // Wholly on the screen, so that all of it can be read back.
        Ogre::NameValuePairList options{{"left", "0"}, {"top", "0"}};
        m_pScreen = GetRoot().createRenderWindow("ContentScreen", width, height, false, &options);
    }
    m_pScreen->removeAllViewports();
    Ogre::Viewport* pViewport = m_pScreen->addViewport(pCamera);
    pViewport->setBackgroundColour(kBackground);
    pViewport->setOverlaysEnabled(false);
    pCamera->setAspectRatio(static_cast<float>(width) / static_cast<float>(height));
    m_pScreen->update(true);
    m_pScreen->removeAllViewports();
    unsigned long window = 0;
    m_pScreen->getCustomAttribute("WINDOW", &window);
    // The window was placed at 0,0, so the read starts at the screen's corner.
    return CXProbe().ReadPicture(window, 0, 0, static_cast<int>(width), static_cast<int>(height));
}

void CContentEngine::SavePng(const std::string& path, const std::vector<unsigned char>& rgb, unsigned width, unsigned height)
{
    Content::CImage image(static_cast<int>(width), static_cast<int>(height));
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            // Rows of width*3 bytes: at width 64, pixel (2, 1) starts at (64 + 2) * 3 = 198.
            const size_t i = (static_cast<size_t>(y) * width + x) * 3;
            // Bytes are scaled to 0..1, and every pixel is opaque.
            image.Set(static_cast<int>(x), static_cast<int>(y), {rgb[i] / 255.0f, rgb[i + 1] / 255.0f, rgb[i + 2] / 255.0f, 1.0f});
        }
    std::ofstream(path, std::ios::binary) << Content::EncodePng(image, true);
}

std::vector<std::string> CContentEngine::GetLog() const
{
    return m_Log.GetLines();
}

std::vector<std::string> CContentEngine::GetWarnings() const
{
    return m_Warnings.GetLines();
}

void CContentEngine::ClearLog()
{
    // Both lists are cleared together, so GetLog and GetWarnings cover the same span.
    m_Log.Clear();
    m_Warnings.Clear();
}
