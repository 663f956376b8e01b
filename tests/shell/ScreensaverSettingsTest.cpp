// The settings defaults that the hardware chooses, with the machine's real probes
// on the test display (Mesa's software renderer).
#include "ScreensaverApp.h"
#include "SystemProbes.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class CSettingsApp : public CScreensaverApp
{
public:
    using CScreensaverApp::CScreensaverApp;
    void InitScene() override {}
    void ReleaseScene() override {}
    int UpdateFrame() override { return 0; }
};

class ScreensaverSettingsTest : public CTempDirTest
{
};
} // namespace

TEST_F(ScreensaverSettingsTest, SoftwareRendererGetsTheLightestDefaultsInBothReads)
{
    ResetSystemProbes();
    CSettingsApp app("");
    // A software renderer has no video memory of its own.
    EXPECT_EQ(app.GetVideoMemorySize(), 0u);
    const char* const hardwareDefaults[] = {"HighQualityTextures", "HighQualityGraphics", "Antialiasing"};
    // Start-up reads the settings twice; both reads must choose alike.
    for (int read = 0; read < 2; ++read) {
        app.ReadSettings();
        for (const char* pName : hardwareDefaults)
            EXPECT_EQ(app.GetSettings().AtUtf8(pName).AsInt(), 0) << pName << ", read " << read;
    }
}
