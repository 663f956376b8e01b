// A template dialog's window on GTK 3: one GtkGrid, group boxes as frames drawn
// behind the rows they hold (so the tab order can cross groups as the
// template's does), every control registered under its id.
#include "DialogWindow.h"

#include "UiThread.h"
#include "diag.h"
#include "icon.h"

#include <gdk/gdkx.h>

#include <X11/Xlib.h>

namespace
{
// The icon id whose every size SetIcon loads; if none loads, the window gets an empty icon list
// and a log line.
constexpr unsigned int kDialogIcon = 100;
// "MS Shell Dlg" 8: a dialog unit is a quarter of the average character width
// and an eighth of the height, about 1.5 by 1.6 pixels at 96 dpi.
int HorizontalPixels(int units)
{
    // Integer arithmetic truncates: 50 units give 75 pixels, 7 give 10.
    return units * 3 / 2;
}
int VerticalPixels(int units)
{
    // 8 units give 13 pixels, 100 give 162.
    return units * 13 / 8;
}
// Pixels between a frame's line and the controls inside it; halved at the top and bottom, and a
// group's title gets half and a quarter (5 and 2).
constexpr int kFrameInset = 10;

// The top-level ancestor of a window of our screen; 0 for a window that is gone
// or not ours to own.
Window TopLevelAncestor(GdkDisplay* pDisplay, Window window)
{
    // A display that is not X11 has no X window ids to walk, so there is no owner.
    if (!window || !GDK_IS_X11_DISPLAY(pDisplay))
        return 0;
    Display* pX = GDK_DISPLAY_XDISPLAY(pDisplay);
    const Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_display_get_default_screen(pDisplay)));
    // XQueryTree on a window that has gone raises an X error; the trap catches it instead of
    // letting it end the program.
    gdk_x11_display_error_trap_push(pDisplay);
    Window current = window;
    Window found = 0;
    // The walk is capped at 64 levels.
    for (int depth = 0; depth < 64; ++depth) {
        Window rootOut = 0;
        Window parent = 0;
        Window* pChildren = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(pX, current, &rootOut, &parent, &pChildren, &count))
            break;
        // Only the parent is needed, so the child list is freed at once.
        if (pChildren)
            XFree(pChildren);
        // A window on another screen, or the root itself, has no top-level ancestor here.
        if (rootOut != root || current == root)
            break;
        // The window directly under the root is the top level the owner relation needs.
        if (parent == root) {
            found = current;
            break;
        }
        current = parent;
    }
    // Any X error during the walk means the parents read may be wrong, so nothing is returned.
    if (gdk_x11_display_error_trap_pop(pDisplay))
        found = 0;
    return found;
}
} // namespace

CGtkDialog::CImpl::CImpl(const SDialogTemplate& dialogTemplate, CImpl* pOwner, std::uint32_t ownerWindow)
{
    // Build comes first so that m_pWindow exists; an owner dialog of this process is preferred to
    // a foreign X window id.
    Build(dialogTemplate);
    if (pOwner)
        gtk_window_set_transient_for(GTK_WINDOW(m_pWindow), GTK_WINDOW(pOwner->m_pWindow));
    else
        SetForeignOwner(ownerWindow);
}

CGtkDialog::CImpl::~CImpl()
{
    // The held keys are copies this object owns, so they are freed before the window goes.
    DropHeldKeys();
    gtk_widget_destroy(m_pWindow);
    if (m_pForeignOwner)
        g_object_unref(m_pForeignOwner);
}

void CGtkDialog::CImpl::Connect(GtkWidget* pWidget, const char* pSignal, int id, GCallback callback)
{
    // Each connection owns a heap SSignalTarget that carries the dialog and the control id; GLib
    // deletes it through the destroy notify when the handler is disconnected.
    auto* pTarget = new SSignalTarget{this, id};
    g_signal_connect_data(
        pWidget, pSignal, callback, pTarget,
        [](gpointer pData, GClosure*) { delete static_cast<SSignalTarget*>(pData); }, GConnectFlags(0));
}

void CGtkDialog::CImpl::OnClicked(GtkWidget*, SSignalTarget* pTarget)
{
    // Serves push buttons and check box toggles alike; toggles made by the code while CFilling is
    // alive are dropped by Post.
    pTarget->m_pDialog->Post(pTarget->m_Id, EDialogEvent::Clicked);
}

void CGtkDialog::CImpl::OnComboChanged(GtkComboBox* pCombo, SSignalTarget* pTarget)
{
    // The combo also emits changed with -1 when its selection is cleared; only a real choice
    // becomes an event.
    if (gtk_combo_box_get_active(pCombo) >= 0)
        pTarget->m_pDialog->Post(pTarget->m_Id, EDialogEvent::SelectionChosen);
}

void CGtkDialog::CImpl::OnValueChanged(GtkRange*, SSignalTarget* pTarget)
{
    pTarget->m_pDialog->Post(pTarget->m_Id, EDialogEvent::Scrolled);
}

gboolean CGtkDialog::CImpl::OnDelete(GtkWidget*, GdkEvent*, CImpl* pDialog)
{
    pDialog->Post(0, EDialogEvent::Close);
    // TRUE keeps GTK from destroying the window; the close becomes an event with id 0 for the
    // dialog's logic to act on.
    return TRUE;
}

bool CGtkDialog::CImpl::HoldKey(GdkEventKey* pEvent)
{
    // A replayed key must pass, or it would be held again and never reach its widget.
    if (m_bReplaying)
        return false;
    // With nothing held, a key is held only while an event is queued or being handled; once one
    // key is held, every later key is held too, so their order is kept.
    if (m_HeldKeys.empty()) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Events.empty() && !m_bHandling)
            return false;
    }
    // GTK frees the event after dispatch, so a copy is kept.
    m_HeldKeys.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(pEvent)));
    return true;
}

void CGtkDialog::CImpl::ReplayHeldKeys()
{
    while (!m_HeldKeys.empty()) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Stops as soon as a replayed key has raised a new event or the handler is running;
            // the rest wait for the next call.
            if (!m_Events.empty() || m_bHandling)
                return;
        }
        GdkEvent* pEvent = m_HeldKeys.front();
        m_HeldKeys.pop_front();
        m_bReplaying = true;
        gtk_main_do_event(pEvent);
        m_bReplaying = false;
        gdk_event_free(pEvent);
    }
}

void CGtkDialog::CImpl::DropHeldKeys()
{
    for (GdkEvent* pEvent : m_HeldKeys)
        gdk_event_free(pEvent);
    m_HeldKeys.clear();
}

gboolean CGtkDialog::CImpl::OnKeyRelease(GtkWidget*, GdkEventKey* pEvent, CImpl* pDialog)
{
    // Releases are held along with presses so each key's press and release replay in order.
    return pDialog->HoldKey(pEvent);
}

gboolean CGtkDialog::CImpl::OnKeyPress(GtkWidget* pWindow, GdkEventKey* pEvent, CImpl* pDialog)
{
    // TRUE stops GTK from handling a held key now.
    if (pDialog->HoldKey(pEvent))
        return TRUE;
    if (pEvent->keyval == GDK_KEY_Escape) {
        pDialog->Post(0, EDialogEvent::Close);
        return TRUE;
    }
    // Return presses the default button unless a push button has the focus,
    // as in a Windows dialog (GTK would toggle a focused check box).
    if (pEvent->keyval == GDK_KEY_Return || pEvent->keyval == GDK_KEY_KP_Enter || pEvent->keyval == GDK_KEY_ISO_Enter) {
        GtkWidget* pFocus = gtk_window_get_focus(GTK_WINDOW(pWindow));
        // FALSE lets GTK activate the focused push button itself.
        if (pFocus && GTK_IS_BUTTON(pFocus) && !GTK_IS_TOGGLE_BUTTON(pFocus))
            return FALSE;
        // With no default button or an insensitive one nothing is clicked, but the key is still
        // swallowed so it never reaches the focused control.
        if (GtkWidget* pDefault = gtk_window_get_default_widget(GTK_WINDOW(pWindow))) {
            if (gtk_widget_is_sensitive(pDefault))
                gtk_button_clicked(GTK_BUTTON(pDefault));
        }
        return TRUE;
    }
    return FALSE;
}

GtkWidget* CGtkDialog::CImpl::MakeControl(const SDialogControl& control)
{
    const std::string text = Utf16ToUtf8(control.m_Text);
    SControlWidgets widgets;
    widgets.m_Kind = control.m_Kind;
    GtkWidget* pWidget = nullptr;
    switch (control.m_Kind) {
    case EControlKind::PushButton:
    case EControlKind::DefaultButton:
        pWidget = gtk_button_new_with_label(text.c_str());
        Connect(pWidget, "clicked", control.m_Id, G_CALLBACK(&CImpl::OnClicked));
        // The default button becomes the window's default widget, which OnKeyPress clicks on
        // Return.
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
        // Values run 0 to 100 in steps of 1, with 20 for a page.
        pWidget = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
        gtk_scale_set_draw_value(GTK_SCALE(pWidget), FALSE);
        // No digits after rounding, so a drag only lands on whole values.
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
        // The tree view holds its own reference, so dropping this one leaves the tree owning the
        // store; m_pStore stays valid while the tree lives.
        g_object_unref(widgets.m_pStore);
        widgets.m_pTree = GTK_TREE_VIEW(pTree);
        gtk_tree_view_set_headers_visible(widgets.m_pTree, FALSE);
        gtk_tree_view_insert_column_with_attributes(
            widgets.m_pTree, 0, "", gtk_cell_renderer_text_new(), "text", 0, nullptr);
        gtk_tree_selection_set_mode(gtk_tree_view_get_selection(widgets.m_pTree), GTK_SELECTION_MULTIPLE);
        // The scrolled window is the widget placed, enabled and focused; the tree and store are
        // kept in the map for list operations.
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
    // Only the dimensions given are converted; -1 keeps the natural size. A minimum width of 100
    // units requests 150 pixels.
    if (control.m_MinWidth > 0 || control.m_MinHeight > 0) {
        gtk_widget_set_size_request(pWidget, control.m_MinWidth > 0 ? HorizontalPixels(control.m_MinWidth) : -1,
            control.m_MinHeight > 0 ? VerticalPixels(control.m_MinHeight) : -1);
    }
    widgets.m_pWidget = pWidget;
    // Controls with id 0 are not registered, so Find cannot reach them; a repeated non-zero id
    // replaces the earlier entry.
    if (control.m_Id != 0)
        m_Controls[control.m_Id] = widgets;
    return pWidget;
}

void CGtkDialog::CImpl::Build(const SDialogTemplate& dialogTemplate)
{
    m_pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_pWindow), Utf16ToUtf8(dialogTemplate.m_Caption).c_str());
    gtk_window_set_type_hint(GTK_WINDOW(m_pWindow),
        dialogTemplate.m_bToolWindow ? GDK_WINDOW_TYPE_HINT_UTILITY : GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_modal(GTK_WINDOW(m_pWindow), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(m_pWindow), FALSE);
    gtk_window_set_position(GTK_WINDOW(m_pWindow), GTK_WIN_POS_CENTER);
    SetIcon();
    // The window's signals get this directly, with no SSignalTarget.
    g_signal_connect(m_pWindow, "delete-event", G_CALLBACK(&CImpl::OnDelete), this);
    g_signal_connect(m_pWindow, "key-press-event", G_CALLBACK(&CImpl::OnKeyPress), this);
    g_signal_connect(m_pWindow, "key-release-event", G_CALLBACK(&CImpl::OnKeyRelease), this);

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
        // The frame has no title of its own; the group's text becomes a separate label placed in
        // the group's first row.
        GtkWidget* pFrame = gtk_frame_new(nullptr);
        gtk_grid_attach(GTK_GRID(pGrid), pFrame, group.m_Column, group.m_Row, group.m_ColumnSpan, group.m_RowSpan);
    }
    GList* pFocusChain = nullptr;
    m_pFirstTabStop = nullptr;
    for (const SDialogControl& control : controls) {
        // A group box with no text and no id is only its frame.
        if (control.m_Kind == EControlKind::GroupBox && control.m_Text.empty() && control.m_Id == 0)
            continue;
        GtkWidget* pWidget = MakeControl(control);
        // Margins are set before the widget is attached.
        PlaceInGroups(controls, control, pWidget);
        // A group's title takes its first row only.
        const int rowSpan = control.m_Kind == EControlKind::GroupBox ? 1 : control.m_RowSpan;
        gtk_grid_attach(GTK_GRID(pGrid), pWidget, control.m_Column, control.m_Row, control.m_ColumnSpan, rowSpan);
        // Labels and group titles are never tab stops; the rest join the focus chain in template
        // order.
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
    // Only the grid and its children are shown here; the window itself stays hidden.
    gtk_widget_show_all(pGrid);
}

// Keeps a control off the lines of the frames around it.
void CGtkDialog::CImpl::PlaceInGroups(
    const std::vector<SDialogControl>& controls, const SDialogControl& control, GtkWidget* pWidget)
{
    // Every group box whose cells hold the control's top-left cell adds margins on the sides the
    // control shares with it. A group on rows 2–4 and columns 0–1 gives a one-cell control at row
    // 4, column 1 an end margin of 10 and a bottom margin of 5.
    for (const SDialogControl& group : controls) {
        // A group's own title label takes its margins from MakeControl, not from its own frame.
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

void CGtkDialog::CImpl::SetIcon()
{
    GList* pIcons = nullptr;
    for (const int size : GetIconSizes(kDialogIcon)) {
        SIconPixels pixels;
        // A size is used only if its loaded width matches the size asked for.
        if (LoadIconPixels(kDialogIcon, size, &pixels) && pixels.m_Width == size)
            pIcons = g_list_append(pIcons, MakeIconPixbuf(pixels));
    }
    if (!pIcons)
        PlatformLog("Dialog: the program has no icon " + std::to_string(kDialogIcon));
    gtk_window_set_icon_list(GTK_WINDOW(m_pWindow), pIcons);
    // The list's references are dropped once the list has been handed to the window.
    g_list_free_full(pIcons, g_object_unref);
}

void CGtkDialog::CImpl::SetForeignOwner(std::uint32_t ownerWindow)
{
    // An id of 0 means the dialog has no foreign owner.
    if (!ownerWindow)
        return;
    GdkDisplay* pDisplay = gtk_widget_get_display(m_pWindow);
    // The owner is raised to its top-level ancestor, since the dialog is made transient for that
    // top-level window and not for the child window given.
    const Window topLevel = TopLevelAncestor(pDisplay, ownerWindow);
    if (!topLevel) {
        PlatformLog("Dialog: owner window " + std::to_string(ownerWindow) + " is not there; no owner");
        return;
    }
    // The window can vanish between the walk and this call; the error is ignored and a null result
    // is checked below.
    gdk_x11_display_error_trap_push(pDisplay);
    m_pForeignOwner = gdk_x11_window_foreign_new_for_display(pDisplay, topLevel);
    gdk_x11_display_error_trap_pop_ignored(pDisplay);
    if (!m_pForeignOwner)
        return;
    // The dialog needs its GdkWindow before it can be made transient, so it is realized first.
    gtk_widget_realize(m_pWindow);
    gdk_window_set_transient_for(gtk_widget_get_window(m_pWindow), m_pForeignOwner);
}
