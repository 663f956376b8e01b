// Water state files read from bytes in memory: what loads, what is refused with
// the water left as it was, and the writer the content tools use.
#include "HeadlessEngine.h"
#include "ScriptedFrameClock.h"

#include "platform/crand.h"
#include "pond/WaterStateFile.h"
#include "pond/WaterSurfaceCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
// 50 degrees, converted to radians for WaterViewPlanes.
constexpr float kCameraFovY = 50.0f * 3.14159265f / 180.0f;

struct TSize
{
    std::uint16_t m_Rows;
    float m_Factor;
    // Given in SetExtents order. As the 35 x 23 case shows, the first and third widen the columns
    // and the second and fourth add rows.
    std::array<std::uint16_t, 4> m_Extents;
};

// A surface with one grid under a camera looking down from eye.
std::unique_ptr<CWaterSurfaceCore> MakeWater(const TSize& size, const Ogre::Vector3& eye = {0, 0, 500})
{
    auto water = std::make_unique<CWaterSurfaceCore>();
    water->SetResolution(size.m_Rows, size.m_Factor);
    water->SetExtents(size.m_Extents[0], size.m_Extents[1], size.m_Extents[2], size.m_Extents[3]);
    water->SetPlane(Ogre::Plane(Ogre::Vector3::UNIT_Z, 0.0f));
    const auto planes = WaterViewPlanes(eye, {0, 0.3f, -1}, {0, 0, 1}, kCameraFovY, 16.0f / 9.0f);
    // SelectGrid below makes the built grid current, and every GetCurrentGrid call in these tests
    // relies on that.
    EXPECT_TRUE(water->AddGrid(water.get(), planes.data()));
    water->SelectGrid(water.get());
    return water;
}

// Waves on the current grid, so that every array holds something.
void Ripple(CWaterSurfaceCore& water)
{
    water.SetUpdatesPerSecond(30.0f);
    water.AddWave(0.5f, 2.0f, 0.0f, 0.1f, {});
    water.WarmUp(1.0f, 4.0f / 30.0f);
}

bool Load(CWaterSurfaceCore& water, const std::string& bytes)
{
    size_t at = 0;
    return ReadWaterState(water, "Water1.dat", [&](void* pBuffer, size_t size) {
        // Hands out at most what is left, so a short buffer returns fewer bytes than asked and
        // zero once used up. This is how truncated files reach the reader.
        const size_t count = std::min(size, bytes.size() - at);
        std::memcpy(pBuffer, bytes.data() + at, count);
        at += count;
        return count;
    });
}

void PutWord(std::string& bytes, size_t at, std::uint32_t word)
{
    // Native byte order. Offset 0 holds the signature and offset 8 the size word, with rows in the
    // high 16 bits and columns in the low 16.
    std::memcpy(&bytes[at], &word, sizeof word);
}

void PutFloat(std::string& bytes, size_t at, float value)
{
    bytes.replace(at, sizeof value, reinterpret_cast<const char*>(&value), sizeof value);
}

// Heights, z and normals: what a load may change.
std::vector<float> LoadedState(const CWaterSurfaceCore& water)
{
    std::vector<float> state = water.GetCurrentGrid()->m_FirstHeights;
    state.insert(state.end(), water.GetCurrentGrid()->m_SecondHeights.begin(), water.GetCurrentGrid()->m_SecondHeights.end());
    for (const TWaterVertex& v : water.GetVertices())
        state.insert(state.end(), {v.m_Position[0], v.m_Position[1], v.m_Position[2], v.m_Normal[0], v.m_Normal[1], v.m_Normal[2]});
    return state;
}

class WaterStateFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Logs.createLog("water.log", true, false, true)->addListener(&m_Lines);
        // A fixed seed, so each test sees the same random draws.
        CSRand(3);
    }

    Ogre::LogManager m_Logs;
    CLogLines m_Lines;
    CScriptedFrameClock m_Clock;
};

TEST_F(WaterStateFileTest, FilesLoadOnlyWhenWholeAndSoundAndOtherwiseLeaveTheWaterAsItWas)
{
    // 20 rows times 1.5 gives 30 columns, plus 2 and 3 extension columns and 1 and 2 extension
    // rows.
    const TSize size{20, 1.5f, {2, 1, 3, 2}}; // 35 x 23 cells
    auto source = MakeWater(size, {40, -30, 700});
    Ripple(*source);
    const std::string good = WriteWaterState(*source, 5);
    // A 132-byte header, then one 32-byte record per cell: 132 + 32 x 805 = 25,892 bytes.
    ASSERT_EQ(good.size(), 132u + 32u * 35 * 23);

    struct TCase
    {
        const char* m_pName;
        std::function<std::string(std::string)> m_Change;
        TSize m_Size;
        const char* m_pLog; // nullptr: it loads
    };
    // Without extensions the grid is 30 x 20, so the 35 x 23 file does not match it.
    const TSize baseOnly{20, 1.5f, {0, 0, 0, 0}};
    // The offsets follow the record layout: bytes 0 and 4 hold the second and first heights, 8 and
    // 12 x and y, 16 z, and 20 to 31 the normal. Record 100 starts at 132 + 3200.
    const TCase cases[] = {
        {"good", [](std::string b) { return b; }, size, nullptr},
        {"trailing bytes are not read", [](std::string b) { return b + "more"; }, size, nullptr},
        {"wrong signature", [](std::string b) { PutWord(b, 0, 0xFFEEFFEF); return b; }, size, "Water1.dat invalid water signature: ffeeffef != ffeeffee"},
        {"swapped size word", [](std::string b) { PutWord(b, 8, 35u << 16 | 23u); return b; }, size, "Water1.dat invalid water dimensions: 23 35 != 35 23"},
        {"extensions counted", [](std::string b) { return b; }, baseOnly, "invalid water dimensions: 35 23 != 30 20"},
        {"short by a byte", [](std::string b) { b.pop_back(); return b; }, size, "too short for 35 x 23"},
        {"header only", [](std::string b) { return b.substr(0, 132); }, size, "too short"},
        {"short header", [](std::string b) { return b.substr(0, 131); }, size, "too short for a water state header"},
        {"empty", [](std::string) { return std::string(); }, size, "too short"},
        {"NaN height", [](std::string b) { PutFloat(b, 132 + 32 * 100, NAN); return b; }, size, "not a number"},
        {"infinite normal", [](std::string b) { PutFloat(b, 132 + 32 * 7 + 24, INFINITY); return b; }, size, "not a number"},
        // Finite, but a few steps would take them past the float range.
        {"huge height", [](std::string b) { PutFloat(b, 132 + 32 * 100, 3e38f); return b; }, size, "Water1.dat holds a water value of 3e+38, more than the 1e+06 the water can carry"},
        {"huge earlier height", [](std::string b) { PutFloat(b, 132 + 32 * 9 + 4, -3e38f); return b; }, size, "value of -3e+38, more than"},
        {"huge z", [](std::string b) { PutFloat(b, 132 + 32 * 50 + 16, 1.5e6f); return b; }, size, "value of 1.5e+06, more than"},
        {"huge normal", [](std::string b) { PutFloat(b, 132 + 32 * 3 + 28, -2e7f); return b; }, size, "value of -2e+07, more than"},
        {"huge x and y are not read", [](std::string b) { PutFloat(b, 132 + 32 * 4 + 8, 3e38f); PutFloat(b, 132 + 32 * 4 + 12, -3e38f); return b; }, size, nullptr},
    };
    for (const TCase& c : cases) {
        auto water = MakeWater(c.m_Size);
        // Disturbed and stepped so the heights are not all zero; otherwise an unchanged state
        // after a refused load would prove nothing.
        water->AddDisturbance(water->GetCenter(), 3.0f);
        water->Step();
        const std::vector<float> before = LoadedState(*water);
        // Kept before loading so the grid's own x and y can be compared afterwards.
        const std::vector<Ogre::Vector3> positions = water->GetCurrentGrid()->m_Positions;
        m_Lines.Clear();
        const bool bLoaded = Load(*water, c.m_Change(good));
        EXPECT_EQ(bLoaded, c.m_pLog == nullptr) << c.m_pName;
        // On refusal, the log must name the reason and every loaded value must be as it was
        // before.
        if (!bLoaded) {
            EXPECT_TRUE(m_Lines.Contains(c.m_pLog)) << c.m_pName;
            EXPECT_EQ(LoadedState(*water), before) << c.m_pName;
            // The flag stays 0 on refusal and takes the 5 passed to WriteWaterState on success.
            EXPECT_EQ(water->m_StateFlag, 0) << c.m_pName;
            continue;
        }
        EXPECT_TRUE(m_Lines.GetLines().empty()) << c.m_pName;
        EXPECT_EQ(water->m_StateFlag, 5);
        EXPECT_EQ(water->GetCurrentGrid()->m_FirstHeights, source->GetCurrentGrid()->m_FirstHeights);
        EXPECT_EQ(water->GetCurrentGrid()->m_SecondHeights, source->GetCurrentGrid()->m_SecondHeights);
        for (size_t i = 0; i < positions.size(); ++i) {
            const TWaterVertex& loaded = water->GetVertices()[i];
            const TWaterVertex& written = source->GetVertices()[i];
            // The grid's own x and y stay: the file came from another camera.
            ASSERT_EQ(loaded.m_Position[0], positions[i].x);
            ASSERT_EQ(loaded.m_Position[1], positions[i].y);
            // The source grid lay under a camera at (40, -30, 700), not the default (0, 0, 500),
            // so its y values differ. This shows the file's y was not taken.
            ASSERT_NE(loaded.m_Position[1], written.m_Position[1]);
            ASSERT_EQ(loaded.m_Position[2], written.m_Position[2]);
            // Normals are compared bit for bit, so the load copies them unchanged.
            ASSERT_EQ(0, std::memcmp(loaded.m_Normal, written.m_Normal, sizeof loaded.m_Normal));
        }
    }
}

TEST_F(WaterStateFileTest, RecordsRunColumnByColumn)
{
    // Rows and columns differ, so either order would show.
    auto water = MakeWater({8, 7.0f / 8.0f, {0, 0, 0, 0}});
    // 8 rows times 7/8 gives 7 columns.
    ASSERT_EQ(water->GetColumns(), 7);
    ASSERT_EQ(water->GetRows(), 8);
    // 56 zeroed records; only the signature, the size word and the records are filled in.
    std::string bytes(132 + 32 * 56, '\0');
    PutWord(bytes, 0, 0xFFEEFFEE);
    // 8 rows in the high half, 7 columns in the low half.
    PutWord(bytes, 8, 8u << 16 | 7u);
    for (int k = 0; k < 56; ++k) {
        const float record[8] = {static_cast<float>(k), -static_cast<float>(k), 0, 0, 1000.0f + k, 0, 0, 1};
        std::memcpy(&bytes[132 + 32 * static_cast<size_t>(k)], record, sizeof record);
    }
    ASSERT_TRUE(Load(*water, bytes));
    for (int k = 0; k < 56; ++k) {
        // Eight consecutive records fill one column: record k goes to row k % 8 of column k / 8.
        // So k = 9 lands in row 1, column 1, which is cell 8.
        const size_t cell = static_cast<size_t>((k % 8) * 7 + k / 8);
        EXPECT_EQ(water->GetCurrentGrid()->m_SecondHeights[cell], static_cast<float>(k));
        EXPECT_EQ(water->GetCurrentGrid()->m_FirstHeights[cell], -static_cast<float>(k));
        EXPECT_EQ(water->GetVertices()[cell].m_Position[2], 1000.0f + k);
    }
}

TEST_F(WaterStateFileTest, WriterAndReaderRoundTripExactly)
{
    const TSize size{12, 1.25f, {3, 2, 1, 4}};
    auto source = MakeWater(size);
    Ripple(*source);
    const std::string bytes = WriteWaterState(*source, 1);
    auto again = MakeWater(size);
    ASSERT_TRUE(Load(*again, bytes));
    // Writing the loaded water again yields the same bytes, so nothing is lost or rounded in the
    // round trip.
    EXPECT_EQ(WriteWaterState(*again, 1), bytes);
    // Without a grid nothing is read or written past the header.
    CWaterSurfaceCore empty;
    m_Lines.Clear();
    // A core with no grid refuses the load and logs the reason.
    EXPECT_FALSE(Load(empty, bytes));
    EXPECT_TRUE(m_Lines.Contains("no water grid"));
    // Written without a grid, only the 132-byte header remains.
    EXPECT_EQ(WriteWaterState(empty).size(), 132u);
}
} // namespace
