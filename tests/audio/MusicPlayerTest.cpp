// The music player's command queue over fake back ends and a fake frame clock:
// each scenario is a script of calls and frames and the trace of back-end calls
// it must give, with "|" where a frame begins.
#include "audio/MusicPlayer.h"

#include "platform/audio/AudioBinder.h"

#include "HeadlessEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace
{
// Shared state for one scenario: the frame time that RunScenario advances, whether the player's
// clock answers, and the trace into which every fake back end writes its calls.
struct FakeWorld
{
    float now = 0.0f;
    // When false, the clock built in RunScenario returns std::nullopt instead of the time.
    bool bClock = true;
    std::ostringstream trace;
};

// A track of a given length that plays in the world's time; it can refuse to start.
class CFakeBackend : public IMusicBackend
{
public:
    // The world is held by reference, so it must outlive the back end; in RunScenario both live
    // until the trace is read.
    CFakeBackend(FakeWorld& world, int id, float duration, bool bStartFails)
        : m_World(world), m_Id(id), m_Duration(duration), m_bStartFails(bStartFails)
    {
    }
    void Play(bool bLoop) override
    {
        m_World.trace << " play" << m_Id << (bLoop ? "L" : "");
        // A refusing track still records its play call but stays not playing, so the next
        // IsPlaying already reports the failed start.
        m_bPlaying = !m_bStartFails;
        m_bLoop = bLoop;
        // The start is taken from world time, so position and end follow the frames and not the
        // wall clock.
        m_Start = m_World.now;
    }
    void Stop() override
    {
        m_World.trace << " stop" << m_Id;
        m_bPlaying = false;
    }
    HRESULT SetVolume(int percent) override
    {
        m_World.trace << " v" << m_Id << "=" << percent;
        return S_OK;
    }
    void ToggleMute() override { m_World.trace << " mute" << m_Id; }
    bool IsPlaying() override
    {
        // A non-looped track ends only when asked at or after its length. For a 0.3 s track with
        // 0.125 s frames, 0.25 s is still playing and 0.375 s has ended. A looped track never ends
        // here.
        if (m_bPlaying && !m_bLoop && m_World.now - m_Start >= m_Duration)
            m_bPlaying = false;
        return m_bPlaying;
    }
    // Position is 0 once the track is not playing, including after a refused start.
    float GetPosition() override { return m_bPlaying ? m_World.now - m_Start : 0.0f; }
    float GetDuration() override { return m_Duration; }

private:
    FakeWorld& m_World;
    int m_Id;
    float m_Duration;
    bool m_bStartFails;
    bool m_bPlaying = false;
    bool m_bLoop = false;
    float m_Start = 0.0f;
};

// One scripted action. The meaning of a and b depends on kind: the frame count, loop and fade for
// Play, fade for Stop, or the percent for Volume.
struct Step
{
    enum Kind
    {
        Frames,
        Play,
        Stop,
        Volume,
    } kind;
    int a = 0;
    int b = 0;
};
Step F(int frames) { return {Step::Frames, frames}; }
Step P(bool bLoop, bool bFade) { return {Step::Play, bLoop, bFade}; }
// The fade flag goes into a, not b; RunScenario passes a || b to Stop, so either field works.
Step S(bool bFade) { return {Step::Stop, bFade}; }
Step V(int percent) { return {Step::Volume, percent}; }

// Builds count frame markers (" |") for long stretches with no back-end calls; for example,
// Bars(20) at 0.5 s frames stands for 10 s.
std::string Bars(int count)
{
    std::string bars;
    for (int i = 0; i < count; ++i)
        bars += " |";
    return bars;
}

// The minimum and maximum are passed to AddTrack as the track's volume range. With 20 to 80,
// adding sets 20, Play at full volume sets 80, and SetVolume(50) sets 20 + 0.5 × 60 = 50.
struct TrackSpec
{
    float duration;
    int minVolume = 0;
    int maxVolume = 100;
    bool bStartFails = false;
};

struct Scenario
{
    const char* pName;
    std::vector<TrackSpec> tracks;
    float frameTime;
    std::vector<Step> steps;
    std::string expected;
    bool bClock = true;
};

class MusicPlayerTest : public ::testing::Test
{
protected:
    // The "missing" binding leaves the player without the library, so the only tracks are the fake
    // back ends added directly.
    void SetUp() override { SetAudioBindingForTests("missing"); }
    void TearDown() override { SetAudioBindingForTests(nullptr); }

    CLogLines m_Log;
    CHeadlessEngine m_Engine{"MusicPlayerTest.log", &m_Log};
};

// Builds a player whose clock reads the world's time and adds one fake per spec, using its index
// as the id. It then replays the steps and returns the trace of back-end calls.
std::string RunScenario(const Scenario& scenario)
{
    FakeWorld world;
    world.bClock = scenario.bClock;
    CMusicPlayer player([&world]() -> std::optional<float> {
        if (!world.bClock)
            return std::nullopt;
        return world.now;
    });
    for (std::size_t i = 0; i < scenario.tracks.size(); ++i) {
        const TrackSpec& spec = scenario.tracks[i];
        player.AddTrack(std::make_unique<CFakeBackend>(world, static_cast<int>(i), spec.duration, spec.bStartFails),
                        spec.minVolume, spec.maxVolume);
    }
    for (const Step& step : scenario.steps) {
        switch (step.kind) {
        case Step::Frames:
            for (int i = 0; i < step.a; ++i) {
                // Time advances and the bar is written before Update, so every call an Update
                // makes appears after its frame's bar.
                world.now += scenario.frameTime;
                world.trace << " |";
                player.Update();
            }
            break;
        case Step::Play:
            player.Play(step.a != 0, step.b != 0);
            break;
        case Step::Stop:
            player.Stop(step.b != 0 || step.a != 0);
            break;
        case Step::Volume:
            player.SetVolume(static_cast<unsigned>(step.a));
            break;
        }
    }
    return world.trace.str();
}
} // namespace

TEST_F(MusicPlayerTest, Scenarios)
{
    // Tracks of 0.3 s at frames of 0.125 s: three frames of play, the end seen in
    // the third, stop and next in the fourth.
    const std::vector<TrackSpec> three = {{0.3f}, {0.3f}, {0.3f}};
    const Scenario scenarios[] = {
        // Adding sets each back end to its track's minimum.
        {"update before play does nothing", three, 0.125f, {F(3)}, " v0=0 v1=0 v2=0 | | |"},
        {"play without tracks stays idle", {}, 0.125f, {P(false, false), F(2)}, " | |"},
        {"a list plays 0, 1, 2, 0, 1 with a frame to notice each end",
         three,
         0.125f,
         {P(false, false), F(16)},
         " v0=0 v1=0 v2=0 play0 v0=100 | | | | stop0 play1 v1=100 | | | | stop1 play2 v2=100 | | | | stop2 play0 v0=100 | | "
         "| | stop0 play1 v1=100"},
        {"a looped track plays on and Stop does nothing",
         {{0.3f}},
         0.125f,
         {P(true, false), F(2), S(false), F(4)},
         " v0=0 play0L v0=100 | | | | | |"},
        {"Stop while a list plays stops at once; Play starts that track again",
         three,
         0.125f,
         {P(false, false), F(1), S(false), F(5), P(false, false)},
         " v0=0 v1=0 v2=0 play0 v0=100 | stop0 | | | | | play0 v0=100"},
        {"Play twice restarts the current track and keeps nothing of the first",
         three,
         0.125f,
         {P(false, false), F(2), P(false, false), F(4)},
         " v0=0 v1=0 v2=0 play0 v0=100 | | v0=0 play0 v0=100 | | | | stop0 play1 v1=100"},
        {"SetVolume while idle only stores the value",
         three,
         0.125f,
         {V(40), F(1), P(false, false), V(30)},
         " v0=0 v1=0 v2=0 | play0 v0=40 v0=30"},
        {"a range of 20 to 80 maps 0, 50 and 100",
         {{1.0f, 20, 80}},
         0.125f,
         {P(true, false), V(50)},
         " v0=20 play0L v0=80 v0=50"},
        // The fade-out point (3 s) is seen at 3.25 s, the fade runs from 3.5 s.
        {"fades: up over 1 s, down over the last 2 s, then the next start",
         {{5.0f}},
         0.25f,
         {P(false, true), F(23)},
         " v0=0 play0 v0=0 | v0=25 | v0=50 | v0=75 | | v0=100" + Bars(8) +
             " | v0=100 | v0=87 | v0=75 | v0=62 | v0=50 | v0=37 | v0=25 | v0=12 | | v0=0 stop0 play0 v0=0 v0=0"},
        {"without a clock no time passes: the fade holds at its start",
         {{5.0f}},
         0.25f,
         {P(false, true), F(3)},
         " v0=0 play0 v0=0 | v0=0 | v0=0 | v0=0",
         false},
        // A failed start is seen at once: the next start follows in the same frame,
        // up to four failed starts a frame (Play's counting to the next Update's).
        {"when no track starts, the next round comes 10 s of frame time later",
         {{0.3f, 0, 100, true}, {0.3f, 0, 100, true}},
         0.5f,
         {P(false, false), F(22)},
         " v0=0 v1=0 play0 v0=100 | stop0 play1 v1=100 stop1" + Bars(20) + " play0 v0=100 | stop0 play1 v1=100 stop1"},
        {"a fifth failed start in a frame waits for the next frame",
         {{0.3f, 0, 100, true}, {0.3f, 0, 100, true}, {0.3f, 0, 100, true}, {0.3f, 0, 100, true},
          {0.3f, 0, 100, true}, {0.3f, 0, 100, true}, {0.3f}},
         0.125f,
         {P(false, false), F(3)},
         " v0=0 v1=0 v2=0 v3=0 v4=0 v5=0 v6=0 play0 v0=100 | stop0 play1 v1=100 stop1 play2 v2=100 stop2 play3 v3=100 "
         "stop3 | play4 v4=100 stop4 play5 v5=100 stop5 play6 v6=100 |"},
    };
    for (const Scenario& scenario : scenarios)
        EXPECT_EQ(RunScenario(scenario), scenario.expected) << scenario.pName;
    // Only the first of two rounds of failed starts in a row is logged.
    std::size_t rounds = 0;
    // m_Log holds the lines of every scenario above. Only the two-track failing scenario matches
    // this text, and its 22 half-second frames cover two rounds.
    for (const std::string& line : m_Log.GetLines())
        rounds += line.find("Music: none of the 2 tracks could be started") != std::string::npos;
    EXPECT_EQ(rounds, 1u);
}

// Ten thousand entries that cannot be opened: each frame tries a few of them,
// the round still ends with its line, and the next comes after the pause.
TEST_F(MusicPlayerTest, AListOfUnplayableEntriesIsTriedAFewEntriesPerFrame)
{
    constexpr std::size_t kEntries = 10000;
    float now = 0.0f;
    CMusicPlayer player([&now]() -> std::optional<float> { return now; });
    std::size_t opens = 0;
    // The opener fails every time and counts each attempt, so opens measures how many entries the
    // player tried.
    const CMusicTrack::Opener open = [&opens]() -> std::unique_ptr<IMusicBackend> {
        ++opens;
        return nullptr;
    };
    for (std::size_t i = 0; i < kEntries; ++i)
        player.AddTrack(open, 0, 100);
    const std::string kRound = "Music: none of the 10000 tracks could be started; trying again in 10 s";
    player.Play(false, false);
    // Play tries only the first entry; the rest are tried by later Updates.
    EXPECT_EQ(opens, 1u);
    std::size_t most = 0;
    std::size_t frames = 0;
    // The bound of twice the entry count lets a stalled player fail the test instead of looping
    // forever.
    for (; frames < 2 * kEntries && !m_Log.Contains(kRound); ++frames) {
        const std::size_t before = opens;
        now += 0.1f;
        player.Update();
        // most is the largest number of entries tried within a single Update.
        most = std::max(most, opens - before);
    }
    ASSERT_TRUE(m_Log.Contains(kRound)) << opens << " opens in " << frames << " frames";
    EXPECT_LE(most, CMusicPlayer::kFailedStartsPerFrame);
    EXPECT_EQ(opens, kEntries) << "each entry once a round";
    // The pause, then the next round begins where the list does.
    for (int frame = 0; frame < 99; ++frame) {
        now += 0.1f;
        player.Update();
    }
    EXPECT_EQ(opens, kEntries);
    // Another 0.2 s brings the pause to 10.1 s, past 10 s, so exactly one new try starts again at
    // entry 0.
    now += 0.2f;
    player.Update();
    EXPECT_EQ(opens, kEntries + 1);
    EXPECT_EQ(player.GetPlayingTrack(), 0);
}

TEST_F(MusicPlayerTest, NoClockAtAllHoldsTheFade)
{
    FakeWorld world;
    // Built without a clock, the player never sees time pass. The fade-in keeps setting 0 and the
    // state stays eFadeIn, although world time advances 1.5 s.
    CMusicPlayer player;
    player.AddTrack(std::make_unique<CFakeBackend>(world, 0, 5.0f, false), 0, 100);
    player.Play(false, true);
    for (int frame = 0; frame < 3; ++frame) {
        world.now += 0.5f;
        player.Update();
    }
    EXPECT_EQ(player.GetState(), eFadeIn);
    EXPECT_EQ(world.trace.str(), " v0=0 play0 v0=0 v0=0 v0=0 v0=0");
}

TEST_F(MusicPlayerTest, WithoutTheLibraryTracksTakeTheirFallbackWhichDoesNotExistYet)
{
    CMusicPlayer player;
    EXPECT_TRUE(m_Log.Contains("Loading bass library FAILED!"));
    EXPECT_FALSE(player.IsBassUsable());
    // Sixteen bytes are enough: with the "missing" binding nothing opens the data, and the call
    // returns false.
    auto pData = std::make_shared<Ogre::MemoryDataStream>(16);
    EXPECT_FALSE(player.AddTrack(pData, 1, 0, 100));
    EXPECT_FALSE(player.AddTrackFile(u"/music/a.mp3", 2, 0, 100));
    EXPECT_EQ(player.GetTrackCount(), 0u);
    player.Play(false, false);
    player.Update();
    EXPECT_EQ(player.GetState(), eStop);
}
