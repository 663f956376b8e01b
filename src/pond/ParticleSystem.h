// The waterfall's spray, foam and bubbles: a particle system of our own that
// emits, moves, fades and retires small sprites. The system is a template over
// its policies (particle, collision object, renderer, emitter) and touches no
// engine object itself: the renderer policy draws, the emitter reads its
// position from a node. Ogre's maths only; randomness from CRand(). Main
// thread only.
#pragma once

#include "Engine/TuningControl/TuningControl.h"

#include <OgreVector.h>

#include <cmath>
#include <cstddef>
#include <iterator>
#include <list>
#include <string>
#include <vector>

namespace Ogre
{
class Node;
}

// The tuning entries of one system, removed together when the scene goes, so
// no later change reaches a freed system.
struct TParticleHandles
{
    std::vector<TuningControl::Handle> m_One;
    std::vector<TuningControl::HandleList> m_Two;
    std::vector<TuningControl::HandleList> m_Three;

    void RemoveFrom(TuningControl& tuning);
};

// One system's tuning block; the constructor's values last only until the
// tuning keys are registered.
struct SmokeParticleSettings
{
    float m_LifeTimeFrom = 2.0f;
    float m_LifeTimeTo = 2.0f;
    float m_StartTransparenceTime = 0.5f;
    float m_EndTransparenceTime = 0.5f;
    float m_MaxTransparence = 1.0f;
    float m_AirDragCoefficient = 0.3f;
    float m_StartSizeFrom = 0.5f;
    float m_StartSizeTo = 1.0f;
    float m_SizeSpeedFrom = 0.0f;
    float m_SizeSpeedTo = 0.5f;
    float m_StartAngleFrom = 0.0f;
    float m_StartAngleTo = 6.2831853f;
    float m_AngleSpeedFrom = -2.0f;
    float m_AngleSpeedTo = 2.0f;
    float m_MoveSpeedFrom = 2.0f;
    float m_MoveSpeedTo = 5.0f;
    float m_ParticlesPerSecondFrom = 0.0f;
    float m_ParticlesPerSecondTo = 0.0f;
    float m_Colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    // The keys prefix + ".ParticleLifeTimeFrom" and the rest, bound to the
    // fields; the handles go to handles.
    void RegisterParticleParams(const std::string& prefix, TuningControl& tuning, TParticleHandles& handles);
};

struct CSmokeParticle
{
    bool m_bDead = false;
    Ogre::Vector3 m_Position = Ogre::Vector3::ZERO;
    float m_Size = 0.0f;
    Ogre::Vector3 m_Velocity = Ogre::Vector3::ZERO;
    float m_Age = 0.0f;
    float m_Alpha = 0.0f;
    float m_FadeInTime = 0.0f;
    float m_FadeOutTime = 0.0f;
    float m_LifeTime = 0.0f;
    float m_Angle = 0.0f;
    float m_AngleSpeed = 0.0f;
    float m_SizeSpeed = 0.0f;
    const SmokeParticleSettings* m_pSettings = nullptr;

    // Ages, fades, turns, moves and grows the particle by dt seconds.
    void Step(float dt);
};

// Particles pass through everything: no collision behaviour.
struct CSmokeCollisionObject
{
};

// The gravity every particle system of the program falls by.
Ogre::Vector3& ParticleGravity();

// A random value in [a, b] from CRand().
float ParticleRandom(float a, float b);

// Emits along a line of 2 x area radius through its node's position (relative
// to the node's parent), along x, turning the direction about +z towards the
// line's ends by up to the dispersion angle.
class CObjectParticleEmitter
{
public:
    // A system never holds more live particles than this (twice what is
    // drawn): a huge rate, or the pre-warm, would otherwise fill the memory.
    static constexpr std::size_t kMaxLiveParticles = 10000;
    // Rates above this are taken as it: each birth is a step of the counting loop.
    static constexpr float kMaxRate = 20000.0f;

    void SetAreaRadius(float radius) { m_AreaRadius = radius; }
    void SetDispersionAngle(float angle) { m_DispersionAngle = angle; }

    // The births due after dt more seconds, at most room; none without a node.
    std::size_t CountBirths(float dt, std::size_t room);
    // A new particle's state at the node.
    void Launch(CSmokeParticle& particle) const;

    Ogre::Vector3 m_Direction = Ogre::Vector3::UNIT_Y;
    float m_EmissionInterval = 0.0f;
    const Ogre::Node* m_pNode = nullptr;
    const SmokeParticleSettings* m_pSettings = nullptr;
    float m_AreaRadius = 0.0f;
    float m_DispersionAngle = 0.0f;
    float m_AccumulatedTime = 0.0f;
};

template <class TParticle, class TCollisionObject, class TRenderer, class TEmitter>
class CParticleSystem
{
public:
    CParticleSystem()
    {
        m_Renderer.m_pSettings = &m_Settings;
        m_Emitter.m_pSettings = &m_Settings;
    }
    // The renderer points at the settings block and at the particles.
    CParticleSystem(const CParticleSystem&) = delete;
    CParticleSystem& operator=(const CParticleSystem&) = delete;

    void RegisterSettings(const std::string& prefix, TuningControl& tuning)
    {
        m_Settings.RegisterParticleParams(prefix, tuning, m_Handles);
        m_Handles.m_One.push_back(
            tuning.AddHandler1(prefix + ".EmitterAreaRadius", [this](float value) { m_Emitter.SetAreaRadius(value); }));
        m_Handles.m_One.push_back(tuning.AddHandler1(
            prefix + ".EmitterDispersionAngle", [this](float value) { m_Emitter.SetDispersionAngle(value); }));
    }

    // Emission, then every particle's step (dead ones too). A negative or
    // undefined step counts as none.
    void Update(float dt)
    {
        if (!(dt > 0.0f) || !std::isfinite(dt))
            dt = 0.0f;
        const std::size_t live = m_Particles.size();
        const std::size_t room = live < TEmitter::kMaxLiveParticles ? TEmitter::kMaxLiveParticles - live : 0;
        for (std::size_t n = m_Emitter.CountBirths(dt, room); n > 0; --n) {
            // Retired particles are reused, so a steady flow allocates nothing.
            if (m_Spare.empty())
                m_Particles.emplace_back();
            else
                m_Particles.splice(m_Particles.end(), m_Spare, m_Spare.begin());
            TParticle& particle = m_Particles.back();
            particle = TParticle();
            m_Emitter.Launch(particle);
            m_Renderer.AddParticle(&particle);
        }
        for (TParticle& particle : m_Particles)
            particle.Step(dt);
    }

    // Retires the particles marked dead; after drawing, as the renderer's list
    // drops them only when it draws.
    void EraseDead()
    {
        for (auto it = m_Particles.begin(); it != m_Particles.end();) {
            const auto next = std::next(it);
            if (it->m_bDead)
                m_Spare.splice(m_Spare.end(), m_Particles, it);
            it = next;
        }
    }

    // The list keeps each particle at its address while others come and go.
    std::list<TParticle> m_Particles;
    std::vector<TCollisionObject> m_CollisionObjects;
    TRenderer m_Renderer;
    TEmitter m_Emitter;
    float m_TimeScale = 1.0f;
    SmokeParticleSettings m_Settings;
    TParticleHandles m_Handles;

private:
    std::list<TParticle> m_Spare;
};
