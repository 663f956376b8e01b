// The statistics hits as the analytics service receives them, and the machine's
// client id in the settings store.
#include "GoogleAnalytics.h"

#include "shared/WinUtils.h"

#include "RegistryDword.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace
{
// Records each hit the client posts as objectName, "?" and body in the caller's vector, in posting
// order, and reports every post as sent.
class CRecordingSender : public HttpHitSender
{
public:
    explicit CRecordingSender(std::vector<std::string>& hits) : m_Hits(hits) {}
    bool Post(const std::string& objectName, const std::string& body) override
    {
        m_Hits.push_back(objectName + "?" + body);
        return true;
    }

private:
    // Held by reference, so the vector must outlive the sender; the tests declare it outside the
    // client's scope so the hits stay readable afterwards.
    std::vector<std::string>& m_Hits;
};

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size check comes first so the compare never starts before the text; "ab" against "xab"
    // gives false at once.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

using GoogleAnalyticsTest = CTempDirTest;
} // namespace

TEST_F(GoogleAnalyticsTest, HitsCarryTheirFieldsInOrderAndTheQueuedOnesOnce)
{
    std::vector<std::string> hits;
    {
        // The client lives only in this inner scope; the closing brace destroys it, and that is
        // when the third hit, an "end" event with sc=end, is posted.
        GoogleAnalytics client("ABC", "UA-1", std::make_unique<CRecordingSender>(hits));
        client.SetAppName("Mirel_Pond_-_Vandolin");
        client.SetAppVersion("1a2b3c");
        client.SetScreenResolution("640x480");
        client.SetUserLanguage("en");
        client.SetCustomMetric(1, 0);
        client.SetCustomMetric(3, 1);
        client.SetCustomMetric(4, 2);
        client.SetSessionControl(true);
        client.SendScreenView("Mirel_Pond_-_Vandolin/Wallpaper");
        client.SendEvent("supportSession");
    }
    ASSERT_EQ(hits.size(), 3u);
    // Custom metrics and sc=start ride only on the first hit; the event after it carries the
    // shared fields but neither of those.
    EXPECT_EQ(hits[0], "collect?v=1&tid=UA-1&ds=app&cid=ABC&t=screenview&cd=Mirel_Pond_-_Vandolin%2FWallpaper"
                       "&sr=640x480&ul=en&av=1a2b3c&an=Mirel_Pond_-_Vandolin&cm1=0&cm3=1&cm4=2&sc=start");
    EXPECT_EQ(hits[1], "collect?v=1&tid=UA-1&ds=app&cid=ABC&t=event&ec=general&ea=supportSession"
                       "&sr=640x480&ul=en&av=1a2b3c&an=Mirel_Pond_-_Vandolin");
    EXPECT_TRUE(EndsWith(hits[2], "&t=event&ec=general&ea=end&sr=640x480&ul=en&av=1a2b3c&an=Mirel_Pond_-_Vandolin&sc=end"))
        << hits[2];
}

TEST_F(GoogleAnalyticsTest, EmptyFieldsAreLeftOutButTheNameDefaults)
{
    std::vector<std::string> hits;
    {
        // An empty tracking id still gives "tid=" in the hit, while the unset sr, ul and av are
        // dropped and an falls back to "undefined".
        GoogleAnalytics client("ABC", "", std::make_unique<CRecordingSender>(hits));
        client.SendEvent("x");
    }
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], "collect?v=1&tid=&ds=app&cid=ABC&t=event&ec=general&ea=x&an=undefined");
}

TEST_F(GoogleAnalyticsTest, EveryValueIsPercentEncoded)
{
    const struct
    {
        const char* m_Value;
        const char* m_Encoded;
    } cases[] = {
        {"a&b", "a%26b"},
        {"a=b", "a%3Db"},
        {"a+b", "a%2Bb"},
        {"a b", "a%20b"},
        {"Mirel_Pond-1.0~", "Mirel_Pond-1.0~"},
        {"\xC3\xA9/%", "%C3%A9%2F%25"},
    };
    // Reserved characters become %XX in uppercase hex, letters, digits and "_-.~" pass through,
    // multi-byte input is encoded byte by byte, and "%" becomes %25.
    for (const auto& c : cases)
        EXPECT_EQ(PercentEncode(c.m_Value), c.m_Encoded) << c.m_Value;

    // A name or hash holding separators cannot add or change fields.
    std::vector<std::string> hits;
    {
        // Client id and tracking id go through the same encoding, so "P&tid=X" stays one tid value
        // rather than adding a second tid field.
        GoogleAnalytics client("C D", "P&tid=X", std::make_unique<CRecordingSender>(hits));
        client.SetAppName("a&an=b");
        client.SetAppVersion("1+2=3");
        client.SendScreenView("x y");
    }
    EXPECT_EQ(hits[0], "collect?v=1&tid=P%26tid%3DX&ds=app&cid=C%20D&t=screenview&cd=x%20y&av=1%2B2%3D3&an=a%26an%3Db");
}

TEST_F(GoogleAnalyticsTest, ClientIdIsMadeOnceInItsFormAndReused)
{
    const std::string first = GetClientGuid();
    // The pattern is a random (version 4) UUID in uppercase hex: "4" at the version digit and 8,
    // 9, A or B at the variant digit.
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << first;
    WString stored;
    ASSERT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Quillbrook", u"ClientGuid", stored, true), 0);
    EXPECT_EQ(WideToUtf8(stored), first);
    EXPECT_EQ(GetClientGuid(), first);
}

TEST_F(GoogleAnalyticsTest, StoredIdOfAnotherFormOrTypeIsReplaced)
{
    // Empty, holding separators, lowercase, and one digit too long: each fails the form, so
    // GetClientGuid returns a fresh 36-character id.
    const WString bad[] = {u"", u"x&cid=1", u"12345678-1234-4234-8234-1234567890ab", u"12345678-1234-4234-8234-1234567890AB0"};
    for (const WString& value : bad) {
        ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Quillbrook", u"ClientGuid", value, true), 0);
        const std::string id = GetClientGuid();
        EXPECT_EQ(id.size(), 36u);
        EXPECT_NE(Utf8ToWide(id), value);
    }
    ASSERT_EQ(DeleteRegistryValue(HKEY_LOCAL_MACHINE, u"Software\\Quillbrook", u"ClientGuid", true), 0);
    StoreDword(u"Software\\Quillbrook", u"ClientGuid", 7);
    EXPECT_EQ(GetClientGuid().size(), 36u);
}

TEST_F(GoogleAnalyticsTest, ReadOnlyStoreGivesNoClientId)
{
    setenv("MIREL_REGISTRY_READONLY", "HKLM", 1);
    // With HKLM marked read-only through this variable the id cannot be stored, and no id is
    // handed out at all.
    EXPECT_EQ(GetClientGuid(), "");
    unsetenv("MIREL_REGISTRY_READONLY");
}

TEST_F(GoogleAnalyticsTest, WindowsVersionCodes)
{
    const struct
    {
        unsigned m_Major, m_Minor;
        int m_Code;
    } cases[] = {{5, 0, 1}, {5, 1, 2}, {5, 2, 3}, {5, 3, 0}, {6, 0, 4}, {6, 1, 5}, {6, 2, 6}, {6, 3, 7}, {6, 4, 8},
        {6, 9, 8}, {10, 0, 8}, {11, 0, 0}, {4, 0, 0}};
    // Worked table: 5.0 to 5.2 give 1 to 3, 6.0 to 6.3 give 4 to 7, 6.4 up through 10.0 give 8,
    // and 4.0, 5.3 and 11.0 give 0.
    for (const auto& c : cases)
        EXPECT_EQ(WindowsVersionCode(c.m_Major, c.m_Minor), c.m_Code) << c.m_Major << "." << c.m_Minor;
    // No Windows version is stored here.
    EXPECT_EQ(GetWindowsVersionCode(), 0);
    // The stored "6.3" string is read as major 6, minor 3, which the table above maps to 7.
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows NT\\CurrentVersion",
                  u"CurrentVersion", u"6.3", true),
        0);
    EXPECT_EQ(GetWindowsVersionCode(), 7);
}
