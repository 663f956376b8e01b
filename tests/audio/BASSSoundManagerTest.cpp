// The sound-effect manager on the real audio library, heard through the
// loopback device, with its sounds in a resource folder of a headless engine.
#include "audio/BASSSoundManager.h"
#include "audio/MusicPlayer.h"

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioLibrary.h"

#include "HeadlessEngine.h"
#include "LoopbackCapture.h"
#include "TestEnvironment.h"
#include "TestSounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Frames in one 10 ms block at the 44100 Hz rate the tests use. Every render and RMS window below
// counts in these blocks: 50 blocks is 22050 frames, the half-second splash.
constexpr std::size_t kBlock = 441;
// The tones: 441 Hz, whole periods per 10 ms block and per file, amplitude 0.5.
constexpr double kTone = 441.0;

// Each test gets a temporary folder of generated sound files registered as a resource location,
// loopback output switched on, and a headless engine that writes its log into m_Log. TearDown
// destroys any manager before the library is freed.
class BASSSoundManagerTest : public CTempDirTest
{
protected:
    void SetUp() override
    {
        CTempDirTest::SetUp();
        // Switched on before any Init in the test, so the device the manager opens is the one
        // RenderLoopback reads.
        UseAudioLoopbackForTests(true);
        const std::string folder = TempPath("sounds");
        std::filesystem::create_directories(folder);
        // The three good files are tones made of whole periods. broken.ogg is 2048 filler bytes
        // with no Ogg structure, and truncated.ogg is a valid tone cut after 3000 bytes; both are
        // expected to fail with BASS_ERROR_FILEFORM.
        const std::pair<const char*, std::string> files[] = {
            {"ambient01.ogg", MakeOggSine(kTone, 1.0, 2)},
            {"dragonfly01.ogg", MakeOggSine(kTone, 1.0, 1)},
            {"splash_1_01.ogg", MakeOggSine(kTone, 0.5, 1)},
            {"broken.ogg", std::string(2048, 'x')},
            {"truncated.ogg", MakeOggSine(kTone, 1.0, 1).substr(0, 3000)},
        };
        // Written in binary mode so the bytes pass unchanged. Each temporary stream closes at the
        // end of its statement, before the folder is added as a location.
        for (const auto& [pName, bytes] : files)
            std::ofstream(folder + "/" + pName, std::ios::binary) << bytes;
        // Adding the folder to "General" lets the manager open sounds by bare file name, such as
        // "ambient01.ogg".
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(folder, "FileSystem", "General");
    }

    void TearDown() override
    {
        // The manager goes first so its destructor frees the library while loopback is still on.
        // BASS_Free then covers tests that started the library themselves. The reported version
        // goes back to 0, the value the case that expects no version error uses.
        m_pManager.reset();
        SetAudioReportedVersionForTests(0);
        BASS_Free();
        UseAudioLoopbackForTests(false);
        CTempDirTest::TearDown();
    }

    // Each call builds a fresh manager. EXPECT is used rather than ASSERT because gtest's ASSERT
    // cannot return from a function that returns a reference, so a failed Init is recorded and the
    // manager is still returned.
    CBASSSoundManager& Start()
    {
        m_pManager = std::make_unique<CBASSSoundManager>();
        EXPECT_TRUE(m_pManager->Init());
        return *m_pManager;
    }

    // The level of one channel over the last of some 10 ms blocks rendered now.
    static double LevelAfter(std::size_t blocks, int channel = 0)
    {
        // LevelAfter(10) renders 4410 frames and measures RMS only over frames 3969 to 4410. The
        // earlier blocks absorb any glide after a volume or position change.
        const std::vector<float> out = RenderLoopback(static_cast<int>(blocks * kBlock));
        return ChannelRms(out, (blocks - 1) * kBlock, blocks * kBlock, channel);
    }

    // Declared before m_Engine because the engine takes its address, and members are built in
    // declaration order.
    CLogLines m_Log;
    CHeadlessEngine m_Engine{"BASSSoundManagerTest.log", &m_Log};
    std::unique_ptr<CBASSSoundManager> m_pManager;
};
} // namespace

TEST_F(BASSSoundManagerTest, InitLogsTheBannerAndDevicesAndTheEndFreesTheLibrary)
{
    Start();
    const std::vector<std::string> lines = m_Log.GetLines();
    const std::vector<std::string> banner = {std::string(41, '*'), "*** ---   Initialising OgreBASS   --- ***",
                                             "*** ---       OgreBASS v1.00      --- ***", std::string(41, '*')};
    ASSERT_GE(lines.size(), banner.size());
    // The four banner lines sit just before the last three. With N log lines, they are lines N-7
    // to N-4.
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(banner.size()) - 3, lines.end() - 3), banner);
    EXPECT_EQ(lines[lines.size() - 3], "*** --- Device: No sound Driver: ");
    EXPECT_EQ(lines[lines.size() - 2].rfind("*** --- Active device: ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 2].substr(lines[lines.size() - 2].size() - 20), " Driver: OpenAL Soft");
    EXPECT_EQ(lines.back(), "*** --- BASS successfully initialized");
    // The first logged device is "No sound", and the active one is device 1. After the reset,
    // BASS_GetDevice returns -1 because no device is initialised.
    EXPECT_EQ(BASS_GetDevice(), 1u);

    m_pManager.reset();
    EXPECT_EQ(m_Log.GetLines().back(), "*** --- BASS shutdown");
    EXPECT_EQ(BASS_GetDevice(), static_cast<DWORD>(-1));
}

// Both wrong versions and an already-started library make Init fail after exactly five log lines.
// The failure line is the fifth. Every later call on that manager then fails or reports nothing.
TEST_F(BASSSoundManagerTest, AFailedStartLeavesNoSoundsAndFreesNothing)
{
    struct Case
    {
        const char* pName;
        DWORD reportedVersion;
        bool bLibraryUp;
        const char* pLine;
    };
    const Case cases[] = {
        {"version 2.3", 0x02030000, false, "*** --- Incorrect BASS version"},
        {"version 2.5", 0x02050000, false, "*** --- Incorrect BASS version"},
        {"library up already", 0, true, "*** --- BASS initialization failed, Error: BASS_ERROR_ALREADY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pName);
        m_Log.Clear();
        SetAudioReportedVersionForTests(c.reportedVersion);
        if (c.bLibraryUp) {
            // The default device (-1) at 44100 Hz is started here first, so the manager's own
            // start gets error 14, BASS_ERROR_ALREADY.
            ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        }
        {
            CBASSSoundManager manager;
            EXPECT_FALSE(manager.Init());
            const std::vector<std::string> lines = m_Log.GetLines();
            ASSERT_EQ(lines.size(), 5u);
            EXPECT_EQ(lines[1], "*** ---   Initialising OgreBASS   --- ***");
            EXPECT_EQ(lines[4], c.pLine);
            EXPECT_FALSE(manager.LoadSound("Ambient", "ambient01.ogg", true));
            EXPECT_FALSE(manager.HasSound("Ambient"));
            EXPECT_EQ(manager.GetSoundCount(), 0u);
            EXPECT_FALSE(manager.SetAllVolumes(100));
        }
        // The manager that failed frees no library it did not start.
        EXPECT_EQ(BASS_GetDevice(), c.bLibraryUp ? 1u : static_cast<DWORD>(-1));
        // The failed manager's destructor logs no shutdown.
        EXPECT_FALSE(m_Log.Contains("BASS shutdown"));
        // This resets the state for the next case. BASS_Free on a library that was never started
        // simply fails.
        SetAudioReportedVersionForTests(0);
        BASS_Free();
    }
}

TEST_F(BASSSoundManagerTest, SoundsAreKeptInNameOrderAndANameLoadsOnce)
{
    CBASSSoundManager& manager = Start();
    // The sounds are loaded out of name order, to show that the manager's order comes from the
    // names.
    ASSERT_TRUE(manager.Load3DSound("dragonfly01", "dragonfly01.ogg", true));
    ASSERT_TRUE(manager.LoadSound("splash_1_01", "splash_1_01.ogg", false));
    ASSERT_TRUE(manager.LoadSound("Ambient", "ambient01.ogg", true));
    // 3D loads are logged as "3D sound", and looped ones get the "(Looped)" suffix. The unlooped
    // splash has no suffix.
    EXPECT_TRUE(m_Log.Contains("*** --- Loaded 3D sound: dragonfly01.ogg(Looped)"));
    EXPECT_TRUE(m_Log.Contains("*** --- Loaded sound: splash_1_01.ogg"));
    EXPECT_FALSE(m_Log.Contains("*** --- Loaded sound: splash_1_01.ogg(Looped)"));

    CBASSSound* pAmbient = manager.GetSound("Ambient");
    ASSERT_NE(pAmbient, nullptr);
    // A name already present is rejected even with a different file. The first object stays at the
    // same address and the count stays 3.
    EXPECT_FALSE(manager.LoadSound("Ambient", "splash_1_01.ogg", false));
    EXPECT_EQ(manager.GetSound("Ambient"), pAmbient);
    EXPECT_EQ(manager.GetSoundCount(), 3u);

    // Capitals sort first.
    const char* const order[] = {"Ambient", "dragonfly01", "splash_1_01"};
    // This is byte order: 'A' (65) comes before 'd' (100) and 's' (115).
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_NE(manager.GetSoundAt(i), nullptr);
        EXPECT_EQ(manager.GetSoundAt(i)->GetName(), order[i]);
        EXPECT_TRUE(manager.HasSound(order[i]));
    }
    // An index past the end returns null rather than throwing.
    EXPECT_EQ(manager.GetSoundAt(3), nullptr);
    EXPECT_EQ(manager.GetSound("Music"), nullptr);
    EXPECT_TRUE(manager.GetSound("dragonfly01")->Is3D());
    EXPECT_FALSE(pAmbient->Is3D());
}

TEST_F(BASSSoundManagerTest, MissingOrBrokenFilesAreLoggedAndTheOthersLoad)
{
    CBASSSoundManager& manager = Start();
    struct Case
    {
        const char* pFile;
        const char* pLine;
    };
    const Case cases[] = {
        {"splash_2_01.ogg", "*** --- Error loading sound splash_2_01.ogg: "},
        {"broken.ogg", "*** --- Error creating sound broken.ogg Error: BASS_ERROR_FILEFORM"},
        {"truncated.ogg", "*** --- Error creating sound truncated.ogg Error: BASS_ERROR_FILEFORM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pFile);
        // This starts true, so a LoadSound that threw (leaving it unset) also fails the
        // EXPECT_FALSE below.
        bool bLoaded = true;
        // A missing file fails at lookup with an empty reason after ": ". Files with bad content
        // fail when the library creates the sound. Neither throws, and neither name is added.
        EXPECT_NO_THROW(bLoaded = manager.LoadSound(c.pFile, c.pFile, false));
        EXPECT_FALSE(bLoaded);
        EXPECT_TRUE(m_Log.Contains(c.pLine));
        EXPECT_FALSE(manager.HasSound(c.pFile));
    }
    EXPECT_TRUE(manager.LoadSound("Ambient", "ambient01.ogg", true));
    EXPECT_TRUE(manager.Load3DSound("dragonfly01", "dragonfly01.ogg", true));
    EXPECT_EQ(manager.GetSoundCount(), 2u);
}

TEST_F(BASSSoundManagerTest, VolumeIsTheSoundsTimesItsScaleAndAPassStopsAtAFailingSound)
{
    CBASSSoundManager& manager = Start();
    ASSERT_TRUE(manager.LoadSound("Ambient", "ambient01.ogg", true));
    ASSERT_TRUE(manager.LoadSound("dragonfly01", "dragonfly01.ogg", true));
    CBASSSound& ambient = *manager.GetSound("Ambient");
    CBASSSound& other = *manager.GetSound("dragonfly01");
    ASSERT_TRUE(ambient.SetVolume(100));
    ASSERT_TRUE(ambient.Play(true));
    const double full = LevelAfter(10);
    ASSERT_GT(full, 0.1);

    ambient.SetVolumeScale(20);
    ASSERT_TRUE(manager.SetAllVolumes(50));
    // The level is the manager's volume times the sound's scale: 0.5 × 0.2 = 0.1 of full.
    EXPECT_NEAR(LevelAfter(10) / full, 0.1, 0.005);
    ambient.Pause();

    // A sound without a channel stops the pass: those after it keep their volume.
    ASSERT_TRUE(other.SetVolume(100));
    ASSERT_TRUE(other.Play(true));
    const double otherFull = LevelAfter(10);
    // A sound built with false has no channel. "Broken" sorts after "Ambient" and before
    // "dragonfly01" ('B' 66 < 'd' 100), so the pass sets Ambient to 30 and stops. dragonfly01
    // keeps 100, and Ambient later plays at 0.3 × 0.2 = 0.06.
    manager.m_Sounds.emplace("Broken", std::make_unique<CBASSSound>(false));
    EXPECT_FALSE(manager.SetAllVolumes(30));
    EXPECT_NEAR(LevelAfter(10) / otherFull, 1.0, 0.02);
    other.Pause();
    ASSERT_TRUE(ambient.Play(false));
    EXPECT_NEAR(LevelAfter(10) / full, 0.3 * 0.2, 0.005);
}

// Resuming brings back what the pause stopped, each from where it stood, and
// nothing else: no one-shot that had ended, no loop its owner paused since.
TEST_F(BASSSoundManagerTest, ResumeAllPlaysOnExactlyWhatThePauseStopped)
{
    CBASSSoundManager& manager = Start();
    ASSERT_TRUE(manager.LoadSound("Ambient", "ambient01.ogg", true));
    ASSERT_TRUE(manager.Load3DSound("dragonfly01", "dragonfly01.ogg", true));
    ASSERT_TRUE(manager.LoadSound("splash_1_01", "splash_1_01.ogg", false));
    ASSERT_TRUE(manager.LoadSound("splash_2_01", "splash_1_01.ogg", false));
    ASSERT_TRUE(manager.LoadSound("splash_3_01", "splash_1_01.ogg", false));
    CBASSSound& ambient = *manager.GetSound("Ambient");
    CBASSSound& wing = *manager.GetSound("dragonfly01");
    CBASSSound& ended = *manager.GetSound("splash_1_01");
    CBASSSound& halfway = *manager.GetSound("splash_2_01");
    CBASSSound& unplayed = *manager.GetSound("splash_3_01");
    // Lists the playing sounds in name order, each followed by a space.
    const auto playing = [&] {
        std::string names;
        for (std::size_t i = 0; i < manager.GetSoundCount(); ++i)
            if (manager.GetSoundAt(i)->IsPlaying())
                names += manager.GetSoundAt(i)->GetName() + " ";
        return names;
    };
    ASSERT_TRUE(ambient.Play(true));
    ASSERT_TRUE(wing.Play(true));
    // The half-second splash ends; the next is a fifth of a second in when the pause comes.
    ASSERT_TRUE(ended.Play(true));
    // 60 blocks is 0.6 s, longer than the 0.5 s splash_1_01, so it has ended. The 20 blocks after
    // the next Play leave splash_2_01 0.2 s in.
    RenderLoopback(60 * kBlock);
    ASSERT_TRUE(halfway.Play(true));
    RenderLoopback(20 * kBlock);
    ASSERT_EQ(playing(), "Ambient dragonfly01 splash_2_01 ");
    EXPECT_TRUE(manager.m_bPlaying);

    manager.PauseAll();
    EXPECT_FALSE(manager.m_bPlaying);
    EXPECT_EQ(playing(), "");
    // The paused channel reports PAUSED, while the never-played one reports STOPPED. The output is
    // exactly zero while everything is paused.
    EXPECT_EQ(BASS_ChannelIsActive(ambient.m_hChannel), BASS_ACTIVE_PAUSED);
    EXPECT_EQ(BASS_ChannelIsActive(unplayed.m_hChannel), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(LevelAfter(3), 0.0);
    // While paused, the wing's owner lets it go (its dragonfly left), and a
    // second pause forgets nothing.
    wing.Pause();
    manager.PauseAll();

    manager.ResumeAll();
    EXPECT_TRUE(manager.m_bPlaying);
    // Only Ambient and splash_2_01 come back. The wing was paused by its owner, the ended splash
    // stays silent, and the unplayed one never started.
    EXPECT_EQ(playing(), "Ambient splash_2_01 ");
    // The splash goes on from where it stood: its last 0.3 s, not the whole 0.5 s again.
    RenderLoopback(32 * kBlock);
    EXPECT_EQ(playing(), "Ambient ");
    // A later pause and resume start from what plays then.
    manager.PauseAll();
    manager.ResumeAll();
    EXPECT_EQ(playing(), "Ambient ");

    // One channel paused, then played on from where it stood.
    EXPECT_TRUE(ChannelPause(ambient.m_hChannel));
    EXPECT_FALSE(ChannelPause(ambient.m_hChannel));
    EXPECT_FALSE(ambient.IsPlaying());
    EXPECT_TRUE(ChannelPlay(ambient.m_hChannel));
    EXPECT_TRUE(ambient.IsPlaying());
    EXPECT_FALSE(ChannelPause(0));
    EXPECT_FALSE(CBASSSound(false).Play(true));
}

TEST_F(BASSSoundManagerTest, PlainSoundsIgnoreTheListener3DSoundsFadeAndPan)
{
    CBASSSoundManager& manager = Start();
    ASSERT_TRUE(manager.LoadSound("Ambient", "ambient01.ogg", true));
    ASSERT_TRUE(manager.Load3DSound("dragonfly01", "dragonfly01.ogg", true));
    CBASSSound& ambient = *manager.GetSound("Ambient");
    CBASSSound& wing = *manager.GetSound("dragonfly01");
    ASSERT_TRUE(manager.SetAllVolumes(100));

    ASSERT_TRUE(ambient.Play(true));
    const double near = LevelAfter(10);
    // A plain sound keeps its level after the listener moves 1000 units away and turns.
    ASSERT_TRUE(manager.SetListenerPosition(Ogre::Vector3(1000.0f, 0.0f, 0.0f)));
    ASSERT_TRUE(manager.SetListenerOrientation(Ogre::Vector3::UNIT_X, Ogre::Vector3::UNIT_Z));
    EXPECT_NEAR(LevelAfter(10) / near, 1.0, 0.01);
    ambient.Pause();

    // The pond is z-up: a listener looking along +y with +z up has +x on its right.
    const Ogre::Vector3 listener(100.0f, 50.0f, 3.0f);
    ASSERT_TRUE(manager.SetListenerPosition(listener));
    ASSERT_TRUE(manager.SetListenerOrientation(Ogre::Vector3::UNIT_Y, Ogre::Vector3::UNIT_Z));
    // Ten units straight ahead. With a minimum distance of 10 it plays at full level. Halving the
    // minimum to 5 gives 5/10 = 0.5 of that level, as checked next.
    ASSERT_TRUE(wing.SetPosition(listener + Ogre::Vector3(0.0f, 10.0f, 0.0f)));
    ASSERT_TRUE(wing.SetMinMaxDistance(10.0f, 1000000.0f));
    ASSERT_TRUE(wing.Play(true));
    const double atMinimum = LevelAfter(10);
    ASSERT_GT(atMinimum, 0.05);
    ASSERT_TRUE(wing.SetMinMaxDistance(5.0f, 1000000.0f));
    EXPECT_NEAR(LevelAfter(10) / atMinimum, 0.5, 0.01);

    // Ten units along +x, on the listener's right. Channel 1 (right) is more than twice channel 0
    // (left).
    ASSERT_TRUE(wing.SetPosition(listener + Ogre::Vector3(10.0f, 0.0f, 0.0f)));
    std::vector<float> out = RenderLoopback(10 * kBlock);
    EXPECT_GT(ChannelRms(out, 9 * kBlock, 10 * kBlock, 1), 2.0 * ChannelRms(out, 9 * kBlock, 10 * kBlock, 0));

    // A sound that follows a node takes the node's world position.
    Ogre::SceneManager* pScene = m_Engine.GetRoot().createSceneManager();
    Ogre::SceneNode* pParent = pScene->getRootSceneNode()->createChildSceneNode(listener);
    Ogre::SceneNode* pNode = pParent->createChildSceneNode(Ogre::Vector3(-10.0f, 0.0f, 0.0f));
    wing.SetNode(pNode);
    manager.Update3DPositions(0.0f);
    out = RenderLoopback(10 * kBlock);
    EXPECT_GT(ChannelRms(out, 9 * kBlock, 10 * kBlock, 0), 2.0 * ChannelRms(out, 9 * kBlock, 10 * kBlock, 1));
    // The node is detached before the scene manager that owns it is destroyed.
    wing.SetNode(nullptr);
    m_Engine.GetRoot().destroySceneManager(pScene);
}

TEST_F(BASSSoundManagerTest, AOneShotStartsAtOnceAndEndsInSilence)
{
    CBASSSoundManager& manager = Start();
    ASSERT_TRUE(manager.LoadSound("splash_1_01", "splash_1_01.ogg", false));
    CBASSSound& splash = *manager.GetSound("splash_1_01");
    ASSERT_TRUE(manager.SetAllVolumes(100));
    // Before any Play the output is exactly zero.
    EXPECT_EQ(LevelAfter(2), 0.0);

    ASSERT_TRUE(splash.Play(true));
    const std::vector<float> out = RenderLoopback(100 * kBlock);
    const auto loud = [](float value) { return std::fabs(value) > 0.01f; };
    // The output is interleaved stereo, so a sample index halved is its frame.
    const std::size_t first = static_cast<std::size_t>(std::find_if(out.begin(), out.end(), loud) - out.begin()) / 2;
    const std::size_t last =
        (out.size() - 1 - static_cast<std::size_t>(std::find_if(out.rbegin(), out.rend(), loud) - out.rbegin())) / 2;
    // The tone's first period reaches 0.01 within its first few frames.
    EXPECT_LT(first, 5u);
    // Half a second, then nothing at all.
    EXPECT_NEAR(static_cast<double>(last), 22050.0, 10.0);
    // One block of slack past 22050 frames. From frame 22491 on, every sample must be exactly
    // zero, and the splash reports not playing.
    const std::size_t silentFrom = 22050 + kBlock;
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(silentFrom * 2), out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_FALSE(splash.IsPlaying());
    std::printf("one-shot: first sample above 0.01 at frame %zu, last at %zu\n", first, last);
}

TEST_F(BASSSoundManagerTest, A3DSoundPansSmoothlyRoundTheListener)
{
    CBASSSoundManager& manager = Start();
    ASSERT_TRUE(manager.Load3DSound("dragonfly01", "dragonfly01.ogg", true));
    CBASSSound& wing = *manager.GetSound("dragonfly01");
    ASSERT_TRUE(manager.SetAllVolumes(100));
    // The listener is at the origin facing +y with +z up. The wing starts 10 units ahead at its
    // minimum distance, and 10 blocks let it settle.
    ASSERT_TRUE(manager.SetListenerOrientation(Ogre::Vector3::UNIT_Y, Ogre::Vector3::UNIT_Z));
    ASSERT_TRUE(wing.SetMinMaxDistance(10.0f, 1000000.0f));
    ASSERT_TRUE(wing.SetPosition(Ogre::Vector3(0.0f, 10.0f, 0.0f)));
    ASSERT_TRUE(wing.Play(true));
    RenderLoopback(10 * kBlock);

    // One turn in two seconds at ten units, starting ahead and turning right,
    // moved every 10 ms as a frame would.
    constexpr int kSteps = 200;
    std::vector<float> out;
    std::vector<double> pans;
    for (int step = 1; step <= kSteps; ++step) {
        // The position is (10 sin, 10 cos, 0). At step 50 the angle is π/2, giving (10, 0, 0) on
        // the right. At step 150 it gives (-10, 0, 0) on the left. pans[50] comes from step 51.
        const double angle = 2.0 * M_PI * step / kSteps;
        ASSERT_TRUE(wing.SetPosition(
            Ogre::Vector3(static_cast<float>(10.0 * std::sin(angle)), static_cast<float>(10.0 * std::cos(angle)), 0.0f)));
        const std::vector<float> block = RenderLoopback(static_cast<int>(kBlock));
        const double left = ChannelRms(block, 0, kBlock, 0);
        const double right = ChannelRms(block, 0, kBlock, 1);
        // The pan runs from -1 (all left) through 0 (balanced) to +1 (all right).
        pans.push_back((right - left) / (right + left));
        out.insert(out.end(), block.begin(), block.end());
    }
    // Right at a quarter turn, left at three quarters.
    EXPECT_GT(pans[kSteps / 4], 0.5);
    EXPECT_LT(pans[3 * kSteps / 4], -0.5);
    double largestPanStep = 0.0;
    for (std::size_t i = 1; i < pans.size(); ++i)
        largestPanStep = std::max(largestPanStep, std::fabs(pans[i] - pans[i - 1]));
    // A smooth pan moves less than 0.1 per 10 ms block.
    EXPECT_LT(largestPanStep, 0.1);
    // No click: no sample jumps further than the tone itself can move between
    // two frames (0.5 x 2 pi x 441 / 44100), with room for the gain's glide.
    double largestJump = 0.0;
    // Samples are interleaved, so i - 2 is the same channel one frame earlier.
    for (std::size_t i = 2; i < out.size(); ++i)
        largestJump = std::max(largestJump, static_cast<double>(std::fabs(out[i] - out[i - 2])));
    // 0.5 × 2π × 441 / 44100 ≈ 0.0314, and with 20% room the limit is about 0.0377.
    EXPECT_LT(largestJump, 0.5 * 2.0 * M_PI * kTone / 44100.0 * 1.2);
    std::printf("pan round the listener: largest step %.3f per 10 ms, largest sample jump %.4f\n", largestPanStep,
                largestJump);
}

TEST_F(BASSSoundManagerTest, TheMusicPlayerSharesTheLibraryTheManagerStarted)
{
    CBASSSoundManager& manager = Start();
    ASSERT_TRUE(manager.LoadSound("Ambient", "ambient01.ogg", true));
    // A 2-second 660 Hz track in memory. The stream points into track's bytes, and track outlives
    // the player that uses them.
    const std::string track = MakeOggSine(660.0, 2.0);
    auto pTrack = std::make_shared<Ogre::MemoryDataStream>(const_cast<char*>(track.data()), track.size());
    {
        // Its own start finds the library up (error 14) and goes on.
        CMusicPlayer player;
        // The manager already started the library, so the player's own start meets error 14. It
        // stays usable and logs no failure.
        EXPECT_TRUE(player.IsBassUsable());
        EXPECT_FALSE(m_Log.Contains("Bass init FAILED"));
        ASSERT_TRUE(player.AddTrack(pTrack, 1, 0, 100));
        player.SetVolume(100);
        player.Play(false, false);
        EXPECT_GT(LevelAfter(10), 0.1);
    }
    // The player leaves the library to the manager: the effects play on.
    EXPECT_EQ(BASS_GetDevice(), 1u);
    ASSERT_TRUE(manager.SetAllVolumes(100));
    ASSERT_TRUE(manager.GetSound("Ambient")->Play(true));
    EXPECT_GT(LevelAfter(10), 0.1);
}

TEST(BASSErrorStringTest, NamesEveryCodeAndNumbersTheRest)
{
    // Known codes map to their library names, and unknown ones such as 10, 26, 46 and -2 come back
    // as plain numbers. -1 is BASS_ERROR_UNKNOWN.
    const std::pair<int, const char*> cases[] = {
        {0, "BASS_OK"}, {1, "BASS_ERROR_MEM"}, {2, "BASS_ERROR_FILEOPEN"}, {3, "BASS_ERROR_DRIVER"},
        {4, "BASS_ERROR_BUFLOST"}, {5, "BASS_ERROR_HANDLE"}, {6, "BASS_ERROR_FORMAT"}, {7, "BASS_ERROR_POSITION"},
        {8, "BASS_ERROR_INIT"}, {9, "BASS_ERROR_START"}, {10, "10"}, {14, "BASS_ERROR_ALREADY"},
        {18, "BASS_ERROR_NOCHAN"}, {19, "BASS_ERROR_ILLTYPE"}, {20, "BASS_ERROR_ILLPARAM"}, {21, "BASS_ERROR_NO3D"},
        {22, "BASS_ERROR_NOEAX"}, {23, "BASS_ERROR_DEVICE"}, {24, "BASS_ERROR_NOPLAY"}, {25, "BASS_ERROR_FREQ"},
        {26, "26"}, {27, "BASS_ERROR_NOTFILE"}, {29, "BASS_ERROR_NOHW"}, {31, "BASS_ERROR_EMPTY"},
        {32, "BASS_ERROR_NONET"}, {33, "BASS_ERROR_CREATE"}, {34, "BASS_ERROR_NOFX"}, {37, "BASS_ERROR_NOTAVAIL"},
        {38, "BASS_ERROR_DECODE"}, {39, "BASS_ERROR_DX"}, {40, "BASS_ERROR_TIMEOUT"}, {41, "BASS_ERROR_FILEFORM"},
        {42, "BASS_ERROR_SPEAKER"}, {43, "BASS_ERROR_VERSION"}, {44, "BASS_ERROR_CODEC"}, {45, "BASS_ERROR_ENDED"},
        {46, "46"}, {-1, "BASS_ERROR_UNKNOWN"}, {-2, "-2"},
    };
    for (const auto& [code, pName] : cases)
        EXPECT_EQ(BASSErrorName(code), pName) << code;
    // The library's own last error, here from a call before its start.
    EXPECT_FALSE(BASS_Apply3D());
    EXPECT_EQ(BASSErrorString(), "BASS_ERROR_INIT");
}
