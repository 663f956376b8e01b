// Fish that come up to the surface disturb the water: each active contact of
// the school (face, body, fin) bumps the water at random intervals and with
// random strength from the ranges of its kind, and a body breaking the surface
// splashes. Main thread only.
#pragma once

#include "pond/FishContact.h"

#include <OgreVector.h>

#include <array>
#include <vector>

class TuningControl;

// What the waves act on: the water, and the splash sounds.
class IFishWaveTarget
{
public:
    virtual void AddDisturbance(const Ogre::Vector3& position, float strength) = 0;
    // A body contact is at the surface this frame.
    virtual void Splash() = 0;

protected:
    ~IFishWaveTarget() = default;
};

struct TFishWaveTimer
{
    double m_LastTime = 0.0;
    float m_Countdown = 0.0f;
    float m_Rate = -1.0f;
    bool m_bStarted = false;
};

struct TFishWaveRange
{
    float m_StrengthFrom = 0.0f, m_StrengthTo = 0.0f;
    // Seconds of the frame clock between two bumps.
    float m_IntervalFrom = 0.0f, m_IntervalTo = 0.0f;
};

class CFishWaves
{
public:
    // Contact kinds, in the order of the tuning keys' names.
    static constexpr int kKinds = 3;

    // Once, at the first frame with a school: the ranges of "FishWave…" and
    // a timer per contact.
    void Start(TuningControl& tuning, size_t contactCount);
    bool IsStarted() const { return m_bStarted; }
    // One frame at the given time. Timer i belongs to contact i; an inactive
    // contact leaves its timer as it was, so on its return the whole gap counts.
    void Update(const std::vector<TFishContact>& contacts, double now, IFishWaveTarget& target);

    const std::array<TFishWaveRange, kKinds>& GetRanges() const { return m_Ranges; }
    const std::vector<TFishWaveTimer>& GetTimers() const { return m_Timers; }

private:
    bool m_bStarted = false;
    std::array<TFishWaveRange, kKinds> m_Ranges{};
    std::vector<TFishWaveTimer> m_Timers;
};
