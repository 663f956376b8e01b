// The particle system's core and the renderer's vertex arithmetic, without an
// engine: births, the particle step, the bounds on what huge or zero settings
// can do, and the corners written for drawing. Seeded.
#include "ListParticleSystem.h"
#include "pond/ParticleVertices.h"
#include "pond/WaterfallSystems.h"
#include "platform/crand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
const Ogre::Vector3 kEmitterAt(100.0f, -50.0f, 5.0f);

class ParticleSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSRand(7);
        ParticleGravity() = Ogre::Vector3::ZERO;
        m_Node.setPosition(kEmitterAt);
    }
    void TearDown() override { ParticleGravity() = Ogre::Vector3::ZERO; }

    // A system at the node with the foam's shape, a steady rate and no spread.
    std::unique_ptr<CListParticleSystem> MakeSystem(float rate)
    {
        auto pSystem = std::make_unique<CListParticleSystem>();
        SmokeParticleSettings& settings = pSystem->m_Settings;
        settings.m_ParticlesPerSecondFrom = settings.m_ParticlesPerSecondTo = rate;
        settings.m_LifeTimeFrom = 1.5f;
        settings.m_LifeTimeTo = 3.0f;
        pSystem->m_Emitter.m_pNode = &m_Node;
        pSystem->m_Emitter.m_Direction = Ogre::Vector3(0.0f, 1.0f, 0.3f);
        return pSystem;
    }

    CEmitterNode m_Node;
};

size_t LiveCount(const CListParticleSystem& system)
{
    size_t live = 0;
    for (const CSmokeParticle& particle : system.m_Particles)
        live += !particle.m_bDead;
    return live;
}

// A dead particle is retired only after the frame has drawn it, as the pond's
// frame does.
void Frame(CListParticleSystem& system, float dt)
{
    system.Update(dt);
    system.m_Renderer.m_DrawList.clear();
    system.EraseDead();
}

TEST_F(ParticleSystemTest, BirthsFollowTheRateAndTheTimeGiven)
{
    // Rate 0 still emits two on the first step (the first interval is 0),
    // then waits 10^6 seconds.
    auto pSilent = MakeSystem(0.0f);
    pSilent->Update(0.1f);
    EXPECT_EQ(pSilent->m_Particles.size(), 2u);
    for (int i = 0; i < 100; ++i)
        pSilent->Update(0.1f);
    EXPECT_EQ(pSilent->m_Particles.size(), 2u);

    // No time, no births.
    auto pStill = MakeSystem(50.0f);
    pStill->Update(0.0f);
    EXPECT_TRUE(pStill->m_Particles.empty());

    // A missing node emits nothing.
    auto pNoNode = MakeSystem(50.0f);
    pNoNode->m_Emitter.m_pNode = nullptr;
    for (int i = 0; i < 10; ++i)
        pNoNode->Update(0.1f);
    EXPECT_TRUE(pNoNode->m_Particles.empty());
}

// At 20 frames a second, a whole number of intervals per frame (each frame
// drops what is left of its interval, so other frame rates round the rate).
TEST_F(ParticleSystemTest, AFlowSettlesAtRateTimesMeanLifetime)
{
    auto pSystem = MakeSystem(40.0f);
    for (int i = 0; i < 30 * 20; ++i)
        Frame(*pSystem, 0.05f);
    double sum = 0.0;
    for (int i = 0; i < 10 * 20; ++i) {
        Frame(*pSystem, 0.05f);
        sum += static_cast<double>(LiveCount(*pSystem));
    }
    const double expected = 40.0 * (1.5 + 3.0) / 2.0;
    EXPECT_NEAR(sum / (10 * 20), expected, expected * 0.2);
}

// Huge rates and the pre-warm are held to the cap, and the counting loop ends
// at once.
TEST_F(ParticleSystemTest, AHugeRateStaysUnderTheCap)
{
    auto pSystem = MakeSystem(1e9f);
    pSystem->m_Settings.m_LifeTimeFrom = pSystem->m_Settings.m_LifeTimeTo = 1e6f;
    for (int i = 0; i < 200; ++i)
        pSystem->Update(0.1f);
    EXPECT_EQ(pSystem->m_Particles.size(), CObjectParticleEmitter::kMaxLiveParticles);
    pSystem->Update(1e30f);
    EXPECT_LE(pSystem->m_Particles.size(), CObjectParticleEmitter::kMaxLiveParticles);
}

TEST_F(ParticleSystemTest, APointEmitterLaunchesEveryParticleFromTheNodeAlongTheDirection)
{
    auto pSystem = MakeSystem(100.0f);
    pSystem->m_Emitter.SetAreaRadius(0.0f);
    pSystem->m_Emitter.SetDispersionAngle(0.6f);
    pSystem->Update(0.5f);
    ASSERT_GT(pSystem->m_Particles.size(), 10u);
    for (const CSmokeParticle& particle : pSystem->m_Particles) {
        // The one step has moved each along its launch velocity.
        const Ogre::Vector3 start = particle.m_Position - 0.5f * particle.m_Velocity / (1.0f - 0.5f * 0.3f);
        EXPECT_LT(start.distance(kEmitterAt), 1e-3f);
        const Ogre::Vector3 direction = particle.m_Velocity.normalisedCopy();
        EXPECT_LT(direction.distance(Ogre::Vector3(0.0f, 1.0f, 0.3f).normalisedCopy()), 1e-5f);
    }
}

TEST_F(ParticleSystemTest, TheLineEmitterTurnsItsEndsByTheDispersionAngle)
{
    auto pSystem = MakeSystem(2000.0f);
    pSystem->m_Emitter.SetAreaRadius(30.0f);
    pSystem->m_Emitter.SetDispersionAngle(0.6f);
    pSystem->m_Emitter.m_Direction = Ogre::Vector3::UNIT_Y;
    pSystem->m_Settings.m_AirDragCoefficient = 0.0f;
    pSystem->Update(0.001f);
    pSystem->Update(0.1f);
    ASSERT_GT(pSystem->m_Particles.size(), 50u);
    for (const CSmokeParticle& particle : pSystem->m_Particles) {
        const float offset = particle.m_Position.x - particle.m_Age * particle.m_Velocity.x - kEmitterAt.x;
        EXPECT_LE(std::fabs(offset), 30.0f + 1e-3f);
        const float turn = std::atan2(-particle.m_Velocity.x, particle.m_Velocity.y);
        EXPECT_NEAR(turn, offset / 30.0f * 0.6f, 1e-3f);
    }
}

// One step of a particle against the closed form of the step.
TEST_F(ParticleSystemTest, OneStepMatchesTheClosedForm)
{
    SmokeParticleSettings settings;
    settings.m_AirDragCoefficient = 0.5f;
    settings.m_MaxTransparence = 0.6f;
    ParticleGravity() = Ogre::Vector3(0.0f, 0.0f, -30.0f);
    CSmokeParticle particle;
    particle.m_pSettings = &settings;
    particle.m_Position = Ogre::Vector3(1.0f, 2.0f, 3.0f);
    particle.m_Velocity = Ogre::Vector3(10.0f, 0.0f, 20.0f);
    particle.m_Size = 4.0f;
    particle.m_SizeSpeed = 2.0f;
    particle.m_Angle = 0.5f;
    particle.m_AngleSpeed = -1.0f;
    particle.m_Age = 0.1f;
    particle.m_LifeTime = 2.0f;
    particle.m_FadeInTime = 0.4f;
    particle.m_FadeOutTime = 1.0f;
    particle.Step(0.1f);
    EXPECT_FLOAT_EQ(particle.m_Age, 0.2f);
    EXPECT_FLOAT_EQ(particle.m_Alpha, 0.2f / 0.4f * 0.6f);
    EXPECT_FLOAT_EQ(particle.m_Angle, 0.4f);
    EXPECT_LT(particle.m_Position.distance(Ogre::Vector3(2.0f, 2.0f, 5.0f)), 1e-5f);
    EXPECT_LT(particle.m_Velocity.distance(Ogre::Vector3(10.0f, 0.0f, 17.0f) * 0.95f), 1e-4f);
    EXPECT_FLOAT_EQ(particle.m_Size, 4.2f);
    EXPECT_FALSE(particle.m_bDead);

    // Drag 1 over a whole second stops it, gravity and all.
    settings.m_AirDragCoefficient = 1.0f;
    particle.Step(1.0f);
    EXPECT_EQ(particle.m_Velocity, Ogre::Vector3::ZERO);
}

// Whatever the fade times and the maximum, alpha stays in [0, 1], down to a
// particle that has just died.
TEST_F(ParticleSystemTest, AlphaStaysBetweenZeroAndOne)
{
    const struct
    {
        float m_FadeIn, m_FadeOut, m_Max;
    } cases[] = {{0.3f, 1.0f, 0.6f}, {0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 5.0f}, {0.0f, 0.5f, 3.0f}, {-1.0f, -1.0f, 1.0f},
        {2.0f, 2.0f, -1.0f}, {0.1f, 1e-30f, 1.0f}};
    for (const auto& c : cases) {
        auto pSystem = MakeSystem(200.0f);
        pSystem->m_Settings.m_StartTransparenceTime = c.m_FadeIn;
        pSystem->m_Settings.m_EndTransparenceTime = c.m_FadeOut;
        pSystem->m_Settings.m_MaxTransparence = c.m_Max;
        pSystem->m_Settings.m_LifeTimeFrom = 0.05f;
        pSystem->m_Settings.m_LifeTimeTo = 1.0f;
        for (int i = 0; i < 100; ++i) {
            pSystem->Update(0.05f);
            for (const CSmokeParticle& particle : pSystem->m_Particles) {
                EXPECT_GE(particle.m_Alpha, 0.0f) << c.m_FadeIn << " " << c.m_FadeOut << " " << c.m_Max;
                EXPECT_LE(particle.m_Alpha, 1.0f) << c.m_FadeIn << " " << c.m_FadeOut << " " << c.m_Max;
            }
            pSystem->m_Renderer.m_DrawList.clear();
            pSystem->EraseDead();
        }
    }
}

TEST(ParticleVerticesTest, ColoursPackAsBytesRedGreenBlueAlpha)
{
    const struct
    {
        float m_R, m_G, m_B, m_A;
        std::uint32_t m_Packed;
    } cases[] = {
        {1.0f, 0.0f, 0.0f, 0.0f, 0x000000FFu},
        {0.0f, 1.0f, 0.0f, 0.0f, 0x0000FF00u},
        {0.0f, 0.0f, 1.0f, 1.0f, 0xFFFF0000u},
        {0.5f, 0.25f, 0.999f, 0.6f, 0x99FE3F7Fu},
        // Held to a byte, whatever the settings gave.
        {2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0xFF0000FFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackParticleColour(c.m_R, c.m_G, c.m_B, c.m_A), c.m_Packed) << c.m_R << " " << c.m_G << " " << c.m_B;
}

TEST(ParticleVerticesTest, AnglesWrapIntoTheTables)
{
    const struct
    {
        float m_Angle;
        std::size_t m_Index;
    } cases[] = {{0.0f, 0}, {0.0015f, 1}, {6.2795f, 6279}, {6.2805f, 0}, {-0.0005f, 0}, {-0.002f, 6278}, {12.5605f, 0},
        {-6.2805f, 0}, {std::numeric_limits<float>::infinity(), 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParticleTableIndex(c.m_Angle), c.m_Index) << c.m_Angle;
    // Thousandths past any integer's range still land in the table.
    EXPECT_LT(ParticleTableIndex(1e20f), kParticleTableSize);
    EXPECT_LT(ParticleTableIndex(-1e20f), kParticleTableSize);
    EXPECT_FLOAT_EQ(ParticleSineTable()[1571], std::sin(1.571f));
    EXPECT_FLOAT_EQ(ParticleCosineTable()[3142], std::cos(3.142f));
}

TEST(ParticleVerticesTest, AParticleIsAQuadRoundItsCentre)
{
    SmokeParticleSettings settings;
    CSmokeParticle particle;
    particle.m_pSettings = &settings;
    particle.m_Position = Ogre::Vector3(1.0f, 2.0f, 3.0f);
    particle.m_Size = 5.0f;
    particle.m_Alpha = 1.0f;
    std::vector<CSmokeParticle*> drawList{&particle};
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    TParticleVertex vertices[4] = {};
    ASSERT_EQ(WriteParticleQuads(drawList, colour, vertices), 1u);
    const float corners[4][2] = {{5.0f, 0.0f}, {0.0f, 5.0f}, {-5.0f, 0.0f}, {0.0f, -5.0f}};
    const float texCoords[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(vertices[k].m_Position[0], 1.0f);
        EXPECT_EQ(vertices[k].m_Position[1], 2.0f);
        EXPECT_EQ(vertices[k].m_Position[2], 3.0f);
        EXPECT_EQ(vertices[k].m_Colour, 0xFF007FFFu);
        EXPECT_NEAR(vertices[k].m_Corner[0], corners[k][0], 0.01f) << k;
        EXPECT_NEAR(vertices[k].m_Corner[1], corners[k][1], 0.01f) << k;
        EXPECT_EQ(vertices[k].m_TexCoord[0], texCoords[k][0]);
        EXPECT_EQ(vertices[k].m_TexCoord[1], texCoords[k][1]);
    }
}

// The dead leave the draw list; beyond 5000 the live stay listed, undrawn.
TEST(ParticleVerticesTest, TheDrawListDropsTheDeadAndDrawsAtMost5000)
{
    SmokeParticleSettings settings;
    std::vector<CSmokeParticle> particles(6002);
    std::vector<CSmokeParticle*> drawList;
    for (CSmokeParticle& particle : particles) {
        particle.m_pSettings = &settings;
        drawList.push_back(&particle);
    }
    particles[0].m_bDead = true;
    particles[3000].m_bDead = true;
    std::vector<TParticleVertex> vertices(kMaxDrawnParticles * 4);
    EXPECT_EQ(WriteParticleQuads(drawList, settings.m_Colour, vertices.data()), kMaxDrawnParticles);
    ASSERT_EQ(drawList.size(), 6000u);
    EXPECT_EQ(drawList.front(), &particles[1]);
    EXPECT_EQ(drawList[2999], &particles[3001]);
}

// The waterfall's systems from the sprites the archive lists.
TEST(WaterfallSystemsTest, FoamForDropsBubblesForTheRestAndBubbles02ForEach)
{
    const struct
    {
        std::vector<std::string> m_Textures;
        std::vector<TWaterfallSystem> m_Systems;
    } cases[] = {
        {{}, {}},
        {{"Drops.tga"}, {{"Foam", "Drops.tga"}, {"Bubbles02", "Drops.tga"}}},
        {{"DropsBubble.tga"}, {{"Bubbles", "DropsBubble.tga"}, {"Bubbles02", "DropsBubble.tga"}}},
        {{"Drops.tga", "DropsBubble.tga"}, {{"Foam", "Drops.tga"}, {"Bubbles", "DropsBubble.tga"},
                                              {"Bubbles02", "Drops.tga"}, {"Bubbles02", "DropsBubble.tga"}}},
    };
    for (const auto& c : cases) {
        const std::vector<TWaterfallSystem> systems = WaterfallSystems(c.m_Textures);
        ASSERT_EQ(systems.size(), c.m_Systems.size());
        for (size_t i = 0; i < systems.size(); ++i)
            EXPECT_EQ(systems[i], c.m_Systems[i]) << systems[i].m_Name << " " << systems[i].m_Texture;
    }
}

} // namespace
