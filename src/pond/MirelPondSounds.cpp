// The pond's sound effects: the ambient loop, the dragonflies' wing sound,
// splashes and drops loaded into the base's sound manager and grouped for the
// parts of the pond that play them; the switches and the effect volume the
// shell sets; the listener that follows the camera every frame.
#include "pond/MirelPond.h"

#include "Engine/util/StringUtils.h"
#include "audio/BASSSoundManager.h"
#include "pond/MultiCameraClockWater.h"

#include <OgreCamera.h>
#include <OgreStringConverter.h>

namespace
{
// Farther than this the wing sound grows no quieter: in effect never.
constexpr float kWingSoundMaxDistance = 1000000.0f;
} // namespace

bool CMirelPond::CreateSounds()
{
    // No device or no library: the pond runs silent, every switch only stores its flag.
    if (!CreateSoundManager())
        return false;
    m_pSoundManager->LoadSound("Ambient", "ambient01.ogg", true);
    const std::string wing = FormatString("dragonfly0%i", 1);
    if (m_pSoundManager->Load3DSound(wing, wing + ".ogg", true)) {
        m_WingSoundPicker.Add(static_cast<int>(m_WingSounds.size()));
        m_WingSounds.push_back(m_pSoundManager->GetSound(wing));
    }
    for (int i = 1; i <= 3; ++i) {
        const std::string name = FormatString("splash_%i_01", i);
        if (m_pSoundManager->LoadSound(name, name + ".ogg", false)) {
            m_SplashSoundPicker.Add(static_cast<int>(m_SplashSounds.size()));
            m_SplashSounds.push_back(m_pSoundManager->GetSound(name));
        }
    }
    for (int i = 1; i <= 3; ++i) {
        const std::string name = FormatString("water_drop_%i_01", i);
        if (m_pSoundManager->LoadSound(name, name + ".ogg", false))
            m_WaterDropSounds.push_back(m_pSoundManager->GetSound(name));
    }
    HandDropsToWater();
    AddDragonflySounds();
    // The option's percent as it is, without the base volume: SetSoundsVolume applies that later.
    const int volume = Ogre::StringConverter::parseInt(m_SceneOptions["SoundsVolume"]);
    SetSoundVolume(volume);
    m_pSoundManager->SetAllVolumes(volume);
    return true;
}

// The water was built with the scene, before the sounds existed: its last
// whole-surface emitter, the one that plays drops, gets them now.
void CMirelPond::HandDropsToWater()
{
    if (!m_pWater)
        return;
    const std::vector<TWaveEmitter>& emitters = m_pWater->GetEmitters();
    for (int i = static_cast<int>(emitters.size()) - 1; i >= 0; --i) {
        const TWaveEmitter& emitter = emitters[static_cast<size_t>(i)];
        if (emitter.m_XMin < 0 || emitter.m_XMax < 0 || emitter.m_YMin < 0 || emitter.m_YMax < 0) {
            m_pWater->SetWaveSounds(i, m_WaterDropSounds);
            return;
        }
    }
}

void CMirelPond::AddDragonflySounds()
{
    const float minDistance = m_TuningControl.GetParameter("DragonFlySoundMinDist").Get();
    for (size_t i = 0; i < m_WingSounds.size(); ++i) {
        m_WingSoundPicker.m_LastIndex = static_cast<int>(i);
        m_WingSounds[i]->SetMinMaxDistance(minDistance, kWingSoundMaxDistance);
        m_Dragonfly.AddSound(m_WingSounds[i]);
    }
}

void CMirelPond::SetSoundPlaying(const std::string& name, bool bPlay)
{
    CBASSSound* pSound = m_pSoundManager ? m_pSoundManager->GetSound(name) : nullptr;
    if (!pSound)
        return;
    // Play without restart: a paused sound goes on where it stopped.
    if (bPlay && !pSound->IsPlaying())
        pSound->Play(false);
    else if (!bPlay && pSound->IsPlaying())
        pSound->Pause();
}

void CMirelPond::EnableAmbientSound(bool bEnable)
{
    m_AmbientEnabled = bEnable;
    SetSoundPlaying("Ambient", bEnable);
}

void CMirelPond::EnableMusic(bool bEnable)
{
    // The scene loads no "Music": the flag is what the first frame reads.
    m_MusicEnabled = bEnable;
    SetSoundPlaying("Music", bEnable);
}

// Switching a kind of effect on starts none of them: each plays when its cause comes next.
void CMirelPond::EnableSplashSounds(bool bEnable)
{
    m_SplashSoundsEnabled = bEnable;
    if (!bEnable)
        for (int i = 1; i <= 3; ++i)
            SetSoundPlaying(FormatString("splash_%i_01", i), false);
}

void CMirelPond::EnableWaterDropSounds(bool bEnable)
{
    m_WaterDropSoundsEnabled = bEnable;
    if (m_pWater)
        m_pWater->SetSoundsEnabled(bEnable);
    if (!bEnable)
        for (int i = 1; i <= 3; ++i)
            SetSoundPlaying(FormatString("water_drop_%i_01", i), false);
}

void CMirelPond::EnableDragonflySounds(bool bEnable)
{
    m_DragonflySoundsEnabled = bEnable;
    UpdateDragonflySound();
}

void CMirelPond::UpdateDragonflySound()
{
    m_Dragonfly.SetSoundEnabled(m_DragonflySoundsEnabled);
    if (!m_DragonflySoundsEnabled)
        SetSoundPlaying(FormatString("dragonfly0%i", 1), false);
}

void CMirelPond::SetSoundsVolume(int percent)
{
    m_SoundsVolume = percent;
    if (!m_pSoundManager)
        return;
    const float volume = static_cast<float>(m_SoundsBaseVolume * percent) / 100.0f;
    for (size_t i = 0; i < m_pSoundManager->GetSoundCount(); ++i) {
        CBASSSound* pSound = m_pSoundManager->GetSoundAt(i);
        if (pSound->GetName() != "Music")
            pSound->SetVolume(volume);
    }
    for (CBASSSound* pSound : m_WingSounds)
        pSound->SetVolume(volume);
}

void CMirelPond::PauseSounds()
{
    BaseApplication::PauseSounds();
}

// Plays on what the pause stopped; the wing loop comes back only with a
// dragonfly in the air, as the flight pauses it when one leaves.
void CMirelPond::ResumeSounds()
{
    if (m_pSoundManager)
        BaseApplication::ResumeSounds();
}

void CMirelPond::UpdateSounds()
{
    if (!m_pSoundManager)
        return;
    // The loops start with the first frame, unless switched off by then.
    if (m_StartLoopingSounds) {
        CBASSSound* pAmbient = m_pSoundManager->GetSound("Ambient");
        if (pAmbient && m_AmbientEnabled)
            pAmbient->Play(true);
        CBASSSound* pMusic = m_pSoundManager->GetSound("Music");
        if (pMusic && m_MusicEnabled)
            pMusic->Play(true);
        m_StartLoopingSounds = false;
    }
    m_pSoundManager->SetListenerPosition(m_pCamera->getDerivedPosition());
    m_pSoundManager->SetListenerOrientation(m_pCamera->getDerivedDirection(), m_pCamera->getDerivedUp());
    m_pSoundManager->Update3DPositions(0);
}
