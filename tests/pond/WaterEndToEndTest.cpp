// The living water as a user sees it: a copy of the renderer on one still
// camera (no cuts, no sway), its shots kept in the test's output folder. The
// water's region is the middle of the picture, which every camera fills with
// the pond.
#include "ContentEngine.h"
#include "StillCameraRunTest.h"
#include "StillWater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
const std::string kFlatWater = StillWaterValues();
// The fish lost in the fog, so that what differs is the water.
const std::string kFishInFog = "Fog.Fish.Start 10\nFog.Fish.End 20\n";

struct CShot
{
    std::vector<unsigned char> m_Rgb;
    int m_Width = 0, m_Height = 0;
};

// Variance of the Laplacian of the brightness over the middle half of the
// picture: how much fine detail the water shows.
double FineDetail(const CShot& shot)
{
    const auto grey = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(shot.m_Width) + static_cast<size_t>(x)) * 3;
        return (shot.m_Rgb[i] + shot.m_Rgb[i + 1] + shot.m_Rgb[i + 2]) / 3.0;
    };
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = shot.m_Height / 4; y < shot.m_Height * 3 / 4; ++y)
        for (int x = shot.m_Width / 4; x < shot.m_Width * 3 / 4; ++x) {
            const double laplacian = grey(x - 1, y) + grey(x + 1, y) + grey(x, y - 1) + grey(x, y + 1) - 4 * grey(x, y);
            sum += laplacian;
            squares += laplacian * laplacian;
            ++count;
        }
    const double mean = sum / count;
    return squares / count - mean * mean;
}

// The share of the middle half's pixels whose colour changed more than a little.
double ChangedShare(const CShot& a, const CShot& b)
{
    size_t changed = 0, count = 0;
    for (int y = a.m_Height / 4; y < a.m_Height * 3 / 4; ++y)
        for (int x = a.m_Width / 4; x < a.m_Width * 3 / 4; ++x) {
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(a.m_Width) + static_cast<size_t>(x)) * 3;
            changed += std::abs(a.m_Rgb[i] - b.m_Rgb[i]) + std::abs(a.m_Rgb[i + 1] - b.m_Rgb[i + 1]) +
                    std::abs(a.m_Rgb[i + 2] - b.m_Rgb[i + 2]) > 24;
            ++count;
        }
    return static_cast<double>(changed) / static_cast<double>(count);
}

class WaterEndToEndTest : public CStillCameraRunTest
{
protected:
    // The renderer on one monitor of the size.
    void Start(int width, int height, const std::string& values, const std::map<std::string, std::string>& replaced = {})
    {
        m_Width = width;
        m_Height = height;
        setenv("MIREL_FAKE_MONITORS", FormatSize(width, height).c_str(), 1);
        CStillCameraRunTest::Start(values, replaced, 1);
    }

    CShot Shot(const std::string& name)
    {
        return Keep(name, CShot{Grab(0, 0, m_Width, m_Height), m_Width, m_Height});
    }
    // A shot of a frame drawn after the earlier one.
    CShot Shot(const std::string& name, const CShot& earlier)
    {
        return Keep(name, CShot{NextFrame(earlier.m_Rgb, m_Width, m_Height), m_Width, m_Height});
    }
    // A shot of the first frame after the earlier one whose middle changed by
    // more than the share: the pond's clock, not the wall's, moves the water.
    CShot ShotOnceChanged(const std::string& name, const CShot& earlier, double share)
    {
        return Keep(name,
            CShot{NextFrameUntil(earlier.m_Rgb, m_Width, m_Height,
                      [&](const std::vector<unsigned char>& rgb) {
                          return ChangedShare(earlier, CShot{rgb, m_Width, m_Height}) > share;
                      }),
                m_Width, m_Height});
    }
    CShot Keep(const std::string& name, CShot shot)
    {
        CContentEngine::SavePng(Folder("WaterEndToEndTest") + "/" + name + ".png", shot.m_Rgb, static_cast<unsigned>(m_Width), static_cast<unsigned>(m_Height));
        return shot;
    }

    static std::string FormatSize(int width, int height)
    {
        return std::to_string(width) + "x" + std::to_string(height) + "+0+0";
    }

    int m_Width = 0, m_Height = 0;
};
} // namespace

// Rings and ripples bend the view under the water: clearly more fine detail
// than the same view through flat water, and it moves. Both runs draw no
// caustics, whose light lines on the bed are fine detail of their own.
TEST_F(WaterEndToEndTest, LivingWaterShowsMoreFineDetailThanFlatWaterAndMoves)
{
    Start(320, 240, kFlatWater + NoCausticValues() + kFishInFog, {{"Water0.dat", ""}});
    const CShot flat = Shot("flat");
    Stop();
    const double flatDetail = FineDetail(flat);

    Start(320, 240, NoCausticValues() + kFishInFog);
    // The water's clock moves only with frames that come within a second of
    // each other, so on a busy machine its ripples take longer to come: new
    // frames are looked at until they show them, for at most two minutes.
    CShot first = Shot("living");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (FineDetail(first) <= 1.3 * flatDetail && std::chrono::steady_clock::now() < deadline)
        first = Shot("living", first);
    // New frames until the water has moved.
    const CShot later = ShotOnceChanged("living-later", first, 0.02);
    Stop();

    const double livingDetail = FineDetail(first);
    RecordProperty("FlatDetail", std::to_string(flatDetail));
    RecordProperty("LivingDetail", std::to_string(livingDetail));
    EXPECT_GT(livingDetail, 1.3 * flatDetail);
    EXPECT_GT(ChangedShare(first, later), 0.02);
}

// The full-size picture: kept for a look, and alive twelve seconds after its
// first frame.
TEST_F(WaterEndToEndTest, TheWaterLivesAtTheFullSize)
{
    Start(1280, 720, "");
    // The shot's moment is the point of the case, so it is waited for on
    // purpose; the start has already waited for the frames themselves.
    std::this_thread::sleep_until(m_FirstFrameSeen + std::chrono::seconds(12));
    const CShot first = Shot("living-1280x720");
    const CShot later = ShotOnceChanged("living-1280x720-later", first, 0.05);
    Stop();
    EXPECT_GT(ChangedShare(first, later), 0.05);
}
