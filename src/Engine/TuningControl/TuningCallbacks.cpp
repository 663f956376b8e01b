/*
 * Keeps change callbacks over one to four tuning paths in four tables, one per count of values,
 * and runs them. Registering stores one entry per path, each under a fresh handle, and then calls
 * the callback once with the current values. NotifyChanged first lets the change handler adjust
 * the leaf's first value, then runs every entry stored under that path in tables 1 to 4 in turn.
 * All values are read through FindLeaf, so reading a path creates it if needed and marks it
 * requested. Entries can be removed by path, which takes every entry under it, or by handle, which
 * takes exactly that entry.
 */
#include "Engine/TuningControl/TuningCallbacks.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{

// The first values of the paths, looked up from the last to the first (each
// missing one created as a float 0), each marked requested.
template <std::size_t N>
std::array<float, N> ReadValues(TuningControl& tree, const std::array<std::string, N>& paths)
{
    std::array<float, N> values{};
    // `i-- > 0` counts down from N-1 to 0 without unsigned wrap-around; for N = 3, i takes 2, 1,
    // 0.
    for (std::size_t i = N; i-- > 0;)
    {
        // FindLeaf creates a missing path, so a leaf is always returned here.
        TuningControl::CLeaf* pLeaf = tree.FindLeaf(paths[i]);
        pLeaf->MarkRequested();
        values[i] = pLeaf->GetFirstValue().Get();
    }
    return values;
}

template <std::size_t N>
TuningControl::HandleList Register(TuningControl& tree, CCallbackTable<N>& table, TuningControl::Handle& nextHandle,
                                   const std::array<std::string, N>& paths,
                                   std::function<void(const std::array<float, N>&)> call)
{
    TuningControl::HandleList handles;
    for (const std::string& path : paths)
    {
        // Each path gets its own handle. With m_NextHandle at 5, paths {a, b} get 5 and 6, and the
        // next registration starts at 7.
        const TuningControl::Handle handle = nextHandle++;
        // A multimap inserts an equal key at the end of its range, so entries under one path stay
        // in registration order. Its iterators stay valid until that element is erased, which is
        // why the index can keep them.
        const auto it = table.m_Entries.emplace(path, typename CCallbackTable<N>::SEntry{handle, call, paths});
        table.m_Index.emplace(handle, it);
        handles.push_back(handle);
    }
    // The first call comes only after every entry is indexed, so the callback may already remove
    // its own handles.
    call(ReadValues(tree, paths));
    return handles;
}

// Calls the entries stored under the path as they were when the notification
// began. Callbacks may remove or register entries meanwhile: removed ones are
// not called, new ones were already called by their registration, and each call
// works on a copy so an entry may even remove itself.
template <std::size_t N>
void Notify(TuningControl& tree, CCallbackTable<N>& table, const std::string& path)
{
    // Handles are collected first because the calls may erase entries and so invalidate iterators
    // into the range.
    std::vector<TuningControl::Handle> handles;
    const auto [first, last] = table.m_Entries.equal_range(path);
    for (auto it = first; it != last; ++it)
        handles.push_back(it->second.m_Handle);
    for (const TuningControl::Handle handle : handles)
    {
        const auto found = table.m_Index.find(handle);
        // Removed by an earlier callback of this same notification.
        if (found == table.m_Index.end())
            continue;
        // A copy, so the callable survives even if its entry is erased during the call.
        const typename CCallbackTable<N>::SEntry entry = found->second->second;
        // All N paths are read afresh, not only the one that was notified.
        entry.m_Call(ReadValues(tree, entry.m_Paths));
    }
}

template <typename F>
void RequireCallable(const F& callback)
{
    // Checked before Register, so an empty callable is never stored and never called.
    if (!callback)
        throw std::invalid_argument("TuningControl: empty change callback");
}

} // namespace

TuningControl::Handle TuningControl::AddHandler1(const std::string& path, Callback1 callback)
{
    RequireCallable(callback);
    // One path gives exactly one handle.
    return Register<1>(*this, m_pCallbacks->m_Table1, m_pCallbacks->m_NextHandle, {path},
                       [callback](const std::array<float, 1>& v) { callback(v[0]); })
        .front();
}

TuningControl::HandleList TuningControl::AddHandler2(const std::string& path1, const std::string& path2,
                                                     Callback2 callback)
{
    RequireCallable(callback);
    return Register<2>(*this, m_pCallbacks->m_Table2, m_pCallbacks->m_NextHandle, {path1, path2},
                       [callback](const std::array<float, 2>& v) { callback(v[0], v[1]); });
}

TuningControl::HandleList TuningControl::AddHandler3(const std::string& path1, const std::string& path2,
                                                     const std::string& path3, Callback3 callback)
{
    RequireCallable(callback);
    return Register<3>(*this, m_pCallbacks->m_Table3, m_pCallbacks->m_NextHandle, {path1, path2, path3},
                       [callback](const std::array<float, 3>& v) { callback(v[0], v[1], v[2]); });
}

TuningControl::HandleList TuningControl::AddHandler4(const std::string& path1, const std::string& path2,
                                                     const std::string& path3, const std::string& path4,
                                                     Callback4 callback)
{
    RequireCallable(callback);
    return Register<4>(*this, m_pCallbacks->m_Table4, m_pCallbacks->m_NextHandle, {path1, path2, path3, path4},
                       [callback](const std::array<float, 4>& v) { callback(v[0], v[1], v[2], v[3]); });
}

void TuningControl::RemoveHandlers1(const std::string& path)
{
    m_pCallbacks->m_Table1.RemovePath(path);
}

void TuningControl::RemoveHandlers2(const std::string& path1, const std::string& path2)
{
    // Only entries stored under these paths go. With registrations (a, b) and (a, c),
    // RemoveHandlers2(a, b) removes both entries under a and the one under b, but the second
    // registration's entry under c stays.
    for (const std::string* pPath : {&path1, &path2})
        m_pCallbacks->m_Table2.RemovePath(*pPath);
}

void TuningControl::RemoveHandlers3(const std::string& path1, const std::string& path2, const std::string& path3)
{
    for (const std::string* pPath : {&path1, &path2, &path3})
        m_pCallbacks->m_Table3.RemovePath(*pPath);
}

void TuningControl::RemoveHandlers4(const std::string& path1, const std::string& path2, const std::string& path3,
                                    const std::string& path4)
{
    for (const std::string* pPath : {&path1, &path2, &path3, &path4})
        m_pCallbacks->m_Table4.RemovePath(*pPath);
}

void TuningControl::RemoveHandler1(Handle handle)
{
    // A handle that is unknown or already removed does nothing.
    m_pCallbacks->m_Table1.RemoveHandle(handle);
}

void TuningControl::RemoveHandlerList2(const HandleList& handles)
{
    for (const Handle handle : handles)
        m_pCallbacks->m_Table2.RemoveHandle(handle);
}

void TuningControl::RemoveHandlerList3(const HandleList& handles)
{
    for (const Handle handle : handles)
        m_pCallbacks->m_Table3.RemoveHandle(handle);
}

void TuningControl::RemoveHandlerList4(const HandleList& handles)
{
    for (const Handle handle : handles)
        m_pCallbacks->m_Table4.RemoveHandle(handle);
}

std::size_t TuningControl::CountHandlers(const std::string& path) const
{
    // A registration that names the same path twice counts twice.
    return m_pCallbacks->m_Table1.m_Entries.count(path) + m_pCallbacks->m_Table2.m_Entries.count(path) +
           m_pCallbacks->m_Table3.m_Entries.count(path) + m_pCallbacks->m_Table4.m_Entries.count(path);
}

void TuningControl::NotifyChanged(const std::string& path)
{
    // The change handler runs before any stored callback sees the value.
    if (m_pChangeHandler)
    {
        CLeaf* pLeaf = FindLeaf(path);
        pLeaf->MarkRequested();
        float value = pLeaf->GetFirstValue().Get();
        // The handler takes the value by reference and may change it.
        m_pChangeHandler->OnChange(this, path, value);
        // The handler may have read other paths; look the leaf up again.
        CParameterValue& first = FindLeaf(path)->GetFirstValue();
        // The absolute difference is compared with float epsilon, about 1.2e-7, so an unchanged
        // value is not written back.
        if (std::fabs(value - first.Get()) > std::numeric_limits<float>::epsilon())
            first.Set(value);
    }
    Notify(*this, m_pCallbacks->m_Table1, path);
    Notify(*this, m_pCallbacks->m_Table2, path);
    Notify(*this, m_pCallbacks->m_Table3, path);
    Notify(*this, m_pCallbacks->m_Table4, path);
}
