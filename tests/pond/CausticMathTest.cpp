// The caustic's arithmetic without an engine: where a world point lands on the
// caustic texture, and the brightness of each level of the bright texture.
#include "pond/Caustic.h"

#include <gtest/gtest.h>

namespace
{
Ogre::Vector3 TextureCoordinates(const Ogre::Matrix4& projection, const Ogre::Vector3& point)
{
    return projection * point;
}
} // namespace

TEST(CausticProjectionTest, IdentityViewMapsTheWindowOntoTheMiddleHalfOfTheTexture)
{
    constexpr float kWidth = 1200.0f;
    constexpr float kHeight = 800.0f;
    const Ogre::Matrix4 m = CausticTextureProjection(Ogre::Affine3::IDENTITY, kWidth, kHeight);
    struct Case
    {
        Ogre::Vector3 m_View;
        float m_U, m_V;
    } const cases[] = {
        {{0, 0, 0}, 0.5f, 0.5f},
        {{kWidth / 2, 0, 0}, 0.75f, 0.5f},
        // Up in the view is up in the picture: v grows downwards.
        {{0, kHeight / 2, 0}, 0.5f, 0.25f},
        {{-kWidth, -kHeight, -300}, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const Ogre::Vector3 uv = TextureCoordinates(m, c.m_View);
        EXPECT_NEAR(uv.x, c.m_U, 1e-6f) << c.m_View;
        EXPECT_NEAR(uv.y, c.m_V, 1e-6f) << c.m_View;
    }
}

TEST(CausticProjectionTest, FollowsTheViewAndIsWrittenTransposed)
{
    // A sun camera somewhere over the pond, turned about its axis.
    Ogre::Affine3 view;
    view.makeTransform(Ogre::Vector3(-120, 40, 900), Ogre::Vector3::UNIT_SCALE,
        Ogre::Quaternion(Ogre::Degree(30), Ogre::Vector3(0.2f, 0.3f, 1.0f).normalisedCopy()));
    const Ogre::Matrix4 m = CausticTextureProjection(view, 1000, 1000);
    const Ogre::Vector3 world(250, -75, -400);
    const Ogre::Vector3 inView = view * world;
    const Ogre::Vector3 uv = m * world;
    EXPECT_NEAR(uv.x, 0.5f + 0.5f * inView.x / 1000, 1e-5f);
    EXPECT_NEAR(uv.y, 0.5f - 0.5f * inView.y / 1000, 1e-5f);
    // What the programs read as vec4(world, 1) * matrix.
    const Ogre::Matrix4 written = m.transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(written[r][c], m[c][r]);
}

TEST(CausticBrightTextureTest, LevelsBrightenByTheStepAndHoldWithinAByte)
{
    const int expected[] = {127, 153, 178, 204, 229, 255, 255, 255, 255};
    for (int level = 0; level < CCaustic::kBrightLevels; ++level)
        EXPECT_EQ(BrightLevelByte(0.5f, 0.1f, level), expected[level]) << "level " << level;
    // Below black stays black, far above white stays white.
    EXPECT_EQ(BrightLevelByte(-0.2f, 0.1f, 0), 0);
    EXPECT_EQ(BrightLevelByte(0.9f, 0.5f, 8), 255);
}
