// The music player on our audio library: binding paths through the test binder,
// the shared stream volume, and what comes out of the loopback device.
#include "audio/MusicPlayer.h"

#include "platform/audio/AudioBinder.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioLibraryStats.h"

#include "platform/wstr.h"

#include "HeadlessEngine.h"
#include "MemoryStream.h"
#include "TestEnvironment.h"
#include "TestSounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
class MusicPlayerBassTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        BASS_Free();
        UseAudioLoopbackForTests(false);
        SetAudioBindingForTests(nullptr);
    }

    CLogLines m_Log;
    CHeadlessEngine m_Engine{"MusicPlayerBassTest.log", &m_Log};
};

// The player on the loopback device with a clock that advances 10 ms per
// rendered chunk, as frames would.
class CLoopbackRun
{
public:
    explicit CLoopbackRun(CMusicPlayer::Clock* pClock)
    {
        *pClock = [this]() -> std::optional<float> { return m_Now; };
    }
    // Renders seconds of output, updating the player and refilling the streams
    // every 10 ms.
    std::vector<float> Render(CMusicPlayer& player, float seconds)
    {
        const int chunks = static_cast<int>(seconds * 100.0f + 0.5f);
        std::vector<float> out(static_cast<std::size_t>(chunks) * 441 * 2);
        for (int i = 0; i < chunks; ++i) {
            m_Now += 0.01f;
            player.Update();
            ServiceAudioStreams();
            RenderAudioLoopback(out.data() + static_cast<std::size_t>(i) * 441 * 2, 441);
        }
        return out;
    }

private:
    float m_Now = 0.0f;
};

// Removes what a test made in the shared temporary folder, however it ends.
struct CRemoveAfter
{
    std::vector<std::string> paths;
    ~CRemoveAfter()
    {
        for (const std::string& path : paths)
            RemoveTree(path);
    }
};

// Left channel only; windows of 10 ms.
double WindowRms(const std::vector<float>& stereo, std::size_t window)
{
    double sum = 0.0;
    for (std::size_t i = window * 441; i < (window + 1) * 441; ++i)
        sum += static_cast<double>(stereo[i * 2]) * stereo[i * 2];
    return std::sqrt(sum / 441.0);
}

// Frequency of a sine from its upward zero crossings over whole windows.
double Frequency(const std::vector<float>& stereo, std::size_t firstWindow, std::size_t windows)
{
    int crossings = 0;
    for (std::size_t i = firstWindow * 441 + 1; i < (firstWindow + windows) * 441; ++i)
        crossings += stereo[(i - 1) * 2] < 0.0f && stereo[i * 2] >= 0.0f;
    return crossings / (static_cast<double>(windows) * 0.01);
}

// Runs of sounding windows: {first window, window count}.
std::vector<std::pair<std::size_t, std::size_t>> Segments(const std::vector<float>& stereo)
{
    std::vector<std::pair<std::size_t, std::size_t>> segments;
    const std::size_t windows = stereo.size() / 882;
    for (std::size_t w = 0; w < windows; ++w) {
        const bool bSounding = WindowRms(stereo, w) > 0.01;
        if (bSounding && (segments.empty() || segments.back().first + segments.back().second != w))
            segments.push_back({w, 0});
        if (bSounding)
            ++segments.back().second;
    }
    return segments;
}
} // namespace

TEST_F(MusicPlayerBassTest, BindsInitialisesAndLoadsThePlugins)
{
    CMusicPlayer player;
    EXPECT_TRUE(player.IsBassUsable());
    EXPECT_TRUE(m_Log.Contains("Using bass library 2040f00"));
    for (const char* pName : {"basswma.dll", "bassmidi.dll", "bass_aac.dll"})
        EXPECT_TRUE(m_Log.Contains(std::string("Bass: FAILED to load ") + pName + " with error: 2!")) << pName;
    EXPECT_FALSE(m_Log.Contains("bassflac"));
    // FLAC plays.
    EXPECT_TRUE(player.AddTrack(StreamOf(MakeFlacSine(440.0, 0.5)), 1, 0, 100));
}

TEST_F(MusicPlayerBassTest, AnEarlierInitialisationIsAccepted)
{
    ASSERT_TRUE(BASS_Init(-1, 44100, 4, nullptr, nullptr));
    CMusicPlayer player;
    EXPECT_TRUE(player.IsBassUsable());
    EXPECT_FALSE(m_Log.Contains("Bass init FAILED"));
    EXPECT_TRUE(player.AddTrack(StreamOf(MakeOggSine(440.0, 0.5)), 1, 0, 100));
}

TEST_F(MusicPlayerBassTest, BindingPaths)
{
    struct Case
    {
        const char* pBinding;
        const char* pLine;
        bool bUsable;
    };
    const Case cases[] = {
        {"missing", "Loading bass library FAILED!", false},
        {"without:BASS_ChannelPlay", "Can't use bass library 2040f00", false},
        {"without:BASS_GetVersion", nullptr, false},
        {"without:BASS_PluginLoad", "Bass: no BASS_PluginLoad function found!", true},
    };
    for (const Case& c : cases) {
        m_Log.Clear();
        SetAudioBindingForTests(c.pBinding);
        {
            CMusicPlayer player;
            EXPECT_EQ(player.IsBassUsable(), c.bUsable) << c.pBinding;
            if (c.pLine)
                EXPECT_TRUE(m_Log.Contains(c.pLine)) << c.pBinding;
            else
                EXPECT_EQ(m_Log.GetLines().size(), 0u) << c.pBinding;
            // Without the library nothing takes the track (no fallback yet).
            EXPECT_EQ(player.AddTrack(StreamOf(MakeOggSine(440.0, 0.3)), 1, 0, 100), c.bUsable) << c.pBinding;
        }
        BASS_Free();
    }
}

TEST_F(MusicPlayerBassTest, WithoutTheLengthQueryTheFadeOutStartsAtOnce)
{
    for (const char* pBinding : {"", "without:BASS_ChannelGetLength"}) {
        SetAudioBindingForTests(pBinding);
        float now = 0.0f;
        CMusicPlayer player([&now]() -> std::optional<float> { return now; });
        ASSERT_TRUE(player.AddTrack(StreamOf(MakeOggSine(440.0, 5.0)), 1, 0, 100));
        player.Play(true, true);
        for (int frame = 0; frame < 30; ++frame) {
            now += 0.05f;
            player.Update();
        }
        // Looped and faded: the last command waits for the fade-out point.
        EXPECT_EQ(player.GetState(), *pBinding ? eNothing : eWaitingForFadeOut) << pBinding;
        BASS_Free();
    }
}

TEST_F(MusicPlayerBassTest, NoDeviceLeavesThePlayerWithoutTheLibrary)
{
    // OpenAL Soft takes its drivers at the first call of the process.
    if (!InAFreshProcess())
        return;
    ::setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    CMusicPlayer player;
    EXPECT_FALSE(player.IsBassUsable());
    EXPECT_TRUE(m_Log.Contains("Bass init FAILED with error: 23!"));
    EXPECT_FALSE(player.AddTrack(StreamOf(MakeOggSine(440.0, 0.3)), 1, 0, 100));
    player.Play(false, false);
    player.Update();
    EXPECT_FALSE(IsAudioServiceRunning());
}

TEST_F(MusicPlayerBassTest, TracksShareTheStreamVolumeAndItsMute)
{
    CMusicPlayer player;
    ASSERT_TRUE(player.AddTrack(StreamOf(MakeOggSine(440.0, 2.0)), 1, 0, 100));
    ASSERT_TRUE(player.AddTrack(StreamOf(MakeWavSine(330.0, 2.0)), 1, 0, 100));
    // Refused at open with the library's code; the others are unaffected.
    // Each line names the file that failed.
    EXPECT_FALSE(player.AddTrack(StreamOf(std::string(3000, 'x'), "Music/broken.ogg"), 1, 0, 100));
    EXPECT_TRUE(m_Log.Contains("BASS_StreamCreateFile FAILED with error: 41! File: Music/broken.ogg"));
    EXPECT_FALSE(player.AddTrackFile(u"/no/such/track.mp3", 2, 0, 100));
    EXPECT_TRUE(m_Log.Contains("BASS_StreamCreateFile FAILED with error: 2! File: /no/such/track.mp3"));
    EXPECT_EQ(player.GetTrackCount(), 2u);

    player.Play(false, false);
    struct Step
    {
        int volume; // -1: toggle mute
        DWORD expected;
    };
    const Step steps[] = {{37, 3700}, {0, 0}, {60, 6000}, {-1, 0}, {-1, 6000}, {-1, 0}, {45, 0}, {-1, 4500}};
    for (const Step& step : steps) {
        if (step.volume < 0)
            player.ToggleMute();
        else
            player.SetVolume(static_cast<unsigned>(step.volume));
        EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), step.expected) << step.volume;
    }
}

TEST_F(MusicPlayerBassTest, APlaylistPlaysInOrderOnTheLoopbackDevice)
{
    UseAudioLoopbackForTests(true);
    CMusicPlayer::Clock clock;
    CLoopbackRun run(&clock);
    CMusicPlayer player(clock);
    ASSERT_TRUE(player.AddTrack(StreamOf(MakeOggSine(300.0, 0.5)), 1, 0, 100));
    ASSERT_TRUE(player.AddTrack(StreamOf(MakeWavSine(500.0, 0.5)), 1, 0, 100));
    ASSERT_TRUE(player.AddTrack(StreamOf(MakeFlacSine(700.0, 0.5)), 1, 0, 100));
    player.Play(false, false);
    const std::vector<float> out = run.Render(player, 1.9f);
    const auto segments = Segments(out);
    ASSERT_EQ(segments.size(), 4u);
    const double expected[] = {300.0, 500.0, 700.0, 300.0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(Frequency(out, segments[i].first + 2, 10), expected[i], 20.0) << i;
        if (i < 3) {
            EXPECT_NEAR(static_cast<double>(segments[i].second), 50.0, 2.0) << i;
        }
    }
    EXPECT_EQ(GetAudioStreamStats().underruns, 0u);
}

TEST_F(MusicPlayerBassTest, FadesRiseOverTheFirstSecondAndFallOverTheLastTwo)
{
    UseAudioLoopbackForTests(true);
    CMusicPlayer::Clock clock;
    CLoopbackRun run(&clock);
    CMusicPlayer player(clock);
    ASSERT_TRUE(player.AddTrack(StreamOf(MakeOggSine(400.0, 4.0)), 1, 0, 100));
    ASSERT_TRUE(player.AddTrack(StreamOf(MakeOggSine(600.0, 4.0)), 1, 0, 100));
    player.Play(false, true);
    const std::vector<float> out = run.Render(player, 8.2f);
    // Each track sounds for about its 4 s, from the first audible window of its fade.
    const auto segments = Segments(out);
    ASSERT_GE(segments.size(), 2u);
    for (std::size_t track = 0; track < 2; ++track) {
        SCOPED_TRACE(track);
        const std::size_t start = segments[track].first;
        EXPECT_NEAR(static_cast<double>(segments[track].second), 395.0, 10.0);
        // Rising in the first second, steady, then falling from 2 s before the end.
        EXPECT_LT(WindowRms(out, start + 10), WindowRms(out, start + 50));
        EXPECT_LT(WindowRms(out, start + 50), WindowRms(out, start + 90));
        EXPECT_NEAR(WindowRms(out, start + 150), WindowRms(out, start + 190), 0.01);
        EXPECT_GT(WindowRms(out, start + 230), WindowRms(out, start + 300));
        EXPECT_GT(WindowRms(out, start + 300), WindowRms(out, start + 380));
    }
}

TEST_F(MusicPlayerBassTest, APlaylistOfAnyLengthOpensEachTrackOnlyAsItComesToPlay)
{
    UseAudioLoopbackForTests(true);
    const std::string file = ::testing::TempDir() + "MusicPlayerBassTest-" + std::to_string(::getpid()) + ".wav";
    const CRemoveAfter remove{{file}};
    std::ofstream(file, std::ios::binary) << MakeWavSine(440.0, 0.05);
    const WString path = Utf8ToUtf16(file);
    struct Row
    {
        std::size_t entries;
        // The index of the last entry to hear.
        int lastPlayed;
    };
    // Ten thousand entries: far more than the device has voices.
    for (const Row& row : {Row{3, 2}, Row{10000, 299}}) {
        SCOPED_TRACE(row.entries);
        CMusicPlayer::Clock clock;
        CLoopbackRun run(&clock);
        CMusicPlayer player(clock);
        for (std::size_t i = 0; i < row.entries; ++i)
            ASSERT_TRUE(player.AddTrackFileWhenPlayed(path, 2, 0, 100));
        EXPECT_EQ(GetAudioStreamStats().openStreams, 0u) << "opened while the list was filled";
        player.Play(false, false);
        EXPECT_EQ(GetAudioStreamStats().openStreams, 1u) << "the start opened more than its track";
        for (int chunk = 0; chunk < 20000 && player.GetPlayingTrack() < row.lastPlayed; ++chunk)
            run.Render(player, 0.01f);
        ASSERT_EQ(player.GetPlayingTrack(), row.lastPlayed);
        const std::vector<float> out = run.Render(player, 0.03f);
        EXPECT_GT(WindowRms(out, 1), 0.01) << "the last entry is heard";
        EXPECT_EQ(GetAudioStreamStats().mostOpenStreams, 1u);
    }
    EXPECT_FALSE(m_Log.Contains("BASS_StreamCreateFile FAILED"));
}

TEST_F(MusicPlayerBassTest, EntriesOpenedAsTheyComeSkipWhatIsNoFileOnceAndKeepTheMute)
{
    UseAudioLoopbackForTests(true);
    const std::string base = ::testing::TempDir() + "MusicPlayerBassTest-" + std::to_string(::getpid());
    const std::string pipe = base + ".fifo";
    const std::string folder = base + ".folder";
    const std::string tone = base + "-tone.wav";
    const CRemoveAfter remove{{pipe, folder, tone}};
    ::unlink(pipe.c_str());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ::mkdir(folder.c_str(), 0700);
    std::ofstream(tone, std::ios::binary) << MakeWavSine(440.0, 0.05);

    CMusicPlayer::Clock clock;
    CLoopbackRun run(&clock);
    CMusicPlayer player(clock);
    for (const std::string& entry : {pipe, folder, tone})
        ASSERT_TRUE(player.AddTrackFileWhenPlayed(Utf8ToUtf16(entry), 2, 0, 100));
    player.SetVolume(60);
    player.ToggleMute();
    player.Play(false, false);
    // Half a second: the list goes round several times (a tone lasts 0.05 s).
    // A pipe would block the start; each entry that is no file is logged once.
    for (int chunk = 0; chunk < 50; ++chunk) {
        run.Render(player, 0.01f);
        ASSERT_EQ(player.GetPlayingTrack(), 2) << chunk;
        ASSERT_EQ(GetAudioStreamStats().openStreams, 1u) << chunk;
        EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 0u) << "a track opened muted plays muted";
    }
    for (const std::string& entry : {pipe, folder}) {
        int lines = 0;
        for (const std::string& line : m_Log.GetLines())
            lines += line.find("Music: " + entry + " is not a regular file; skipped") != std::string::npos;
        EXPECT_EQ(lines, 1) << entry;
    }
    // Unmuted, the volume is the player's again, and follows it.
    player.ToggleMute();
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 6000u);
    player.SetVolume(45);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 4500u);
}

namespace
{
std::size_t LinesWith(const CLogLines& log, const std::string& text)
{
    std::size_t count = 0;
    for (const std::string& line : log.GetLines())
        count += line.find(text) != std::string::npos;
    return count;
}
} // namespace

TEST_F(MusicPlayerBassTest, AListWhoseFilesWentAwayPlaysAgainOnceTheyAreBack)
{
    UseAudioLoopbackForTests(true);
    const std::string base = ::testing::TempDir() + "MusicPlayerBassTest-" + std::to_string(::getpid()) + "-back";
    const std::vector<std::string> files = {base + "0.wav", base + "1.wav", base + "2.wav"};
    const CRemoveAfter remove{files};
    for (const std::string& file : files)
        std::ofstream(file, std::ios::binary) << MakeWavSine(440.0, 0.05);

    CMusicPlayer::Clock clock;
    CLoopbackRun run(&clock);
    CMusicPlayer player(clock);
    for (const std::string& file : files)
        ASSERT_TRUE(player.AddTrackFileWhenPlayed(Utf8ToUtf16(file), 2, 0, 100));
    player.Play(false, false);
    ASSERT_EQ(player.GetPlayingTrack(), 0);
    // While the first plays, its file goes and the others become a folder and
    // a pipe (a share unmounted, files being replaced).
    ::unlink(files[0].c_str());
    ::unlink(files[1].c_str());
    ::mkdir(files[1].c_str(), 0700);
    ::unlink(files[2].c_str());
    ASSERT_EQ(::mkfifo(files[2].c_str(), 0600), 0);
    const std::string kNoneStarted = "Music: none of the 3 tracks could be started; trying again in 10 s";
    for (int chunk = 0; chunk < 100 && !m_Log.Contains(kNoneStarted); ++chunk)
        run.Render(player, 0.01f);
    ASSERT_TRUE(m_Log.Contains(kNoneStarted));
    // Three more rounds with the files still away: silence, and each failure
    // logged once, a deleted file as missing.
    const std::vector<float> away = run.Render(player, 3.0f * CMusicPlayer::kRetryPause + 0.1f);
    EXPECT_TRUE(Segments(away).empty());
    EXPECT_EQ(LinesWith(m_Log, "Music: " + files[0] + " does not exist; skipped"), 1u);
    EXPECT_EQ(LinesWith(m_Log, "Music: " + files[1] + " is not a regular file; skipped"), 1u);
    EXPECT_EQ(LinesWith(m_Log, "Music: " + files[2] + " is not a regular file; skipped"), 1u);
    EXPECT_EQ(LinesWith(m_Log, "could be started"), 1u);

    // Put back: the music is heard within one retry period.
    ::rmdir(files[1].c_str());
    ::unlink(files[2].c_str());
    for (const std::string& file : files)
        std::ofstream(file, std::ios::binary) << MakeWavSine(440.0, 0.05);
    const std::vector<float> back = run.Render(player, CMusicPlayer::kRetryPause + 0.1f);
    EXPECT_FALSE(Segments(back).empty()) << "the music did not come back";
}

TEST_F(MusicPlayerBassTest, ThousandsOfUnplayableEntriesLogTheFirstTwentyAndACount)
{
    UseAudioLoopbackForTests(true);
    const std::string base = ::testing::TempDir() + "MusicPlayerBassTest-" + std::to_string(::getpid());
    const std::string garbage = base + ".mp3";
    const CRemoveAfter remove{{garbage}};
    std::ofstream(garbage, std::ios::binary) << std::string(4096, 'x');

    CMusicPlayer::Clock clock;
    CLoopbackRun run(&clock);
    CMusicPlayer player(clock);
    // Ten thousand entries, every hundredth a file no back end plays (which
    // both back ends report), the others missing.
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(player.AddTrackFileWhenPlayed(
            Utf8ToUtf16(i % 100 == 0 ? garbage : base + "-missing-" + std::to_string(i) + ".mp3"), 2, 0, 100));
    const std::size_t before = m_Log.GetLines().size();
    player.Play(false, false);
    // Three rounds, each a few entries a frame and a pause: the first twenty
    // failures of the first are logged.
    const float round = 10000.0f / CMusicPlayer::kFailedStartsPerFrame * 0.01f + CMusicPlayer::kRetryPause;
    run.Render(player, 3.0f * round + 0.5f);
    std::vector<std::string> lines = m_Log.GetLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0].find("BASS_StreamCreateFile FAILED"), 0u) << lines[0];
    EXPECT_EQ(lines[1].find("m_pGraphBuilder->RenderFile FAILED"), 0u) << lines[1];
    EXPECT_EQ(lines[2], "Music: " + base + "-missing-1.mp3 does not exist; skipped");
    EXPECT_EQ(lines[20], "Music: " + base + "-missing-19.mp3 does not exist; skipped");
    EXPECT_EQ(lines[21], "Music: … and 9980 more tracks could not be opened");
    EXPECT_EQ(lines[22], "Music: none of the 10000 tracks could be started; trying again in 10 s");
}
