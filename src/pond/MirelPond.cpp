#include "MirelPond.h"

#include "Engine/SceneLoader/SceneLoader.h"
#include "Engine/util/ResourceText.h"
#include "audio/BASSSoundManager.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreStringConverter.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace
{
// The scene list names one scene per row: pack, its values file, its sky.
std::vector<std::string> FirstSceneRow()
{
    std::vector<std::string> fields;
    for (const std::string& line : LoadStringsFromFile("pond_scenes.txt")) {
        std::istringstream row(line);
        for (std::string field; row >> field;)
            fields.push_back(field);
        if (!fields.empty())
            break;
    }
    return fields;
}
} // namespace

CMirelPond::~CMirelPond() = default;

bool CMirelPond::frameStarted(const Ogre::FrameEvent& evt)
{
    // The clock first: everything after it reads this frame's time.
    UpdateClock(evt);
    // The further windows copy the main camera once it has moved for this frame.
    SyncCameras();
    return UpdateFrame(evt);
}

void CMirelPond::CreateScene()
{
    const std::vector<std::string> row = FirstSceneRow();
    if (row.empty())
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "pond_scenes.txt names no scene", "CMirelPond::CreateScene");
    // A pack that cannot be built at all would leave an empty pond: the start
    // fails as for a broken archive.
    CSceneLoader loader;
    if (!loader.Load(row[0].c_str(), m_pSceneManager))
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "Scene pack " + row[0] + " cannot be built", "CMirelPond::CreateScene");

    // The pack's first camera frames the pond; "Camera" rides on its node.
    Ogre::Camera* pPackCamera = nullptr;
    for (const auto& [name, pCamera] : m_pSceneManager->getCameras()) {
        if (!pPackCamera || name < pPackCamera->getName())
            pPackCamera = pCamera;
    }
    m_pCamera = m_pSceneManager->createCamera("Camera");
    if (pPackCamera && pPackCamera->getParentSceneNode()) {
        m_pCamera->setFOVy(pPackCamera->getFOVy());
        m_pCamera->setNearClipDistance(pPackCamera->getNearClipDistance());
        m_pCamera->setFarClipDistance(pPackCamera->getFarClipDistance());
        pPackCamera->getParentSceneNode()->attachObject(m_pCamera);
    } else {
        m_pSceneManager->getRootSceneNode()->createChildSceneNode("Camera")->attachObject(m_pCamera);
    }

    auto value = [this](const char* path) { return m_TuningControl.GetParameter(path).Get(); };
    // Started without options (tests of the engine base), the defaults stand.
    const auto values = m_SceneOptions.find("values.txt");
    if (values != m_SceneOptions.end() && !values->second.empty())
        m_TuningControl.LoadFromFile(values->second, 2);
    m_pSceneManager->setAmbientLight(Ogre::ColourValue::White);
    m_pSceneManager->setFog(value("FogEnable") != 0 ? Ogre::FOG_LINEAR : Ogre::FOG_NONE,
        Ogre::ColourValue(value("FogColorR") / 255, value("FogColorG") / 255, value("FogColorB") / 255), 0,
        value("FogStart"), value("FogEnd"));
    if (m_pSceneManager->hasLight("Omni01")) {
        // Dots in the pack's name would split the key: they become "_".
        std::string pack = row[0];
        std::replace(pack.begin(), pack.end(), '.', '_');
        const std::string key = "Scene." + pack + ".Omni01.";
        m_pSceneManager->getLight("Omni01")->setAttenuation(value((key + "Range").c_str()),
            value((key + "AttenuationConst").c_str()), value((key + "AttenuationLinear").c_str()),
            value((key + "AttenuationQuadratic").c_str()));
    }
    // The volume solids only shape where the fish may swim.
    for (const auto& [name, pObject] : m_pSceneManager->getMovableObjects("Entity")) {
        if (name.rfind("Bbox", 0) == 0)
            pObject->setVisible(false);
    }

    CreateSoundManager();
    const auto volume = m_SceneOptions.find("SoundsVolume");
    if (volume != m_SceneOptions.end())
        SetSoundVolume(Ogre::StringConverter::parseInt(volume->second));
}

void CMirelPond::EnableMusic(bool bEnable)
{
    m_bMusicEnabled = bEnable;
    if (!m_pSoundManager)
        return;
    const auto found = m_pSoundManager->m_Sounds.find("Music");
    if (found == m_pSoundManager->m_Sounds.end() || !found->second->m_hChannel)
        return;
    found->second->m_bPlaying = bEnable;
    if (bEnable)
        ChannelPlay(found->second->m_hChannel);
    else
        ChannelPause(found->second->m_hChannel);
}
