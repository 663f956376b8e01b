// Tuning values taken as counts and integers: held within their bounds, with a
// log line, whatever a values file declared.
#include "HeadlessEngine.h"

#include "Engine/TuningControl/StructLoader.h"
#include "Engine/TuningControl/TuningControl.h"
#include "pond/TuningInteger.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The fixture owns its own LogManager, whose default log writes no file and sends nothing to the
// debugger. m_Lines listens to it, so each test can read back exactly the lines the code logged.
class TuningIntegerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Logs.createLog("tuning.log", true, false, true)->addListener(&m_Lines); }

    Ogre::LogManager m_Logs;
    CLogLines m_Lines;
};

// TuningInteger cuts toward zero, so 9.99 becomes 9 and 100.5 becomes 100, with no log while the
// result is within bounds. Beyond the bounds it takes the nearest bound and logs the value in
// default stream format, such as 3.4e+38.
TEST_F(TuningIntegerTest, ValuesOutsideTheBoundsAreHeldAndLogged)
{
    struct TCase
    {
        float m_Value;
        int m_Minimum;
        int m_Maximum;
        int m_Expected;
        const char* m_pLog; // nullptr: taken without a word
    };
    const TCase cases[] = {
        {28.0f, 0, 100, 28, nullptr},
        {9.99f, 0, 99, 9, nullptr},
        {100.5f, 0, 100, 100, nullptr},
        {-0.5f, 0, 100, 0, nullptr},
        {3.4e38f, 0, 100, 100, "Key 3.4e+38 is outside 0 to 100: 100 taken"},
        {-3.4e38f, 2, 240, 2, "Key -3.4e+38 is outside 2 to 240: 2 taken"},
        {1e9f, 0, 99, 99, "Key 1e+09 is outside 0 to 99: 99 taken"},
        {-1.0f, 0, 99, 0, "Key -1 is outside 0 to 99: 0 taken"},
        {2147483648.0f, 0, 2147483647, 2147483647, "Key 2.14748e+09 is outside 0 to 2147483647: 2147483647 taken"},
        {NAN, 1, 9, 1, "Key nan is outside 1 to 9: 1 taken"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.m_Value);
        // The lines are cleared for each case so that it sees only its own output.
        m_Lines.Clear();
        EXPECT_EQ(TuningInteger("Key", c.m_Value, c.m_Minimum, c.m_Maximum), c.m_Expected);
        if (c.m_pLog)
            EXPECT_EQ(m_Lines.GetLines(), std::vector<std::string>{c.m_pLog});
        else
            EXPECT_TRUE(m_Lines.GetLines().empty());
    }
}

// TuningFloat keeps both bounds themselves, 0 and 2000, without a word. Minus infinity and NaN
// both fall to the minimum.
TEST_F(TuningIntegerTest, FloatsOutsideTheBoundsAreHeldAndLogged)
{
    struct TCase
    {
        float m_Value;
        float m_Expected;
        const char* m_pLog; // nullptr: taken without a word
    };
    const TCase cases[] = {
        {80.0f, 80.0f, nullptr},
        {0.0f, 0.0f, nullptr},
        {2000.0f, 2000.0f, nullptr},
        {-50.0f, 0.0f, "Key -50 is outside 0 to 2000: 0 taken"},
        {3.4e38f, 2000.0f, "Key 3.4e+38 is outside 0 to 2000: 2000 taken"},
        {-INFINITY, 0.0f, "Key -inf is outside 0 to 2000: 0 taken"},
        {NAN, 0.0f, "Key nan is outside 0 to 2000: 0 taken"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.m_Value);
        m_Lines.Clear();
        EXPECT_EQ(TuningFloat("Key", c.m_Value, 0.0f, 2000.0f), c.m_Expected);
        if (c.m_pLog)
            EXPECT_EQ(m_Lines.GetLines(), std::vector<std::string>{c.m_pLog});
        else
            EXPECT_TRUE(m_Lines.GetLines().empty());
    }
}

// A camera window the engine can invert: a positive size within a hundredth
// to a million units; none at or below 0 is touched, as the camera refuses it.
TEST_F(TuningIntegerTest, AWindowSizeIsHeldWhereTheEngineCanInvertIt)
{
    // Positive sizes are held to 0.01 through 1e6, so 1e-30 is raised to 0.01 and infinity is
    // lowered to 1e6. Zero and negatives pass untouched and unlogged.
    const struct
    {
        float m_Value;
        float m_Expected;
        const char* m_pLog; // nullptr: taken without a word
    } cases[] = {
        {1200.0f, 1200.0f, nullptr},
        {0.0f, 0.0f, nullptr},
        {-20.0f, -20.0f, nullptr},
        {1e-30f, 0.01f, "Caustic.ProjectionWidth 1e-30 is outside 0.01 to 1e+06: 0.01 taken"},
        {3.4e38f, 1e6f, "Caustic.ProjectionWidth 3.4e+38 is outside 0.01 to 1e+06: 1e+06 taken"},
        {INFINITY, 1e6f, "Caustic.ProjectionWidth inf is outside 0.01 to 1e+06: 1e+06 taken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Value);
        m_Lines.Clear();
        EXPECT_EQ(TuningWindowSize("Caustic.ProjectionWidth", c.m_Value), c.m_Expected);
        if (c.m_pLog)
            EXPECT_EQ(m_Lines.GetLines(), std::vector<std::string>{c.m_pLog});
        else
            EXPECT_TRUE(m_Lines.GetLines().empty());
    }
}

TEST_F(TuningIntegerTest, AKeyDeclaredAgainWithoutItsRangeIsStillHeld)
{
    // A scene's values file declares the key again, and its range goes with it.
    TuningControl tuning;
    // The first line gives the key its value, range and (int). The second gives only a value for
    // the same key.
    tuning.GetLoader().ParseLine("Water.Waves.Number 3 1 <0, 9> (int)", 2);
    tuning.GetLoader().ParseLine("Water.Waves.Number 1e9", 2);
    const float value = tuning.GetParameter("Water.Waves.Number").Get();
    // The loader keeps 1e9 although it is far outside 0 to 9, so holding the value is left to
    // TuningInteger when the value is read.
    ASSERT_EQ(value, 1e9f);
    EXPECT_EQ(TuningInteger("Water.Waves.Number", value, 0, 99), 99);
    // Contains is used because m_Lines was not cleared here, and only this line needs to be among
    // those logged.
    EXPECT_TRUE(m_Lines.Contains("Water.Waves.Number 1e+09 is outside 0 to 99: 99 taken"));
}
} // namespace
