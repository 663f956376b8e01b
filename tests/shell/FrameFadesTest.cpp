// The picture's fade from black and the music's fade-in, by time since the
// scene came up.
#include "MirelPondWallpaperApplication.h"
#include "RectFader.h"

#include <gtest/gtest.h>

TEST(FrameFadesTest, FaderAndMusicGainOverTime)
{
    struct
    {
        float m_Seconds, m_FaderAlpha, m_MusicGain;
    } const cases[] = {
        // Fully black and silent on the first frame.
        {0.0f, 1.0f, 0.0f},
        {0.5f, 0.8535534f, 0.5f},
        {1.0f, 0.5f, 0.8660254f},
        {1.5f, 0.1464466f, 1.0f},
        // The music is at its volume from 1.5 s on, the picture open from 2 s on.
        {2.0f, 0.0f, 1.0f},
        {30.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Seconds);
        EXPECT_NEAR(RectFader::FadeAlpha(c.m_Seconds, 2.0f), c.m_FaderAlpha, 1e-5);
        EXPECT_NEAR(CMirelPondWallpaperApplication::MusicFadeInGain(c.m_Seconds), c.m_MusicGain, 1e-5);
    }
}
