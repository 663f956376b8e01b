// What the window layer needs from a window system (internal to platform/):
// the X11 connection of the programs, or the in-memory one of unit tests.
// Native events arrive as neutral records that winmsg turns into messages.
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
        KeyDown,
        KeyUp,
        ButtonDown,
        ButtonUp,
        Wheel,
        Motion,
        FocusLost,
        // A message from another process: m_Atom, m_Data.
        RemoteMessage,
        DisplayChanged,
        // Whether other windows cover the window wholly: m_Data[0] 1, else 0.
        CoverChanged,
    };
    EKind m_Kind = Configured;
    unsigned long m_Window = 0;
    // Configured: the new rectangle in root-window pixels. Input: the pointer
    // in window pixels.
    int m_X = 0;
    int m_Y = 0;
    int m_Width = 0;
    int m_Height = 0;
    // Keys: the Windows virtual-key code, the side's code of a modifier key
    // (VK_LSHIFT to VK_RMENU, else 0), the character typed (0 for none) and
    // whether the key was already down (auto-repeat).
    unsigned m_VirtualKey = 0;
    unsigned m_SidedKey = 0;
    char16_t m_Char = 0;
    bool m_bRepeat = false;
    // Buttons: 1 left, 2 middle, 3 right. Wheel: +1 away from the user, -1 towards.
    int m_Button = 0;
    // Modifier and button state as MK_ flags.
    unsigned m_KeyFlags = 0;
    // RemoteMessage: the message's atom and data. FocusLost: the window that
    // has the focus now and up to three of its ancestors below the root.
    unsigned long m_Atom = 0;
    long m_Data[3] = {0, 0, 0};
};

class IWindowBackend
{
public:
    virtual ~IWindowBackend() = default;

    // 0 on failure.
    virtual unsigned long CreateTopLevel(const std::string& className, const std::string& title, bool undecorated,
        int x, int y, int width, int height) = 0;
    // A window inside the parent (any program's), at the rectangle relative to it.
    virtual unsigned long CreateChild(unsigned long parent, const std::string& className, const std::string& title,
        int x, int y, int width, int height) = 0;
    virtual void Map(unsigned long window) = 0;
    virtual void Unmap(unsigned long window) = 0;
    virtual void Destroy(unsigned long window) = 0;
    // Gives the window the keyboard (once it is mapped).
    virtual void Focus(unsigned long window) = 0;
    // Every pending event appended; returns the number of native events read.
    virtual int Pump(std::vector<CNativeWindowEvent>& events) = 0;
    // Waits up to the time for a native event; true when one is there.
    virtual bool WaitForEvent(int milliseconds) = 0;
    // The descriptor that becomes readable with native events; -1 for none.
    virtual int GetEventFd() const = 0;

    // Registered messages: the atom of a name, and the name of an atom.
    virtual unsigned long InternAtom(const std::string& name) = 0;
    virtual std::string GetAtomName(unsigned long atom) = 0;
    // Sends a client message to a window of any process.
    virtual bool SendClientMessage(unsigned long window, unsigned long atom, long d0, long d1) = 0;
    // Every window of the class on the display, any process, at every level of
    // the tree: each window before its children, the topmost first.
    virtual std::vector<unsigned long> FindByClass(const std::string& className) = 0;
    // The direct children of the window (0: the top-level windows), the topmost
    // first; empty for none or a window that is gone.
    virtual std::vector<unsigned long> GetChildren(unsigned long window) = 0;
    // The window holding it; 0 for a top-level window or one that is gone.
    virtual unsigned long GetParentOf(unsigned long window) = 0;
    // Whether the window still exists, whoever made it.
    virtual bool Exists(unsigned long window) = 0;
    // The window's title, empty when unknown.
    virtual std::string GetTitle(unsigned long window) = 0;
    // The window's class (WM_CLASS), empty when unknown.
    virtual std::string GetClass(unsigned long window) = 0;
    // The window the user works in (the active or focused one); 0 for none.
    virtual unsigned long GetActiveWindow() = 0;
};

// The in-memory window system: windows are records, mapping is immediate,
// and tests feed input events in.
IWindowBackend* GetHeadlessBackend();
void InjectHeadlessEvent(const CNativeWindowEvent& event);
