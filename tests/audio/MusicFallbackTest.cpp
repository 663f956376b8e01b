// The player's fallback road with the library missing, heard through OpenAL
// Soft's wave writer: the built-in track from StartupResources.dat through the
// streaming ring, then a WAV file through the file player.
#include "audio/DirectSoundSetup.h"
#include "audio/MusicPlayer.h"

#include "platform/audio/AudioBinder.h"

#include "HeadlessEngine.h"
#include "TestEnvironment.h"
#include "TestSounds.h"
#include "WaveCapture.h"

#include <OgreZip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace
{
class MusicFallbackTest : public CTempDirTest
{
protected:
    void SetUp() override
    {
        CTempDirTest::SetUp();
        // Read by OpenAL Soft at its first call.
        StartWaveWriter(TempPath("alsoft.conf"), CapturePath());
        SetAudioBindingForTests("missing");
    }
    void TearDown() override
    {
        SetAudioBindingForTests(nullptr);
        StopWaveWriter();
        CTempDirTest::TearDown();
    }

    std::string CapturePath() const { return TempPath("capture.wav"); }
    // Seconds of sound written since the device opened: the capture's own
    // clock, which a busy machine cannot shift against the sound as it can
    // the test's steps.
    double Now()
    {
        if (!m_bFormat)
            m_bFormat = ReadCapture(CapturePath(), m_Format);
        return m_bFormat ? CapturedSeconds(CapturePath(), m_Format) : 0.0;
    }
    // Until the capture has grown by that many seconds (a minute at the most,
    // for a writer that stopped), updating the player every 10 ms as frames would.
    void WaitFor(double seconds, CMusicPlayer* pPlayer = nullptr)
    {
        const double end = Now() + seconds;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (Now() < end && std::chrono::steady_clock::now() < limit) {
            if (pPlayer)
                pPlayer->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void Run(CMusicPlayer& player, double seconds) { WaitFor(seconds, &player); }

    CLogLines m_Log;
    CHeadlessEngine m_Engine{"MusicFallbackTest.log", &m_Log};
    // The capture's format, read once its header is there.
    CCapture m_Format;
    bool m_bFormat = false;
};
} // namespace

TEST_F(MusicFallbackTest, TheBuiltInTrackPlaysThroughTheRingAndAFileThroughTheFilePlayer)
{
    // The wave writer is read at OpenAL Soft's first call of the process.
    if (!InAFreshProcess())
        return;
    ASSERT_EQ(InitDirectSound(nullptr, 1), S_OK);

    double ringFrom = 0.0, ringTo = 0.0, fileFrom = 0.0;
    {
        CMusicPlayer player;
        EXPECT_TRUE(m_Log.Contains("Loading bass library FAILED!"));
        ASSERT_FALSE(player.IsBassUsable());
        Ogre::ZipArchiveFactory factory;
        Ogre::Archive* pArchive = factory.createInstance(std::string(MIREL_TEST_BIN_DIR) + "/StartupResources.dat", true);
        pArchive->load();
        ASSERT_TRUE(player.AddTrack(pArchive->open("music01.ogg", true), 1, 0, 100));
        factory.destroyInstance(pArchive);
        player.Play(true, false);
        ringFrom = Now();
        Run(player, 2.5);
        ringTo = Now();
        EXPECT_EQ(player.GetPlayingTrack(), 0);
    }
    WaitFor(0.5);
    {
        CMusicPlayer player;
        std::ofstream(TempPath("tone.wav"), std::ios::binary) << MakeWavSine(440.0, 1.0);
        ASSERT_TRUE(player.AddTrackFile(Utf8ToUtf16(TempPath("tone.wav")), 2, 0, 100));
        player.Play(false, false);
        fileFrom = Now();
        Run(player, 1.0);
    }
    WaitFor(0.3);

    CCapture capture;
    ASSERT_TRUE(ReadCapture(CapturePath(), capture));
    const double ring = CaptureLevel(capture, ringFrom + 0.3, ringTo - 0.1);
    const double between = CapturePeak(capture, ringTo + 0.2, fileFrom - 0.1);
    const double file = CaptureLevel(capture, fileFrom + 0.2, fileFrom + 0.9);
    std::printf("Levels (RMS): built-in track through the ring %.4f, between %.5f, 440 Hz WAV through the file player "
                "%.4f\n",
        ring, between, file);
    EXPECT_GT(ring, 0.01);
    EXPECT_LT(between, 1e-4);
    // A 0.5 sine has an RMS of 0.354.
    EXPECT_NEAR(file, 0.354, 0.03);
    EXPECT_FALSE(m_Log.Contains("FAILED:"));
}
