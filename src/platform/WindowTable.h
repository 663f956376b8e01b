// The window table shared by the window and message halves of winmsg
// (internal to platform/). Only the main thread changes it; changes hold the
// table lock so that other threads (PostMessageW, GetNativeWindowId for the
// splash's drawing thread) can look handles up under it.
#pragma once

#include "WindowBackend.h"
#include "winmsg.h"

#include <mutex>
#include <string>

struct CWindowRecord
{
    unsigned long m_NativeId = 0;
    std::u16string m_ClassName;
    WNDPROC m_pWndProc = nullptr;
    DWORD m_Style = 0;
    RECT m_Rect{};
    bool m_bVisible = false;
    // The window system has shown it (the last map event came).
    bool m_bMapped = false;
    // DestroyWindow was called; the handle is no window any more.
    bool m_bDestroyed = false;
    bool m_bCarriesRenderTarget = false;
    // Takes the keyboard once mapped.
    bool m_bWantsFocus = false;
    // A window of another process, found by class; only messages reach it.
    bool m_bForeign = false;
    // A child window (WS_CHILD): it never takes the keyboard itself.
    bool m_bChild = false;
};

std::mutex& WindowTableMutex();
CWindowRecord* FindLiveRecord(HWND window);
// Our handle of the native window, null when it is none of ours.
HWND FindOwnHandle(unsigned long nativeId);
// The window system in use; null without a display.
IWindowBackend* ActiveBackend();
// The window system if one is already open (never opens the display).
IWindowBackend* OpenBackend();
// Every live window of this process, for events that concern all of them.
void ForEachOwnWindow(void (*visit)(HWND window));

// Message side: turns a native event into queued messages.
void QueueNativeEvent(HWND window, const CNativeWindowEvent& event);
