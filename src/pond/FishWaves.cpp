/*
 * Reads a strength range and an interval range per contact kind from tuning once, then each frame
 * runs one countdown per contact. An active contact whose countdown has run out disturbs the water
 * at its position with a random strength and draws a new countdown. Start fills the ranges that
 * Update draws from.
 */
#include "pond/FishWaves.h"

#include "Engine/TuningControl/TuningControl.h"
#include "platform/crand.h"

#include <string>

namespace
{
float RandomIn(float from, float to)
{
    // Scales CRand's result by 1/32767 across the span, so 32767 lands exactly on to.
    return from + static_cast<float>(CRand()) / 32767.0f * (to - from);
}
} // namespace

void CFishWaves::Start(TuningControl& tuning, size_t contactCount)
{
    static const char* const kKindNames[kKinds] = {"Emerge", "Dive", "Touch"};
    for (int kind = 0; kind < kKinds; ++kind) {
        // Keys join prefix and suffix: "FishWaveEmerge" and "WeightFrom" read
        // "FishWaveEmergeWeightFrom".
        const std::string prefix = std::string("FishWave") + kKindNames[kind];
        const auto value = [&](const char* pName) { return tuning.GetParameter(prefix + pName).Get(); };
        TFishWaveRange& range = m_Ranges[static_cast<size_t>(kind)];
        range.m_StrengthFrom = value("WeightFrom");
        range.m_StrengthTo = value("WeightTo");
        range.m_IntervalFrom = value("TimeFrom");
        range.m_IntervalTo = value("TimeTo");
    }
    m_Timers.assign(contactCount, TFishWaveTimer{});
    m_bStarted = true;
}

void CFishWaves::Update(const std::vector<TFishContact>& contacts, double now, IFishWaveTarget& target)
{
    // A school that gained contacts since the start gets fresh timers for them
    // rather than reading past the list.
    if (m_Timers.size() < contacts.size())
        m_Timers.resize(contacts.size());
    for (size_t i = 0; i < contacts.size(); ++i) {
        const TFishContact& contact = contacts[i];
        if (!contact.m_Active || contact.m_Kind < 0 || contact.m_Kind >= kKinds)
            continue;
        // Fires on every frame the contact is active, whatever its timer says.
        if (contact.m_Kind == 1)
            target.Splash();
        TFishWaveTimer& timer = m_Timers[i];
        // The first active frame sets the clock, so its elapsed time is zero.
        if (!timer.m_bStarted) {
            timer.m_LastTime = now;
            timer.m_bStarted = true;
        }
        // With the default rate of -1 the countdown falls by the seconds elapsed: 0.5 left after
        // 0.2 s becomes 0.3. A fresh timer starts at 0, so a contact bumps on its first active
        // frame.
        timer.m_Countdown += static_cast<float>(now - timer.m_LastTime) * timer.m_Rate;
        timer.m_LastTime = now;
        if (timer.m_Countdown > 0.0f)
            continue;
        const TFishWaveRange& range = m_Ranges[static_cast<size_t>(contact.m_Kind)];
        const float strength = RandomIn(range.m_StrengthFrom, range.m_StrengthTo);
        timer.m_Countdown = RandomIn(range.m_IntervalFrom, range.m_IntervalTo);
        timer.m_LastTime = now;
        target.AddDisturbance(contact.m_Position, strength);
    }
}
