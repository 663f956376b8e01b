// The DirectSound-shaped set-up on OpenAL Soft's null device, without a device,
// and the volume conversions.
#include "audio/DirectSoundSetup.h"

#include "platform/audio/AudioLibraryStats.h"

#include "HeadlessEngine.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{
// Fixture whose engine sends its log lines to m_Log; m_Log is declared first so it is built before
// the engine and destroyed after it.
class DirectSoundSetupTest : public ::testing::Test
{
protected:
    // Runs after each test so that the next InitDirectSound starts from no device, rather than
    // reusing the one a previous test attached.
    void TearDown() override { ResetDirectSoundForTests(); }

    CLogLines m_Log;
    CHeadlessEngine m_Engine{"DirectSoundSetupTest.log", &m_Log};
};

// Counts the entries under /proc/self/task, one per thread of this process on Linux; comparing two
// counts shows whether a call left a thread running.
std::size_t ThreadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}
} // namespace

TEST(VolumeConversionTest, PercentAndAttenuation)
{
    struct Case
    {
        int percent;
        int attenuation;
    };
    // Both 0 and 1 percent map to -10000, the silent floor; 50 percent gives -1505, and 100
    // percent gives 0, meaning no attenuation.
    const Case cases[] = {{0, -10000}, {1, -10000}, {10, -5000}, {50, -1505}, {75, -625}, {99, -22}, {100, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PercentToAttenuation(c.percent, 100), c.attenuation) << c.percent;
    EXPECT_EQ(AttenuationToPercent(-10000, 100), 0);
    EXPECT_EQ(AttenuationToPercent(-1505, 100), 50);
    // Every percentage reads back as set, but 1 %, which is already silence.
    for (int percent = 0; percent <= 100; ++percent) {
        // Round trip from percent to attenuation and back, over every value from 0 to 100.
        const int back = AttenuationToPercent(PercentToAttenuation(percent, 100), 100);
        if (percent == 1)
            EXPECT_EQ(back, 0);
        else
            EXPECT_EQ(back, percent) << percent;
    }
}

TEST(SpeakerConfigTest, TextForEachConfiguration)
{
    const std::string stereo = "The audio is played through stereo speakers.";
    struct Case
    {
        std::optional<DWORD> config;
        std::string text;
    };
    // The low bits select the layout; for stereo, the bits from 16 up carry an arc in degrees, so
    // 4 | (5u << 16) adds the 5-degree sentence. An arc of 90 yields the plain stereo text, and 8
    // is past the known layouts.
    const Case cases[] = {
        {std::nullopt, "unknown speaker config"},
        {0, "The audio is passed through directly, without being configured for speakers."},
        {1, "The audio is played through headphones."},
        {2, "The audio is played through a single speaker."},
        {3, "The audio is played through quadraphonic speakers."},
        {4, stereo},
        {4 | (5u << 16), stereo + "The speakers are directed over an arc of 5 degrees."},
        {4 | (10u << 16), stereo + "The speakers are directed over an arc of 10 degrees."},
        {4 | (20u << 16), stereo + "The speakers are directed over an arc of 20 degrees."},
        {4 | (180u << 16), stereo + "The speakers are directed over an arc of 180 degrees."},
        {4 | (90u << 16), stereo},
        {5, "The audio is played through surround speakers."},
        {6, "The audio is played through a speaker arrangement of five surround speakers with a subwoofer."},
        {7, "The audio is played through a speaker arrangement of seven surround speakers with a subwoofer."},
        {8, "unknown speaker config"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeakerConfigText(c.config), c.text) << c.config.value_or(0xFFFFFFFF);
    // In this test no InitDirectSound has run, so there is no device to query.
    EXPECT_EQ(LogSpeakerConfig(), "unknown speaker config");
}

TEST_F(DirectSoundSetupTest, AttachesToTheDeviceAndLogsItsCapabilities)
{
    EXPECT_EQ(InitDirectSound(nullptr, 1), S_OK);
    ASSERT_NE(GetDirectSound(), nullptr);
    EXPECT_EQ(GetDirectSound()->m_Frequency, 44100);
    for (const char* pLine : {" Sound device parameters:", "  supports primary sound buffers with 16-bit samples",
                              "  supports stereo primary buffers", "  supports sample rates from 1000 Hz to 192000 Hz",
                              "  maximum number of static 3-D buffers ", "unknown speaker config"})
        EXPECT_TRUE(m_Log.Contains(pLine)) << pLine;
    // Any logged line containing "error" fails the test, not only the lines listed above.
    EXPECT_FALSE(m_Log.Contains("error"));
    EXPECT_EQ(GetDirectSoundHardware(), 1);
}

TEST_F(DirectSoundSetupTest, WithoutADeviceFailsWithItsLineAndLeavesNoThread)
{
    // OpenAL Soft takes its drivers at the first call of the process.
    if (!InAFreshProcess())
        return;
    ::setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    // Taken before the failing init, so the check at the end shows the failure left no thread
    // behind.
    const std::size_t threads = ThreadCount();
    const HRESULT result = InitDirectSound(nullptr, 1);
    // A negative HRESULT is a failure code.
    EXPECT_LT(result, 0);
    EXPECT_TRUE(m_Log.Contains("  InitDirectSound error: DirectSoundCreate8 returned DSERR_NODRIVER"));
    EXPECT_EQ(GetDirectSound(), nullptr);
    // A second call reports the same failure instead of succeeding or returning a different code.
    EXPECT_EQ(InitDirectSound(nullptr, 1), result);
    EXPECT_FALSE(IsAudioServiceRunning());
    EXPECT_EQ(ThreadCount(), threads);
}
