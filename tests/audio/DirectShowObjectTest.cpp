// The file player on the library's stream engine (null device): the end of a
// file played once, files no decoder takes, and its worker's end.
#include "audio/DirectShowObject.h"
#include "audio/DirectSoundSetup.h"
#include "audio/MusicPlayer.h"

#include "platform/audio/AudioBinder.h"
#include "platform/audio/AudioDevice.h"

#include "HeadlessEngine.h"
#include "LoopbackCapture.h"
#include "ProgramRun.h"
#include "TestEnvironment.h"
#include "TestSounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

namespace
{
struct TToneFile
{
    const char* pName;
    std::string bytes;
};

// A four-second tone in each format the player takes.
std::vector<TToneFile> FourSecondTones()
{
    return {{"tone.wav", MakeWavSine(440.0, 4.0)}, {"tone.ogg", MakeOggSine(440.0, 4.0)},
        {"tone.mp3", MakeMp3Sine(440.0, 4.0)}, {"tone.flac", MakeFlacSine(440.0, 4.0)}};
}

class DirectShowObjectTest : public CTempDirTest
{
protected:
    void TearDown() override
    {
        SetAudioBindingForTests(nullptr);
        UseAudioLoopbackForTests(false);
        CTempDirTest::TearDown();
    }

    WString WriteFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(TempPath(name), std::ios::binary) << bytes;
        return Utf8ToUtf16(TempPath(name));
    }

    CLogLines m_Log;
    CHeadlessEngine m_Engine{"DirectShowObjectTest.log", &m_Log};
};
} // namespace

// On the loopback device, whose clock is the sound it renders: the null
// device's is the wall clock, which a busy machine runs late and then makes up
// in a burst, so a file can end there before its length has passed, or long
// after. A file played once sounds to its end, stops there however late the
// waiter runs, and then waits at its beginning.
TEST_F(DirectShowObjectTest, FilesPlayedOnceStopAtTheirEnd)
{
    UseAudioLoopbackForTests(true);
    const TToneFile rows[] = {{"tone.wav", MakeWavSine(440.0, 0.5)}, {"tone.flac", MakeFlacSine(440.0, 0.5)}};
    for (const TToneFile& row : rows) {
        SCOPED_TRACE(row.pName);
        DirectShowObject file;
        ASSERT_TRUE(file.Init());
        ASSERT_TRUE(file.Open(WriteFile(row.pName, row.bytes)));
        EXPECT_NEAR(file.GetDuration(), 0.5f, 0.001f);
        ASSERT_TRUE(file.Play(false));
        // 0.6 s: the tone (a 0.5 sine, RMS 0.354) up to 0.49 s, nothing from 0.51 s.
        const std::vector<float> out = RenderLoopback(26460);
        EXPECT_NEAR(ChannelRms(out, 17640, 21609, 0), 0.354, 0.03) << "it stopped before its end";
        EXPECT_LT(ChannelRms(out, 22491, 26460, 0), 1e-3) << "it sounded past its end";
        EXPECT_TRUE(WaitUntil([&] { return !file.IsPlaying(); }, 60000)) << "it plays on";
        EXPECT_EQ(file.GetPosition(), 0.0f) << "it waits at its beginning";
        // Played again from its beginning.
        ASSERT_TRUE(file.Play(false));
        EXPECT_TRUE(file.IsPlaying());
        EXPECT_LT(file.GetPosition(), 0.2f);
        EXPECT_TRUE(file.Stop());
        EXPECT_FALSE(file.IsPlaying());
    }
}

// A position moves the file there, playing or stopped, in every format the
// player takes; one past the end is logged and changes nothing it reports.
TEST_F(DirectShowObjectTest, SetPositionMovesTheFileThere)
{
    DirectShowObject file;
    EXPECT_FALSE(file.SetPosition(1.0f)) << "no file";
    for (const TToneFile& row : FourSecondTones()) {
        SCOPED_TRACE(row.pName);
        DirectShowObject file;
        ASSERT_TRUE(file.Init());
        ASSERT_TRUE(file.Open(WriteFile(row.pName, row.bytes)));
        ASSERT_TRUE(file.Play(false));
        EXPECT_TRUE(file.SetPosition(2.5f));
        // Any time the machine takes before the look only moves it on.
        EXPECT_GE(file.GetPosition(), 2.45f);
        EXPECT_LT(file.GetPosition(), 4.0f);
        EXPECT_TRUE(file.IsPlaying());
        EXPECT_TRUE(file.Stop());
        EXPECT_TRUE(file.SetPosition(1.0f));
        EXPECT_NEAR(file.GetPosition(), 1.0f, 0.05f);

        m_Log.Clear();
        EXPECT_TRUE(file.SetPosition(10.0f));
        EXPECT_TRUE(m_Log.Contains("m_pMediaPosition->put_CurrentPosition FAILED: 80070057"));
        EXPECT_NEAR(file.GetPosition(), 1.0f, 0.05f);
    }
}

// Stop rewinds the file; Play goes on from where it stands, so a position set
// while stopped is where it starts.
TEST_F(DirectShowObjectTest, StopRewindsAndPlayStartsWhereTheFileWasPut)
{
    for (const TToneFile& row : FourSecondTones()) {
        SCOPED_TRACE(row.pName);
        DirectShowObject file;
        ASSERT_TRUE(file.Init());
        ASSERT_TRUE(file.Open(WriteFile(row.pName, row.bytes)));
        ASSERT_TRUE(file.Play(false));
        ASSERT_TRUE(WaitUntil([&] { return file.GetPosition() >= 0.5f; }, 60000));
        EXPECT_TRUE(file.Stop());
        EXPECT_FALSE(file.IsPlaying());
        EXPECT_EQ(file.GetPosition(), 0.0f);

        EXPECT_TRUE(file.SetPosition(1.0f));
        ASSERT_TRUE(file.Play(false));
        EXPECT_TRUE(file.IsPlaying());
        // Any time the machine takes before the look only moves it on.
        EXPECT_GE(file.GetPosition(), 0.95f);
        EXPECT_LT(file.GetPosition(), 4.0f);
        EXPECT_TRUE(file.Stop());
        EXPECT_EQ(file.GetPosition(), 0.0f);
    }
    EXPECT_FALSE(m_Log.Contains("FAILED"));
}

// A looped file goes on past its end from its beginning, still playing.
TEST_F(DirectShowObjectTest, ALoopedFilePlaysOnPastItsEnd)
{
    DirectShowObject file;
    ASSERT_TRUE(file.Init());
    ASSERT_TRUE(file.Open(WriteFile("tone.wav", MakeWavSine(440.0, 0.5))));
    ASSERT_TRUE(file.Play(true));
    ASSERT_TRUE(WaitUntil([&] { return file.GetPosition() >= 0.3f; }, 60000));
    EXPECT_TRUE(WaitUntil([&] { return file.GetPosition() < 0.2f; }, 60000)) << "it never came round";
    EXPECT_TRUE(file.IsPlaying());
    EXPECT_TRUE(file.Stop());
    EXPECT_EQ(file.GetPosition(), 0.0f);
}

TEST_F(DirectShowObjectTest, ThePlayerMovesOnToTheNextFile)
{
    SetAudioBindingForTests("missing");
    CMusicPlayer player;
    ASSERT_FALSE(player.IsBassUsable());
    ASSERT_TRUE(player.AddTrackFile(WriteFile("one.wav", MakeWavSine(440.0, 0.4)), 2, 0, 100));
    ASSERT_TRUE(player.AddTrackFile(WriteFile("two.flac", MakeFlacSine(330.0, 0.4)), 2, 0, 100));
    // Back-end code 1 allows the library only.
    EXPECT_FALSE(player.AddTrackFile(WriteFile("three.wav", MakeWavSine(440.0, 0.4)), 1, 0, 100));
    player.Play(false, false);
    EXPECT_EQ(player.GetPlayingTrack(), 0);
    const auto start = std::chrono::steady_clock::now();
    // How soon after the first one's end is the machine's to say: a busy one
    // runs the library's service and the player's updates seconds late.
    while (player.GetPlayingTrack() != 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        player.Update();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("The second file started %.3f s after the first (0.4 s)\n", seconds);
    EXPECT_EQ(player.GetPlayingTrack(), 1);
}

TEST_F(DirectShowObjectTest, AFileNoDecoderTakesIsNotAdded)
{
    SetAudioBindingForTests("missing");
    CMusicPlayer player;
    // Each line names the file that failed.
    EXPECT_FALSE(player.AddTrackFile(WriteFile("noise.mp3", std::string(4096, '\x5a')), 2, 0, 100));
    EXPECT_TRUE(m_Log.Contains("m_pGraphBuilder->RenderFile FAILED: 80040265 File: " + TempPath("noise.mp3")));
    EXPECT_FALSE(player.AddTrackFile(Utf8ToUtf16(TempPath("missing.wav")), 2, 0, 100));
    EXPECT_TRUE(m_Log.Contains("m_pGraphBuilder->RenderFile FAILED: 80070002 File: " + TempPath("missing.wav")));
    EXPECT_TRUE(player.AddTrackFile(WriteFile("tone.wav", MakeWavSine(440.0, 0.2)), 2, 0, 100));
    EXPECT_EQ(player.GetTrackCount(), 1u);
}

TEST_F(DirectShowObjectTest, VolumeAndMuteOnTheAttenuationScale)
{
    DirectShowObject file;
    EXPECT_FALSE(file.SetVolume(50)) << "not initialised";
    ASSERT_TRUE(file.Init());
    ASSERT_TRUE(file.Open(WriteFile("tone.wav", MakeWavSine(440.0, 0.2))));
    ASSERT_TRUE(file.SetVolume(50));
    EXPECT_EQ(file.GetVolume(), -1505);
    file.ToggleMute();
    EXPECT_EQ(file.GetVolume(), -10000);
    EXPECT_TRUE(file.SetVolume(80)) << "kept for the unmute";
    EXPECT_EQ(file.GetVolume(), -10000);
    file.ToggleMute();
    EXPECT_EQ(file.GetVolume(), PercentToAttenuation(80, 100));
}

// The worker waits for the end of a long looped file; destroying the object
// must not wait for that end.
TEST_F(DirectShowObjectTest, DestroyedWhileItsWorkerWaitsItEndsAtOnce)
{
    auto pFile = std::make_unique<DirectShowObject>();
    ASSERT_TRUE(pFile->Init());
    ASSERT_TRUE(pFile->Open(WriteFile("long.wav", MakeWavSine(440.0, 30.0))));
    ASSERT_TRUE(pFile->Play(true));
    // Heard playing: the worker was woken before, and waits from then on.
    ASSERT_TRUE(WaitUntil([&] { return pFile->GetPosition() > 0.0f; }, 60000));
    auto done = std::async(std::launch::async, [&] { pFile.reset(); });
    // The file loops: a destructor that waited for its end would never end.
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the destructor waits for the end of the file";
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

TEST_F(DirectShowObjectTest, AWorkerWhoseWaitFailsLeavesTheFileStopped)
{
    DirectShowObject file;
    ASSERT_TRUE(file.Init());
    ASSERT_TRUE(file.Open(WriteFile("long.wav", MakeWavSine(440.0, 30.0))));
    ASSERT_TRUE(file.Play(false));
    // The engine goes away under the file (as at the end of a run).
    ASSERT_TRUE(BASS_Free());
    // 20 s at the most, short of the file's 30: a worker still waiting for an
    // end that cannot come now leaves it playing.
    EXPECT_TRUE(WaitUntil([&] { return !file.IsPlaying(); }, 20000)) << "a playlist would wait for this file for ever";
    EXPECT_TRUE(m_Log.Contains("m_pMediaEvent->WaitForCompletion FAILED: 80040227"));
}
