#include "RectFader.h"

#include "Engine/MaterialHelpers.h"
#include "Engine/util/StringUtils.h"

#include <OgreMaterialManager.h>
#include <OgreRectangle2D.h>
#include <OgreRenderQueue.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include <cmath>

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
    if (m_pRectangle) {
        if (m_pRectangle->getParentSceneNode())
            m_pRectangle->detachFromParent();
        delete m_pRectangle;
    }
    m_pMaterial.reset();
}

float RectFader::FadeAlpha(float elapsed, float fadeTime)
{
    if (fadeTime <= 0.0f || elapsed >= fadeTime)
        return 0.0f;
    return 0.5f - 0.5f * std::cos(3.14159265f * (1.0f - elapsed / fadeTime));
}

void RectFader::Create()
{
    m_pRectangle = new Ogre::Rectangle2D(true, Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY);

    const std::string materialName = MakeUniqueName("RectFaderMaterial");
    CloneMaterial("SimpleColored", materialName);
    m_pMaterial = Ogre::MaterialManager::getSingleton().getByName(
        materialName, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    m_pRectangle->setMaterial(m_pMaterial);
    if (m_pMaterial) {
        m_pMaterial->load();
        if (Ogre::Technique* pTechnique = m_pMaterial->getTechnique(0)) {
            if (Ogre::Pass* pPass = pTechnique->getPass(0)) {
                pPass->setDepthWriteEnabled(false);
                pPass->setDepthCheckEnabled(false);
                pPass->setCullingMode(Ogre::CULL_NONE);
            }
        }
    }

    m_pNode = m_pSceneManager->createSceneNode(MakeUniqueName("RectFaderSceneNode"));
    m_pNode->attachObject(m_pRectangle);
    m_pSceneManager->getRootSceneNode()->addChild(m_pNode);

    m_pRectangle->setCorners(-1.0f, 1.0f, 1.0f, -1.0f, true);
    // Always in view, whatever the camera.
    m_pRectangle->setBoundingBox(Ogre::AxisAlignedBox(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f));
    m_pRectangle->setRenderQueueGroup(kRenderQueue);
    SetColour(m_Colour[3]);
}

void RectFader::SetColour(float alpha)
{
    m_Colour[3] = alpha;
    if (!m_pMaterial)
        return;
    Ogre::Technique* pTechnique = m_pMaterial->getTechnique(0);
    Ogre::Pass* pPass = pTechnique ? pTechnique->getPass(0) : nullptr;
    if (!pPass || !pPass->hasFragmentProgram())
        return;
    const Ogre::GpuProgramParametersSharedPtr& pParameters = pPass->getFragmentProgramParameters();
    if (pParameters && pParameters->_findNamedConstantDefinition("color"))
        pParameters->setNamedConstant("color", Ogre::Vector4(m_Colour[0], m_Colour[1], m_Colour[2], alpha));
}
