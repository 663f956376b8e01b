/*
 * Holds the parts of the particle system that are not templates: tuning registration for a
 * settings block, the shared gravity and random helper, a particle's motion and fade, and the
 * emitter's birth count and launch. CParticleSystem::Update calls CountBirths, then Launch for
 * each new particle, then Step on every particle. The settings these read are written directly by
 * the tuning handlers registered here, until RemoveFrom takes those handlers away.
 */
#include "pond/ParticleSystem.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "platform/crand.h"

#include <OgreNode.h>

#include <algorithm>

namespace
{
// Rate 0 waits this long for the next particle.
constexpr float kMinRate = 1e-6f;

bool IsFinite(const Ogre::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

void TParticleHandles::RemoveFrom(TuningControl& tuning)
{
    // Every handle of each kind is removed and then the lists are emptied, so a second call
    // removes nothing again.
    for (const TuningControl::Handle handle : m_One)
        tuning.RemoveHandler1(handle);
    for (const TuningControl::HandleList& handles : m_Two)
        tuning.RemoveHandlerList2(handles);
    for (const TuningControl::HandleList& handles : m_Three)
        tuning.RemoveHandlerList3(handles);
    m_One.clear();
    m_Two.clear();
    m_Three.clear();
}

void SmokeParticleSettings::RegisterParticleParams(
    const std::string& prefix, TuningControl& tuning, TParticleHandles& handles)
{
    // Each key suffix is paired with the member it sets, so one loop registers all sixteen
    // single-value keys.
    const std::pair<const char*, float SmokeParticleSettings::*> singles[] = {
        {".ParticleLifeTimeFrom", &SmokeParticleSettings::m_LifeTimeFrom},
        {".ParticleLifeTimeTo", &SmokeParticleSettings::m_LifeTimeTo},
        {".ParticleStartTransparenceTime", &SmokeParticleSettings::m_StartTransparenceTime},
        {".ParticleEndTransparenceTime", &SmokeParticleSettings::m_EndTransparenceTime},
        {".ParticleMaxTransparence", &SmokeParticleSettings::m_MaxTransparence},
        {".AirDragCoefficient", &SmokeParticleSettings::m_AirDragCoefficient},
        {".ParticleStartSizeFrom", &SmokeParticleSettings::m_StartSizeFrom},
        {".ParticleStartSizeTo", &SmokeParticleSettings::m_StartSizeTo},
        {".ParticleSizeSpeedFrom", &SmokeParticleSettings::m_SizeSpeedFrom},
        {".ParticleSizeSpeedTo", &SmokeParticleSettings::m_SizeSpeedTo},
        {".ParticleStartAngleFrom", &SmokeParticleSettings::m_StartAngleFrom},
        {".ParticleStartAngleTo", &SmokeParticleSettings::m_StartAngleTo},
        {".ParticleAngleSpeedFrom", &SmokeParticleSettings::m_AngleSpeedFrom},
        {".ParticleAngleSpeedTo", &SmokeParticleSettings::m_AngleSpeedTo},
        {".ParticleMoveSpeedFrom", &SmokeParticleSettings::m_MoveSpeedFrom},
        {".ParticleMoveSpeedTo", &SmokeParticleSettings::m_MoveSpeedTo},
    };
    for (const auto& single : singles) {
        float SmokeParticleSettings::*field = single.second;
        // The lambda captures this and the member pointer, so the handle must be removed before
        // the settings block goes.
        handles.m_One.push_back(tuning.AddHandler1(prefix + single.first, [this, field](float value) { this->*field = value; }));
    }
    handles.m_Two.push_back(tuning.AddHandler2(prefix + ".ParticlesPerSecondFrom", prefix + ".ParticlesPerSecondTo",
        [this, prefix](float from, float to) {
            m_ParticlesPerSecondFrom = from;
            m_ParticlesPerSecondTo = to;
            // The rate is stored as given and only reported here; CountBirths applies the cap when
            // it draws a rate.
            if (from > CObjectParticleEmitter::kMaxRate || to > CObjectParticleEmitter::kMaxRate)
                EngineLog(FormatString("%s.ParticlesPerSecond above %g is taken as %g", prefix.c_str(),
                    CObjectParticleEmitter::kMaxRate, CObjectParticleEmitter::kMaxRate));
        }));
    handles.m_Three.push_back(tuning.AddHandler3(prefix + ".Color.R", prefix + ".Color.G", prefix + ".Color.B",
        [this](float r, float g, float b) {
            m_Colour[0] = r;
            m_Colour[1] = g;
            m_Colour[2] = b;
            // The tuned colour is always opaque, and each particle's own alpha gives its
            // transparency.
            m_Colour[3] = 1.0f;
        }));
}

Ogre::Vector3& ParticleGravity()
{
    // One vector serves every system, and it stays zero until a caller writes through the
    // reference.
    static Ogre::Vector3 gravity = Ogre::Vector3::ZERO;
    return gravity;
}

float ParticleRandom(float a, float b)
{
    // The fraction CRand() / CRAND_MAX scales b - a. With a = 2 and b = 5, a fraction of 0.5 gives
    // 3.5.
    return a + (static_cast<float>(CRand()) / CRAND_MAX) * (b - a);
}

void CSmokeParticle::Step(float dt)
{
    m_Age += dt;
    // A particle marked dead still finishes this step; the system retires it later.
    if (m_Age > m_LifeTime)
        m_bDead = true;
    float alpha = 1.0f;
    // Fades in linearly over m_FadeInTime and out over the last m_FadeOutTime. With a lifetime of
    // 2, a fade-out of 0.5 and an age of 1.8, alpha is (2 - 1.8) / 0.5 = 0.4 before the maximum
    // transparency scales it.
    if (m_FadeInTime > m_Age)
        alpha = m_Age / m_FadeInTime;
    else if (m_Age > m_LifeTime - m_FadeOutTime)
        // Without a fade-out the particle is gone once past its lifetime.
        alpha = m_FadeOutTime > 0.0f ? (m_LifeTime - m_Age) / m_FadeOutTime : 0.0f;
    alpha *= m_pSettings->m_MaxTransparence;
    // Written as a byte: no value outside [0, 1], none undefined.
    m_Alpha = alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f;
    m_Angle += dt * m_AngleSpeed;
    // The position moves by the velocity from before this step's gravity and drag.
    m_Position += dt * m_Velocity;
    // Drag scales the velocity by 1 - dt x coefficient, so dt 0.1 with coefficient 0.3 keeps 97
    // percent.
    m_Velocity = (m_Velocity + dt * ParticleGravity()) * (1.0f - dt * m_pSettings->m_AirDragCoefficient);
    m_Size += dt * m_SizeSpeed;
    // Huge settings overflow: such a particle cannot be drawn, so it goes.
    if (!IsFinite(m_Position) || !IsFinite(m_Velocity) || !std::isfinite(m_Size) || !std::isfinite(m_Angle))
        m_bDead = true;
}

std::size_t CObjectParticleEmitter::CountBirths(float dt, std::size_t room)
{
    if (!m_pNode)
        return 0;
    const float total = m_AccumulatedTime + dt;
    if (total <= m_EmissionInterval) {
        m_AccumulatedTime = total;
        return 0;
    }
    std::size_t count = 0;
    // Each birth spends one interval and then draws a fresh rate for the next. With 0.01 s
    // gathered, dt 0.03 and a steady interval of 0.015, gathered reaches 0.025 and then 0.04,
    // giving two births. The starting interval of 0 makes the first positive step emit at once.
    for (float gathered = m_AccumulatedTime; total > gathered && count < room; ++count) {
        gathered += m_EmissionInterval;
        const float rate = std::min(ParticleRandom(m_pSettings->m_ParticlesPerSecondFrom, m_pSettings->m_ParticlesPerSecondTo), kMaxRate);
        // Also catches an undefined rate.
        m_EmissionInterval = 1.0f / (rate > kMinRate ? rate : kMinRate);
    }
    // The remainder is dropped.
    m_AccumulatedTime = 0.0f;
    return count;
}

void CObjectParticleEmitter::Launch(CSmokeParticle& particle) const
{
    const SmokeParticleSettings& settings = *m_pSettings;
    const float offset = ParticleRandom(-m_AreaRadius, m_AreaRadius);
    particle.m_Position = m_pNode->getPosition() + Ogre::Vector3(offset, 0.0f, 0.0f);
    particle.m_Size = ParticleRandom(settings.m_StartSizeFrom, settings.m_StartSizeTo);
    particle.m_SizeSpeed = ParticleRandom(settings.m_SizeSpeedFrom, settings.m_SizeSpeedTo);
    // The ends of the line turn by the dispersion angle; a point emitter not at all.
    const float turn = m_AreaRadius != 0.0f ? offset / m_AreaRadius * m_DispersionAngle : 0.0f;
    const float c = std::cos(turn);
    const float s = std::sin(turn);
    const Ogre::Vector3 direction(m_Direction.x * c - m_Direction.y * s, m_Direction.x * s + m_Direction.y * c, m_Direction.z);
    particle.m_Velocity = direction * ParticleRandom(settings.m_MoveSpeedFrom, settings.m_MoveSpeedTo);
    particle.m_Angle = ParticleRandom(settings.m_StartAngleFrom, settings.m_StartAngleTo);
    particle.m_AngleSpeed = ParticleRandom(settings.m_AngleSpeedFrom, settings.m_AngleSpeedTo);
    // Every per-particle field is set here, so a reused particle keeps nothing from its last life.
    particle.m_Age = 0.0f;
    particle.m_Alpha = 0.0f;
    particle.m_bDead = false;
    particle.m_FadeInTime = settings.m_StartTransparenceTime;
    particle.m_FadeOutTime = settings.m_EndTransparenceTime;
    particle.m_LifeTime = ParticleRandom(settings.m_LifeTimeFrom, settings.m_LifeTimeTo);
    particle.m_pSettings = m_pSettings;
}
