// The window table: handles, their X windows and what we know of their state.
// X events update the table; the message translation of the shell grows from
// OnNativeEvent.
#include "winmsg.h"

#include "X11Connection.h"
#include "wstr.h"

#include <map>
#include <string>
#include <vector>

namespace
{
struct CWindowRecord
{
    unsigned long m_NativeId = 0;
    std::u16string m_ClassName;
    RECT m_Rect{};
    bool m_bVisible = false;
    // DestroyWindow was called; the handle is no window any more.
    bool m_bDestroyed = false;
    bool m_bCarriesRenderTarget = false;
};

// Handles are running numbers, never reused, so a stale handle never finds a
// newer window.
std::map<std::uintptr_t, CWindowRecord> g_Windows;
std::uintptr_t g_NextHandle = 1;
std::vector<CNativeWindowEvent> g_Events;

CWindowRecord* FindRecord(HWND window)
{
    const auto found = g_Windows.find(reinterpret_cast<std::uintptr_t>(window));
    return found == g_Windows.end() ? nullptr : &found->second;
}

CWindowRecord* FindLiveRecord(HWND window)
{
    CWindowRecord* pRecord = FindRecord(window);
    return (pRecord && !pRecord->m_bDestroyed) ? pRecord : nullptr;
}

// The X window goes now; the connection goes with the last window.
void DestroyNative(std::uintptr_t handle)
{
    const auto found = g_Windows.find(handle);
    if (found == g_Windows.end())
        return;
    if (CX11Connection* pConnection = CX11Connection::Get())
        pConnection->Destroy(found->second.m_NativeId);
    g_Windows.erase(found);
    if (g_Windows.empty())
        CX11Connection::Release();
}

void OnNativeEvent(const CNativeWindowEvent& event)
{
    for (auto& [handle, record] : g_Windows) {
        if (record.m_NativeId != event.m_Window)
            continue;
        switch (event.m_Kind) {
        case CNativeWindowEvent::Configured:
            record.m_Rect = RECT{event.m_X, event.m_Y, event.m_X + event.m_Width, event.m_Y + event.m_Height};
            break;
        case CNativeWindowEvent::Mapped:
            record.m_bVisible = true;
            break;
        case CNativeWindowEvent::Unmapped:
            record.m_bVisible = false;
            break;
        default:
            break;
        }
        return;
    }
}
} // namespace

HWND CreateWindowExW(DWORD /*exStyle*/, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
    int width, int height, HWND parent, HMENU /*menu*/, HINSTANCE /*instance*/, void* /*param*/)
{
    if (parent || (style & WS_CHILD) || !className)
        return nullptr;
    CX11Connection* pConnection = CX11Connection::Get();
    if (!pConnection)
        return nullptr;
    const std::u16string classText(className);
    const std::string title = windowName ? Utf16ToUtf8(windowName) : std::string();
    const bool undecorated = (style & WS_POPUP) != 0;
    const unsigned long nativeId =
        pConnection->CreateTopLevel(Utf16ToUtf8(classText), title, undecorated, x, y, width, height);
    if (!nativeId) {
        if (g_Windows.empty())
            CX11Connection::Release();
        return nullptr;
    }

    CWindowRecord record;
    record.m_NativeId = nativeId;
    record.m_ClassName = classText;
    record.m_Rect = RECT{x, y, x + width, y + height};
    const std::uintptr_t handle = g_NextHandle++;
    g_Windows.emplace(handle, record);
    HWND window = reinterpret_cast<HWND>(handle);
    if (style & WS_VISIBLE)
        ShowWindow(window, SW_SHOW);
    return window;
}

BOOL ShowWindow(HWND window, int command)
{
    CWindowRecord* pRecord = FindLiveRecord(window);
    CX11Connection* pConnection = pRecord ? CX11Connection::Get() : nullptr;
    if (!pConnection)
        return FALSE;
    const BOOL wasVisible = pRecord->m_bVisible ? TRUE : FALSE;
    // The state follows the request at once, as on Windows; the map events that
    // come later agree with it.
    if (command == SW_HIDE) {
        pConnection->Unmap(pRecord->m_NativeId);
        pRecord->m_bVisible = false;
    } else {
        pConnection->Map(pRecord->m_NativeId);
        pRecord->m_bVisible = true;
    }
    return wasVisible;
}

BOOL DestroyWindow(HWND window)
{
    CWindowRecord* pRecord = FindLiveRecord(window);
    if (!pRecord)
        return FALSE;
    if (pRecord->m_bCarriesRenderTarget) {
        // The engine still draws into it: out of sight now, gone when the
        // engine lets go.
        if (CX11Connection* pConnection = CX11Connection::Get())
            pConnection->Unmap(pRecord->m_NativeId);
        pRecord->m_bVisible = false;
        pRecord->m_bDestroyed = true;
        return TRUE;
    }
    DestroyNative(reinterpret_cast<std::uintptr_t>(window));
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    return FindLiveRecord(window) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window)
{
    const CWindowRecord* pRecord = FindLiveRecord(window);
    return (pRecord && pRecord->m_bVisible) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND window, RECT* pRect)
{
    const CWindowRecord* pRecord = FindLiveRecord(window);
    if (!pRecord || !pRect)
        return FALSE;
    *pRect = pRecord->m_Rect;
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* pRect)
{
    const CWindowRecord* pRecord = FindLiveRecord(window);
    if (!pRecord || !pRect)
        return FALSE;
    *pRect = RECT{0, 0, pRecord->m_Rect.right - pRecord->m_Rect.left, pRecord->m_Rect.bottom - pRecord->m_Rect.top};
    return TRUE;
}

unsigned long GetNativeWindowId(HWND window)
{
    const CWindowRecord* pRecord = FindLiveRecord(window);
    return pRecord ? pRecord->m_NativeId : 0;
}

void SetWindowCarriesRenderTarget(HWND window, bool carries)
{
    CWindowRecord* pRecord = FindRecord(window);
    if (!pRecord)
        return;
    pRecord->m_bCarriesRenderTarget = carries;
    if (!carries && pRecord->m_bDestroyed)
        DestroyNative(reinterpret_cast<std::uintptr_t>(window));
}

int PumpWindowEvents()
{
    if (g_Windows.empty())
        return 0;
    CX11Connection* pConnection = CX11Connection::Get();
    if (!pConnection)
        return 0;
    // Reused between calls: an idle frame allocates nothing here.
    g_Events.clear();
    const int count = pConnection->Pump(g_Events);
    for (const CNativeWindowEvent& event : g_Events)
        OnNativeEvent(event);
    return count;
}

unsigned GetWindowSystemErrorCount()
{
    return CX11Connection::ErrorCount();
}
