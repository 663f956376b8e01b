// The in-memory window system of unit tests: windows are records, every
// request takes effect at once and reports its event, and tests feed input in
// through InjectHeadlessEvent.
#include "WindowBackend.h"

#include <map>
#include <mutex>

namespace
{
// A window's record; an m_Parent of 0 marks a top-level window, which GetChildren(0) and
// FindByClass rely on to find the tops.
struct CHeadlessWindow
{
    std::string m_ClassName;
    std::string m_Title;
    unsigned long m_Parent = 0;
};

// Windows sit in a map ordered by id, and ids only grow from 0x100, so map order is creation
// order. Only m_Pending is guarded by m_Mutex; the window and atom maps are used without a lock.
class CHeadlessBackend : public IWindowBackend
{
public:
    // Position, size and decoration are ignored because nothing is drawn.
    unsigned long CreateTopLevel(const std::string& className, const std::string& title, bool /*undecorated*/,
        int /*x*/, int /*y*/, int /*width*/, int /*height*/) override
    {
        const unsigned long id = m_NextId++;
        m_Windows[id] = CHeadlessWindow{className, title};
        return id;
    }
    unsigned long CreateChild(unsigned long parent, const std::string& className, const std::string& title, int /*x*/,
        int /*y*/, int /*width*/, int /*height*/) override
    {
        // A child of an unknown parent fails with 0, an id no window gets since numbering starts
        // at 0x100.
        if (!m_Windows.count(parent))
            return 0;
        const unsigned long id = m_NextId++;
        m_Windows[id] = CHeadlessWindow{className, title, parent};
        return id;
    }
    // Mapping changes no record and is not checked against m_Windows: it only queues the event.
    void Map(unsigned long window) override { Queue(window, CNativeWindowEvent::Mapped); }
    void Unmap(unsigned long window) override { Queue(window, CNativeWindowEvent::Unmapped); }
    // Children go first, depth first; no event is queued. m_Focus may still name the destroyed id,
    // which GetActiveWindow answers with 0.
    void Destroy(unsigned long window) override
    {
        for (const unsigned long child : GetChildren(window))
            Destroy(child);
        m_Windows.erase(window);
    }
    void Focus(unsigned long window) override { m_Focus = window; }
    // Appends to the caller's vector rather than replacing it and returns how many were added.
    int Pump(std::vector<CNativeWindowEvent>& events) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const int count = static_cast<int>(m_Pending.size());
        events.insert(events.end(), m_Pending.begin(), m_Pending.end());
        m_Pending.clear();
        return count;
    }
    // Never blocks: the timeout is ignored and the answer is whether an event already waits.
    bool WaitForEvent(int /*milliseconds*/) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return !m_Pending.empty();
    }
    // -1 tells the caller there is no descriptor to poll.
    int GetEventFd() const override { return -1; }
    unsigned long InternAtom(const std::string& name) override
    {
        const auto found = m_Atoms.find(name);
        if (found != m_Atoms.end())
            return found->second;
        // Atoms are numbered in order of first use from 1000: the first name gets 1000, the second
        // 1001; none is ever removed, so numbers stay stable.
        const unsigned long atom = 1000 + m_Atoms.size();
        m_Atoms[name] = atom;
        return atom;
    }
    std::string GetAtomName(unsigned long atom) override
    {
        // Linear search; an unknown atom yields an empty name.
        for (const auto& [name, value] : m_Atoms) {
            if (value == atom)
                return name;
        }
        return {};
    }
    bool SendClientMessage(unsigned long window, unsigned long atom, long d0, long d1) override
    {
        if (!m_Windows.count(window))
            return false;
        CNativeWindowEvent event;
        event.m_Kind = CNativeWindowEvent::RemoteMessage;
        event.m_Window = window;
        event.m_Atom = atom;
        event.m_Data[0] = d0;
        event.m_Data[1] = d1;
        // With no other process, the message lands in this backend's own queue as the remote side
        // would see it.
        Inject(event);
        return true;
    }
    std::vector<unsigned long> FindByClass(const std::string& className) override
    {
        std::vector<unsigned long> found;
        // Starting from 0 walks every top-level window and everything under it, depth first,
        // newest first at each level.
        CollectByClass(0, className, found);
        return found;
    }
    std::vector<unsigned long> GetChildren(unsigned long window) override
    {
        // The newest window lies on top, as on a display.
        std::vector<unsigned long> children;
        // Reverse id order is newest first: children 0x101 and 0x103 come back as 0x103, 0x101.
        // Every call scans all windows.
        for (auto it = m_Windows.rbegin(); it != m_Windows.rend(); ++it) {
            if (it->second.m_Parent == window)
                children.push_back(it->first);
        }
        return children;
    }
    unsigned long GetParentOf(unsigned long window) override
    {
        const auto found = m_Windows.find(window);
        return found == m_Windows.end() ? 0 : found->second.m_Parent;
    }
    bool Exists(unsigned long window) override { return m_Windows.count(window) != 0; }
    std::string GetTitle(unsigned long window) override
    {
        const auto found = m_Windows.find(window);
        return found == m_Windows.end() ? std::string() : found->second.m_Title;
    }

    std::string GetClass(unsigned long window) override
    {
        const auto found = m_Windows.find(window);
        return found == m_Windows.end() ? std::string() : found->second.m_ClassName;
    }

    unsigned long GetActiveWindow() override { return m_Windows.count(m_Focus) ? m_Focus : 0; }

    void Inject(const CNativeWindowEvent& event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending.push_back(event);
    }

private:
    void CollectByClass(unsigned long window, const std::string& className, std::vector<unsigned long>& found)
    {
        for (const unsigned long child : GetChildren(window)) {
            // Indexing cannot add a record here, since each child came from m_Windows.
            if (m_Windows[child].m_ClassName == className)
                found.push_back(child);
            CollectByClass(child, className, found);
        }
    }

    void Queue(unsigned long window, CNativeWindowEvent::EKind kind)
    {
        CNativeWindowEvent event;
        event.m_Kind = kind;
        event.m_Window = window;
        Inject(event);
    }

    std::map<unsigned long, CHeadlessWindow> m_Windows;
    std::map<std::string, unsigned long> m_Atoms;
    unsigned long m_NextId = 0x100;
    unsigned long m_Focus = 0;
    std::mutex m_Mutex;
    std::vector<CNativeWindowEvent> m_Pending;
};

CHeadlessBackend& Backend()
{
    // One backend for the whole process, so windows and atoms outlive any single test.
    static CHeadlessBackend s_Backend;
    return s_Backend;
}
} // namespace

IWindowBackend* GetHeadlessBackend()
{
    return &Backend();
}

void InjectHeadlessEvent(const CNativeWindowEvent& event)
{
    Backend().Inject(event);
}
