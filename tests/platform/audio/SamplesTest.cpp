// Samples, their channels and the 3D listener of the audio library, heard
// through the loopback device.
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/diag.h"

#include "LoopbackCapture.h"
#include "TestSounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Ten milliseconds of frames at the 44100 Hz rate set in SetUp. LevelAfter(30) renders 30 × 441 =
// 13230 frames and measures only the last 441 of them.
constexpr int kBlock = 441;

// Each test starts with the loopback device in use and the library initialised for 3D at 44100 Hz.
// TearDown undoes this in reverse order, so no channel, device or log sink carries over into the
// next test.
class SamplesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Switched on before BASS_Init, so the device opened there is the loopback one that
        // RenderLoopback reads.
        UseAudioLoopbackForTests(true);
        ASSERT_TRUE(BASS_Init(-1, 44100, BASS_DEVICE_3D, nullptr, nullptr));
    }
    void TearDown() override
    {
        BASS_Free();
        UseAudioLoopbackForTests(false);
        // The stereo test installs a sink that captures a local vector by reference. Clearing it
        // here stops later log lines from writing to that vector after it is gone.
        SetPlatformLogSink(nullptr);
    }

    // Loads from memory at offset 0 with at most one playback of the sample. pSample is written
    // even when the load fails, and then holds 0. A failed load returns channel 0 without asking
    // for a channel.
    static HCHANNEL Load(const std::string& bytes, DWORD flags, HSAMPLE* pSample = nullptr)
    {
        const HSAMPLE sample = BASS_SampleLoad(TRUE, bytes.data(), 0, static_cast<DWORD>(bytes.size()), 1, flags);
        if (pSample)
            *pSample = sample;
        return sample ? BASS_SampleGetChannel(sample, FALSE) : 0;
    }
};

// The level of one channel over the last 10 ms of blocks rendered now.
double LevelAfter(int blocks, int channel = 0)
{
    // Rendering advances every playing channel, so successive calls add up: LevelAfter(30) then
    // LevelAfter(10) leaves the stream 400 ms in. The window is [(blocks − 1) × 441, blocks ×
    // 441).
    const std::vector<float> out = RenderLoopback(blocks * kBlock);
    return ChannelRms(out, static_cast<std::size_t>((blocks - 1) * kBlock), static_cast<std::size_t>(blocks * kBlock),
                      channel);
}
} // namespace

TEST_F(SamplesTest, PlayPauseAndRestartKeepTheChannelWhereBassWould)
{
    // The ramp rises linearly over its one second, so the RMS of a 10 ms block is proportional to
    // the time played. A ratio of two levels therefore reads as a ratio of positions.
    const HCHANNEL channel = Load(MakeWavRamp(1.0), 0);
    ASSERT_NE(channel, 0u);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
    // A channel that has never played cannot be paused. The call fails and sets NOPLAY.
    EXPECT_FALSE(BASS_ChannelPause(channel));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);

    ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    // Measured over the block ending at 300 ms, the reference for every ratio that follows.
    const double at30 = LevelAfter(30);
    // Without restart a playing channel plays on: OpenAL alone would start it over.
    ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
    // Had the second play started over, this block would end at 100 ms and the ratio would be 1/3
    // rather than 400/300 ≈ 1.33.
    const double at40 = LevelAfter(10);
    EXPECT_NEAR(at40 / at30, 40.0 / 30.0, 0.1);

    ASSERT_TRUE(BASS_ChannelPause(channel));
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);
    EXPECT_FALSE(BASS_ChannelPause(channel));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
    // A paused channel renders silence and does not advance. The next play resumes at 400 ms and
    // reaches 500 ms after ten blocks.
    EXPECT_EQ(LevelAfter(10), 0.0);
    // A paused channel resumes where it stood; a restart rewinds it.
    ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
    EXPECT_NEAR(LevelAfter(10) / at30, 50.0 / 30.0, 0.1);
    ASSERT_TRUE(BASS_ChannelPause(channel));
    // Play with restart TRUE rewinds even a paused channel: ten blocks later the position is 100
    // ms, ratio 10/30.
    ASSERT_TRUE(BASS_ChannelPlay(channel, TRUE));
    EXPECT_NEAR(LevelAfter(10) / at30, 10.0 / 30.0, 0.1);

    // Played once, it stops at its end; played again it starts over.
    EXPECT_EQ(LevelAfter(95), 0.0);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
    ASSERT_TRUE(BASS_ChannelPlay(channel, FALSE));
    EXPECT_NEAR(LevelAfter(10) / at30, 10.0 / 30.0, 0.1);

    // Looped, it is still playing after three times its length.
    EXPECT_EQ(BASS_ChannelFlags(channel, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP), BASS_SAMPLE_LOOP);
    EXPECT_GT(LevelAfter(300), 0.0);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    ASSERT_TRUE(BASS_ChannelStop(channel));
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
}

TEST_F(SamplesTest, DistancesFollowTheInverseClampedModelAndMinusOneOrZeroLeaveThem)
{
    const HCHANNEL channel = Load(MakeWavSine(441.0, 1.0, 1), BASS_SAMPLE_3D | BASS_SAMPLE_LOOP);
    ASSERT_NE(channel, 0u);
    // Ten units straight ahead of the listener, who faces -z.
    const BASS_3DVECTOR ahead{0.0f, 0.0f, -10.0f};
    ASSERT_TRUE(BASS_ChannelSet3DPosition(channel, &ahead, nullptr, nullptr));
    // Only the minimum distance is set, to 10. The source sits exactly there, so `full` below is
    // the unattenuated level; the other -1 arguments leave their values as they are.
    ASSERT_TRUE(BASS_ChannelSet3DAttributes(channel, -1, 10.0f, -1.0f, -1, -1, -1.0f));
    ASSERT_TRUE(BASS_ChannelPlay(channel, TRUE));
    const double full = LevelAfter(10);
    ASSERT_GT(full, 0.1);

    struct Step
    {
        float min;
        float max;
        double gain; // min / clamp(10, min, max)
    };
    // The steps build on each other, because -1 and 0 leave a value unchanged. Min 5 gives 5 / 10
    // = 0.5. Min 0 keeps 5. Max 8 clamps the distance to 8, giving 5 / 8 = 0.625. Max 0 keeps 8.
    // Min 20 with max 1e6 clamps the distance up to 20, giving 20 / 20 = 1.
    const Step steps[] = {
        {5.0f, -1.0f, 0.5},  // twice the minimum distance: half the level
        {0.0f, -1.0f, 0.5},  // 0 leaves the minimum
        {-1.0f, 8.0f, 0.625}, // clamped at the maximum distance
        {-1.0f, 0.0f, 0.625},
        {20.0f, 1e6f, 1.0}, // within the minimum distance: full level
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.min << " " << step.max);
        ASSERT_TRUE(BASS_ChannelSet3DAttributes(channel, -1, step.min, step.max, -1, -1, -1.0f));
        // A change glides to its new gain over a few blocks.
        EXPECT_NEAR(LevelAfter(10) / full, step.gain, 0.01);
    }

    // Mode 3 lies outside the modes the library defines. The inside angle of 400 on the next call
    // exceeds 360 degrees; both are refused with ILLPARAM.
    EXPECT_FALSE(BASS_ChannelSet3DAttributes(channel, 3, -1.0f, -1.0f, -1, -1, -1.0f));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_FALSE(BASS_ChannelSet3DAttributes(channel, -1, -1.0f, -1.0f, 400, -1, -1.0f));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    // Loaded without BASS_SAMPLE_3D, so every 3D setter fails with NO3D and leaves the error code
    // set.
    const HCHANNEL plain = Load(MakeWavSine(441.0, 0.1, 1), 0);
    EXPECT_FALSE(BASS_ChannelSet3DAttributes(plain, -1, 5.0f, -1.0f, -1, -1, -1.0f));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NO3D);
    EXPECT_FALSE(BASS_ChannelSet3DPosition(plain, &ahead, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NO3D);
}

TEST_F(SamplesTest, StereoLoadedFor3DIsMixedDownAndPlacedPlainStereoIsNot)
{
    std::vector<std::string> lines;
    SetPlatformLogSink([&](const std::string& line) { lines.push_back(line); });
    const std::string stereo = MakeWavSine(441.0, 1.0, 2);
    const HCHANNEL placed = Load(stereo, BASS_SAMPLE_3D | BASS_SAMPLE_LOOP);
    ASSERT_NE(placed, 0u);
    // Exactly one line is logged: the 3D load of a stereo sound produces the mix-down notice.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Audio: a stereo sound loaded for 3D is mixed down to mono");

    // On the listener's right (facing -z with +y up, right is +x).
    const BASS_3DVECTOR right{10.0f, 0.0f, 0.0f};
    ASSERT_TRUE(BASS_ChannelSet3DPosition(placed, &right, nullptr, nullptr));
    ASSERT_TRUE(BASS_ChannelPlay(placed, TRUE));
    std::vector<float> out = RenderLoopback(5 * kBlock);
    // Channel 1 of the interleaved output is the right one. In the fifth block it must be more
    // than twice as loud as the left.
    EXPECT_GT(ChannelRms(out, 4 * kBlock, 5 * kBlock, 1), 2.0 * ChannelRms(out, 4 * kBlock, 5 * kBlock, 0));
    ASSERT_TRUE(BASS_ChannelStop(placed));

    // A plain stereo sound plays as it is, wherever the listener stands.
    const HCHANNEL plain = Load(stereo, BASS_SAMPLE_LOOP);
    // Loading the same stereo bytes without the 3D flag logs nothing further.
    EXPECT_EQ(lines.size(), 1u);
    // The listener, not the channel, moves to +x. A non-3D channel ignores the listener, so left
    // and right stay equal.
    ASSERT_TRUE(BASS_Set3DPosition(&right, nullptr, nullptr, nullptr));
    ASSERT_TRUE(BASS_ChannelPlay(plain, TRUE));
    out = RenderLoopback(5 * kBlock);
    EXPECT_NEAR(ChannelRms(out, 4 * kBlock, 5 * kBlock, 1) / ChannelRms(out, 4 * kBlock, 5 * kBlock, 0), 1.0, 0.01);
}

TEST_F(SamplesTest, DeviceListNamesNoSoundAndTheDeviceInUse)
{
    struct Expected
    {
        bool bInitialised;
        DWORD device1Flags;
    };
    // The first round runs with the library initialised from SetUp. The second frees it first, so
    // only device 1's INIT flag and the current device differ between rounds.
    for (const Expected& expected : {Expected{true, BASS_DEVICE_ENABLED | BASS_DEVICE_DEFAULT | BASS_DEVICE_INIT},
                                     Expected{false, BASS_DEVICE_ENABLED | BASS_DEVICE_DEFAULT}}) {
        SCOPED_TRACE(expected.bInitialised);
        if (!expected.bInitialised) {
            ASSERT_TRUE(BASS_Free());
        }
        BASS_DEVICEINFO info{};
        ASSERT_TRUE(BASS_GetDeviceInfo(0, &info));
        EXPECT_STREQ(info.name, "No sound");
        EXPECT_EQ(info.driver, nullptr);
        EXPECT_EQ(info.flags, BASS_DEVICE_ENABLED);
        ASSERT_TRUE(BASS_GetDeviceInfo(1, &info));
        EXPECT_NE(std::string(info.name), "");
        EXPECT_STREQ(info.driver, "OpenAL Soft");
        EXPECT_EQ(info.flags, expected.device1Flags);
        EXPECT_FALSE(BASS_GetDeviceInfo(2, &info));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
        // With nothing initialised, the current device reads as -1.
        EXPECT_EQ(BASS_GetDevice(), expected.bInitialised ? 1u : static_cast<DWORD>(-1));
    }
    // The last call, BASS_GetDevice with nothing initialised, leaves INIT as the error code,
    // overwriting the DEVICE error set earlier in the round.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
}

TEST_F(SamplesTest, BadDataAndStaleHandlesAreRefused)
{
    const std::string ogg = MakeOggSine(441.0, 0.5, 1);
    struct Case
    {
        const char* pName;
        BOOL mem;
        std::string bytes;
        int error;
    };
    const Case cases[] = {
        {"noise", TRUE, std::string(4096, 'x'), BASS_ERROR_FILEFORM},
        {"ogg head only", TRUE, ogg.substr(0, 40), BASS_ERROR_FILEFORM},
        {"empty wav", TRUE, MakeWav({}, 1), BASS_ERROR_FILEFORM},
        {"no data", TRUE, std::string(), BASS_ERROR_ILLPARAM},
        {"a file", FALSE, "/no/such/file.ogg", BASS_ERROR_NOTAVAIL},
    };
    for (const Case& c : cases) {
        // For the file case, mem is FALSE and the string is read as a path. Its length is passed
        // as well.
        EXPECT_EQ(BASS_SampleLoad(c.mem, c.bytes.c_str(), 0, static_cast<DWORD>(c.bytes.size()), 1, 0), 0u) << c.pName;
        EXPECT_EQ(BASS_ErrorGetCode(), c.error) << c.pName;
    }

    HSAMPLE sample = 0;
    const HCHANNEL channel = Load(ogg, BASS_SAMPLE_3D, &sample);
    ASSERT_NE(channel, 0u);
    // With at most one playback, a second request without onlynew hands back the same channel.
    // Asking for a new one fails with NOCHAN.
    EXPECT_EQ(BASS_SampleGetChannel(sample, FALSE), channel);
    EXPECT_EQ(BASS_SampleGetChannel(sample, TRUE), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOCHAN);
    EXPECT_FALSE(BASS_ChannelSetAttribute(channel, 1, 0.5f));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);

    // Freeing the sample frees its channel; BASS_Free frees every sample.
    ASSERT_TRUE(BASS_SampleFree(sample));
    // The channel handle is stale once its sample is freed, so playing it fails with HANDLE.
    EXPECT_FALSE(BASS_ChannelPlay(channel, TRUE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    const HCHANNEL other = Load(ogg, 0, &sample);
    ASSERT_TRUE(BASS_ChannelPlay(other, TRUE));
    // Freeing the library while `other` plays, then initialising again, shows that the old channel
    // reads as stopped and the old sample handle is refused.
    ASSERT_TRUE(BASS_Free());
    ASSERT_TRUE(BASS_Init(-1, 44100, BASS_DEVICE_3D, nullptr, nullptr));
    EXPECT_EQ(BASS_ChannelIsActive(other), BASS_ACTIVE_STOPPED);
    EXPECT_FALSE(BASS_SampleFree(sample));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(SamplesTest, ALoopedSampleJoinsWithoutAGapOrAClick)
{
    // One second of whole periods: the joint continues the sine exactly.
    const HCHANNEL channel = Load(MakeWavSine(441.0, 1.0, 1), BASS_SAMPLE_LOOP);
    // 441 Hz over one second is exactly 441 periods, so the last sample runs smoothly into the
    // first one at the loop point.
    ASSERT_TRUE(BASS_ChannelPlay(channel, TRUE));
    // 92610 frames, two interleaved floats each. The loop joints fall at frames 44100 and 88200,
    // inside blocks 100 and 200.
    const std::vector<float> out = RenderLoopback(2 * 44100 + 4410);
    const std::size_t frames = kBlock;
    double largestJump = 0.0;
    // out[i − 2] is the same output channel one frame earlier. The first 441 frames (882 floats)
    // are skipped.
    for (std::size_t i = 2 * frames; i < out.size(); ++i)
        largestJump = std::max(largestJump, static_cast<double>(std::fabs(out[i] - out[i - 2])));
    // The tone itself moves at most 0.5 x 2 pi x 441 / 44100 between frames.
    EXPECT_LT(largestJump, 0.5 * 2.0 * M_PI * 441.0 / 44100.0 * 1.01);
    // A steady sine of amplitude 0.5 has an RMS near 0.354. A gap at either joint would pull its
    // block below 0.2; blocks 1 to 209 are checked.
    for (std::size_t block = 1; block < out.size() / 2 / frames; ++block)
        ASSERT_GT(ChannelRms(out, block * frames, (block + 1) * frames, 0), 0.2) << "quiet at block " << block;
}
