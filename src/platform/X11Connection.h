// The X11 side of the window layer (internal to platform/): the main thread's
// connection, windows made, mapped and destroyed by X id, and X events turned
// into neutral events that the window table understands.
#pragma once

#include "WindowBackend.h"

#include <string>
#include <vector>

class CX11Connection : public IWindowBackend
{
public:
    // The process's main-thread connection, opened on first use; null when
    // there is no display.
    static CX11Connection* Get();
    // Closes the connection (when the last window is gone).
    static void Release();
    static unsigned ErrorCount();
    // Makes Xlib thread-safe and installs the logging error handler and the
    // handler that ends the process when the display is lost; before any
    // other Xlib call of the process.
    static void InitThreads();
    // Takes the lost-display handling back from a library that replaced it
    // (GTK installs its own, which ends the process without a log line).
    static void InstallIoErrorHandler();

    // While one lives, a window of another program that vanishes under the
    // calling thread's requests is no error (it is neither logged nor
    // counted); Gone() tells whether one did.
    class CGoneWindowsAllowed
    {
    public:
        CGoneWindowsAllowed();
        ~CGoneWindowsAllowed();
        CGoneWindowsAllowed(const CGoneWindowsAllowed&) = delete;
        CGoneWindowsAllowed& operator=(const CGoneWindowsAllowed&) = delete;
        bool Gone() const;

    private:
        bool m_bOuter;
    };

    unsigned long CreateTopLevel(const std::string& className, const std::string& title, bool undecorated, int x,
        int y, int width, int height) override;
    unsigned long CreateChild(unsigned long parent, const std::string& className, const std::string& title, int x,
        int y, int width, int height) override;
    void Map(unsigned long window) override;
    void Unmap(unsigned long window) override;
    void Destroy(unsigned long window) override;
    void Focus(unsigned long window) override;
    int Pump(std::vector<CNativeWindowEvent>& events) override;
    bool WaitForEvent(int milliseconds) override;
    int GetEventFd() const override;
    unsigned long InternAtom(const std::string& name) override;
    std::string GetAtomName(unsigned long atom) override;
    bool SendClientMessage(unsigned long window, unsigned long atom, long d0, long d1) override;
    std::vector<unsigned long> FindByClass(const std::string& className) override;
    std::vector<unsigned long> GetChildren(unsigned long window) override;
    unsigned long GetParentOf(unsigned long window) override;
    bool Exists(unsigned long window) override;
    std::string GetTitle(unsigned long window) override;
    std::string GetClass(unsigned long window) override;
    unsigned long GetActiveWindow() override;

    // Display*, for the display module of this layer.
    void* GetDisplay() const { return m_pDisplay; }

    CX11Connection(const CX11Connection&) = delete;
    CX11Connection& operator=(const CX11Connection&) = delete;

private:
    explicit CX11Connection(void* pDisplay);
    ~CX11Connection() override;

    bool TranslateEvent(void* pEvent, CNativeWindowEvent& out);

    void* m_pDisplay; // Display*, kept opaque so this header stays free of Xlib
    unsigned long m_DeleteWindowAtom = 0;
    unsigned long m_ProtocolsAtom = 0;
    int m_RandrEventBase = -1;
    // Key codes that are down, for telling auto-repeat from a new press.
    bool m_KeysDown[256] = {};
};
