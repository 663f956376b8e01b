// The X11 side of the window layer (internal to platform/): the main thread's
// connection, windows made, mapped and destroyed by X id, and X events turned
// into neutral events that the window table understands.
#pragma once

#include <string>
#include <vector>

struct CNativeWindowEvent
{
    enum EKind
    {
        Configured,
        Mapped,
        Unmapped,
        Destroyed,
        CloseRequested,
        Exposed,
    };
    EKind m_Kind = Configured;
    unsigned long m_Window = 0;
    // Configured only: the new rectangle in root-window pixels.
    int m_X = 0;
    int m_Y = 0;
    int m_Width = 0;
    int m_Height = 0;
};

class CX11Connection
{
public:
    // The process's main-thread connection, opened on first use; null when
    // there is no display.
    static CX11Connection* Get();
    // Closes the connection (when the last window is gone).
    static void Release();
    static unsigned ErrorCount();

    // 0 on failure.
    unsigned long CreateTopLevel(const std::string& className, const std::string& title, bool undecorated, int x,
        int y, int width, int height);
    void Map(unsigned long window);
    void Unmap(unsigned long window);
    void Destroy(unsigned long window);
    // Every pending event appended as neutral events; returns the number of X events read.
    int Pump(std::vector<CNativeWindowEvent>& events);

    CX11Connection(const CX11Connection&) = delete;
    CX11Connection& operator=(const CX11Connection&) = delete;

private:
    explicit CX11Connection(void* pDisplay);
    ~CX11Connection();

    void* m_pDisplay; // Display*, kept opaque so this header stays free of Xlib
    unsigned long m_DeleteWindowAtom = 0;
    unsigned long m_ProtocolsAtom = 0;
};
