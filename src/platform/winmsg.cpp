// The window table: handles, their native windows and what we know of their
// state, the window classes, and window search. X events update the table and
// become messages in MessageQueue.cpp.
#include "winmsg.h"

#include "WindowTable.h"
#include "X11Connection.h"
#include "wstr.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
// A class keeps only its window procedure, which is copied into each window created with that
// class name.
struct CClassRecord
{
    WNDPROC m_pWndProc = nullptr;
};

// Handles are running numbers, never reused, so a stale handle never finds a
// newer window.
std::map<std::uintptr_t, CWindowRecord> g_Windows;
// Counting starts at 1, so a null HWND never names a window; own and foreign windows draw from the
// same counter.
std::uintptr_t g_NextHandle = 1;
// Filled by the back end's Pump in PumpWindowEvents and cleared there before each pump.
std::vector<CNativeWindowEvent> g_Events;
std::map<std::u16string, CClassRecord> g_Classes;
// One atom per successful registration, counted up from 0xC000 and never handed out again.
ATOM g_NextClassAtom = 0xC000;
// Set by UseHeadlessWindowSystem: back ends then come from GetHeadlessBackend, and the X
// connection is never released here.
bool g_bHeadless = false;
// Taken around inserts into and erases from g_Windows and in GetNativeWindowId; the lookups that
// iterate the table do not take it.
std::mutex g_TableMutex;

CWindowRecord* FindRecord(HWND window)
{
    // The HWND is the map key cast back; a handle never issued, or already erased, finds null.
    const auto found = g_Windows.find(reinterpret_cast<std::uintptr_t>(window));
    return found == g_Windows.end() ? nullptr : &found->second;
}

bool HasOwnWindows()
{
    // Foreign records do not count, but own records kept as destroyed for the renderer do, since
    // m_bDestroyed is not checked.
    for (const auto& [handle, record] : g_Windows) {
        if (!record.m_bForeign)
            return true;
    }
    return false;
}

// The native window goes now; the X connection goes with the last window.
void DestroyNative(std::uintptr_t handle)
{
    const auto found = g_Windows.find(handle);
    if (found == g_Windows.end())
        return;
    // The back end is asked for while this record still keeps the table non-empty; after the
    // erase, OpenBackend could return null.
    if (IWindowBackend* pBackend = OpenBackend())
        pBackend->Destroy(found->second.m_NativeId);
    {
        std::lock_guard<std::mutex> lock(g_TableMutex);
        g_Windows.erase(found);
    }
    // Example: the last own window goes while two foreign handles remain. Those are cleared and
    // the connection is released, so a later search makes new handles on a new connection.
    // Headless, nothing is cleared.
    if (!HasOwnWindows() && !g_bHeadless) {
        std::lock_guard<std::mutex> lock(g_TableMutex);
        // Handles of other processes' windows name nothing on a new connection.
        g_Windows.clear();
        CX11Connection::Release();
    }
}

void OnNativeEvent(const CNativeWindowEvent& event)
{
    // Only own windows map to a handle; for a foreign or unknown native id pRecord is null and the
    // event is dropped, except DisplayChanged.
    HWND window = FindOwnHandle(event.m_Window);
    CWindowRecord* pRecord = FindRecord(window);
    switch (event.m_Kind) {
    case CNativeWindowEvent::Configured:
        if (pRecord)
            pRecord->m_Rect = RECT{event.m_X, event.m_Y, event.m_X + event.m_Width, event.m_Y + event.m_Height};
        return;
    case CNativeWindowEvent::Mapped:
        if (pRecord) {
            pRecord->m_bVisible = true;
            pRecord->m_bMapped = true;
            // The keyboard can go to a window only once it is on screen.
            if (pRecord->m_bWantsFocus && !pRecord->m_bDestroyed) {
                pRecord->m_bWantsFocus = false;
                if (IWindowBackend* pBackend = OpenBackend())
                    pBackend->Focus(pRecord->m_NativeId);
            }
        }
        return;
    case CNativeWindowEvent::Unmapped:
        if (pRecord) {
            pRecord->m_bVisible = false;
            pRecord->m_bMapped = false;
        }
        return;
    // No message and no table change: records are removed only through DestroyWindow and
    // DestroyNative.
    case CNativeWindowEvent::Destroyed:
        return;
    // The event names no window of ours, so a copy is queued to each own live window.
    case CNativeWindowEvent::DisplayChanged:
        ForEachOwnWindow([](HWND each) {
            CNativeWindowEvent changed;
            changed.m_Kind = CNativeWindowEvent::DisplayChanged;
            QueueNativeEvent(each, changed);
        });
        return;
    default:
        // Any other kind goes to the window's queue, except for windows kept as destroyed for the
        // renderer.
        if (pRecord && !pRecord->m_bDestroyed)
            QueueNativeEvent(window, event);
        return;
    }
}
// The handle of another program's window, made on first sight and kept.
HWND HandleOfForeignWindow(unsigned long nativeId)
{
    // The same native id always gives back the handle it got first, so handles from separate
    // searches compare equal.
    for (const auto& [handle, record] : g_Windows) {
        if (record.m_bForeign && record.m_NativeId == nativeId)
            return reinterpret_cast<HWND>(handle);
    }
    CWindowRecord record;
    record.m_NativeId = nativeId;
    record.m_bForeign = true;
    std::lock_guard<std::mutex> lock(g_TableMutex);
    const std::uintptr_t handle = g_NextHandle++;
    g_Windows.emplace(handle, record);
    return reinterpret_cast<HWND>(handle);
}

// Our handle of any window on the display; null for one of ours that is
// destroyed already.
HWND HandleOf(unsigned long nativeId)
{
    // An own window kept as destroyed gives null instead of being taken for another program's
    // window and given a foreign handle.
    if (HWND own = FindOwnHandle(nativeId))
        return FindLiveRecord(own) ? own : nullptr;
    return HandleOfForeignWindow(nativeId);
}
} // namespace

std::mutex& WindowTableMutex()
{
    return g_TableMutex;
}

// Records kept as destroyed for the renderer are invisible to every call that looks windows up
// through here.
CWindowRecord* FindLiveRecord(HWND window)
{
    CWindowRecord* pRecord = FindRecord(window);
    return (pRecord && !pRecord->m_bDestroyed) ? pRecord : nullptr;
}

HWND FindOwnHandle(unsigned long nativeId)
{
    // Destroyed own windows match too; callers that need a live window check with FindLiveRecord.
    for (const auto& [handle, record] : g_Windows) {
        if (record.m_NativeId == nativeId && !record.m_bForeign)
            return reinterpret_cast<HWND>(handle);
    }
    return nullptr;
}

IWindowBackend* ActiveBackend()
{
    if (g_bHeadless)
        return GetHeadlessBackend();
    // Used where a window may be created or searched for: it asks CX11Connection::Get whatever the
    // table holds.
    return CX11Connection::Get();
}

IWindowBackend* OpenBackend()
{
    if (g_bHeadless)
        return GetHeadlessBackend();
    // A window of ours or of another program means the connection is in use.
    return g_Windows.empty() ? nullptr : CX11Connection::Get();
}

void ForEachOwnWindow(void (*visit)(HWND window))
{
    // Handles are collected before any visit, so visit may create or destroy windows without
    // breaking the iteration of g_Windows.
    std::vector<HWND> windows;
    for (const auto& [handle, record] : g_Windows) {
        if (!record.m_bForeign && !record.m_bDestroyed)
            windows.push_back(reinterpret_cast<HWND>(handle));
    }
    for (HWND window : windows)
        visit(window);
}

void InitWindowSystem()
{
    CX11Connection::InitThreads();
}

void UseHeadlessWindowSystem()
{
    g_bHeadless = true;
}

ATOM RegisterClassExW(const WNDCLASSEXW* pClass)
{
    // A missing or empty name gives 0, the failure atom.
    if (!pClass || !pClass->lpszClassName || !pClass->lpszClassName[0])
        return 0;
    const std::u16string name(pClass->lpszClassName);
    // A second registration of a name fails, and the first one keeps its procedure.
    if (g_Classes.count(name))
        return 0;
    g_Classes[name] = CClassRecord{pClass->lpfnWndProc};
    return g_NextClassAtom++;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE /*instance*/)
{
    if (!className)
        return FALSE;
    // Windows already created keep the procedure copied into them.
    return g_Classes.erase(std::u16string(className)) ? TRUE : FALSE;
}

HWND CreateWindowExW(DWORD /*exStyle*/, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
    int width, int height, HWND parent, HMENU /*menu*/, HINSTANCE /*instance*/, void* /*param*/)
{
    if (!className)
        return nullptr;
    const bool child = (style & WS_CHILD) != 0;
    unsigned long parentId = 0;
    if (child) {
        // A child needs a live parent, whose native id becomes the parent of the new native
        // window.
        if (!IsWindow(parent))
            return nullptr;
        parentId = FindLiveRecord(parent)->m_NativeId;
    }
    IWindowBackend* pBackend = ActiveBackend();
    if (!pBackend)
        return nullptr;
    const std::u16string classText(className);
    const std::string title = windowName ? Utf16ToUtf8(windowName) : std::string();
    // Only top-level windows read WS_POPUP, as undecorated; a child is created through
    // CreateChild, which takes no such flag.
    const bool undecorated = (style & WS_POPUP) != 0;
    const unsigned long nativeId = child
        ? pBackend->CreateChild(parentId, Utf16ToUtf8(classText), title, x, y, width, height)
        : pBackend->CreateTopLevel(Utf16ToUtf8(classText), title, undecorated, x, y, width, height);
    if (!nativeId) {
        // When creation fails, the connection is released again if no own window is left to use
        // it.
        if (!HasOwnWindows() && !g_bHeadless)
            CX11Connection::Release();
        return nullptr;
    }

    CWindowRecord record;
    record.m_NativeId = nativeId;
    record.m_ClassName = classText;
    record.m_Style = style;
    record.m_bChild = child;
    const auto found = g_Classes.find(classText);
    // An unregistered class still makes a window, but with a null procedure.
    if (found != g_Classes.end())
        record.m_pWndProc = found->second.m_pWndProc;
    // The rectangle asked for stands until a Configured event reports the real one.
    record.m_Rect = RECT{x, y, x + width, y + height};
    std::uintptr_t handle = 0;
    {
        std::lock_guard<std::mutex> lock(g_TableMutex);
        handle = g_NextHandle++;
        g_Windows.emplace(handle, record);
    }
    HWND window = reinterpret_cast<HWND>(handle);
    if (style & WS_VISIBLE)
        ShowWindow(window, child ? SW_SHOWNA : SW_SHOW);
    return window;
}

BOOL ShowWindow(HWND window, int command)
{
    CWindowRecord* pRecord = FindLiveRecord(window);
    // Stale handles and other programs' windows answer FALSE without calling the back end.
    IWindowBackend* pBackend = (pRecord && !pRecord->m_bForeign) ? OpenBackend() : nullptr;
    if (!pBackend)
        return FALSE;
    // Like Win32, the answer is the visibility before this call.
    const BOOL wasVisible = pRecord->m_bVisible ? TRUE : FALSE;
    // The state follows the request at once, as on Windows; the map events that
    // come later agree with it.
    if (command == SW_HIDE) {
        pBackend->Unmap(pRecord->m_NativeId);
        pRecord->m_bVisible = false;
        pRecord->m_bWantsFocus = false;
    } else {
        // Any show other than SW_SHOWNA on a top-level window asks for focus, which OnNativeEvent
        // gives when the window is mapped.
        if (command != SW_SHOWNA && !pRecord->m_bChild)
            pRecord->m_bWantsFocus = true;
        pBackend->Map(pRecord->m_NativeId);
        pRecord->m_bVisible = true;
    }
    return wasVisible;
}

BOOL DestroyWindow(HWND window)
{
    CWindowRecord* pRecord = FindLiveRecord(window);
    if (!pRecord || pRecord->m_bForeign)
        return FALSE;
    // The procedure sees its window one last time.
    SendMessageW(window, WM_DESTROY, 0, 0);
    // Looked up again because the procedure, while handling WM_DESTROY, may already have destroyed
    // the window; null then means done.
    pRecord = FindLiveRecord(window);
    if (!pRecord)
        return TRUE;
    // The record stays, marked destroyed, and SetWindowCarriesRenderTarget with false later
    // removes the native window.
    if (pRecord->m_bCarriesRenderTarget) {
        // The engine still draws into it: out of sight now, gone when the
        // engine lets go.
        if (IWindowBackend* pBackend = OpenBackend())
            pBackend->Unmap(pRecord->m_NativeId);
        std::lock_guard<std::mutex> lock(g_TableMutex);
        pRecord->m_bVisible = false;
        pRecord->m_bDestroyed = true;
        return TRUE;
    }
    DestroyNative(reinterpret_cast<std::uintptr_t>(window));
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    const CWindowRecord* pRecord = FindLiveRecord(window);
    if (!pRecord)
        return FALSE;
    // An own live record is enough; another program's window is checked with the back end on each
    // call.
    if (!pRecord->m_bForeign)
        return TRUE;
    // Another program's window may be gone without our knowing.
    IWindowBackend* pBackend = OpenBackend();
    return (pBackend && pBackend->Exists(pRecord->m_NativeId)) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window)
{
    const CWindowRecord* pRecord = FindLiveRecord(window);
    return (pRecord && pRecord->m_bVisible) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND window, RECT* pRect)
{
    const CWindowRecord* pRecord = FindLiveRecord(window);
    // Other programs' windows have no tracked rectangle, so they answer FALSE.
    if (!pRecord || pRecord->m_bForeign || !pRect)
        return FALSE;
    *pRect = pRecord->m_Rect;
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* pRect)
{
    const CWindowRecord* pRecord = FindLiveRecord(window);
    if (!pRecord || pRecord->m_bForeign || !pRect)
        return FALSE;
    *pRect = RECT{0, 0, pRecord->m_Rect.right - pRecord->m_Rect.left, pRecord->m_Rect.bottom - pRecord->m_Rect.top};
    return TRUE;
}

LONG GetWindowLongW(HWND window, int index)
{
    const CWindowRecord* pRecord = FindLiveRecord(window);
    // Only GWL_STYLE is answered; any other index gives 0.
    if (!pRecord || index != GWL_STYLE)
        return 0;
    // The WS_VISIBLE bit follows the current visibility, not the style the window was created
    // with.
    DWORD style = pRecord->m_Style & ~WS_VISIBLE;
    if (pRecord->m_bVisible)
        style |= WS_VISIBLE;
    return static_cast<LONG>(style);
}

BOOL UpdateWindow(HWND window)
{
    // Nothing is painted or validated here: both calls only report whether the handle names a
    // window.
    return IsWindow(window);
}

BOOL ValidateRect(HWND window, const RECT* /*pRect*/)
{
    return IsWindow(window);
}

BOOL CloseWindow(HWND window)
{
    if (!IsWindow(window))
        return FALSE;
    // The window is hidden, not destroyed.
    ShowWindow(window, SW_HIDE);
    return TRUE;
}

BOOL SetForegroundWindow(HWND window)
{
    CWindowRecord* pRecord = FindLiveRecord(window);
    if (!pRecord || pRecord->m_bForeign || pRecord->m_bChild)
        return FALSE;
    // Only one window waits for the keyboard: this one.
    for (auto& [handle, other] : g_Windows)
        other.m_bWantsFocus = false;
    // A mapped window is focused at once; otherwise the focus waits for its Mapped event.
    if (pRecord->m_bMapped) {
        if (IWindowBackend* pBackend = OpenBackend())
            pBackend->Focus(pRecord->m_NativeId);
    } else {
        pRecord->m_bWantsFocus = true;
    }
    return TRUE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    if (!className)
        return nullptr;
    IWindowBackend* pBackend = ActiveBackend();
    if (!pBackend)
        return nullptr;
    const std::string title = windowName ? Utf16ToUtf8(windowName) : std::string();
    for (const unsigned long nativeId : pBackend->FindByClass(Utf16ToUtf8(className))) {
        // A null windowName matches any title; otherwise titles must be equal.
        if (windowName && pBackend->GetTitle(nativeId) != title)
            continue;
        // Null here means one of ours kept as destroyed, and the search goes on to the next match.
        if (HWND window = HandleOf(nativeId))
            return window;
    }
    return nullptr;
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName)
{
    const CWindowRecord* pParent = parent ? FindLiveRecord(parent) : nullptr;
    const CWindowRecord* pAfter = childAfter ? FindLiveRecord(childAfter) : nullptr;
    IWindowBackend* pBackend = ActiveBackend();
    if (!pBackend || (parent && !pParent) || (childAfter && !pAfter))
        return nullptr;
    const std::string classText = className ? Utf16ToUtf8(className) : std::string();
    const std::string title = windowName ? Utf16ToUtf8(windowName) : std::string();
    // With childAfter, children are skipped up to and including it; if it is not among them,
    // nothing is returned.
    bool bAfter = pAfter == nullptr;
    // A null parent searches the back end's children of native id 0.
    for (const unsigned long nativeId : pBackend->GetChildren(pParent ? pParent->m_NativeId : 0)) {
        if (!bAfter) {
            bAfter = nativeId == pAfter->m_NativeId;
            // The continue also skips the childAfter window itself.
            continue;
        }
        if (className && pBackend->GetClass(nativeId) != classText)
            continue;
        if (windowName && pBackend->GetTitle(nativeId) != title)
            continue;
        if (HWND window = HandleOf(nativeId))
            return window;
    }
    return nullptr;
}

namespace
{
// The children of the native window and theirs below each; false when the
// procedure stopped it.
bool EnumerateBelow(IWindowBackend& backend, unsigned long nativeId, bool bEveryLevel, WNDENUMPROC proc,
    LPARAM lParam)
{
    // Depth-first, each window before its children; a child with no handle is skipped together
    // with everything below it. EnumWindows passes false, so it sees only the first level.
    for (const unsigned long childId : backend.GetChildren(nativeId)) {
        HWND child = HandleOf(childId);
        if (!child)
            continue;
        if (!proc(child, lParam))
            return false;
        if (bEveryLevel && !EnumerateBelow(backend, childId, true, proc, lParam))
            return false;
    }
    return true;
}
} // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam)
{
    IWindowBackend* pBackend = ActiveBackend();
    if (!pBackend || !proc)
        return FALSE;
    return EnumerateBelow(*pBackend, 0, false, proc, lParam) ? TRUE : FALSE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    // A null parent makes this EnumWindows, which does not descend.
    if (!parent)
        return EnumWindows(proc, lParam);
    const CWindowRecord* pParent = FindLiveRecord(parent);
    IWindowBackend* pBackend = pParent ? ActiveBackend() : nullptr;
    if (!pBackend || !proc)
        return FALSE;
    return EnumerateBelow(*pBackend, pParent->m_NativeId, true, proc, lParam) ? TRUE : FALSE;
}

HWND GetParent(HWND window)
{
    const CWindowRecord* pRecord = FindLiveRecord(window);
    IWindowBackend* pBackend = pRecord ? OpenBackend() : nullptr;
    if (!pBackend)
        return nullptr;
    const unsigned long parentId = pBackend->GetParentOf(pRecord->m_NativeId);
    // A parent id of 0 means no parent, and the answer is null.
    return parentId ? HandleOf(parentId) : nullptr;
}

HWND GetForegroundWindow()
{
    IWindowBackend* pBackend = ActiveBackend();
    // The active window may belong to another program, and then it is given a foreign handle.
    const unsigned long nativeId = pBackend ? pBackend->GetActiveWindow() : 0;
    if (!nativeId)
        return nullptr;
    return HandleOf(nativeId);
}

namespace
{
// A window's text from the back end into the caller's buffer (cut to fit,
// always terminated); its length.
int CopyWindowText(HWND window, LPWSTR buffer, int capacity,
    std::string (IWindowBackend::*pGetText)(unsigned long window))
{
    // Nothing is written for a zero capacity; otherwise the buffer is terminated even when the
    // lookup fails.
    if (!buffer || capacity <= 0)
        return 0;
    buffer[0] = 0;
    const CWindowRecord* pRecord = FindLiveRecord(window);
    IWindowBackend* pBackend = pRecord ? OpenBackend() : nullptr;
    if (!pBackend)
        return 0;
    const std::u16string text = Utf8ToUtf16((pBackend->*pGetText)(pRecord->m_NativeId));
    // Counted in UTF-16 units: "Window" into a capacity of 5 copies 4, terminates at buffer[4] and
    // returns 4.
    const int length = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(capacity - 1)));
    text.copy(buffer, static_cast<size_t>(length));
    buffer[length] = 0;
    return length;
}
} // namespace

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity)
{
    return CopyWindowText(window, buffer, capacity, &IWindowBackend::GetTitle);
}

int GetClassNameW(HWND window, LPWSTR buffer, int capacity)
{
    return CopyWindowText(window, buffer, capacity, &IWindowBackend::GetClass);
}

unsigned long GetNativeWindowId(HWND window)
{
    // Other threads ask too (the splash draws from its own).
    std::lock_guard<std::mutex> lock(g_TableMutex);
    const CWindowRecord* pRecord = FindLiveRecord(window);
    return pRecord ? pRecord->m_NativeId : 0;
}

void SetWindowCarriesRenderTarget(HWND window, bool carries)
{
    // FindRecord, not FindLiveRecord, so a window already marked destroyed can still be let go.
    CWindowRecord* pRecord = FindRecord(window);
    if (!pRecord)
        return;
    pRecord->m_bCarriesRenderTarget = carries;
    // DestroyWindow on a carrying window only marks it; clearing the flag afterwards is what
    // destroys the native window.
    if (!carries && pRecord->m_bDestroyed)
        DestroyNative(reinterpret_cast<std::uintptr_t>(window));
}

int PumpWindowEvents()
{
    // With no windows in the table nothing is pumped and the answer is 0, unless headless.
    IWindowBackend* pBackend = OpenBackend();
    if (!pBackend)
        return 0;
    // Reused between calls: an idle frame allocates nothing here.
    g_Events.clear();
    // The count is the back end's; the events are then applied to the table and queued as messages
    // in the order they came.
    const int count = pBackend->Pump(g_Events);
    for (const CNativeWindowEvent& event : g_Events)
        OnNativeEvent(event);
    return count;
}

unsigned GetWindowSystemErrorCount()
{
    // The count comes from the X connection, headless or not.
    return CX11Connection::ErrorCount();
}
