// The scripted power probes the shell's tests rely on, and the parts of the
// system report that do not depend on the machine.
#include "platform/power.h"
#include "platform/sysinfo.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

// Fixture over the temporary-folder base; TearDown clears the scripted power probe so that a
// script set by one test never reaches the probes of a later test in the same process.
class PowerTest : public CTempDirTest
{
protected:
    void TearDown() override
    {
        unsetenv("MIREL_FAKE_POWER");
        CTempDirTest::TearDown();
    }
};

TEST_F(PowerTest, ScriptGivesPlanMainsMonitorAndRecordsSuspends)
{
    const std::string monitor = TempPath("monitor");
    const std::string record = TempPath("record");
    // The script is semicolon-separated key=value pairs: battery power (ac=0), hibernate after 900
    // idle seconds, a file to read the monitor state from, and a file to record suspend requests
    // in.
    setenv("MIREL_FAKE_POWER",
        ("ac=0;idle_action=hibernate;idle_timeout=900;monitor_file=" + monitor + ";record=" + record).c_str(), 1);
    CPowerPlan plan;
    int error = 0;
    ASSERT_TRUE(GetPowerPlan(&plan, &error));
    EXPECT_EQ(plan.m_IdleAction, EIdleAction::Hibernate);
    EXPECT_EQ(plan.m_IdleTimeoutSeconds, 900u);
    EXPECT_EQ(GetAcLineStatus(), 0);

    bool on = false;
    // The monitor file does not exist yet, and in that case the probe reports the monitor as on.
    ASSERT_TRUE(GetMonitorPowerState(&on));
    EXPECT_TRUE(on);
    // Writing "off" into the file turns the next reading off, so the probe rereads the file on
    // every call.
    std::ofstream(monitor) << "off\n";
    ASSERT_TRUE(GetMonitorPowerState(&on));
    EXPECT_FALSE(on);

    // With the script in place no real suspend happens; the request only leaves the word "suspend"
    // as the first line of the record file.
    EXPECT_TRUE(SuspendSystem(&error));
    std::ifstream in(record);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "suspend");

    // A new script replaces the old one whole: the fail entries make the plan and the suspend
    // fail, and with no ac entry the line status falls back to 1, mains.
    setenv("MIREL_FAKE_POWER", "plan=fail;suspend=fail;idle_action=lock", 1);
    EXPECT_FALSE(GetPowerPlan(&plan, &error));
    // A failed plan leaves a nonzero code in the error out-parameter.
    EXPECT_NE(error, 0);
    EXPECT_FALSE(SuspendSystem(&error));
    EXPECT_EQ(GetAcLineStatus(), 1);
}

// Seven idle action names fall into four categories: the three suspend variants all count as
// Suspend, lock and poweroff count as Other, and the plan also keeps the name as given.
TEST_F(PowerTest, IdleActionsThatCountAsSleep)
{
    const struct
    {
        const char* m_Name;
        EIdleAction m_Action;
    } cases[] = {{"suspend", EIdleAction::Suspend}, {"hybrid-sleep", EIdleAction::Suspend},
        {"suspend-then-hibernate", EIdleAction::Suspend}, {"hibernate", EIdleAction::Hibernate},
        {"ignore", EIdleAction::Ignore}, {"lock", EIdleAction::Other}, {"poweroff", EIdleAction::Other}};
    for (const auto& c : cases) {
        setenv("MIREL_FAKE_POWER", (std::string("idle_action=") + c.m_Name).c_str(), 1);
        CPowerPlan plan;
        // A null error pointer is passed here, on calls that are expected to succeed.
        ASSERT_TRUE(GetPowerPlan(&plan, nullptr));
        EXPECT_EQ(plan.m_IdleAction, c.m_Action) << c.m_Name;
        EXPECT_EQ(plan.m_IdleActionName, c.m_Name);
    }
}

// The CPUID words are filled in by hand, so the list depends only on these bits and the vendor
// flags, not on the host processor.
TEST(SysInfoTest, FeatureListFollowsTheVendor)
{
    CCpuIdWords words;
    words.m_MaxBasicLeaf = 13;
    words.m_MaxExtendedLeaf = 0x80000008u;
    words.m_Leaf1Edx = (1u << 0) | (1u << 23) | (1u << 25) | (1u << 26) | (1u << 28);
    words.m_Leaf1Ecx = (1u << 0) | (1u << 9) | (1u << 7);
    words.m_Extended1Edx = (1u << 31) | (1u << 22);
    words.m_bIntel = true;
    EXPECT_EQ(FormatCpuFeatures(words), "FPU MMX SSE SSE2 SSE3 SSSE3 EST HTT ");
    // The same bits give a list that depends on the vendor: as Intel, SSSE3 and EST appear; as
    // AMD, those two go and the extended-leaf names 3DNow! and MmxExt appear instead.
    words.m_bIntel = false;
    words.m_bAmd = true;
    EXPECT_EQ(FormatCpuFeatures(words), "FPU MMX SSE SSE2 SSE3 HTT 3DNow! MmxExt ");
    // A maximum basic leaf of 0 makes the list empty, even though every bit word is still set.
    words.m_MaxBasicLeaf = 0;
    EXPECT_EQ(FormatCpuFeatures(words), "");
}

TEST(SysInfoTest, DesktopLanguageIsTheFirstSetOfItsThreeVariables)
{
    // Each case sets LC_ALL, LC_MESSAGES and LANG (null unsets) and expects a language. The first
    // non-empty variable decides, and territory, encoding and modifier are cut. The code is
    // lowercased, and three-letter codes are kept. C or POSIX gives an empty result even when a
    // later variable names a language.
    const struct
    {
        const char* m_All;
        const char* m_Messages;
        const char* m_Lang;
        const char* m_Language;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de"},
        {nullptr, "fr_CA", "de_DE.UTF-8", "fr"},
        {"ru_RU.KOI8-R", "fr_CA", "de_DE.UTF-8", "ru"},
        {"", "", "RU@latin", "ru"},
        {nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, "POSIX", "de_DE", ""},
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "nds_DE", "nds"},
    };
    const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    bool bSet[3] = {};
    // The caller's values are saved so the environment can be put back after the cases.
    for (int i = 0; i < 3; ++i) {
        if (const char* pValue = std::getenv(names[i])) {
            saved[i] = pValue;
            bSet[i] = true;
        }
    }
    for (const auto& c : cases) {
        const char* const values[] = {c.m_All, c.m_Messages, c.m_Lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_EQ(GetDesktopLanguage(), c.m_Language) << (c.m_Lang ? c.m_Lang : "(no LANG)");
    }
    // Each variable returns to its saved value, or is unset if it was unset before.
    for (int i = 0; i < 3; ++i) {
        if (bSet[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST(SysInfoTest, OsReleaseNameAndVersionText)
{
    // PRETTY_NAME is preferred over NAME, single or double quotes are stripped, and empty text
    // falls back to "Linux".
    EXPECT_EQ(ParseOsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
        "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(ParseOsReleaseName("NAME='Arch'\n"), "Arch");
    EXPECT_EQ(ParseOsReleaseName(""), "Linux");
    // Only the machine-independent part of the version text is checked: it contains "(Linux ".
    const std::string text = GetOsVersionText();
    EXPECT_NE(text.find("(Linux "), std::string::npos) << text;
}
