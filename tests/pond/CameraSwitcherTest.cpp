// Which camera the pond shows, on a scripted frame clock.
#include "pond/CameraSwitcher.h"

#include "Engine/TuningControl/TuningControl.h"
#include "platform/crand.h"

#include "ScriptedFrameClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Each test owns a scripted clock that moves only when Advance is called, so the time each Update
// sees is exact.
class CameraSwitcherTest : public ::testing::Test
{
protected:
    void Advance(std::uint64_t ms) { m_Clock.Advance(ms); }

    CScriptedFrameClock m_Clock;
};

// The switcher never looks at the cameras themselves.
std::vector<Ogre::Camera*> Cameras(int count)
{
    return std::vector<Ogre::Camera*>(static_cast<size_t>(count), nullptr);
}

TEST_F(CameraSwitcherTest, CutsGoToADifferentCameraEachPeriod)
{
    // The next camera is picked after seeding, so several seeds are tried. 30.5 s passes the 30 s
    // period once, so each Advance and Update makes one cut. Three pairwise different views mean
    // no cut returned to a camera just left.
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        CSRand(seed);
        CCameraSwitcher switcher(Cameras(3));
        switcher.SetTiming(30.0f);
        std::vector<int> shown{switcher.GetCurrent()};
        for (int cut = 0; cut < 2; ++cut) {
            Advance(30500);
            switcher.Update();
            shown.push_back(switcher.GetCurrent());
        }
        EXPECT_NE(shown[0], shown[1]);
        EXPECT_NE(shown[1], shown[2]);
        EXPECT_NE(shown[0], shown[2]);
    }
}

TEST_F(CameraSwitcherTest, TenMinutesAtThirtySecondsShowTwentyViewsFairly)
{
    CSRand(11);
    CCameraSwitcher switcher(Cameras(4));
    switcher.SetTiming(30.0f);
    std::vector<int> uses(4, 0);
    int shown = switcher.GetCurrent();
    ++uses[static_cast<size_t>(shown)];
    int views = 1;
    // Half-second frames sum exactly: a change comes every 30.5 s.
    for (int frame = 0; frame < 2 * 600; ++frame) {
        Advance(500);
        switcher.Update();
        if (switcher.GetCurrent() != shown) {
            ++views;
            shown = switcher.GetCurrent();
            ++uses[static_cast<size_t>(shown)];
        }
    }
    // Cuts fall at 30.5, 61, ... 579.5 s within the 600 s run, so 19 cuts plus the first view make
    // 20.
    EXPECT_EQ(views, 20);
    const auto [least, most] = std::minmax_element(uses.begin(), uses.end());
    // With twenty views on four cameras, counts at most one apart leave only five each.
    EXPECT_LE(*most - *least, 1);
}

TEST_F(CameraSwitcherTest, OneCameraIsAlwaysTheFirst)
{
    // With one camera, both current and next stay at index 0 even as each 6 s step passes the 5 s
    // period.
    CCameraSwitcher switcher(Cameras(1));
    switcher.SetTiming(5.0f);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(switcher.GetCurrent(), 0);
        EXPECT_EQ(switcher.GetNext(), 0);
        Advance(6000);
        switcher.Update();
    }
}

TEST(CameraNamesTest, OnlyCameraAndTwoCharactersAreSceneCameras)
{
    struct Case
    {
        const char* name;
        bool scene;
    };
    for (const Case& c : {Case{"Camera", false}, Case{"Camera1", false}, Case{"CameraAB", true},
             Case{"Camera01", true}, Case{"Camera012", false}, Case{"SCamera01", false}}) {
        // The cases accept only names that begin with Camera and have exactly two characters after
        // it.
        EXPECT_EQ(IsSceneCameraName(c.name), c.scene) << c.name;
    }
}

TEST(CameraNumberTest, ClampedToTheCamerasAndWrittenBack)
{
    struct Case
    {
        float value;
        int index;
        float written;
    };
    // A values file that declares the key again may give any float.
    for (const Case& c : {Case{7, 3, 4}, Case{0, 0, 1}, Case{-2, 0, 1}, Case{2.9f, 1, 2}, Case{4, 3, 4},
             Case{3.4e38f, 3, 4}, Case{-3.4e38f, 0, 1}, Case{NAN, 0, 1}}) {
        SCOPED_TRACE(c.value);
        TuningControl tree;
        CParameterValue& cameraNo = tree.GetParameter("CameraNo");
        cameraNo.Set(c.value);
        // The value acts as a one-based camera number: 2.9 truncates to index 1, out-of-range
        // values and NaN clamp to 0 or 3, and index + 1 is written back.
        EXPECT_EQ(FixedCameraIndex(cameraNo, 4), c.index);
        EXPECT_EQ(cameraNo.Get(), c.written);
    }
}
} // namespace
