// Template dialogs on GTK 3: a GtkGrid per dialog, group boxes as frames drawn
// behind the rows they hold (so the tab order can cross groups as the
// template's does), a control-id map, and the hand-over between the GTK thread
// and the thread that runs the dialog's logic.
#include "dialog.h"

#include "UiThread.h"
#include "diag.h"
#include "icon.h"
#include "ui.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace
{
constexpr unsigned int kDialogIcon = 100;
// "MS Shell Dlg" 8: a dialog unit is a quarter of the average character width
// and an eighth of the height, about 1.5 by 1.6 pixels at 96 dpi.
int HorizontalPixels(int units)
{
    return units * 3 / 2;
}
int VerticalPixels(int units)
{
    return units * 13 / 8;
}
constexpr int kFrameInset = 10;

std::string ToUtf8(const WString& text)
{
    return Utf16ToUtf8(text);
}

// Windows filters ignore case, GTK globs do not: "*.mp3" becomes "*.[mM][pP]3".
std::string CaseInsensitiveGlob(const std::string& pattern)
{
    std::string glob;
    for (const char c : pattern) {
        const char lower = g_ascii_tolower(c);
        const char upper = g_ascii_toupper(c);
        if (lower != upper)
            glob += std::string("[") + lower + upper + "]";
        else
            glob += c;
    }
    return glob;
}

// The top-level ancestor of a window of our screen; 0 for a window that is gone
// or not ours to own.
Window TopLevelAncestor(GdkDisplay* pDisplay, Window window)
{
    if (!window || !GDK_IS_X11_DISPLAY(pDisplay))
        return 0;
    Display* pX = GDK_DISPLAY_XDISPLAY(pDisplay);
    const Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_display_get_default_screen(pDisplay)));
    gdk_x11_display_error_trap_push(pDisplay);
    Window current = window;
    Window found = 0;
    for (int depth = 0; depth < 64; ++depth) {
        Window rootOut = 0;
        Window parent = 0;
        Window* pChildren = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(pX, current, &rootOut, &parent, &pChildren, &count))
            break;
        if (pChildren)
            XFree(pChildren);
        if (rootOut != root || current == root)
            break;
        if (parent == root) {
            found = current;
            break;
        }
        current = parent;
    }
    if (gdk_x11_display_error_trap_pop(pDisplay))
        found = 0;
    return found;
}
} // namespace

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
    CImpl(const SDialogTemplate& dialogTemplate, CImpl* pOwner, std::uint32_t ownerWindow)
    {
        Build(dialogTemplate);
        if (pOwner)
            gtk_window_set_transient_for(GTK_WINDOW(m_pWindow), GTK_WINDOW(pOwner->m_pWindow));
        else
            SetForeignOwner(ownerWindow);
    }
    ~CImpl()
    {
        gtk_widget_destroy(m_pWindow);
        if (m_pForeignOwner)
            g_object_unref(m_pForeignOwner);
    }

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
    int m_Result = 0;

private:
    struct SSignalTarget
    {
        CImpl* m_pDialog;
        int m_Id;
    };

    void Connect(GtkWidget* pWidget, const char* pSignal, int id, GCallback callback)
    {
        auto* pTarget = new SSignalTarget{this, id};
        g_signal_connect_data(pWidget, pSignal, callback, pTarget,
            [](gpointer pData, GClosure*) { delete static_cast<SSignalTarget*>(pData); }, GConnectFlags(0));
    }
    static void OnClicked(GtkWidget*, SSignalTarget* pTarget)
    {
        pTarget->m_pDialog->Post(pTarget->m_Id, EDialogEvent::Clicked);
    }
    static void OnComboChanged(GtkComboBox* pCombo, SSignalTarget* pTarget)
    {
        if (gtk_combo_box_get_active(pCombo) >= 0)
            pTarget->m_pDialog->Post(pTarget->m_Id, EDialogEvent::SelectionChosen);
    }
    static void OnValueChanged(GtkRange*, SSignalTarget* pTarget)
    {
        pTarget->m_pDialog->Post(pTarget->m_Id, EDialogEvent::Scrolled);
    }
    static gboolean OnDelete(GtkWidget*, GdkEvent*, CImpl* pDialog)
    {
        pDialog->Post(0, EDialogEvent::Close);
        return TRUE;
    }
    static gboolean OnKeyPress(GtkWidget* pWindow, GdkEventKey* pEvent, CImpl* pDialog)
    {
        if (pEvent->keyval == GDK_KEY_Escape) {
            pDialog->Post(0, EDialogEvent::Close);
            return TRUE;
        }
        // Return presses the default button unless a push button has the focus,
        // as in a Windows dialog (GTK would toggle a focused check box).
        if (pEvent->keyval == GDK_KEY_Return || pEvent->keyval == GDK_KEY_KP_Enter ||
            pEvent->keyval == GDK_KEY_ISO_Enter) {
            GtkWidget* pFocus = gtk_window_get_focus(GTK_WINDOW(pWindow));
            if (pFocus && GTK_IS_BUTTON(pFocus) && !GTK_IS_TOGGLE_BUTTON(pFocus))
                return FALSE;
            if (GtkWidget* pDefault = gtk_window_get_default_widget(GTK_WINDOW(pWindow))) {
                if (gtk_widget_is_sensitive(pDefault))
                    gtk_button_clicked(GTK_BUTTON(pDefault));
            }
            return TRUE;
        }
        return FALSE;
    }

    GtkWidget* MakeControl(const SDialogControl& control)
    {
        const std::string text = ToUtf8(control.m_Text);
        SControlWidgets widgets;
        widgets.m_Kind = control.m_Kind;
        GtkWidget* pWidget = nullptr;
        switch (control.m_Kind) {
        case EControlKind::PushButton:
        case EControlKind::DefaultButton:
            pWidget = gtk_button_new_with_label(text.c_str());
            Connect(pWidget, "clicked", control.m_Id, G_CALLBACK(&CImpl::OnClicked));
            if (control.m_Kind == EControlKind::DefaultButton) {
                gtk_widget_set_can_default(pWidget, TRUE);
                gtk_window_set_default(GTK_WINDOW(m_pWindow), pWidget);
            }
            break;
        case EControlKind::CheckBox:
            pWidget = gtk_check_button_new_with_label(text.c_str());
            Connect(pWidget, "toggled", control.m_Id, G_CALLBACK(&CImpl::OnClicked));
            break;
        case EControlKind::DropDownList:
            pWidget = gtk_combo_box_text_new();
            // An empty list is still a tab stop, as on Windows.
            gtk_combo_box_set_button_sensitivity(GTK_COMBO_BOX(pWidget), GTK_SENSITIVITY_ON);
            Connect(pWidget, "changed", control.m_Id, G_CALLBACK(&CImpl::OnComboChanged));
            break;
        case EControlKind::TrackBar:
            pWidget = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
            gtk_scale_set_draw_value(GTK_SCALE(pWidget), FALSE);
            gtk_range_set_round_digits(GTK_RANGE(pWidget), 0);
            gtk_range_set_increments(GTK_RANGE(pWidget), 1, 20);
            gtk_widget_set_can_focus(pWidget, TRUE);
            Connect(pWidget, "value-changed", control.m_Id, G_CALLBACK(&CImpl::OnValueChanged));
            break;
        case EControlKind::Label:
        case EControlKind::RightLabel:
        case EControlKind::GroupBox:
            pWidget = gtk_label_new(text.c_str());
            gtk_label_set_xalign(GTK_LABEL(pWidget), control.m_Kind == EControlKind::RightLabel ? 1.0f : 0.0f);
            if (control.m_Kind == EControlKind::GroupBox) {
                gtk_widget_set_margin_start(pWidget, kFrameInset / 2);
                gtk_widget_set_margin_top(pWidget, kFrameInset / 4);
            }
            if (control.m_Kind == EControlKind::RightLabel) {
                // The width the text needs whatever its number ("100%"), so the
                // dialog keeps its size while a slider moves.
                gtk_label_set_width_chars(GTK_LABEL(pWidget), static_cast<gint>(g_utf8_strlen(text.c_str(), -1)));
                gtk_widget_set_hexpand(pWidget, TRUE);
            }
            break;
        case EControlKind::ListView: {
            widgets.m_pStore = gtk_list_store_new(1, G_TYPE_STRING);
            GtkWidget* pTree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(widgets.m_pStore));
            g_object_unref(widgets.m_pStore);
            widgets.m_pTree = GTK_TREE_VIEW(pTree);
            gtk_tree_view_set_headers_visible(widgets.m_pTree, FALSE);
            gtk_tree_view_insert_column_with_attributes(
                widgets.m_pTree, 0, "", gtk_cell_renderer_text_new(), "text", 0, nullptr);
            gtk_tree_selection_set_mode(gtk_tree_view_get_selection(widgets.m_pTree), GTK_SELECTION_MULTIPLE);
            pWidget = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(pWidget), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
            gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(pWidget), GTK_SHADOW_IN);
            // Scroll bars that show whenever a path is too long, not on hover only.
            gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(pWidget), FALSE);
            gtk_container_add(GTK_CONTAINER(pWidget), pTree);
            gtk_widget_set_hexpand(pWidget, TRUE);
            gtk_widget_set_vexpand(pWidget, TRUE);
            break;
        }
        }
        if (control.m_MinWidth > 0 || control.m_MinHeight > 0) {
            gtk_widget_set_size_request(pWidget, control.m_MinWidth > 0 ? HorizontalPixels(control.m_MinWidth) : -1,
                control.m_MinHeight > 0 ? VerticalPixels(control.m_MinHeight) : -1);
        }
        widgets.m_pWidget = pWidget;
        if (control.m_Id != 0)
            m_Controls[control.m_Id] = widgets;
        return pWidget;
    }

    void Build(const SDialogTemplate& dialogTemplate)
    {
        m_pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(m_pWindow), ToUtf8(dialogTemplate.m_Caption).c_str());
        gtk_window_set_type_hint(GTK_WINDOW(m_pWindow),
            dialogTemplate.m_bToolWindow ? GDK_WINDOW_TYPE_HINT_UTILITY : GDK_WINDOW_TYPE_HINT_DIALOG);
        gtk_window_set_modal(GTK_WINDOW(m_pWindow), TRUE);
        gtk_window_set_resizable(GTK_WINDOW(m_pWindow), FALSE);
        gtk_window_set_position(GTK_WINDOW(m_pWindow), GTK_WIN_POS_CENTER);
        SetIcon();
        g_signal_connect(m_pWindow, "delete-event", G_CALLBACK(&CImpl::OnDelete), this);
        g_signal_connect(m_pWindow, "key-press-event", G_CALLBACK(&CImpl::OnKeyPress), this);

        GtkWidget* pGrid = gtk_grid_new();
        gtk_grid_set_row_spacing(GTK_GRID(pGrid), 6);
        gtk_grid_set_column_spacing(GTK_GRID(pGrid), 12);
        gtk_container_set_border_width(GTK_CONTAINER(pGrid), 8);
        gtk_container_add(GTK_CONTAINER(m_pWindow), pGrid);

        const std::vector<SDialogControl>& controls = dialogTemplate.m_Controls;
        // Frames first, so the controls are drawn over them.
        for (const SDialogControl& group : controls) {
            if (group.m_Kind != EControlKind::GroupBox)
                continue;
            GtkWidget* pFrame = gtk_frame_new(nullptr);
            gtk_grid_attach(GTK_GRID(pGrid), pFrame, group.m_Column, group.m_Row, group.m_ColumnSpan, group.m_RowSpan);
        }
        GList* pFocusChain = nullptr;
        m_pFirstTabStop = nullptr;
        for (const SDialogControl& control : controls) {
            if (control.m_Kind == EControlKind::GroupBox && control.m_Text.empty() && control.m_Id == 0)
                continue;
            GtkWidget* pWidget = MakeControl(control);
            PlaceInGroups(controls, control, pWidget);
            // A group's title takes its first row only.
            const int rowSpan = control.m_Kind == EControlKind::GroupBox ? 1 : control.m_RowSpan;
            gtk_grid_attach(GTK_GRID(pGrid), pWidget, control.m_Column, control.m_Row, control.m_ColumnSpan, rowSpan);
            if (control.m_Kind != EControlKind::Label && control.m_Kind != EControlKind::RightLabel &&
                control.m_Kind != EControlKind::GroupBox)
                pFocusChain = g_list_append(pFocusChain, pWidget);
        }
        if (pFocusChain)
            m_pFirstTabStop = GTK_WIDGET(pFocusChain->data);
        // GTK orders Tab by place; the template orders it by its own list.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_container_set_focus_chain(GTK_CONTAINER(pGrid), pFocusChain);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_list_free(pFocusChain);
        gtk_widget_show_all(pGrid);
    }

    // Keeps a control off the lines of the frames around it.
    static void PlaceInGroups(const std::vector<SDialogControl>& controls, const SDialogControl& control, GtkWidget* pWidget)
    {
        for (const SDialogControl& group : controls) {
            if (group.m_Kind != EControlKind::GroupBox || &group == &control)
                continue;
            const int lastRow = group.m_Row + group.m_RowSpan - 1;
            const int lastColumn = group.m_Column + group.m_ColumnSpan - 1;
            if (control.m_Row < group.m_Row || control.m_Row > lastRow || control.m_Column < group.m_Column ||
                control.m_Column > lastColumn)
                continue;
            if (control.m_Column == group.m_Column)
                gtk_widget_set_margin_start(pWidget, kFrameInset);
            if (control.m_Column + control.m_ColumnSpan - 1 == lastColumn)
                gtk_widget_set_margin_end(pWidget, kFrameInset);
            if (control.m_Row == group.m_Row)
                gtk_widget_set_margin_top(pWidget, kFrameInset / 2);
            if (control.m_Row + control.m_RowSpan - 1 == lastRow)
                gtk_widget_set_margin_bottom(pWidget, kFrameInset / 2);
        }
    }

    void SetIcon()
    {
        GList* pIcons = nullptr;
        for (const int size : GetIconSizes(kDialogIcon)) {
            SIconPixels pixels;
            if (LoadIconPixels(kDialogIcon, size, &pixels) && pixels.m_Width == size)
                pIcons = g_list_append(pIcons, MakeIconPixbuf(pixels));
        }
        if (!pIcons)
            PlatformLog("Dialog: the program has no icon " + std::to_string(kDialogIcon));
        gtk_window_set_icon_list(GTK_WINDOW(m_pWindow), pIcons);
        g_list_free_full(pIcons, g_object_unref);
    }

    void SetForeignOwner(std::uint32_t ownerWindow)
    {
        if (!ownerWindow)
            return;
        GdkDisplay* pDisplay = gtk_widget_get_display(m_pWindow);
        const Window topLevel = TopLevelAncestor(pDisplay, ownerWindow);
        if (!topLevel) {
            PlatformLog("Dialog: owner window " + std::to_string(ownerWindow) + " is not there; no owner");
            return;
        }
        gdk_x11_display_error_trap_push(pDisplay);
        m_pForeignOwner = gdk_x11_window_foreign_new_for_display(pDisplay, topLevel);
        gdk_x11_display_error_trap_pop_ignored(pDisplay);
        if (!m_pForeignOwner)
            return;
        gtk_widget_realize(m_pWindow);
        gdk_window_set_transient_for(gtk_widget_get_window(m_pWindow), m_pForeignOwner);
    }
};

CGtkDialog::CGtkDialog(const SDialogTemplate& dialogTemplate, CGtkDialog* pOwner, std::uint32_t ownerWindow)
    : m_RecordedTitle(dialogTemplate.m_Caption)
{
    if (IsRecording() || !StartGtkThread())
        return;
    CImpl* pOwnerImpl = pOwner ? pOwner->m_pImpl.get() : nullptr;
    CallOnGtkThread([&] { m_pImpl = std::make_unique<CImpl>(dialogTemplate, pOwnerImpl, ownerWindow); });
}

CGtkDialog::~CGtkDialog()
{
    if (m_pImpl)
        CallOnGtkThread([this] { m_pImpl.reset(); });
}

namespace
{
// Runs work on the GTK thread over the control, when there is one.
template <typename TResult, typename TWork>
TResult OnControl(CGtkDialog::CImpl* pImpl, int id, TResult fallback, TWork work)
{
    TResult result = fallback;
    if (!pImpl)
        return result;
    CallOnGtkThread([&] {
        if (SControlWidgets* pControl = pImpl->Find(id)) {
            CGtkDialog::CImpl::CFilling filling(*pImpl);
            result = work(*pControl);
        }
    });
    return result;
}

bool GetListIter(const SControlWidgets& control, int index, GtkTreeIter* pIter)
{
    return control.m_pStore && index >= 0 &&
        gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(control.m_pStore), pIter, nullptr, index);
}

void TranslateWidget(GtkWidget* pWidget, const std::function<WString(const WString&)>& translate)
{
    if (GTK_IS_BUTTON(pWidget) && gtk_button_get_label(GTK_BUTTON(pWidget))) {
        const char* pText = gtk_button_get_label(GTK_BUTTON(pWidget));
        if (*pText)
            gtk_button_set_label(GTK_BUTTON(pWidget), ToUtf8(translate(Utf8ToUtf16(pText))).c_str());
        return;
    }
    if (GTK_IS_LABEL(pWidget)) {
        const char* pText = gtk_label_get_text(GTK_LABEL(pWidget));
        if (*pText) {
            const std::string translated = ToUtf8(translate(Utf8ToUtf16(pText)));
            gtk_label_set_text(GTK_LABEL(pWidget), translated.c_str());
            // The width kept for changing numbers follows the language.
            if (gtk_label_get_width_chars(GTK_LABEL(pWidget)) > 0)
                gtk_label_set_width_chars(GTK_LABEL(pWidget), static_cast<gint>(g_utf8_strlen(translated.c_str(), -1)));
        }
        return;
    }
    if (GTK_IS_CONTAINER(pWidget) && !GTK_IS_COMBO_BOX(pWidget) && !GTK_IS_TREE_VIEW(pWidget)) {
        GList* pChildren = gtk_container_get_children(GTK_CONTAINER(pWidget));
        for (GList* p = pChildren; p; p = p->next)
            TranslateWidget(GTK_WIDGET(p->data), translate);
        g_list_free(pChildren);
    }
}
} // namespace

void CGtkDialog::SetHandler(Handler handler)
{
    m_Handler = std::move(handler);
}

bool CGtkDialog::HasControl(int id) const
{
    return OnControl(m_pImpl.get(), id, false, [](SControlWidgets&) { return true; });
}

void CGtkDialog::SetTitle(const WString& text)
{
    m_RecordedTitle = text;
    if (m_pImpl)
        CallOnGtkThread([&] { gtk_window_set_title(GTK_WINDOW(m_pImpl->m_pWindow), ToUtf8(text).c_str()); });
}

WString CGtkDialog::GetTitle() const
{
    WString title = m_RecordedTitle;
    if (m_pImpl)
        CallOnGtkThread([&] { title = Utf8ToUtf16(gtk_window_get_title(GTK_WINDOW(m_pImpl->m_pWindow))); });
    return title;
}

void CGtkDialog::TranslateTexts(const std::function<WString(const WString&)>& translate)
{
    if (!m_pImpl) {
        m_RecordedTitle = translate(m_RecordedTitle);
        return;
    }
    CallOnGtkThread([&] {
        GtkWindow* pWindow = GTK_WINDOW(m_pImpl->m_pWindow);
        const char* pTitle = gtk_window_get_title(pWindow);
        if (pTitle && *pTitle)
            gtk_window_set_title(pWindow, ToUtf8(translate(Utf8ToUtf16(pTitle))).c_str());
        TranslateWidget(m_pImpl->m_pWindow, translate);
    });
}

WString CGtkDialog::GetText(int id) const
{
    return OnControl(m_pImpl.get(), id, WString(), [](SControlWidgets& control) {
        if (GTK_IS_BUTTON(control.m_pWidget))
            return Utf8ToUtf16(gtk_button_get_label(GTK_BUTTON(control.m_pWidget)));
        if (GTK_IS_LABEL(control.m_pWidget))
            return Utf8ToUtf16(gtk_label_get_text(GTK_LABEL(control.m_pWidget)));
        return WString();
    });
}

void CGtkDialog::SetText(int id, const WString& text)
{
    OnControl(m_pImpl.get(), id, 0, [&](SControlWidgets& control) {
        if (GTK_IS_BUTTON(control.m_pWidget))
            gtk_button_set_label(GTK_BUTTON(control.m_pWidget), ToUtf8(text).c_str());
        else if (GTK_IS_LABEL(control.m_pWidget))
            gtk_label_set_text(GTK_LABEL(control.m_pWidget), ToUtf8(text).c_str());
        return 0;
    });
}

bool CGtkDialog::GetCheck(int id) const
{
    return OnControl(m_pImpl.get(), id, false, [](SControlWidgets& control) {
        return GTK_IS_TOGGLE_BUTTON(control.m_pWidget) &&
            gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control.m_pWidget));
    });
}

void CGtkDialog::SetCheck(int id, bool checked)
{
    OnControl(m_pImpl.get(), id, 0, [&](SControlWidgets& control) {
        if (GTK_IS_TOGGLE_BUTTON(control.m_pWidget))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control.m_pWidget), checked);
        return 0;
    });
}

bool CGtkDialog::IsEnabled(int id) const
{
    return OnControl(m_pImpl.get(), id, false,
        [](SControlWidgets& control) { return static_cast<bool>(gtk_widget_get_sensitive(control.m_pWidget)); });
}

void CGtkDialog::Enable(int id, bool enabled)
{
    OnControl(m_pImpl.get(), id, 0, [&](SControlWidgets& control) {
        gtk_widget_set_sensitive(control.m_pWidget, enabled);
        return 0;
    });
}

void CGtkDialog::Show(int id, bool visible)
{
    OnControl(m_pImpl.get(), id, 0, [&](SControlWidgets& control) {
        gtk_widget_set_visible(control.m_pWidget, visible);
        return 0;
    });
}

void CGtkDialog::SetRange(int id, int minimum, int maximum)
{
    OnControl(m_pImpl.get(), id, 0, [&](SControlWidgets& control) {
        if (GTK_IS_RANGE(control.m_pWidget))
            gtk_range_set_range(GTK_RANGE(control.m_pWidget), minimum, maximum);
        return 0;
    });
}

void CGtkDialog::SetPos(int id, int position)
{
    OnControl(m_pImpl.get(), id, 0, [&](SControlWidgets& control) {
        if (GTK_IS_RANGE(control.m_pWidget))
            gtk_range_set_value(GTK_RANGE(control.m_pWidget), position);
        return 0;
    });
}

int CGtkDialog::GetPos(int id) const
{
    return OnControl(m_pImpl.get(), id, 0, [](SControlWidgets& control) {
        return GTK_IS_RANGE(control.m_pWidget)
            ? static_cast<int>(gtk_range_get_value(GTK_RANGE(control.m_pWidget)) + 0.5)
            : 0;
    });
}

void CGtkDialog::ClearItems(int id)
{
    OnControl(m_pImpl.get(), id, 0, [](SControlWidgets& control) {
        if (GTK_IS_COMBO_BOX_TEXT(control.m_pWidget))
            gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(control.m_pWidget));
        else if (control.m_pStore)
            gtk_list_store_clear(control.m_pStore);
        control.m_ItemData.clear();
        return 0;
    });
}

int CGtkDialog::AddItem(int id, const WString& text, int data)
{
    return OnControl(m_pImpl.get(), id, -1, [&](SControlWidgets& control) {
        if (GTK_IS_COMBO_BOX_TEXT(control.m_pWidget)) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(control.m_pWidget), ToUtf8(text).c_str());
        } else if (control.m_pStore) {
            gtk_list_store_insert_with_values(control.m_pStore, nullptr, -1, 0, ToUtf8(text).c_str(), -1);
        } else {
            return -1;
        }
        control.m_ItemData.push_back(data);
        return static_cast<int>(control.m_ItemData.size()) - 1;
    });
}

void CGtkDialog::DeleteItem(int id, int index)
{
    OnControl(m_pImpl.get(), id, 0, [&](SControlWidgets& control) {
        if (index < 0 || index >= static_cast<int>(control.m_ItemData.size()))
            return 0;
        GtkTreeIter iter;
        if (GTK_IS_COMBO_BOX_TEXT(control.m_pWidget))
            gtk_combo_box_text_remove(GTK_COMBO_BOX_TEXT(control.m_pWidget), index);
        else if (GetListIter(control, index, &iter))
            gtk_list_store_remove(control.m_pStore, &iter);
        control.m_ItemData.erase(control.m_ItemData.begin() + index);
        return 0;
    });
}

int CGtkDialog::GetItemCount(int id) const
{
    return OnControl(m_pImpl.get(), id, 0,
        [](SControlWidgets& control) { return static_cast<int>(control.m_ItemData.size()); });
}

WString CGtkDialog::GetItemText(int id, int index) const
{
    return OnControl(m_pImpl.get(), id, WString(), [&](SControlWidgets& control) {
        WString text;
        GtkTreeModel* pModel = control.m_pStore ? GTK_TREE_MODEL(control.m_pStore)
            : GTK_IS_COMBO_BOX(control.m_pWidget) ? gtk_combo_box_get_model(GTK_COMBO_BOX(control.m_pWidget))
                                                  : nullptr;
        GtkTreeIter iter;
        if (pModel && index >= 0 && gtk_tree_model_iter_nth_child(pModel, &iter, nullptr, index)) {
            gchar* pText = nullptr;
            gtk_tree_model_get(pModel, &iter, 0, &pText, -1);
            if (pText)
                text = Utf8ToUtf16(pText);
            g_free(pText);
        }
        return text;
    });
}

int CGtkDialog::GetItemData(int id, int index) const
{
    return OnControl(m_pImpl.get(), id, 0, [&](SControlWidgets& control) {
        return index >= 0 && index < static_cast<int>(control.m_ItemData.size()) ? control.m_ItemData[index] : 0;
    });
}

int CGtkDialog::GetCurSel(int id) const
{
    return OnControl(m_pImpl.get(), id, -1, [](SControlWidgets& control) {
        return GTK_IS_COMBO_BOX(control.m_pWidget) ? gtk_combo_box_get_active(GTK_COMBO_BOX(control.m_pWidget)) : -1;
    });
}

void CGtkDialog::SetCurSel(int id, int index)
{
    OnControl(m_pImpl.get(), id, 0, [&](SControlWidgets& control) {
        if (GTK_IS_COMBO_BOX(control.m_pWidget))
            gtk_combo_box_set_active(GTK_COMBO_BOX(control.m_pWidget), index);
        return 0;
    });
}

bool CGtkDialog::IsSelected(int id, int index) const
{
    return OnControl(m_pImpl.get(), id, false, [&](SControlWidgets& control) {
        GtkTreeIter iter;
        return GetListIter(control, index, &iter) &&
            gtk_tree_selection_iter_is_selected(gtk_tree_view_get_selection(control.m_pTree), &iter);
    });
}

void CGtkDialog::SetSelected(int id, int index, bool selected)
{
    OnControl(m_pImpl.get(), id, 0, [&](SControlWidgets& control) {
        GtkTreeIter iter;
        if (GetListIter(control, index, &iter)) {
            GtkTreeSelection* pSelection = gtk_tree_view_get_selection(control.m_pTree);
            if (selected)
                gtk_tree_selection_select_iter(pSelection, &iter);
            else
                gtk_tree_selection_unselect_iter(pSelection, &iter);
        }
        return 0;
    });
}

int CGtkDialog::MessageBox(const WString& text, const WString& caption, unsigned type)
{
    if (IsRecording())
        return RecordMessageBox(ToUtf8(text), ToUtf8(caption), type) ? IDOK : 0;
    if (!m_pImpl)
        return MessageBoxW(nullptr, text.c_str(), caption.c_str(), type);
    int result = 0;
    CallOnGtkThread(
        [&] { result = ShowMessageBoxHere(GTK_WINDOW(m_pImpl->m_pWindow), ToUtf8(text), ToUtf8(caption), type); });
    return result;
}

std::vector<WString> CGtkDialog::ChooseFilesToOpen(const std::vector<SFileFilter>& filters)
{
    std::vector<WString> files;
    if (!m_pImpl)
        return files;
    CallOnGtkThread([&] {
        GtkWidget* pChooser = gtk_file_chooser_dialog_new("Open", GTK_WINDOW(m_pImpl->m_pWindow),
            GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        GtkFileChooser* pFileChooser = GTK_FILE_CHOOSER(pChooser);
        gtk_file_chooser_set_select_multiple(pFileChooser, TRUE);
        gtk_file_chooser_set_local_only(pFileChooser, TRUE);
        for (const SFileFilter& filter : filters) {
            GtkFileFilter* pFilter = gtk_file_filter_new();
            gtk_file_filter_set_name(pFilter, ToUtf8(filter.m_Description).c_str());
            for (const WString& pattern : filter.m_Patterns)
                gtk_file_filter_add_pattern(pFilter, CaseInsensitiveGlob(ToUtf8(pattern)).c_str());
            gtk_file_chooser_add_filter(pFileChooser, pFilter);
            if (&filter == &filters.front())
                gtk_file_chooser_set_filter(pFileChooser, pFilter);
        }
        if (gtk_dialog_run(GTK_DIALOG(pChooser)) == GTK_RESPONSE_ACCEPT) {
            GSList* pNames = gtk_file_chooser_get_filenames(pFileChooser);
            for (GSList* p = pNames; p; p = p->next)
                files.push_back(Utf8ToUtf16(static_cast<const char*>(p->data)));
            g_slist_free_full(pNames, g_free);
        }
        gtk_widget_destroy(pChooser);
    });
    return files;
}

int CGtkDialog::RunModal()
{
    if (IsRecording()) {
        Record("Dialog\t" + OneLine(ToUtf8(m_RecordedTitle)));
        return 0;
    }
    if (!m_pImpl)
        return -1;
    CImpl& dialog = *m_pImpl;
    {
        std::lock_guard<std::mutex> lock(dialog.m_Mutex);
        dialog.m_Events.clear();
        dialog.m_bRunning = true;
        dialog.m_bEnded = false;
    }
    CallOnGtkThread([&] {
        if (dialog.m_pFirstTabStop && !gtk_window_get_focus(GTK_WINDOW(dialog.m_pWindow)))
            gtk_widget_grab_focus(dialog.m_pFirstTabStop);
        gtk_widget_show(dialog.m_pWindow);
        gtk_window_present(GTK_WINDOW(dialog.m_pWindow));
    });
    for (;;) {
        std::pair<int, EDialogEvent> event;
        {
            std::unique_lock<std::mutex> lock(dialog.m_Mutex);
            dialog.m_Changed.wait(lock, [&] { return dialog.m_bEnded || !dialog.m_Events.empty(); });
            if (dialog.m_bEnded)
                break;
            event = dialog.m_Events.front();
            dialog.m_Events.pop_front();
        }
        if (m_Handler)
            m_Handler(event.first, event.second);
    }
    CallOnGtkThread([&] { gtk_widget_hide(dialog.m_pWindow); });
    std::lock_guard<std::mutex> lock(dialog.m_Mutex);
    dialog.m_bRunning = false;
    dialog.m_Events.clear();
    return dialog.m_Result;
}

void CGtkDialog::EndDialog(int result)
{
    if (!m_pImpl)
        return;
    {
        std::lock_guard<std::mutex> lock(m_pImpl->m_Mutex);
        m_pImpl->m_Result = result;
        m_pImpl->m_bEnded = true;
    }
    m_pImpl->m_Changed.notify_all();
}

std::uint32_t CGtkDialog::GetWindowId() const
{
    std::uint32_t id = 0;
    if (m_pImpl) {
        CallOnGtkThread([&] {
            GdkWindow* pWindow = gtk_widget_get_window(m_pImpl->m_pWindow);
            if (pWindow && gtk_widget_get_visible(m_pImpl->m_pWindow) && GDK_IS_X11_WINDOW(pWindow))
                id = static_cast<std::uint32_t>(GDK_WINDOW_XID(pWindow));
        });
    }
    return id;
}

void CGtkDialog::ClickAsUser(int id)
{
    if (m_pImpl) {
        CallOnGtkThread([&] {
            if (SControlWidgets* pControl = m_pImpl->Find(id); pControl && GTK_IS_BUTTON(pControl->m_pWidget))
                gtk_button_clicked(GTK_BUTTON(pControl->m_pWidget));
        });
    }
}

void CGtkDialog::SetPosAsUser(int id, int position)
{
    if (m_pImpl) {
        CallOnGtkThread([&] {
            if (SControlWidgets* pControl = m_pImpl->Find(id); pControl && GTK_IS_RANGE(pControl->m_pWidget))
                gtk_range_set_value(GTK_RANGE(pControl->m_pWidget), position);
        });
    }
}

void CGtkDialog::ChooseAsUser(int id, int index)
{
    if (m_pImpl) {
        CallOnGtkThread([&] {
            if (SControlWidgets* pControl = m_pImpl->Find(id); pControl && GTK_IS_COMBO_BOX(pControl->m_pWidget))
                gtk_combo_box_set_active(GTK_COMBO_BOX(pControl->m_pWidget), index);
        });
    }
}

namespace
{
void FindClippedLabels(GtkWidget* pWidget, std::string* pClipped)
{
    if (!gtk_widget_get_visible(pWidget))
        return;
    if (GTK_IS_LABEL(pWidget)) {
        int natural = 0;
        gtk_widget_get_preferred_width(pWidget, nullptr, &natural);
        // The natural width counts the margins, the allocation does not.
        natural -= gtk_widget_get_margin_start(pWidget) + gtk_widget_get_margin_end(pWidget);
        GtkAllocation allocation;
        gtk_widget_get_allocation(pWidget, &allocation);
        if (allocation.width < natural && *gtk_label_get_text(GTK_LABEL(pWidget))) {
            *pClipped += std::string(gtk_label_get_text(GTK_LABEL(pWidget))) + " (" + std::to_string(allocation.width) +
                " of " + std::to_string(natural) + ")\n";
        }
        return;
    }
    if (GTK_IS_CONTAINER(pWidget)) {
        GList* pChildren = gtk_container_get_children(GTK_CONTAINER(pWidget));
        for (GList* p = pChildren; p; p = p->next)
            FindClippedLabels(GTK_WIDGET(p->data), pClipped);
        g_list_free(pChildren);
    }
}
} // namespace

bool CGtkDialog::AreTextsUnclipped(std::string* pClipped) const
{
    std::string clipped;
    if (m_pImpl)
        CallOnGtkThread([&] { FindClippedLabels(m_pImpl->m_pWindow, &clipped); });
    if (pClipped)
        *pClipped = clipped;
    return clipped.empty();
}
