// The scene's sound effects ("OgreBASS"): each effect is read from the
// engine's resource groups into a sample of our audio library with one
// channel, kept by name; plays through OpenAL, with a listener that follows
// the camera.
//
//   CBASSSoundManager manager;
//   if (manager.Init()) {                       // initialises the library for the process
//       manager.LoadSound("Ambient", "ambient01.ogg", true);
//       manager.GetSound("Ambient")->Play(false);
//   }
//
// Main thread only; the library mixes on threads of its own.
#pragma once

#include "platform/audio/AudioLibrary.h"

#include <OgreVector.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace Ogre
{
class SceneNode;
}

class CBASSSound
{
public:
    explicit CBASSSound(bool b3D) : m_b3D(b3D) {}

    // Restart: from the beginning; otherwise a paused sound resumes and a
    // playing one plays on. Each call is false when there is no channel.
    bool Play(bool bRestart);
    // Also drops the sound from what ResumeAll brings back: its owner paused it.
    void Pause();
    bool IsPlaying();
    // Percentages: the channel plays at volume x scale.
    bool SetVolume(float percent);
    void SetVolumeScale(float percent);
    bool SetMinMaxDistance(float minimum, float maximum);
    bool SetPosition(const Ogre::Vector3& position);
    std::string GetName() const { return m_Name; }
    bool Is3D() const { return m_b3D; }
    // The scene node whose world position Update3DPositions gives a 3D sound
    // (not owned). The pond places its sounds with SetPosition instead.
    void SetNode(Ogre::SceneNode* pNode) { m_pNode = pNode; }

    // Set by PauseAll when it paused the sound as it played; ResumeAll plays
    // on just those.
    bool m_bResume = false;
    HCHANNEL m_hChannel = 0;

private:
    friend class CBASSSoundManager;
    bool ApplyVolume();

    const bool m_b3D;
    std::string m_Name;
    bool m_bLooped = false;
    float m_fVolume = 0.0f;
    float m_fVolumeScale = 1.0f;
    HSAMPLE m_hSample = 0;
    Ogre::SceneNode* m_pNode = nullptr;
};

class CBASSSoundManager
{
public:
    CBASSSoundManager() = default;
    // Frees every sample and the library (for the music too) when Init succeeded.
    ~CBASSSoundManager();
    CBASSSoundManager(const CBASSSoundManager&) = delete;
    CBASSSoundManager& operator=(const CBASSSoundManager&) = delete;

    // Version check, library start with 3D, the device list in the log.
    bool Init();
    // False when not initialised, when the name is taken (the first sound
    // stays), or when the file is missing or cannot be decoded (logged).
    bool LoadSound(const std::string& name, const std::string& file, bool bLooped);
    bool Load3DSound(const std::string& name, const std::string& file, bool bLooped);
    // Reads the file into the sound's sample and channel. Throws the engine's
    // file-not-found exception when no resource group holds the file.
    bool CreateSound(CBASSSound& sound, const std::string& name, const std::string& file, bool bLooped);

    // Each answers false or null while not initialised; indices follow the
    // names' byte order.
    bool HasSound(const std::string& name) const;
    CBASSSound* GetSound(const std::string& name) const;
    std::size_t GetSoundCount() const { return m_Sounds.size(); }
    CBASSSound* GetSoundAt(std::size_t index) const;

    // Stops at the first sound that fails: it and those after keep their volume.
    bool SetAllVolumes(int percent);
    // Pauses what plays and remembers it; a second pause adds what plays since.
    void PauseAll();
    // Plays on what PauseAll paused and nobody paused since: a one-shot that
    // had ended stays silent, a loop its owner stopped stays stopped.
    void ResumeAll();

    // Engine vectors, one unit = one metre of the library.
    bool SetListenerPosition(const Ogre::Vector3& position);
    bool SetListenerOrientation(const Ogre::Vector3& front, const Ogre::Vector3& top);
    // Moves the 3D sounds that follow a scene node; time is not used.
    void Update3DPositions(float time);

    bool m_bInitialised = false;
    // Cleared by PauseAll, set by ResumeAll.
    bool m_bPlaying = true;
    std::map<std::string, std::unique_ptr<CBASSSound>> m_Sounds;

private:
    bool Load(const std::string& name, const std::string& file, bool bLooped, bool b3D);
};

// The symbolic name of the library's last error, for log lines.
std::string BASSErrorString();
// The symbolic name of an error code; a code without one as its number.
std::string BASSErrorName(int code);

// One channel paused, or played on from where it stood (not from the start).
// False for no channel.
bool ChannelPause(HCHANNEL hChannel);
bool ChannelPlay(HCHANNEL hChannel);
