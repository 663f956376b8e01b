// The crash report: the record and the restart are platform/crash's; here the
// restarted renderer asks the user, mails the report through the desktop's
// mail client, and remembers the day a report was sent.
#pragma once

#include "platform/wstr.h"

#include <functional>
#include <string>

struct CErrorReport
{
    // The crashed run's log, record included.
    std::string m_LogText;
    // The settings key that holds "LastErrorReportTime".
    WString m_SettingsKey;
    // Where the report is written for the mail client to attach.
    std::string m_ReportPath;
    // The maker's support address.
    std::string m_Address;
    std::function<WString(const WString&)> m_Translate;
};

// Asks the user; on "Send Error Report" writes the report file, hands it to
// the mail client and, once that took it, records today's date. The exit code
// of the restarted renderer: 1, whatever the answer.
int ShowErrorReportDialog(const CErrorReport& report);

// The stored "LastErrorReportTime" when it is a date "ddMMyy"; empty otherwise.
std::string ReadLastErrorReportDate(const WString& settingsKey);
// Stores today's date as "LastErrorReportTime"; false when the store refused.
bool RecordErrorReportDate(const WString& settingsKey);
// The whole text of the file; false when it cannot be read or is empty.
bool ReadLogFile(const std::string& path, std::string& text);

// MIREL_TEST_CRASH: the crash a test asked for, after the first frame.
void CrashAfterFirstFrameForTest();
