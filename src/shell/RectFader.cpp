/*
 * Draws a screen-filling quad with its own material and sets that material's "color" constant. The
 * constructor only stores the colour and fade time. Create builds the quad, material and node,
 * then applies the stored alpha. Before Create, SetColour only records the alpha. FadeAlpha turns
 * a timer's elapsed time into the alpha to set.
 */
#include "RectFader.h"

#include "Engine/MaterialHelpers.h"
#include "Engine/util/StringUtils.h"

#include <OgreMaterialManager.h>
#include <OgreManualObject.h>
#include <OgreRenderQueue.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include <cmath>
#include <utility>

namespace
{
// After the scene (and the text drawers at 99).
constexpr Ogre::uint8 kRenderQueue = 105;
} // namespace

RectFader::RectFader(Ogre::SceneManager* pSceneManager, float red, float green, float blue, float alpha, float fadeTime)
    : m_fFadeTime(fadeTime), m_pSceneManager(pSceneManager), m_Colour{red, green, blue, alpha}
{
}

RectFader::~RectFader()
{
    // The rectangle stays null when Create never ran.
    if (m_pRectangle)
        m_pSceneManager->destroyManualObject(m_pRectangle);
    m_pMaterial.reset();
}

float RectFader::FadeAlpha(float elapsed, float fadeTime)
{
    // A zero or negative fade time returns 0 at once, which also avoids dividing by zero.
    if (fadeTime <= 0.0f || elapsed >= fadeTime)
        return 0.0f;
    // Example with fadeTime 2: elapsed 0 gives cos(pi) = -1, so alpha 1; elapsed 1 gives cos(pi/2)
    // = 0, so alpha 0.5.
    return 0.5f - 0.5f * std::cos(3.14159265f * (1.0f - elapsed / fadeTime));
}

void RectFader::Create()
{
    // Each fader clones its own uniquely named material, so setting its colour leaves
    // "SimpleColored" and other faders unchanged.
    const std::string materialName = MakeUniqueName("RectFaderMaterial");
    CloneMaterial("SimpleColored", materialName);
    m_pMaterial = Ogre::MaterialManager::getSingleton().getByName(
        materialName, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    if (m_pMaterial) {
        m_pMaterial->load();
        if (Ogre::Technique* pTechnique = m_pMaterial->getTechnique(0)) {
            if (Ogre::Pass* pPass = pTechnique->getPass(0)) {
                // With no depth test or depth write and no culling, the quad covers whatever the
                // depth buffer holds, whichever way it is wound.
                pPass->setDepthWriteEnabled(false);
                pPass->setDepthCheckEnabled(false);
                pPass->setCullingMode(Ogre::CULL_NONE);
            }
        }
    }

    // Made by the scene manager, which queues only the objects it made; the
    // corners are given on the screen, whatever the camera.
    m_pRectangle = m_pSceneManager->createManualObject();
    m_pRectangle->setUseIdentityProjection(true);
    m_pRectangle->setUseIdentityView(true);
    m_pRectangle->begin(materialName, Ogre::RenderOperation::OT_TRIANGLE_LIST, Ogre::RGN_DEFAULT);
    // Corners at plus and minus 1 are the viewport's edges under the identity view and projection
    // set above.
    for (const auto& [x, y] : {std::pair{-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}})
        m_pRectangle->position(x, y, 0.0f);
    m_pRectangle->quad(0, 1, 2, 3);
    m_pRectangle->end();
    // Infinite bounds keep the quad from being culled by the camera's frustum.
    m_pRectangle->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
    m_pRectangle->setRenderQueueGroup(kRenderQueue);

    m_pNode = m_pSceneManager->createSceneNode(MakeUniqueName("RectFaderSceneNode"));
    m_pNode->attachObject(m_pRectangle);
    m_pSceneManager->getRootSceneNode()->addChild(m_pNode);
    SetColour(m_Colour[3]);
}

void RectFader::SetColour(float alpha)
{
    m_Colour[3] = alpha;
    // With no material yet, the alpha is only stored; Create applies it later.
    if (!m_pMaterial)
        return;
    Ogre::Technique* pTechnique = m_pMaterial->getTechnique(0);
    Ogre::Pass* pPass = pTechnique ? pTechnique->getPass(0) : nullptr;
    if (!pPass || !pPass->hasFragmentProgram())
        return;
    const Ogre::GpuProgramParametersSharedPtr& pParameters = pPass->getFragmentProgramParameters();
    // A shader without a "color" constant is left untouched.
    if (pParameters && pParameters->_findNamedConstantDefinition("color"))
        pParameters->setNamedConstant("color", Ogre::Vector4(m_Colour[0], m_Colour[1], m_Colour[2], alpha));
}
