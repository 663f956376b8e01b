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
    // Seconds since the device opened.
    double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Opened).count(); }
    // Updates the player every 10 ms, as frames would.
    static void Run(CMusicPlayer& player, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            player.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    CLogLines m_Log;
    CHeadlessEngine m_Engine{"MusicFallbackTest.log", &m_Log};
    std::chrono::steady_clock::time_point m_Opened;
};
} // namespace

TEST_F(MusicFallbackTest, TheBuiltInTrackPlaysThroughTheRingAndAFileThroughTheFilePlayer)
{
    ASSERT_EQ(InitDirectSound(nullptr, 1), S_OK);
    m_Opened = std::chrono::steady_clock::now();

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
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
        CMusicPlayer player;
        std::ofstream(TempPath("tone.wav"), std::ios::binary) << MakeWavSine(440.0, 1.0);
        ASSERT_TRUE(player.AddTrackFile(Utf8ToUtf16(TempPath("tone.wav")), 2, 0, 100));
        player.Play(false, false);
        fileFrom = Now();
        Run(player, 1.0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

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
