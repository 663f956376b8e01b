/*
 * Lets each window show a scene rendered at a smaller size. AddWindow makes an offscreen texture
 * per window and hands back its render target for the scene. After resources load, CreateQuads
 * gives every window a viewport onto a shared scene manager and camera, where one full-screen quad
 * shows that window's texture. Release undoes all of this and must run before the root is
 * destroyed.
 */
#include "DisplayModeScaler.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <Ogre.h>
#include <OgreRectangle2D.h>

namespace
{
// The quad's material in the resource archive; each window shows a clone.
const char kQuadMaterial[] = "DisplayModeScale";
} // namespace

CDisplayModeScaler::~CDisplayModeScaler()
{
    Release();
}

Ogre::RenderTarget* CDisplayModeScaler::AddWindow(
    Ogre::RenderWindow* pWindow, unsigned width, unsigned height, unsigned fsaa)
{
    CScaledWindow scaled;
    scaled.m_pWindow = pWindow;
    // The texture name comes from the window name, so each window gets its own texture. It has no
    // mipmaps, and the fsaa level comes from the caller.
    scaled.m_pTexture = Ogre::TextureManager::getSingleton().createManual(
        FormatString("DisplayMode %s", pWindow->getName().c_str()), Ogre::RGN_INTERNAL, Ogre::TEX_TYPE_2D, width,
        height, 0, Ogre::PF_BYTE_RGB, Ogre::TU_RENDERTARGET, nullptr, false, fsaa);
    m_Windows.push_back(scaled);
    return scaled.m_pTexture->getBuffer()->getRenderTarget();
}

void CDisplayModeScaler::CreateQuads(Ogre::Root* pRoot)
{
    // With no windows, no scene manager or camera is made, and Release then has nothing to
    // destroy.
    if (m_Windows.empty())
        return;
    m_pRoot = pRoot;
    m_pSceneManager = pRoot->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "DisplayMode");
    m_pCamera = m_pSceneManager->createCamera("DisplayMode");

    const Ogre::MaterialPtr pBase = Ogre::MaterialManager::getSingleton().getByName(kQuadMaterial);
    // The mask gets one bit per window, so a viewport's mask matches only the quad with the same
    // bit.
    unsigned mask = 1;
    for (CScaledWindow& scaled : m_Windows) {
        if (!pBase) {
            EngineLog(FormatString("Display mode: no material %s", kQuadMaterial));
            // Without the base material, no window gets a quad or a viewport. Release skips the
            // null quads and materials.
            break;
        }
        scaled.m_pMaterial = pBase->clone(FormatString("%s %s", kQuadMaterial, scaled.m_pWindow->getName().c_str()));
        scaled.m_pMaterial->getTechnique(0)->getPass(0)->getTextureUnitState(0)->setTexture(scaled.m_pTexture);

        // Corners in clip space: the quad ignores the camera.
        scaled.m_pQuad = new Ogre::Rectangle2D(true);
        scaled.m_pQuad->setCorners(-1.0f, 1.0f, 1.0f, -1.0f);
        scaled.m_pQuad->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
        scaled.m_pQuad->setMaterial(scaled.m_pMaterial);
        // Each window's viewport sees only its own quad.
        scaled.m_pQuad->setVisibilityFlags(mask);
        m_pSceneManager->getRootSceneNode()->attachObject(scaled.m_pQuad);

        Ogre::Viewport* pViewport = scaled.m_pWindow->addViewport(m_pCamera);
        pViewport->setVisibilityMask(mask);
        // The quad covers every pixel.
        pViewport->setClearEveryFrame(false);
        pViewport->setOverlaysEnabled(false);
        mask <<= 1;
    }
}

void CDisplayModeScaler::Release()
{
    for (CScaledWindow& scaled : m_Windows) {
        if (scaled.m_pQuad) {
            scaled.m_pQuad->detachFromParent();
            delete scaled.m_pQuad;
        }
        if (scaled.m_pMaterial)
            Ogre::MaterialManager::getSingleton().remove(scaled.m_pMaterial);
        if (scaled.m_pTexture)
            Ogre::TextureManager::getSingleton().remove(scaled.m_pTexture);
    }
    m_Windows.clear();
    // A second Release finds an empty list and null pointers and does nothing, which matters
    // because the destructor calls it again.
    if (m_pRoot && m_pSceneManager)
        m_pRoot->destroySceneManager(m_pSceneManager);
    m_pSceneManager = nullptr;
    m_pCamera = nullptr;
    m_pRoot = nullptr;
}
