// On-screen messages on a scripted frame clock: when each shows, how it fades
// in and out, the shadow under the coloured text, and the start-time access.
#include "OnScreenMessages.h"

#include "Engine/TextureText.h"

#include "ScriptedFrameClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace
{
class OnScreenMessagesTest : public ::testing::Test
{
protected:
    void Advance(std::uint64_t ms) { m_Clock.Advance(ms); }

    // Alpha of the coloured text drawn now, or -1 when nothing is drawn.
    float DrawnAlpha(COnScreenMessages& messages)
    {
        TextureText drawer;
        messages.Update(drawer);
        if (drawer.GetEntries().empty())
            return -1.0f;
        return drawer.GetEntries().back().m_Colour.a;
    }

    CScriptedFrameClock m_Clock{1000};
};
} // namespace

TEST_F(OnScreenMessagesTest, MessageFadesInStaysFadesOutAndGoes)
{
    COnScreenMessages messages;
    messages.Add(u"Help", 10, 20, 1, 1, 1, 1, 1, 0, 7);
    // Elapsed 0 is not yet inside the message's time.
    EXPECT_EQ(DrawnAlpha(messages), -1.0f);
    struct
    {
        std::uint64_t m_StepMs;
        float m_Alpha;
    } const steps[] = {{125, 0.5f}, {125, 1.0f}, {500, 1.0f}, {6000, 1.0f}, {125, 0.5f}, {100, 0.1f}};
    for (const auto& step : steps) {
        Advance(step.m_StepMs);
        EXPECT_NEAR(DrawnAlpha(messages), step.m_Alpha, 1e-3) << "at " << m_Clock.Get().GetTime();
    }
    EXPECT_EQ(messages.GetCount(), 1);
    Advance(50);
    EXPECT_EQ(DrawnAlpha(messages), -1.0f);
    EXPECT_EQ(messages.GetCount(), 0);
}

TEST_F(OnScreenMessagesTest, MessageShowsAndGoesAfterThirtyDaysOfRunning)
{
    // The list lives as long as the renderer: a wallpaper up for a month.
    COnScreenMessages messages;
    Advance(30ull * 24 * 3600 * 1000);
    messages.Add(u"Help", 10, 20, 1, 1, 1, 1, 1, 0, 2);
    // Frame by frame at 60 Hz, as the renderer reads it.
    float highest = -1.0f;
    int frames = 0;
    for (; frames < 1000 && messages.GetCount() > 0; ++frames) {
        Advance(16);
        highest = std::max(highest, DrawnAlpha(messages));
    }
    EXPECT_EQ(highest, 1.0f);
    EXPECT_EQ(messages.GetCount(), 0);
    // Gone once its two seconds are over.
    EXPECT_NEAR(frames, 2.0 / 0.016, 1.5);
}

TEST_F(OnScreenMessagesTest, OpacityTable)
{
    COnScreenMessages messages;
    struct
    {
        float m_Elapsed, m_Duration, m_Alpha, m_Expected;
    } const cases[] = {
        // Shorter than both fades: both factors meet in the middle.
        {0.2f, 0.4f, 1.0f, 0.8f * 0.8f},
        // A half-transparent colour fades between 0 and 0.5.
        {0.125f, 7.0f, 0.5f, 0.25f},
        {3.0f, 7.0f, 0.5f, 0.5f},
        {0.0f, 7.0f, 1.0f, 0.0f},
        {7.0f, 7.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(messages.Opacity(c.m_Elapsed, c.m_Duration, c.m_Alpha), c.m_Expected, 1e-5)
            << c.m_Elapsed << " of " << c.m_Duration;
}

TEST_F(OnScreenMessagesTest, DelayedMessageWaitsThenFadesInFully)
{
    COnScreenMessages messages;
    messages.Add(u"Later", 0, 0, 1, 1, 1, 1, 1, 2, 1);
    Advance(1999);
    EXPECT_EQ(DrawnAlpha(messages), -1.0f);
    EXPECT_EQ(messages.GetCount(), 1);
    Advance(126);
    EXPECT_NEAR(DrawnAlpha(messages), 0.5f, 1e-2);
}

TEST_F(OnScreenMessagesTest, ShadowAtThePositionTextOffsetInColour)
{
    COnScreenMessages messages;
    messages.Add(u"F1", 100, 50, 0.2f, 0.4f, 0.6f, 1, 1.5f, 0, 7);
    Advance(500);
    TextureText drawer;
    messages.Update(drawer);
    ASSERT_EQ(drawer.GetEntries().size(), 2u);
    const TextureText::CEntry& shadow = drawer.GetEntries()[0];
    const TextureText::CEntry& text = drawer.GetEntries()[1];
    EXPECT_EQ(shadow.m_Text, u"F1");
    EXPECT_EQ(shadow.m_Colour, Ogre::ColourValue(0, 0, 0, 1));
    EXPECT_FLOAT_EQ(shadow.m_fX, 100.0f);
    EXPECT_FLOAT_EQ(shadow.m_fY, 50.0f);
    EXPECT_FLOAT_EQ(shadow.m_fSize, 1.5f);
    EXPECT_EQ(text.m_Colour, Ogre::ColourValue(0.2f, 0.4f, 0.6f, 1));
    EXPECT_FLOAT_EQ(text.m_fX, 99.2f);
    EXPECT_FLOAT_EQ(text.m_fY, 49.1f);
    EXPECT_FLOAT_EQ(text.m_fSize, 1.5f);
}

TEST_F(OnScreenMessagesTest, StartTimesOutsideTheListAreZeroAndIgnored)
{
    COnScreenMessages messages;
    Advance(100);
    messages.Add(u"A", 0, 0, 1, 1, 1, 1, 1, 1, 5);
    const double start = messages.GetStartTime(0);
    EXPECT_GT(start, 0.0);
    EXPECT_EQ(messages.GetStartTime(1), 0.0f);
    EXPECT_EQ(messages.GetStartTime(-1), 0.0f);
    messages.SetStartTime(1, 42.0f);
    EXPECT_EQ(messages.GetCount(), 1);
    EXPECT_EQ(messages.GetStartTime(0), start);
    messages.SetStartTime(0, 42.0f);
    EXPECT_EQ(messages.GetStartTime(0), 42.0f);
    EXPECT_EQ(messages.GetFadeInTime(), 0.25f);
    EXPECT_EQ(messages.GetFadeOutTime(), 0.25f);
}
