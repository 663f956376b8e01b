// Message boxes. GTK 3 shows them from one thread of its own; with
// MIREL_UI_BACKEND=record each box is appended to the file MIREL_UI_RECORD
// (default: "ui-record.txt" in the log folder) instead, as one line
// "MessageBox<TAB>caption<TAB>text<TAB>type", and answers IDOK.
#pragma once

#include "platform/winmsg.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;

// Waits until the user closes the box; 0 when no box could be shown.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// Ends the GTK thread (no box may be open) and lets go of its display; boxes
// asked for afterwards are not shown.
void ShutdownUi();
// For tests: called on the GTK thread just before its loop starts (false), and
// on the thread that shows a box just before it shows it (true).
void SetUiThreadHook(void (*pHook)(bool showingBox));
