// Linked into every test binary labelled x11: the binary starts its own Xvfb on a
// free display for its tests, with Mesa's software renderer, and stops it after.
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class CXvfbEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_Server = StartXvfb();
        ASSERT_FALSE(m_Server.m_Display.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", m_Server.m_Display.c_str(), 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }

    void TearDown() override { StopXvfb(m_Server); }

private:
    CXvfbServer m_Server;
};

const auto* const g_pXvfb = ::testing::AddGlobalTestEnvironment(new CXvfbEnvironment);
} // namespace
