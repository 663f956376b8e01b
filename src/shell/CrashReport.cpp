/*
 * Runs the restarted renderer's side of a crash. It asks the user in a translated box, writes the
 * log as the report file and hands that file to the mail client. When the mail client accepts it,
 * the day is stored in the machine-wide settings key, and that value is read back only as six
 * digits. It also triggers the crash a test asked for.
 */
#include "CrashReport.h"

#include "OgreLogListener.h"
#include "ShellLog.h"

#include "platform/crash.h"
#include "platform/mail.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "shared/WinUtils.h"

#include <ctime>
#include <fstream>
#include <sstream>

namespace
{
const WCHAR kLastReportValue[] = u"LastErrorReportTime";
const WCHAR kProblemText[] =
    u"This 3D screensaver has encountered a problem\nand needs to close. We are sorry for the inconvenience.";
const WCHAR kReportText[] = u"We have created an error report that you can send to us.\nWe will treat this report as "
                            u"confidential and anonymous.\nPlease tell Quillbrook about this problem.";
} // namespace

int ShowErrorReportDialog(const CErrorReport& report)
{
    // Each text passes through m_Translate when one is set, then becomes UTF-8 for the box.
    const auto translate = [&report](const WString& text) {
        return Utf16ToUtf8(report.m_Translate ? report.m_Translate(text) : text);
    };
    const int answer = ShowErrorReportBox("Error", translate(kProblemText), translate(kReportText),
        translate(u"Don't send"), translate(u"Send Error Report"));
    // Any other answer, closing the box included, writes and sends nothing.
    if (answer != IDC_SEND_REPORT)
        return 1;
    // The report goes as an attachment the user sees in the mail before sending it.
    if (!ReplaceFile(report.m_ReportPath, report.m_LogText))
        return 1;
    // Only a report the mail client took closes today's gate.
    if (MailFile(report.m_Address, "Error report", report.m_ReportPath) == 0)
        RecordErrorReportDate(report.m_SettingsKey);
    return 1;
}

std::string ReadLastErrorReportDate(const WString& settingsKey)
{
    WString value;
    // Read from the 64-bit view; a missing or non-text value gives empty.
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, settingsKey, kLastReportValue, value, true) < 0)
        return std::string();
    const std::string date = WideToUtf8(value);
    // Six characters, all digits: "12345" or "12a456" read as empty.
    if (date.size() != 6)
        return std::string();
    for (const char c : date) {
        if (c < '0' || c > '9')
            return std::string();
    }
    return date;
}

bool RecordErrorReportDate(const WString& settingsKey)
{
    const std::string today = FormatReportDate(std::time(nullptr));
    if (WriteRegistryString(HKEY_LOCAL_MACHINE, settingsKey, kLastReportValue, Utf8ToWide(today), true) < 0)
        return false;
    // The shared date changes only after the registry accepted the value.
    SetLastErrorReportDate(today);
    return true;
}

bool ReadLogFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    // An empty file counts as unreadable.
    return !text.empty();
}

void CrashAfterFirstFrameForTest()
{
    const ETestCrash crash = GetTestCrash();
    // For this crash kind the log listener's lock is taken first, so the crash happens while it is
    // held.
    if (crash == ETestCrash::SegvWithLogHeld) {
        if (OgreLogListener* pListener = OgreLogListener::GetInstance())
            pListener->HoldLockForTest();
    }
    CrashForTest(crash);
}
