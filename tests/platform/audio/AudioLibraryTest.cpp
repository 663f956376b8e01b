// The BASS-shaped library on OpenAL Soft's null and loopback devices.
#include "platform/audio/AudioBinder.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioLibraryStats.h"
#include "platform/wstr.h"

#include "LoopbackCapture.h"
#include "TestEnvironment.h"
#include "TestSounds.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Each test leaves the library freed and the loopback and test binding switched off, so the next
// test's BASS_Init starts from nothing.
class AudioLibraryTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Without this, a test that initialised would make the next BASS_Init fail with
        // BASS_ERROR_ALREADY, as the first test shows.
        BASS_Free();
        UseAudioLoopbackForTests(false);
        SetAudioBindingForTests(nullptr);
    }
};

HSTREAM CreateFromMemory(const std::string& bytes, DWORD flags = 0)
{
    // TRUE selects memory mode; offset 0 and the string's size take the whole string as the
    // stream's data.
    return BASS_StreamCreateFile(TRUE, bytes.data(), 0, bytes.size(), flags);
}

// Whether the thread waits in the system call that opens a file.
bool IsBlockedInOpen(long tid)
{
    // The file's first field is the number of the system call the thread is waiting in.
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    file >> number;
    // A read that yields no number, such as for a thread that is running, counts as not blocked.
    if (!file)
        return false;
#ifdef SYS_open
    // Not every architecture defines the old open call, so it is checked only where it exists;
    // openat covers the rest.
    if (number == SYS_open)
        return true;
#endif
    return number == SYS_openat;
}

// Root mean square of samples from index from up to to; to must exceed from, since the sum is
// divided by their difference.
double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}
} // namespace

TEST_F(AudioLibraryTest, InitOnceFreeStopsEverythingAndOldHandlesFailCleanly)
{
    // Only the top 16 bits of the version are compared, so the lower half may hold any revision.
    EXPECT_EQ(BASS_GetVersion() >> 16, 0x0204u);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_TRUE(IsAudioServiceRunning());
    AudioDeviceInfo info;
    ASSERT_TRUE(GetAudioDeviceInfo(&info));
    EXPECT_EQ(info.frequency, 44100);
    EXPECT_GE(info.stereoSources, 16);
    // A second call fails whatever its flags.
    EXPECT_FALSE(BASS_Init(-1, 44100, 4, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);

    const std::string wav = MakeWavSine(440.0, 2.0);
    const HSTREAM stream = CreateFromMemory(wav);
    ASSERT_NE(stream, 0u);
    EXPECT_TRUE(BASS_ChannelPlay(stream, TRUE));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);

    EXPECT_TRUE(BASS_Free());
    EXPECT_FALSE(IsAudioServiceRunning());
    // After BASS_Free the old handle is refused with BASS_ERROR_INIT, reads as stopped, and its
    // byte position as all ones.
    EXPECT_FALSE(BASS_ChannelPlay(stream, TRUE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), static_cast<QWORD>(-1));

    // A fresh start knows none of the old handles.
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    // After a new BASS_Init the old handle is unknown, hence BASS_ERROR_HANDLE rather than
    // BASS_ERROR_INIT.
    EXPECT_FALSE(BASS_ChannelStop(stream));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(AudioLibraryTest, NoDeviceIsReportedAndEveryCallFailsCleanly)
{
    // The driver variable is read at the first OpenAL call, so the test only means something in a
    // process that has made none; elsewhere it returns without checks.
    if (!InAFreshProcess())
        return;
    // Before the first OpenAL call of this process: a driver nobody has.
    ::setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    EXPECT_FALSE(IsAudioServiceRunning());
    const std::string wav = MakeWavSine(440.0, 0.1);
    // With no device nothing was initialised, so stream creation fails with BASS_ERROR_INIT, while
    // a retried BASS_Init again reports the device.
    EXPECT_EQ(CreateFromMemory(wav), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FALSE(BASS_ChannelPlay(1, TRUE));
    EXPECT_FALSE(BASS_Free());
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
}

TEST_F(AudioLibraryTest, PluginsOnlyFlacExistsAndEnablesFlacStreams)
{
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const std::string flac = MakeFlacSine(440.0, 0.5);
    // Before the flac plugin is loaded, FLAC data is not a known format.
    EXPECT_EQ(CreateFromMemory(flac), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    // Every other plugin name is refused as a file that cannot be opened.
    for (const char* pName : {"basswma.dll", "bassmidi.dll", "bass_aac.dll"}) {
        EXPECT_EQ(BASS_PluginLoad(pName, 0), 0u) << pName;
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN) << pName;
    }
    EXPECT_NE(BASS_PluginLoad("bassflac.dll", 0), 0u);
    EXPECT_NE(CreateFromMemory(flac), 0u);
}

TEST_F(AudioLibraryTest, StreamsOfEachFormatReportLengthPositionAndEnd)
{
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    BASS_PluginLoad("bassflac.dll", 0);
    struct Case
    {
        const char* pName;
        std::string bytes;
    };
    // Each case lasts 0.3 s; the mono one at 22050 Hz checks that length and position follow the
    // stream's own format.
    const Case cases[] = {
        {"ogg", MakeOggSine(440.0, 0.3)}, {"wav", MakeWavSine(440.0, 0.3)}, {"flac", MakeFlacSine(440.0, 0.3)},
        {"opus", MakeOpusSine(440.0, 0.3)}, {"mono wav", MakeWavSine(440.0, 0.3, 1, 22050)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pName);
        const HSTREAM stream = CreateFromMemory(c.bytes);
        ASSERT_NE(stream, 0u);
        const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
        // The byte length converts back to within 1 ms of the 0.3 s made.
        EXPECT_NEAR(BASS_ChannelBytes2Seconds(stream, length), 0.3, 0.001);
        EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), 0u);
        ASSERT_TRUE(BASS_ChannelPlay(stream, TRUE));
        // The null device plays in real time, but a busy machine runs the
        // service that ends the stream seconds late: only one that plays on
        // is still playing here.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
        // A stream that played to its end stands at its full length.
        EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), length);
        EXPECT_TRUE(BASS_StreamFree(stream));
    }
}

TEST_F(AudioLibraryTest, BadDataAndMissingFilesAreRefused)
{
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const std::string ogg = MakeOggSine(440.0, 1.0);
    const std::string wav = MakeWavSine(440.0, 1.0);
    // A lone zero byte, 4096 bytes of text, the first 40 bytes of a valid Ogg and 30 of a valid
    // WAV, and an Ogg signature followed by junk: each is refused as an unknown format.
    const std::string inputs[] = {std::string(1, '\0'), std::string(4096, 'x'), ogg.substr(0, 40), wav.substr(0, 30),
                                  "OggS" + std::string(200, '\x7f')};
    for (const std::string& bytes : inputs) {
        EXPECT_EQ(CreateFromMemory(bytes), 0u) << bytes.size();
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    }
    // A memory stream of zero length is refused too.
    EXPECT_EQ(BASS_StreamCreateFile(TRUE, ogg.data(), 0, 0, 0), 0u);
    // BASS_UNICODE makes the path UTF-16; a file that does not exist gives BASS_ERROR_FILEOPEN.
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, u"/no/such/file.ogg", 0, 0, BASS_UNICODE), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

TEST_F(AudioLibraryTest, FilesOpenByUtf16AndUtf8Path)
{
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    // The file name holds a non-ASCII letter, so its UTF-8 and UTF-16 forms differ in their bytes.
    const std::string path = std::string(std::getenv("HOME")) + "/Stück.ogg";
    std::ofstream(path, std::ios::binary) << MakeOggSine(330.0, 0.5);
    // Without BASS_UNICODE the path is taken as UTF-8 bytes.
    EXPECT_NE(BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0), 0u);
    const WString widePath = Utf8ToUtf16(path);
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, widePath.c_str(), 0, 0, BASS_UNICODE);
    ASSERT_NE(stream, 0u);
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE)), 0.5, 0.001);
}

TEST_F(AudioLibraryTest, StreamVolumeIsALinearGainOnMusic)
{
    // In loopback mode no audio service runs, as the check after BASS_Init shows.
    UseAudioLoopbackForTests(true);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_FALSE(IsAudioServiceRunning());
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 10000u);
    // 10000 is both the default and the largest accepted stream volume.
    EXPECT_FALSE(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 10001));
    const std::string ogg = MakeOggSine(440.0, 2.0);
    const HSTREAM stream = CreateFromMemory(ogg);
    ASSERT_TRUE(BASS_ChannelPlay(stream, TRUE));
    // 22050 frames are 0.5 s of interleaved stereo, 44100 floats; starting at float 8820 skips the
    // first 0.1 s.
    const double full = Rms(RenderLoopback(22050), 8820, 44100);
    ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 2500));
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 2500u);
    const double quarter = Rms(RenderLoopback(22050), 8820, 44100);
    EXPECT_GT(full, 0.1);
    // 2500 of 10000 is a gain of 0.25, so the RMS falls to a quarter of the full level.
    EXPECT_NEAR(quarter / full, 0.25, 0.02);
}

TEST_F(AudioLibraryTest, LoopbackGivesTheSameBytesForTheSameInputAndLoopsWithoutAGap)
{
    UseAudioLoopbackForTests(true);
    const std::string ogg = MakeOggSine(441.0, 0.5);
    std::vector<float> runs[2];
    for (std::vector<float>& run : runs) {
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        const HSTREAM stream = CreateFromMemory(ogg, BASS_SAMPLE_LOOP);
        ASSERT_TRUE(BASS_ChannelPlay(stream, TRUE));
        // Three times the track's length.
        run = RenderLoopback(66150);
        // After 1.5 s of a 0.5 s looping track the stream still plays, and its position has
        // wrapped to below the length.
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
        EXPECT_LT(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
        BASS_Free();
    }
    // Two separate Init and Free cycles over the same data must render identical samples; below,
    // windows of 882 floats, 441 frames or 10 ms, are checked from frame 2048 onward.
    EXPECT_EQ(runs[0], runs[1]);
    // No silent 10 ms anywhere past the start: the loop has no gap.
    for (std::size_t start = 2 * 2048; start + 882 <= runs[0].size(); start += 882)
        ASSERT_GT(Rms(runs[0], start, start + 882), 0.05) << "silence at frame " << start / 2;
}

// Playing without restart: a stopped stream goes on from where it stands or
// was put; one that played to its end, or a restart, starts over.
TEST_F(AudioLibraryTest, AStoppedStreamPlaysOnFromItsPositionAndAnEndedOneStartsOver)
{
    UseAudioLoopbackForTests(true);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const std::string ramp = MakeWavRamp(1.0);
    // The level of the last 10 ms of 0.1 s rendered now, in seconds along the ramp.
    const auto heardAt = [](double perSecond) {
        // 4410 frames are 0.1 s; the last 441 of them, floats 7938 to 8820, form the 10 ms block
        // measured.
        const std::vector<float> out = RenderLoopback(4410);
        return Rms(out, 2 * 3969, 2 * 4410) / perSecond;
    };
    const HSTREAM reference = CreateFromMemory(ramp);
    ASSERT_TRUE(BASS_ChannelPlay(reference, TRUE));
    // 17640 frames play the reference for 0.4 s, so the block measured next ends at 0.5 s and is
    // centred at 0.495 s.
    RenderLoopback(17640);
    // The block heard last is centred 5 ms before the end of what was rendered.
    const double perSecond = heardAt(1.0) / 0.495;
    ASSERT_GT(perSecond, 0.1);
    ASSERT_TRUE(BASS_StreamFree(reference));

    const auto playFor = [](HSTREAM stream, int frames) {
        ASSERT_TRUE(BASS_ChannelPlay(stream, TRUE));
        RenderLoopback(frames);
    };
    struct Row
    {
        const char* pCase;
        std::function<void(HSTREAM)> before;
        BOOL restart;
        double from;
    };
    // Each row prepares a stream, then plays it with the given restart flag and expects this
    // start: 13230 frames are 0.3 s, and 52920 frames, 1.2 s, run past the 1 s ramp.
    const Row rows[] = {
        {"stopped at 0.3 s", [&](HSTREAM h) { playFor(h, 13230); BASS_ChannelStop(h); }, FALSE, 0.3},
        {"stopped, then put at 0.6 s",
         [&](HSTREAM h) {
             playFor(h, 13230);
             BASS_ChannelStop(h);
             BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 0.6), BASS_POS_BYTE);
         },
         FALSE, 0.6},
        {"played to its end", [&](HSTREAM h) { playFor(h, 52920); }, FALSE, 0.0},
        {"stopped at 0.3 s, restarted", [&](HSTREAM h) { playFor(h, 13230); BASS_ChannelStop(h); }, TRUE, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pCase);
        const HSTREAM stream = CreateFromMemory(ramp);
        ASSERT_NE(stream, 0u);
        row.before(stream);
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
        ASSERT_TRUE(BASS_ChannelPlay(stream, row.restart));
        // Right after the play call the position stands at the expected start within 1 ms; 0.1 s
        // rendered from there centres the measured block at from plus 0.095, e.g. 0.395 s for the
        // first row.
        EXPECT_NEAR(BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE)), row.from, 0.001);
        // The measured level strays up to 0.013 s from the ramp.
        EXPECT_NEAR(heardAt(perSecond), row.from + 0.095, 0.02);
        EXPECT_TRUE(BASS_StreamFree(stream));
    }
}

TEST_F(AudioLibraryTest, BinderAnswersFromTheTableAndHonoursTheBinding)
{
    // Only "bass.dll" loads; entry points are looked up by name and point at the library's own
    // functions.
    AudioModule* pModule = LoadAudioLibrary("bass.dll");
    ASSERT_NE(pModule, nullptr);
    EXPECT_EQ(LoadAudioLibrary("other.dll"), nullptr);
    EXPECT_EQ(GetAudioEntryPoint(pModule, "BASS_ChannelPlay"), reinterpret_cast<AudioEntryPoint>(&BASS_ChannelPlay));
    EXPECT_EQ(GetAudioEntryPoint(pModule, "BASS_Nothing"), nullptr);

    // "without:" and a name removes that one entry point while the others stay; "missing" makes
    // loading fail.
    SetAudioBindingForTests("without:BASS_PluginLoad");
    EXPECT_EQ(GetAudioEntryPoint(pModule, "BASS_PluginLoad"), nullptr);
    EXPECT_NE(GetAudioEntryPoint(pModule, "BASS_Init"), nullptr);
    SetAudioBindingForTests("missing");
    EXPECT_EQ(LoadAudioLibrary("bass.dll"), nullptr);

    // The environment, when no test binding is set.
    SetAudioBindingForTests(nullptr);
    ::setenv("MIREL_AUDIO_BINDING", "missing", 1);
    // The variable takes the same forms and is read again after each change, as the lookups after
    // each setenv show.
    EXPECT_EQ(LoadAudioLibrary("bass.dll"), nullptr);
    ::setenv("MIREL_AUDIO_BINDING", "without:BASS_Free", 1);
    EXPECT_EQ(GetAudioEntryPoint(pModule, "BASS_Free"), nullptr);
    ::unsetenv("MIREL_AUDIO_BINDING");

    // A nonzero override replaces the reported version; 0 restores BASS_VERSION.
    SetAudioReportedVersionForTests(0x02030000);
    EXPECT_EQ(BASS_GetVersion(), 0x02030000u);
    SetAudioReportedVersionForTests(0);
    EXPECT_EQ(BASS_GetVersion(), BASS_VERSION);
}

TEST_F(AudioLibraryTest, AFileThatBlocksInItsOpenHoldsUpNoOtherStream)
{
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const std::string wav = MakeWavSine(440.0, 2.0);
    // A memory stream made before the pipe is opened; the calls below must work on it while that
    // open waits.
    const HSTREAM other = CreateFromMemory(wav);
    ASSERT_NE(other, 0u);
    // A named pipe nobody writes to: opening it waits for a writer.
    const std::string fifo = ::testing::TempDir() + "AudioLibraryTest-" + std::to_string(::getpid()) + ".fifo";
    ::unlink(fifo.c_str());
    // Any pipe left by a run with the same process id was unlinked first, so mkfifo can succeed.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Atomics, because the opener thread writes these while the main thread polls them.
    std::atomic<long> openerTid{0};
    std::atomic<bool> bOpenerDone{false};
    std::thread opener([&] {
        openerTid = ::syscall(SYS_gettid);
        BASS_StreamCreateFile(FALSE, fifo.c_str(), 0, 0, 0);
        bOpenerDone = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls up to 30 s until the opener thread sits in open or openat on the pipe.
    while (!(openerTid != 0 && IsBlockedInOpen(openerTid)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Read once more, since the loop also ends at the deadline.
    const bool bBlocked = openerTid != 0 && IsBlockedInOpen(openerTid);

    // On a thread of their own, so that calls held up cannot hang the test.
    auto calls = std::async(std::launch::async, [&] {
        // Play, state, volume, stop, and making and freeing a second stream must all succeed while
        // the pipe's open still waits.
        bool bOk = BASS_ChannelPlay(other, TRUE) && BASS_ChannelIsActive(other) == BASS_ACTIVE_PLAYING;
        bOk = bOk && BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 5000) && BASS_ChannelStop(other);
        const HSTREAM another = CreateFromMemory(wav);
        return bOk && another != 0 && BASS_StreamFree(another);
    });
    // If these calls waited on the blocked open, the future would not be ready within 20 s and
    // bAnswered would stay false.
    const bool bAnswered = calls.wait_for(std::chrono::seconds(20)) == std::future_status::ready;

    // Writers that come and go let each open of the pipe through; the data
    // (none) is then refused.
    while (!bOpenerDone) {
        // A non-blocking open for writing succeeds only while a reader has the pipe open, and it
        // releases that reader's wait; repeating it covers each open the opener makes.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The thread is joined before any ASSERT can return, since destroying a joinable std::thread
    // would terminate the process.
    opener.join();
    ::unlink(fifo.c_str());
    ASSERT_TRUE(bBlocked) << "the open of the pipe never waited";
    EXPECT_TRUE(bAnswered) << "the other stream waited for the pipe's open";
    EXPECT_TRUE(calls.get());
}
