// Inside the ui module: the GTK window of one template dialog, its control-id
// map, and the queue that hands the user's changes to the thread running it.
#pragma once

#include "dialog.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

struct SControlWidgets
{
    EControlKind m_Kind = EControlKind::Label;
    // The widget that is enabled, shown and focused.
    GtkWidget* m_pWidget = nullptr;
    std::vector<int> m_ItemData;
    // List views.
    GtkTreeView* m_pTree = nullptr;
    GtkListStore* m_pStore = nullptr;
};

class CGtkDialog::CImpl
{
public:
    // Built on the GTK thread.
    CImpl(const SDialogTemplate& dialogTemplate, CImpl* pOwner, std::uint32_t ownerWindow);
    ~CImpl();

    // On the GTK thread, with the user's changes and the code's ones told apart.
    class CFilling
    {
    public:
        explicit CFilling(CImpl& dialog) : m_Dialog(dialog) { ++m_Dialog.m_Filling; }
        ~CFilling() { --m_Dialog.m_Filling; }

    private:
        CImpl& m_Dialog;
    };

    SControlWidgets* Find(int id)
    {
        auto it = m_Controls.find(id);
        return it == m_Controls.end() ? nullptr : &it->second;
    }

    // The caller's side of the event queue.
    void Post(int id, EDialogEvent event)
    {
        if (m_Filling > 0)
            return;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_bRunning || m_bEnded)
                return;
            m_Events.emplace_back(id, event);
        }
        m_Changed.notify_all();
    }

    // On the GTK thread: a key that comes while the dialog's logic still
    // handles the user's last change waits for it, as a Windows dialog
    // handles its messages one after another (the change may enable the
    // control the next Tab goes to). True when the key is held.
    bool HoldKey(GdkEventKey* pEvent);
    // On the GTK thread, once the logic has handled every change: the held
    // keys in order (until one makes a change again).
    void ReplayHeldKeys();
    void DropHeldKeys();

    GtkWidget* m_pWindow = nullptr;
    // Has the focus when the dialog opens, as in a Windows dialog.
    GtkWidget* m_pFirstTabStop = nullptr;
    GdkWindow* m_pForeignOwner = nullptr;
    std::map<int, SControlWidgets> m_Controls;
    int m_Filling = 0;

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::pair<int, EDialogEvent>> m_Events;
    bool m_bRunning = false;
    bool m_bEnded = false;
    // The handler runs on the caller's thread.
    bool m_bHandling = false;
    int m_Result = 0;

private:
    struct SSignalTarget
    {
        CImpl* m_pDialog;
        int m_Id;
    };

    void Connect(GtkWidget* pWidget, const char* pSignal, int id, GCallback callback);
    static void OnClicked(GtkWidget*, SSignalTarget* pTarget);
    static void OnComboChanged(GtkComboBox* pCombo, SSignalTarget* pTarget);
    static void OnValueChanged(GtkRange*, SSignalTarget* pTarget);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, CImpl* pDialog);
    static gboolean OnKeyPress(GtkWidget* pWindow, GdkEventKey* pEvent, CImpl* pDialog);
    static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* pEvent, CImpl* pDialog);
    GtkWidget* MakeControl(const SDialogControl& control);
    void Build(const SDialogTemplate& dialogTemplate);
    static void PlaceInGroups(
        const std::vector<SDialogControl>& controls, const SDialogControl& control, GtkWidget* pWidget);
    void SetIcon();
    void SetForeignOwner(std::uint32_t ownerWindow);

    // GTK thread only.
    std::deque<GdkEvent*> m_HeldKeys;
    bool m_bReplaying = false;
};
