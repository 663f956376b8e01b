// The water's grid core without an engine: a scripted frame clock, a seeded
// generator and grids laid under views made from their planes.
#include "HeadlessEngine.h"
#include "ScriptedFrameClock.h"

#include "audio/BASSSoundManager.h"
#include "platform/crand.h"
#include "pond/WaterSurfaceCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
constexpr float kFovY = 50.0f * 3.14159265f / 180.0f;
const Ogre::Plane kWater(Ogre::Vector3::UNIT_Z, 0.0f);

// Drop sounds that play as the test says, counting what the surface asks.
class CTestWater : public CWaterSurfaceCore
{
public:
    std::set<CBASSSound*> m_Playing;
    int m_Asked = 0;
    std::vector<CBASSSound*> m_Played;

protected:
    bool IsDropPlaying(CBASSSound* pSound) override
    {
        ++m_Asked;
        return m_Playing.count(pSound) != 0;
    }
    void PlayDrop(CBASSSound* pSound) override { m_Played.push_back(pSound); }
};

// A grid of rows x (rows x factor) cells plus the extensions, made current,
// under a camera looking down from eye (by default straight down from 100
// above the middle, picture top at +y).
bool MakeGrid(CWaterSurfaceCore& water, std::uint16_t rows, float factor, std::array<std::uint16_t, 4> extents = {0, 0, 0, 0},
    const Ogre::Vector3& eye = {0, 0, 100}, const Ogre::Vector3& forward = {0, 0, -1}, const Ogre::Vector3& up = {0, 1, 0},
    float aspect = 1.0f)
{
    water.SetResolution(rows, factor);
    water.SetExtents(extents[0], extents[1], extents[2], extents[3]);
    water.SetPlane(kWater);
    const auto planes = WaterViewPlanes(eye, forward, up, kFovY, aspect);
    return water.AddGrid(&water, planes.data()) && water.SelectGrid(&water);
}

class WaterSurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Logs.createLog("water.log", true, false, true)->addListener(&m_Lines);
        CSRand(7);
    }

    bool Build(std::uint16_t rows, float factor, std::array<std::uint16_t, 4> extents = {0, 0, 0, 0})
    {
        return MakeGrid(m_Water, rows, factor, extents);
    }

    std::vector<float>& First() { return m_Water.GetCurrentGrid()->m_FirstHeights; }
    std::vector<float>& Second() { return m_Water.GetCurrentGrid()->m_SecondHeights; }
    const Ogre::Vector3& Position(int row, int column) const
    {
        return m_Water.GetCurrentGrid()->m_Positions[static_cast<size_t>(row * m_Water.GetColumns() + column)];
    }
    // A point inside the cell's square, clear of its lines.
    Ogre::Vector3 Inside(int row, int column) const { return Position(row, column) * 0.7f + Position(row + 1, column + 1) * 0.3f; }
    // One step each 10 ms of the frame clock, so that the emitters see time go by.
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_Clock.Advance(10);
            m_Water.Step();
        }
    }

    Ogre::LogManager m_Logs;
    CLogLines m_Lines;
    CScriptedFrameClock m_Clock{1000};
    CTestWater m_Water;
};

TEST_F(WaterSurfaceTest, StepsRunAtTheirRateAtMostFourACallAndDropTheBacklog)
{
    // A frame, the steps it makes, then a second frame that shows the backlog
    // kept, and its steps.
    struct TCase
    {
        std::uint64_t m_FirstMs;
        int m_FirstSteps;
        std::uint64_t m_SecondMs;
        int m_SecondSteps;
    };
    const TCase cases[] = {
        {1000, 4, 90, 0}, // the backlog went: 0.09 s alone makes no step
        {250, 2, 60, 1},  // 0.05 s kept: with 0.06 s it passes 0.1
        {100, 0, 1, 1},   // exactly one step time makes none; it waits
        {50, 0, 51, 1},
    };
    for (const TCase& c : cases) {
        CScriptedFrameClock clock(5000);
        CTestWater water;
        ASSERT_TRUE(MakeGrid(water, 8, 1.0f));
        clock.Advance(c.m_FirstMs);
        EXPECT_EQ(water.Simulate(), c.m_FirstSteps) << c.m_FirstMs;
        clock.Advance(c.m_SecondMs);
        EXPECT_EQ(water.Simulate(), c.m_SecondSteps) << c.m_FirstMs << " then " << c.m_SecondMs;
    }
}

TEST_F(WaterSurfaceTest, UpdateRatesThatCannotRunFallBackToTenWithALogLine)
{
    for (const float rate : {0.0f, -30.0f, NAN, INFINITY}) {
        m_Lines.Clear();
        m_Water.SetUpdatesPerSecond(30.0f);
        m_Water.SetUpdatesPerSecond(rate);
        EXPECT_EQ(m_Water.GetUpdatesPerSecond(), 10.0f) << rate;
        EXPECT_TRUE(m_Lines.Contains("updates per second")) << rate;
    }
    m_Water.SetUpdatesPerSecond(30.0f);
    EXPECT_EQ(m_Water.GetUpdatesPerSecond(), 30.0f);
}

TEST_F(WaterSurfaceTest, FlatWaterStaysFlatViscosityOneAveragesAndCornersNeverMove)
{
    ASSERT_TRUE(Build(12, 1.5f));
    Steps(50);
    for (const float h : Second())
        ASSERT_EQ(h, 0.0f);

    const int C = m_Water.GetColumns();
    const int R = m_Water.GetRows();
    for (size_t i = 0; i < Second().size(); ++i) {
        Second()[i] = static_cast<float>(CRand() % 100) * 0.01f;
        First()[i] = static_cast<float>(CRand() % 100) * 0.01f;
    }
    const std::vector<float> latest = Second();
    const float corners[4] = {latest[0], latest[static_cast<size_t>(C - 1)], latest[static_cast<size_t>((R - 1) * C)], latest.back()};
    m_Water.SetViscosity(1.0f);
    m_Water.Step();
    for (int r = 1; r < R - 1; ++r)
        for (int c = 1; c < C - 1; ++c) {
            const size_t i = static_cast<size_t>(r * C + c);
            const float mean = (latest[i - 1] + latest[i + 1] + latest[i - static_cast<size_t>(C)] + latest[i + static_cast<size_t>(C)]) * 0.25f;
            ASSERT_NEAR(Second()[i], mean, 1e-6f) << r << ", " << c;
        }
    // Each step exchanges the arrays: after an even count the drawn one is
    // the one that was drawn before.
    Steps(199);
    EXPECT_EQ(Second()[0], corners[0]);
    EXPECT_EQ(Second()[static_cast<size_t>(C - 1)], corners[1]);
    EXPECT_EQ(Second()[static_cast<size_t>((R - 1) * C)], corners[2]);
    EXPECT_EQ(Second().back(), corners[3]);
}

TEST_F(WaterSurfaceTest, ADisturbanceAddsItsKernelInsideTheGridOnly)
{
    ASSERT_TRUE(Build(20, 1.5f));
    auto total = [&] {
        double sum = 0.0;
        for (const float h : First())
            sum += h;
        return sum;
    };
    // 58 weight units of 0.004 in the middle; at an edge or a corner only those inside.
    const struct
    {
        int m_Row, m_Column;
        double m_Weight;
    } cases[] = {{10, 12, 0.232}, {5, 0, 0.156}, {0, 0, 0.104}};
    for (const auto& c : cases) {
        std::fill(First().begin(), First().end(), 0.0f);
        m_Water.AddDisturbance(Inside(c.m_Row, c.m_Column), 2.0f);
        EXPECT_NEAR(total(), c.m_Weight * 2.0, 1e-5) << c.m_Row << ", " << c.m_Column;
    }
    // Outside the grid nothing happens.
    std::fill(First().begin(), First().end(), 0.0f);
    m_Water.AddDisturbance({5000, 5000, 0}, 2.0f);
    m_Water.AddDisturbance({NAN, 0, 0}, 2.0f);
    EXPECT_EQ(total(), 0.0);
}

TEST_F(WaterSurfaceTest, DropsLandInsideTheGridAndTheirArea)
{
    struct TCase
    {
        std::uint16_t m_Rows;
        float m_Factor;
        std::array<std::int32_t, 4> m_Area; // x min, x max, y min, y max
        int m_MinColumn, m_MaxColumn, m_MinRow, m_MaxRow; // of the drop's centre
    };
    const TCase cases[] = {
        {7, 1.0f, {-1, -1, -1, -1}, 3, 3, 3, 3},
        // Narrower than the kernel: it is clipped at the grid's edges.
        {4, 1.5f, {-1, -1, -1, -1}, 3, 3, 3, 3},
        {9, 11.0f / 9.0f, {-1, -1, -1, -1}, 3, 11 - 4, 3, 9 - 4},
        {30, 1.5f, {-1, -1, -1, -1}, 3, 45 - 4, 3, 30 - 4},
        {30, 1.5f, {4, 10, 2, 6}, 5, 10, 3, 6},
        // An empty or reversed area drops at its minimum (plus the radius).
        {30, 1.5f, {5, 5, 4, 4}, 6, 6, 5, 5},
        {30, 1.5f, {9, 2, 7, 1}, 10, 10, 8, 8},
    };
    for (const TCase& c : cases) {
        CTestWater water;
        ASSERT_TRUE(MakeGrid(water, c.m_Rows, c.m_Factor));
        water.AddWaterfallWaves(1.0f, 1.0f, 0.0f, 0.0f, c.m_Area[0], c.m_Area[1], c.m_Area[2], c.m_Area[3], {});
        const int C = water.GetColumns();
        std::set<std::pair<int, int>> centres;
        for (int step = 0; step < 300; ++step) {
            // After the step the first array holds the latest heights plus the drop.
            const std::vector<float> before = water.GetCurrentGrid()->m_SecondHeights;
            m_Clock.Advance(10);
            water.Step();
            const std::vector<float>& after = water.GetCurrentGrid()->m_FirstHeights;
            size_t top = 0;
            for (size_t i = 0; i < after.size(); ++i)
                if (after[i] - before[i] > after[top] - before[top])
                    top = i;
            ASSERT_NEAR(after[top] - before[top], 6 * 0.004f, 1e-5f) << "one drop each step";
            centres.insert({static_cast<int>(top) % C, static_cast<int>(top) / C});
        }
        for (const auto& [column, row] : centres) {
            EXPECT_GE(column, c.m_MinColumn);
            EXPECT_LE(column, c.m_MaxColumn);
            EXPECT_GE(row, c.m_MinRow);
            EXPECT_LE(row, c.m_MaxRow);
        }
        // Over 300 drops every allowed centre of a small range comes up.
        const size_t allowed = static_cast<size_t>((c.m_MaxColumn - c.m_MinColumn + 1) * (c.m_MaxRow - c.m_MinRow + 1));
        if (allowed <= 30) {
            EXPECT_EQ(centres.size(), allowed) << c.m_Rows;
        }
    }
}

TEST_F(WaterSurfaceTest, HeightOfAConstantFieldInsideZeroOutsideAndAtTheLastColumnAndRow)
{
    ASSERT_TRUE(Build(10, 1.5f, {1, 1, 2, 1}));
    const int C = m_Water.GetColumns();
    const int R = m_Water.GetRows();
    std::fill(First().begin(), First().end(), 2.5f);
    // The first column differs: a look-up past the last column would find it.
    for (int r = 0; r < R; ++r)
        First()[static_cast<size_t>(r * C)] = 100.0f;
    for (int r = 0; r < R - 1; ++r)
        for (int c = 1; c < C - 1; ++c)
            ASSERT_NEAR(m_Water.GetHeightAt(Inside(r, c)), 2.5f, 1e-4f) << r << ", " << c;
    for (int r = 0; r < R; ++r)
        EXPECT_EQ(m_Water.GetHeightAt(Position(r, C - 1)), 0.0f) << "last column, row " << r;
    for (int c = 0; c < C; ++c)
        EXPECT_EQ(m_Water.GetHeightAt(Position(R - 1, c)), 0.0f) << "last row, column " << c;
    const auto [first, last] = m_Water.GetExtents(true);
    // The look-up truncates towards zero: less than a cell before the first
    // still counts as its cell.
    for (const Ogre::Vector3& outside : {first - (last - first) * 0.1f, last + (last - first) * 0.5f, Ogre::Vector3(NAN, 0, 0),
             Ogre::Vector3(1e30f, -1e30f, 0)})
        EXPECT_EQ(m_Water.GetHeightAt(outside), 0.0f);
}

TEST_F(WaterSurfaceTest, GridsLieUnderTheirViewsAndOtherViewsGetARectangleAroundTheirFoot)
{
    struct TCase
    {
        const char* m_pName;
        Ogre::Vector3 m_Eye, m_Forward, m_Up;
        bool m_bMeetsWater;
    };
    const TCase cases[] = {
        {"straight down", {10, -20, 800}, {0, 0, -1}, {0, 1, 0}, true},
        // The extensions cover a 16:9 view tilted up to 5 degrees, and turned
        // not at all: the grid's rows run along y.
        {"down towards +y", {-40, -330, 820}, {0, 0.07f, -1}, {0, 0, 1}, true},
        {"down towards -y", {120, 150, 760}, {0, -0.07f, -1}, {0, 0, 1}, true},
        {"down, picture top at -x", {0, 0, 800}, {0, 0, -1}, {-1, 0, 0}, false},
        {"the horizon", {0, 0, 300}, {0, 1, 0}, {0, 0, 1}, false},
        {"up at the sky", {0, 0, 300}, {0.2f, 0, 1}, {0, 0, 1}, false},
        {"on the water", {50, 60, 0}, {0, 1, 0}, {0, 0, 1}, false},
    };
    for (const TCase& c : cases) {
        for (const float aspect : {16.0f / 9.0f, 4.0f / 3.0f}) {
            CTestWater water;
            water.SetResolution(96, 4.0f / 3.0f);
            water.SetExtents(28, 8, 28, 2);
            water.SetPlane(kWater);
            const auto planes = WaterViewPlanes(c.m_Eye, c.m_Forward, c.m_Up, kFovY, aspect);
            m_Lines.Clear();
            ASSERT_TRUE(water.AddGrid(&water, planes.data())) << c.m_pName;
            ASSERT_TRUE(water.SelectGrid(&water));
            EXPECT_EQ(m_Lines.Contains("no grid fits the view"), !c.m_bMeetsWater) << c.m_pName;
            const auto& positions = water.GetCurrentGrid()->m_Positions;
            for (const Ogre::Vector3& p : positions)
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && p.z == 0.0f) << c.m_pName;
            const auto [first, last] = water.GetExtents(true);
            const float cell = std::fabs(positions[1].x - positions[0].x);
            EXPECT_GT(cell, 0.0f) << c.m_pName;
            if (!c.m_bMeetsWater) {
                // Centred on the camera's foot point.
                EXPECT_NEAR(water.GetCenter().x, c.m_Eye.x, 1e-2f) << c.m_pName;
                EXPECT_NEAR(water.GetCenter().y, c.m_Eye.y, 1e-2f) << c.m_pName;
                int column = 0, row = 0;
                EXPECT_TRUE(water.GetCell({c.m_Eye.x, c.m_Eye.y, 0}, column, row)) << c.m_pName;
                continue;
            }
            // Every corner ray of the view meets the water inside the grid.
            const Ogre::Vector3 forward = c.m_Forward.normalisedCopy();
            const Ogre::Vector3 right = forward.crossProduct(c.m_Up).normalisedCopy();
            const Ogre::Vector3 up = right.crossProduct(forward);
            const float slope = std::tan(kFovY / 2.0f);
            for (const float sx : {-1.0f, 1.0f})
                for (const float sy : {-1.0f, 1.0f}) {
                    const Ogre::Vector3 ray = forward + right * (sx * slope * aspect) + up * (sy * slope);
                    ASSERT_LT(ray.z, 0.0f);
                    const Ogre::Vector3 hit = c.m_Eye + ray * (-c.m_Eye.z / ray.z);
                    EXPECT_GE(hit.x, std::min(first.x, last.x)) << c.m_pName << " aspect " << aspect;
                    EXPECT_LE(hit.x, std::max(first.x, last.x)) << c.m_pName << " aspect " << aspect;
                    EXPECT_GE(hit.y, std::min(first.y, last.y)) << c.m_pName << " aspect " << aspect;
                    EXPECT_LE(hit.y, std::max(first.y, last.y)) << c.m_pName << " aspect " << aspect;
                }
        }
    }
}

TEST_F(WaterSurfaceTest, TheCentreIsThatOfTheLiveGridNotOfTheLastBuilt)
{
    m_Water.SetResolution(30, 4.0f / 3.0f);
    m_Water.SetPlane(kWater);
    const int first = 1, second = 2;
    const auto planesAt = [](float x, float y) { return WaterViewPlanes({x, y, 800}, {0, 0, -1}, {0, 1, 0}, kFovY, 1.0f); };
    ASSERT_TRUE(m_Water.AddGrid(&first, planesAt(-300, 100).data()));
    // No grid is live yet: the one just built.
    EXPECT_NEAR(m_Water.GetCenter().x, -300, 1e-2f);
    ASSERT_TRUE(m_Water.AddGrid(&second, planesAt(500, -200).data()));
    ASSERT_TRUE(m_Water.SelectGrid(&first));
    EXPECT_NEAR(m_Water.GetCenter().x, -300, 1e-2f);
    EXPECT_NEAR(m_Water.GetCenter().y, 100, 1e-2f);
    ASSERT_TRUE(m_Water.SelectGrid(&second));
    EXPECT_NEAR(m_Water.GetCenter().x, 500, 1e-2f);
    EXPECT_NEAR(m_Water.GetCenter().y, -200, 1e-2f);
}

TEST_F(WaterSurfaceTest, GridSizesTheSurfaceCannotRunAreRefusedWithALogLine)
{
    struct TCase
    {
        std::uint16_t m_Rows;
        float m_Factor;
        std::array<std::uint16_t, 4> m_Extents;
        bool m_bRuns;
    };
    const TCase cases[] = {
        {7, 1.0f, {0, 0, 0, 0}, true},
        {6, 2.0f, {0, 0, 0, 0}, true},   // narrower than a drop: it is clipped
        {2, 1.3333334f, {0, 0, 0, 0}, true},
        {2, 0.5f, {3, 3, 3, 3}, false},  // one base column has no cell size
        {1, 1.0f, {3, 3, 3, 3}, false},  // nor one base row
        {256, 1.0f, {1, 0, 0, 0}, true}, // past 16-bit indices
        {512, 1.0f, {0, 0, 0, 0}, true}, // 262,144 cells
        {512, 1.0f, {1, 0, 0, 0}, false},
        {200, NAN, {0, 0, 0, 0}, false},
        {200, 1e30f, {0, 0, 0, 0}, false},
    };
    for (const TCase& c : cases) {
        CTestWater water;
        water.SetResolution(c.m_Rows, c.m_Factor);
        water.SetExtents(c.m_Extents[0], c.m_Extents[1], c.m_Extents[2], c.m_Extents[3]);
        water.SetPlane(kWater);
        water.AddWave(1.0f, 2.0f, 0.0f, 0.0f, {});
        const auto planes = WaterViewPlanes({0, 0, 100}, {0, 0, -1}, {0, 1, 0}, kFovY, 1.0f);
        m_Lines.Clear();
        EXPECT_EQ(water.AddGrid(&water, planes.data()), c.m_bRuns) << c.m_Rows << " x " << c.m_Factor;
        EXPECT_EQ(m_Lines.Contains("cannot run"), !c.m_bRuns) << c.m_Rows << " x " << c.m_Factor;
        if (c.m_bRuns)
            continue;
        // Without a grid nothing runs, and nothing fails.
        water.SelectGrid(&water);
        m_Clock.Advance(500);
        water.Simulate();
        water.Step();
        water.AddDisturbance({0, 0, 0}, 1.0f);
        EXPECT_EQ(water.GetHeightAt({0, 0, 0}), 0.0f);
        // Every camera is refused, and each frame asks for its grid: one line.
        for (int frame = 0; frame < 100; ++frame) {
            water.AddGrid(&frame, planes.data());
            water.SelectGrid(&water);
        }
        EXPECT_EQ(m_Lines.GetLines().size(), 1u) << c.m_Rows << " x " << c.m_Factor;
    }
    // Once a grid exists its size is fixed.
    ASSERT_TRUE(Build(10, 1.0f));
    m_Lines.Clear();
    EXPECT_FALSE(m_Water.SetResolution(20, 1.0f));
    EXPECT_FALSE(m_Water.SetExtents(1, 1, 1, 1));
    EXPECT_TRUE(m_Lines.Contains("refused"));
    EXPECT_EQ(m_Water.GetColumns(), 10);
}

TEST_F(WaterSurfaceTest, ADropSoundStillPlayingIsPickedAgainAtMostTenTimes)
{
    CBASSSound sounds[3] = {CBASSSound(false), CBASSSound(false), CBASSSound(false)};
    const std::vector<CBASSSound*> all = {&sounds[0], &sounds[1], &sounds[2]};
    struct TCase
    {
        std::set<CBASSSound*> m_Playing;
        bool m_bEnabled;
        int m_MaxAsked;  // for one drop
        bool m_bPlays;
    };
    const TCase cases[] = {
        {{}, true, 2, true},
        {{&sounds[0], &sounds[1]}, true, 12, true},
        {{&sounds[0], &sounds[1], &sounds[2]}, true, 11, false},
        {{}, false, 0, false},
    };
    for (const TCase& c : cases) {
        CTestWater water;
        ASSERT_TRUE(MakeGrid(water, 10, 1.0f));
        water.AddWave(1.0f, 1.0f, 0.0f, 0.0f, all);
        water.m_Playing = c.m_Playing;
        water.SetSoundsEnabled(c.m_bEnabled);
        m_Clock.Advance(10);
        water.Step();
        EXPECT_LE(water.m_Asked, c.m_MaxAsked);
        if (c.m_Playing.size() == 3) {
            EXPECT_EQ(water.m_Asked, 11) << "the first pick and ten more";
        }
        ASSERT_EQ(water.m_Played.size(), c.m_bPlays ? 1u : 0u);
        if (c.m_bPlays) {
            EXPECT_EQ(c.m_Playing.count(water.m_Played[0]), 0u);
        }
        // The drop fell either way.
        double sum = 0.0;
        for (const float h : water.GetCurrentGrid()->m_FirstHeights)
            sum += h;
        EXPECT_NEAR(sum, 0.232, 1e-5);
        // Every pick is counted; each is asked about once, the last once more
        // when it may play.
        int picks = 0;
        for (const int n : water.GetEmitters()[0].m_SoundPicker.m_UseCounts)
            picks += n;
        EXPECT_EQ(picks, !c.m_bEnabled ? 0 : c.m_bPlays ? water.m_Asked - 1 : water.m_Asked);
    }
}

// The default grid under a pond camera, with these waves.
void MakePondWater(CWaterSurfaceCore& water, float viscosity)
{
    water.SetViscosity(viscosity);
    ASSERT_TRUE(MakeGrid(water, 96, 4.0f / 3.0f, {28, 8, 28, 2}, {0, 0, 800}, {0, 0.6f, -1}, {0, 0, 1}, 16.0f / 9.0f));
}

double SumOfSquares(const std::vector<float>& heights)
{
    double sum = 0.0;
    for (const float h : heights)
        sum += static_cast<double>(h) * h;
    return sum;
}

TEST_F(WaterSurfaceTest, ADropEveryStepKeepsTheEnergyBoundedAtEveryViscosity)
{
    // Drops only add water; the level settles where the corners drain it as
    // fast as the drops fill it (an energy near 15,000 on this grid). A step
    // that amplifies leaves every bound within a few hundred steps.
    for (const float viscosity : {0.0f, 0.02f, 1.0f, 1.5f, -0.5f}) {
        CTestWater water;
        MakePondWater(water, viscosity);
        EXPECT_GE(water.GetViscosity(), 0.0f);
        EXPECT_LE(water.GetViscosity(), 1.0f);
        water.AddWave(0.3f, 2.5f, 0.0f, 0.0f, {});
        double highest = 0.0;
        for (int step = 0; step < 10000; ++step) {
            m_Clock.Advance(1);
            water.Step();
            if (step % 100 == 99) {
                const double energy = SumOfSquares(water.GetCurrentGrid()->m_SecondHeights);
                ASSERT_TRUE(std::isfinite(energy)) << viscosity << " at step " << step;
                highest = std::max(highest, energy);
            }
        }
        EXPECT_LT(highest, 1e5) << viscosity;
    }
}

TEST_F(WaterSurfaceTest, AViscosityOfTwoHundredthsCalmsTheRipplesOnceTheDropsStop)
{
    CTestWater water;
    MakePondWater(water, 0.02f);
    water.AddWave(0.3f, 1.0f, 0.2f, 0.8f, {});
    water.AddWave(0.8f, 1.6f, 1.0f, 3.0f, {});
    water.AddWave(1.5f, 2.5f, 3.0f, 8.0f, {});
    for (int step = 0; step < 3000; ++step) {
        m_Clock.Advance(33);
        water.Step();
    }
    water.ClearWaves();
    for (int step = 0; step < 2000; ++step)
        water.Step();
    // What the drops added stays as a flat level (a raised flat surface is at
    // rest); no ripple is left on it: each cell lies at the mean of its
    // neighbours and barely moves from step to step.
    const std::vector<float>& S = water.GetCurrentGrid()->m_SecondHeights;
    const std::vector<float>& F = water.GetCurrentGrid()->m_FirstHeights;
    const int C = water.GetColumns();
    float curvature = 0.0f, motion = 0.0f, highest = 0.0f;
    for (int r = 1; r < water.GetRows() - 1; ++r)
        for (int c = 1; c < C - 1; ++c) {
            const size_t i = static_cast<size_t>(r * C + c);
            const size_t row = static_cast<size_t>(C);
            curvature = std::max(curvature, std::fabs((S[i - 1] + S[i + 1] + S[i - row] + S[i + row]) * 0.25f - S[i]));
            motion = std::max(motion, std::fabs(S[i] - F[i]));
            highest = std::max(highest, std::fabs(S[i]));
        }
    EXPECT_LT(curvature, 1e-6f);
    EXPECT_LT(motion, 1e-4f);
    EXPECT_LT(highest, 0.05f);
}
} // namespace
