// The particle system takes whatever the tuning values say: the input is mapped
// onto a system's settings, its emitter and the shared gravity (see
// FuzzValues.h), then onto a sequence of frame steps (the same choice of
// values round a 60th of a second), each followed by the vertex writing and
// the retiring of the dead as the pond's frame does them. Live particles stay
// under the cap, and every vertex written holds numbers.
#include "FuzzValues.h"
#include "ListParticleSystem.h"
#include "platform/crand.h"
#include "pond/ParticleVertices.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
bool Finite(const TParticleVertex& vertex)
{
    for (const float value : {vertex.m_Position[0], vertex.m_Position[1], vertex.m_Position[2], vertex.m_Corner[0],
             vertex.m_Corner[1], vertex.m_TexCoord[0], vertex.m_TexCoord[1]})
        if (!std::isfinite(value))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t size)
{
    static CEmitterNode s_Node;
    static std::vector<TParticleVertex> s_Vertices(kMaxDrawnParticles * 4);
    CSRand(size > 0 ? pData[0] : 1u);
    CListParticleSystem system;
    SmokeParticleSettings& settings = system.m_Settings;
    // The foam's shipped values.
    float* const fields[] = {&settings.m_LifeTimeFrom, &settings.m_LifeTimeTo, &settings.m_StartTransparenceTime,
        &settings.m_EndTransparenceTime, &settings.m_MaxTransparence, &settings.m_AirDragCoefficient,
        &settings.m_StartSizeFrom, &settings.m_StartSizeTo, &settings.m_SizeSpeedFrom, &settings.m_SizeSpeedTo,
        &settings.m_StartAngleFrom, &settings.m_StartAngleTo, &settings.m_AngleSpeedFrom, &settings.m_AngleSpeedTo,
        &settings.m_MoveSpeedFrom, &settings.m_MoveSpeedTo, &settings.m_ParticlesPerSecondFrom,
        &settings.m_ParticlesPerSecondTo, &settings.m_Colour[0], &settings.m_Colour[1], &settings.m_Colour[2]};
    const float shipped[] = {1.5f, 3.0f, 0.3f, 1.0f, 0.6f, 0.8f, 6.0f, 12.0f, 2.0f, 5.0f, 0.0f, 6.28f, -0.5f, 0.5f,
        15.0f, 30.0f, 30.0f, 50.0f, 0.95f, 0.97f, 1.0f};
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = PickFuzzValue(pData, size, shipped[i]);
    CObjectParticleEmitter& emitter = system.m_Emitter;
    emitter.SetAreaRadius(PickFuzzValue(pData, size, 30.0f));
    emitter.SetDispersionAngle(PickFuzzValue(pData, size, 0.6f));
    emitter.m_Direction.x = PickFuzzValue(pData, size, -0.8f);
    emitter.m_Direction.y = PickFuzzValue(pData, size, -0.6f);
    emitter.m_Direction.z = PickFuzzValue(pData, size, 0.3f);
    ParticleGravity() = Ogre::Vector3(0.0f, 0.0f, PickFuzzValue(pData, size, -30.0f));
    // The engine refuses a node position that is not a number.
    const auto finite = [](float value) { return std::isfinite(value) ? value : 0.0f; };
    s_Node.setPosition(finite(PickFuzzValue(pData, size, 500.0f)), finite(PickFuzzValue(pData, size, 350.0f)), 2.0f);
    emitter.m_pNode = &s_Node;

    // The pre-warm, then the frames the input asks for.
    for (int step = 0; step < 200; ++step)
        system.Update(0.1f);
    for (int frame = 0; frame < 64 && size > 0; ++frame) {
        system.Update(PickFuzzValue(pData, size, 1.0f / 60.0f));
        if (system.m_Particles.size() > CObjectParticleEmitter::kMaxLiveParticles)
            std::abort();
        const size_t written = WriteParticleQuads(system.m_Renderer.m_DrawList, settings.m_Colour, s_Vertices.data());
        for (size_t i = 0; i < written * 4; ++i)
            if (!Finite(s_Vertices[i]))
                std::abort();
        system.EraseDead();
    }
    return 0;
}
