// Sound effects on our audio library's samples, read from the engine's
// resource groups.
#include "BASSSoundManager.h"

#include "Engine/util/EngineLog.h"

#include <OgreDataStream.h>
#include <OgreException.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneNode.h>

#include <iterator>

namespace
{
// Logged between the star rows of Init's banner.
const char* const kVersionText = "OgreBASS v1.00";

// Copies the engine vector into the library's 3D vector component by component, with no axis swap
// or scaling, so engine units reach the library unchanged.
BASS_3DVECTOR ToBass(const Ogre::Vector3& v)
{
    return {v.x, v.y, v.z};
}

// The library may report a device without a name or driver; a null pointer becomes an empty string
// so Init's log line can still be built.
std::string Text(const char* pText)
{
    return pText ? pText : "";
}
} // namespace

// With no channel the library is not called and the answer is false; otherwise the answer is
// whatever the library's play call returns.
bool CBASSSound::Play(bool bRestart)
{
    return m_hChannel && BASS_ChannelPlay(m_hChannel, bRestart ? TRUE : FALSE);
}

// Clears the resume mark first, and does so even without a channel, so a ResumeAll after an
// earlier PauseAll leaves this sound paused.
void CBASSSound::Pause()
{
    m_bResume = false;
    if (m_hChannel)
        BASS_ChannelPause(m_hChannel);
}

// Only the playing state counts; a paused or stopped channel answers false, which is how PauseAll
// picks what to mark.
bool CBASSSound::IsPlaying()
{
    return m_hChannel && BASS_ChannelIsActive(m_hChannel) == BASS_ACTIVE_PLAYING;
}

// The channel's level is the product of the two fractions: SetVolume(80) with SetVolumeScale(50)
// gives 0.8 × 0.5 = 0.4.
bool CBASSSound::ApplyVolume()
{
    return m_hChannel && BASS_ChannelSetAttribute(m_hChannel, BASS_ATTRIB_VOL, m_fVolume * m_fVolumeScale);
}

// Without a channel the stored volume stays unchanged; otherwise the fraction is stored, so a
// later SetVolumeScale applies it again.
bool CBASSSound::SetVolume(float percent)
{
    if (!m_hChannel)
        return false;
    m_fVolume = percent / 100.0f;
    return ApplyVolume();
}

// The scale is stored even when there is no channel, and the apply result is not reported to the
// caller.
void CBASSSound::SetVolumeScale(float percent)
{
    m_fVolumeScale = percent / 100.0f;
    ApplyVolume();
}

// The -1 arguments leave the 3D mode, cone angles and outer volume as they are; only the two
// distances change, and BASS_Apply3D makes them take effect.
bool CBASSSound::SetMinMaxDistance(float minimum, float maximum)
{
    if (!m_hChannel)
        return false;
    const bool bSet = BASS_ChannelSet3DAttributes(m_hChannel, -1, minimum, maximum, -1, -1, -1.0f);
    BASS_Apply3D();
    return bSet;
}

// Null velocity and orientation leave those unchanged; the return reflects the position call only,
// not BASS_Apply3D.
bool CBASSSound::SetPosition(const Ogre::Vector3& position)
{
    if (!m_hChannel)
        return false;
    const BASS_3DVECTOR where = ToBass(position);
    const bool bSet = BASS_ChannelSet3DPosition(m_hChannel, &where, nullptr, nullptr);
    BASS_Apply3D();
    return bSet;
}

// Without a successful Init there are no samples and the library was not started, so nothing is
// freed or logged.
CBASSSoundManager::~CBASSSoundManager()
{
    if (!m_bInitialised)
        return;
    // The samples are freed before BASS_Free, while the library still knows their handles.
    for (auto& [name, pSound] : m_Sounds)
        BASS_SampleFree(pSound->m_hSample);
    m_Sounds.clear();
    BASS_Free();
    EngineLog("*** --- BASS shutdown");
}

// The banner is logged before any check, so a failed attempt still shows in the log.
// m_bInitialised is set only at the very end, so after any failure Load, HasSound and the other
// guarded methods refuse, and the destructor skips BASS_Free.
bool CBASSSoundManager::Init()
{
    const std::string stars(41, '*');
    EngineLog(stars);
    EngineLog("*** ---   Initialising OgreBASS   --- ***");
    EngineLog(std::string("*** ---       ") + kVersionText + "      --- ***");
    EngineLog(stars);
    // The version is checked before BASS_Init, so a mismatch leaves the library untouched.
    if ((BASS_GetVersion() >> 16) != 0x0204) {
        EngineLog("*** --- Incorrect BASS version");
        return false;
    }
    if (!BASS_Init(-1, 44100, BASS_DEVICE_3D, nullptr, nullptr)) {
        EngineLog("*** --- BASS initialization failed, Error: " + BASSErrorString());
        return false;
    }
    // With unit factors one engine unit counts as one library metre, matching the header's
    // listener contract.
    BASS_Set3DFactors(1.0f, 1.0f, 1.0f);
    BASS_Apply3D();
    const DWORD inUse = BASS_GetDevice();
    BASS_DEVICEINFO info{};
    // The loop ends at the first index the library has no device for; disabled devices are skipped
    // and the device in use is marked active.
    for (DWORD device = 0; BASS_GetDeviceInfo(device, &info); ++device) {
        if (!(info.flags & BASS_DEVICE_ENABLED))
            continue;
        const std::string names = Text(info.name) + " Driver: " + Text(info.driver);
        EngineLog((device == inUse ? "*** --- Active device: " : "*** --- Device: ") + names);
    }
    m_bInitialised = true;
    EngineLog("*** --- BASS successfully initialized");
    return true;
}

bool CBASSSoundManager::LoadSound(const std::string& name, const std::string& file, bool bLooped)
{
    return Load(name, file, bLooped, false);
}

bool CBASSSoundManager::Load3DSound(const std::string& name, const std::string& file, bool bLooped)
{
    return Load(name, file, bLooped, true);
}

bool CBASSSoundManager::Load(const std::string& name, const std::string& file, bool bLooped, bool b3D)
{
    // A taken name is refused before any file is read, so the first sound under that name stays.
    if (!m_bInitialised || m_Sounds.count(name))
        return false;
    // The sound reaches the map only after CreateSound succeeds, so a failed load leaves no entry
    // behind.
    auto pSound = std::make_unique<CBASSSound>(b3D);
    // A missing file is one sound less, not a scene that fails to start.
    try {
        if (!CreateSound(*pSound, name, file, bLooped))
            return false;
    } catch (const Ogre::Exception& e) {
        EngineLog("*** --- Error loading sound " + file + ": " + e.getDescription());
        return false;
    }
    EngineLog(std::string(b3D ? "*** --- Loaded 3D sound: " : "*** --- Loaded sound: ") + file +
              (bLooped ? "(Looped)" : ""));
    m_Sounds.emplace(name, std::move(pSound));
    return true;
}

bool CBASSSoundManager::CreateSound(CBASSSound& sound, const std::string& name, const std::string& file, bool bLooped)
{
    // Every lookup failure is turned into the engine's file-not-found exception, which Load
    // catches and logs.
    Ogre::ResourceGroupManager* pGroups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (!pGroups)
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "Unable to find Ogre::ResourceGroupManager",
                    "CBASSSoundManager::CreateSound()");
    Ogre::DataStreamPtr pStream;
    try {
        // findGroupContainingResource throws when no group holds the file; the rethrow keeps the
        // original description.
        pStream = pGroups->openResource(file, pGroups->findGroupContainingResource(file));
    } catch (const Ogre::Exception& e) {
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, e.getDescription(), "CBASSSoundManager::CreateSound()");
    }
    if (!pStream)
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "Cannot open " + file, "CBASSSoundManager::CreateSound()");

    // The library decodes the block into a buffer of its own.
    HSAMPLE hSample = 0;
    {
        // The whole stream is read into memory here, and the block's scope ends right after the
        // load, so the copy is freed at once.
        Ogre::MemoryDataStream block(pStream);
        const DWORD size = static_cast<DWORD>(block.size());
        if (sound.Is3D()) {
            // A maximum of one playback gives each sample a single channel, which the sound keeps
            // for its whole life.
            hSample = BASS_SampleLoad(TRUE, block.getPtr(), 0, size, 1, BASS_SAMPLE_3D);
            if (hSample)
                BASS_ChannelSet3DAttributes(hSample, BASS_3DMODE_NORMAL, 0.0f, 0.0f, 360, 360, -1.0f);
        } else {
            hSample = BASS_SampleLoad(TRUE, block.getPtr(), 0, size, 1, 0);
        }
    }
    if (!hSample) {
        EngineLog("*** --- Error creating sound " + file + " Error: " + BASSErrorString());
        return false;
    }
    // If no channel is available, the sample is freed and the sound's handles stay zero, so Load
    // discards it.
    const HCHANNEL hChannel = BASS_SampleGetChannel(hSample, FALSE);
    if (!hChannel) {
        EngineLog("*** --- Error getting channel for " + file + " Error: " + BASSErrorString());
        BASS_SampleFree(hSample);
        return false;
    }
    // The handles are stored only after both exist, so a sound that fails creation never holds a
    // partial pair.
    sound.m_hSample = hSample;
    sound.m_hChannel = hChannel;
    sound.m_bLooped = bLooped;
    sound.m_Name = name;
    // Setting BASS_SAMPLE_LOOP under the same mask changes only the loop bit of the channel's
    // flags.
    if (bLooped)
        BASS_ChannelFlags(hChannel, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP);
    return true;
}

bool CBASSSoundManager::HasSound(const std::string& name) const
{
    return m_bInitialised && m_Sounds.count(name) != 0;
}

// The pointer is not owning and stays valid only while the manager keeps the map entry.
CBASSSound* CBASSSoundManager::GetSound(const std::string& name) const
{
    if (!m_bInitialised)
        return nullptr;
    const auto found = m_Sounds.find(name);
    return found == m_Sounds.end() ? nullptr : found->second.get();
}

CBASSSound* CBASSSoundManager::GetSoundAt(std::size_t index) const
{
    if (!m_bInitialised || index >= m_Sounds.size())
        return nullptr;
    // std::next walks the map, so the cost grows with the index; with the names "Ambient" and
    // "Birds", index 0 is "Ambient".
    return std::next(m_Sounds.begin(), static_cast<std::ptrdiff_t>(index))->second.get();
}

bool CBASSSoundManager::SetAllVolumes(int percent)
{
    if (!m_bInitialised)
        return false;
    for (auto& [name, pSound] : m_Sounds) {
        if (!pSound->m_hChannel)
            return false;
        // Sets the volume fraction directly, so each sound's scale still applies: 60 gives 0.6 ×
        // scale.
        pSound->m_fVolume = static_cast<float>(percent) / 100.0f;
        if (!pSound->ApplyVolume())
            return false;
    }
    return true;
}

void CBASSSoundManager::PauseAll()
{
    for (auto& [name, pSound] : m_Sounds) {
        // Pauses through the library instead of CBASSSound::Pause, because Pause would clear the
        // mark that was just set; sounds not playing keep any earlier mark.
        if (pSound->IsPlaying()) {
            pSound->m_bResume = true;
            BASS_ChannelPause(pSound->m_hChannel);
        }
    }
    m_bPlaying = false;
}

void CBASSSoundManager::ResumeAll()
{
    // Playing every channel would fire each one-shot that had long ended.
    for (auto& [name, pSound] : m_Sounds) {
        // Resumes without restarting and clears every mark, so a second ResumeAll plays nothing.
        if (pSound->m_bResume)
            BASS_ChannelPlay(pSound->m_hChannel, FALSE);
        pSound->m_bResume = false;
    }
    m_bPlaying = true;
}

bool CBASSSoundManager::SetListenerPosition(const Ogre::Vector3& position)
{
    const BASS_3DVECTOR where = ToBass(position);
    // Only the position changes; the listener's velocity and orientation stay as they are.
    const bool bSet = BASS_Set3DPosition(&where, nullptr, nullptr, nullptr);
    BASS_Apply3D();
    return bSet;
}

bool CBASSSoundManager::SetListenerOrientation(const Ogre::Vector3& front, const Ogre::Vector3& top)
{
    const BASS_3DVECTOR ahead = ToBass(front);
    const BASS_3DVECTOR up = ToBass(top);
    // Only the orientation changes; the listener's position stays where SetListenerPosition put
    // it.
    const bool bSet = BASS_Set3DPosition(nullptr, nullptr, &ahead, &up);
    BASS_Apply3D();
    return bSet;
}

void CBASSSoundManager::Update3DPositions(float)
{
    for (auto& [name, pSound] : m_Sounds) {
        if (!pSound->Is3D() || !pSound->m_pNode)
            continue;
        // Uses the node's derived, world-space position, not its position relative to its parent.
        const BASS_3DVECTOR where = ToBass(pSound->m_pNode->_getDerivedPosition());
        BASS_ChannelSet3DPosition(pSound->m_hChannel, &where, nullptr, nullptr);
        BASS_Apply3D();
    }
}

std::string BASSErrorString()
{
    return BASSErrorName(BASS_ErrorGetCode());
}

std::string BASSErrorName(int code)
{
    // The table is searched in order; a code missing from it comes back as its decimal text, so 99
    // gives "99".
    struct Name
    {
        int code;
        const char* pName;
    };
    static const Name names[] = {
        {0, "BASS_OK"},
        {1, "BASS_ERROR_MEM"},
        {2, "BASS_ERROR_FILEOPEN"},
        {3, "BASS_ERROR_DRIVER"},
        {4, "BASS_ERROR_BUFLOST"},
        {5, "BASS_ERROR_HANDLE"},
        {6, "BASS_ERROR_FORMAT"},
        {7, "BASS_ERROR_POSITION"},
        {8, "BASS_ERROR_INIT"},
        {9, "BASS_ERROR_START"},
        {14, "BASS_ERROR_ALREADY"},
        {18, "BASS_ERROR_NOCHAN"},
        {19, "BASS_ERROR_ILLTYPE"},
        {20, "BASS_ERROR_ILLPARAM"},
        {21, "BASS_ERROR_NO3D"},
        {22, "BASS_ERROR_NOEAX"},
        {23, "BASS_ERROR_DEVICE"},
        {24, "BASS_ERROR_NOPLAY"},
        {25, "BASS_ERROR_FREQ"},
        {27, "BASS_ERROR_NOTFILE"},
        {29, "BASS_ERROR_NOHW"},
        {31, "BASS_ERROR_EMPTY"},
        {32, "BASS_ERROR_NONET"},
        {33, "BASS_ERROR_CREATE"},
        {34, "BASS_ERROR_NOFX"},
        {37, "BASS_ERROR_NOTAVAIL"},
        {38, "BASS_ERROR_DECODE"},
        {39, "BASS_ERROR_DX"},
        {40, "BASS_ERROR_TIMEOUT"},
        {41, "BASS_ERROR_FILEFORM"},
        {42, "BASS_ERROR_SPEAKER"},
        {43, "BASS_ERROR_VERSION"},
        {44, "BASS_ERROR_CODEC"},
        {45, "BASS_ERROR_ENDED"},
        {-1, "BASS_ERROR_UNKNOWN"},
    };
    for (const Name& name : names)
        if (name.code == code)
            return name.pName;
    return std::to_string(code);
}

bool ChannelPause(HCHANNEL hChannel)
{
    // Returns the library's result as a bool; ChannelPlay below passes FALSE for restart, so the
    // channel goes on from where it stood.
    return BASS_ChannelPause(hChannel) != FALSE;
}

bool ChannelPlay(HCHANNEL hChannel)
{
    return BASS_ChannelPlay(hChannel, FALSE) != FALSE;
}
