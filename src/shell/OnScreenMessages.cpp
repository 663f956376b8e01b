/*
 * Shows timed text messages against a private clock. Add stamps each message with a start time of
 * now plus its delay. Once per frame, Update reads the clock, drops the expired messages and hands
 * each visible one to the drawer twice, with the opacity that Opacity computes. GetStartTime and
 * SetStartTime let a caller move messages along their fade by shifting their start times.
 */
#include "OnScreenMessages.h"

#include "Engine/TextureText.h"

COnScreenMessages& COnScreenMessages::Instance()
{
    // A function-local static, built on the first call, so the whole process shares one list.
    static COnScreenMessages s_Instance;
    return s_Instance;
}

COnScreenMessages::COnScreenMessages() = default;

double COnScreenMessages::Now()
{
    m_Clock.Update();
    return m_Clock.GetElapsed();
}

void COnScreenMessages::Add(const WString& text, float x, float y, float red, float green, float blue, float alpha,
    float scale, float delay, float duration)
{
    CMessage message;
    message.m_Text = text;
    // A positive delay puts the start in the future, so Update skips the message until elapsed
    // passes 0.
    message.m_StartTime = Now() + delay;
    message.m_fDuration = duration;
    message.m_fX = x;
    message.m_fY = y;
    message.m_Colour[0] = red;
    message.m_Colour[1] = green;
    message.m_Colour[2] = blue;
    message.m_Colour[3] = alpha;
    message.m_fScale = scale;
    m_Messages.push_back(std::move(message));
}

float COnScreenMessages::Opacity(float elapsed, float duration, float alpha) const
{
    if (!(elapsed > 0.0f && elapsed < duration))
        return 0.0f;
    // Example: with duration 0.4, both fades 0.25 and elapsed 0.2, the fade-in factor is 0.8 and
    // the fade-out factor is (0.4 - 0.2) / 0.25 = 0.8, giving alpha * 0.64.
    float opacity = alpha;
    if (elapsed < m_fFadeInTime)
        opacity *= elapsed / m_fFadeInTime;
    // A message shorter than both fades gets both factors.
    if (elapsed > duration - m_fFadeOutTime)
        opacity *= (duration - elapsed) / m_fFadeOutTime;
    return opacity;
}

void COnScreenMessages::Update(TextureText& drawer)
{
    // One time for the whole frame: every message fades by the same clock.
    const double now = Now();
    std::erase_if(m_Messages, [now](const CMessage& message) {
        // A message exactly at its duration survives this erase, but the check below skips it.
        return now - message.m_StartTime > message.m_fDuration;
    });
    for (const CMessage& message : m_Messages) {
        const float elapsed = static_cast<float>(now - message.m_StartTime);
        // Not yet started (a delay) or just run out: nothing to draw.
        if (!(elapsed > 0.0f && elapsed < message.m_fDuration))
            continue;
        const float opacity = Opacity(elapsed, message.m_fDuration, message.m_Colour[3]);
        // The shadow is black at the same opacity as the text, so both fade together.
        drawer.AddText(message.m_fX, message.m_fY, message.m_Text, Ogre::ColourValue(0.0f, 0.0f, 0.0f, opacity),
            message.m_fScale);
        drawer.AddText(message.m_fX - m_fTextOffsetX, message.m_fY - m_fTextOffsetY, message.m_Text,
            Ogre::ColourValue(message.m_Colour[0], message.m_Colour[1], message.m_Colour[2], opacity),
            message.m_fScale);
    }
}

double COnScreenMessages::GetStartTime(int index) const
{
    // A negative or past-the-end index answers 0.0 rather than reading outside the list.
    if (index < 0 || index >= GetCount())
        return 0.0;
    return m_Messages[static_cast<size_t>(index)].m_StartTime;
}

void COnScreenMessages::SetStartTime(int index, double time)
{
    if (index < 0 || index >= GetCount())
        return;
    m_Messages[static_cast<size_t>(index)].m_StartTime = time;
}
