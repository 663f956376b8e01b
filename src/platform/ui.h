// Message boxes. GTK 3 shows them from one thread of its own; with
// MIREL_UI_BACKEND=record each box is appended to the file MIREL_UI_RECORD
// (default: "ui-record.txt" in the log folder) instead, as one line
// "MessageBox<TAB>caption<TAB>text<TAB>type", and answers IDOK.
#pragma once

#include "platform/winmsg.h"

#include <string>

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;

// Waits until the user closes the box; 0 when no box could be shown.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// The crash report's question, centred on the primary monitor: two texts, the
// buttons "don't send" (answer 200) and the default "send" (202); the close box
// answers 200, as does a dialog that cannot be shown. The recording back end
// writes "ErrorReport<TAB>caption<TAB>text<TAB>detail<TAB>don't send<TAB>send"
// and answers from the file MIREL_UI_CONTROL: its last line
// "ErrorReport<TAB>200", "ErrorReport<TAB>202" or "ErrorReport<TAB>close"
// (none: 200).
constexpr int IDC_DONT_SEND = 200;
constexpr int IDC_SEND_REPORT = 202;
int ShowErrorReportBox(const std::string& caption, const std::string& text, const std::string& detail,
    const std::string& dontSend, const std::string& send);
// Ends the GTK thread (no box may be open) and lets go of its display; boxes
// asked for afterwards are not shown.
void ShutdownUi();
// For tests: called on the GTK thread just before its loop starts (false), and
// on the thread that shows a box just before it shows it (true).
void SetUiThreadHook(void (*pHook)(bool showingBox));
