// Template dialogs: the calls on a dialog, each run on the GTK thread, and the
// modal run on the caller's thread.
#include "dialog.h"

#include "DialogWindow.h"
#include "UiThread.h"
#include "ui.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace
{
// Windows filters ignore case, GTK globs do not: "*.mp3" becomes "*.[mM][pP]3".
std::string CaseInsensitiveGlob(const std::string& pattern)
{
    // Letters outside ASCII pass through unchanged, as do '*', '?' and any brackets already in the
    // pattern; "a1" becomes "[aA]1".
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

std::string ToUtf8(const WString& text)
{
    return Utf16ToUtf8(text);
}
} // namespace

// When recording, or when the GTK thread cannot start, m_pImpl stays null. The title then lives
// only in m_RecordedTitle, and every control call returns its fallback.
CGtkDialog::CGtkDialog(const SDialogTemplate& dialogTemplate, CGtkDialog* pOwner, std::uint32_t ownerWindow)
    : m_RecordedTitle(dialogTemplate.m_Caption)
{
    if (IsRecording() || !StartGtkThread())
        return;
    // The owner's CImpl is looked up here, and the widgets are built on the GTK thread. Like every
    // call in this file, the lambda captures locals by reference, and its result is used once
    // CallOnGtkThread returns.
    CImpl* pOwnerImpl = pOwner ? pOwner->m_pImpl.get() : nullptr;
    CallOnGtkThread([&] { m_pImpl = std::make_unique<CImpl>(dialogTemplate, pOwnerImpl, ownerWindow); });
}

CGtkDialog::~CGtkDialog()
{
    // The widgets are torn down on the GTK thread, where they were built.
    if (m_pImpl)
        CallOnGtkThread([this] { m_pImpl.reset(); });
}

namespace
{
// Runs work on the GTK thread over the control, when there is one.
template <typename TResult, typename TWork>
TResult OnControl(CGtkDialog::CImpl* pImpl, int id, TResult fallback, TWork work)
{
    // fallback is the answer when there is no CImpl or no control of that id, so a wrong id goes
    // unnoticed. Setters pass 0 only because the template needs a value to return.
    TResult result = fallback;
    if (!pImpl)
        return result;
    CallOnGtkThread([&] {
        if (SControlWidgets* pControl = pImpl->Find(id)) {
            // Every call through OnControl holds a CFilling while work runs.
            CGtkDialog::CImpl::CFilling filling(*pImpl);
            result = work(*pControl);
        }
    });
    return result;
}

bool GetListIter(const SControlWidgets& control, int index, GtkTreeIter* pIter)
{
    // False without a list store, for a negative index, or past the last row.
    return control.m_pStore && index >= 0 &&
        gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(control.m_pStore), pIter, nullptr, index);
}

void TranslateWidget(GtkWidget* pWidget, const std::function<WString(const WString&)>& translate)
{
    // A GtkButton is itself a container holding its label. The walk therefore stops at the button,
    // so that label is not translated twice.
    if (GTK_IS_BUTTON(pWidget) && gtk_button_get_label(GTK_BUTTON(pWidget))) {
        const char* pText = gtk_button_get_label(GTK_BUTTON(pWidget));
        // Empty texts are left alone and are never passed to translate.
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
    // Combo boxes and tree views are not entered, so their item texts stay as they are.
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
    // True exactly when Find knows the id; false whenever there is no CImpl.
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
    // With a window, the title is read back from GTK. A translation applied by TranslateTexts
    // therefore shows here, although m_RecordedTitle keeps the old text.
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
        // An unset or empty title is not passed to translate.
        if (pTitle && *pTitle)
            gtk_window_set_title(pWindow, ToUtf8(translate(Utf8ToUtf16(pTitle))).c_str());
        TranslateWidget(m_pImpl->m_pWindow, translate);
    });
}

WString CGtkDialog::GetText(int id) const
{
    // Button text is checked before label text; any other kind of control reads as empty.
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
        // Check boxes and radio buttons are toggle buttons in GTK; any other control reads as
        // unchecked.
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
    // gtk_widget_get_sensitive gives the control's own flag, so a control inside a disabled
    // container still reads as enabled.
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
        // Only GtkRange widgets, such as scales, take a range; the ints become the range's
        // doubles.
        if (GTK_IS_RANGE(control.m_pWidget))
            gtk_range_set_range(GTK_RANGE(control.m_pWidget), minimum, maximum);
        return 0;
    });
}

void CGtkDialog::SetPos(int id, int position)
{
    OnControl(m_pImpl.get(), id, 0, [&](SControlWidgets& control) {
        // GTK clamps the value into the range set by SetRange.
        if (GTK_IS_RANGE(control.m_pWidget))
            gtk_range_set_value(GTK_RANGE(control.m_pWidget), position);
        return 0;
    });
}

int CGtkDialog::GetPos(int id) const
{
    return OnControl(m_pImpl.get(), id, 0, [](SControlWidgets& control) {
        // Rounds half up for positive values: 2.5 gives 3 and 2.4 gives 2. A negative value is
        // truncated toward zero after adding 0.5, so -2.6 gives -2.
        return GTK_IS_RANGE(control.m_pWidget)
            ? static_cast<int>(gtk_range_get_value(GTK_RANGE(control.m_pWidget)) + 0.5)
            : 0;
    });
}

void CGtkDialog::ClearItems(int id)
{
    OnControl(m_pImpl.get(), id, 0, [](SControlWidgets& control) {
        // Text combo boxes are emptied through their own call and list controls through their
        // store. m_ItemData is cleared in every case, so it stays parallel to the rows.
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
        // Appends at the end (position -1), with the text in column 0. A control with neither kind
        // of list returns -1 and stores no data.
        if (GTK_IS_COMBO_BOX_TEXT(control.m_pWidget)) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(control.m_pWidget), ToUtf8(text).c_str());
        } else if (control.m_pStore) {
            gtk_list_store_insert_with_values(control.m_pStore, nullptr, -1, 0, ToUtf8(text).c_str(), -1);
        } else {
            return -1;
        }
        control.m_ItemData.push_back(data);
        // The new item's index, valid while m_ItemData holds one entry per row: after two items,
        // the third add returns 2.
        return static_cast<int>(control.m_ItemData.size()) - 1;
    });
}

void CGtkDialog::DeleteItem(int id, int index)
{
    OnControl(m_pImpl.get(), id, 0, [&](SControlWidgets& control) {
        // The bounds come from m_ItemData, not from the widget. The row and its data are removed
        // at the same index to keep the two aligned.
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
    // Counted from m_ItemData, not from the widget's model.
    return OnControl(
        m_pImpl.get(), id, 0, [](SControlWidgets& control) { return static_cast<int>(control.m_ItemData.size()); });
}

WString CGtkDialog::GetItemText(int id, int index) const
{
    return OnControl(m_pImpl.get(), id, WString(), [&](SControlWidgets& control) {
        WString text;
        // A list's own store is preferred, otherwise a combo box's model; column 0 is read either
        // way.
        GtkTreeModel* pModel = control.m_pStore   ? GTK_TREE_MODEL(control.m_pStore)
            : GTK_IS_COMBO_BOX(control.m_pWidget) ? gtk_combo_box_get_model(GTK_COMBO_BOX(control.m_pWidget))
                                                  : nullptr;
        GtkTreeIter iter;
        if (pModel && index >= 0 && gtk_tree_model_iter_nth_child(pModel, &iter, nullptr, index)) {
            gchar* pText = nullptr;
            gtk_tree_model_get(pModel, &iter, 0, &pText, -1);
            if (pText)
                text = Utf8ToUtf16(pText);
            // g_free accepts null, so a row without text needs no separate branch.
            g_free(pText);
        }
        return text;
    });
}

int CGtkDialog::GetItemData(int id, int index) const
{
    return OnControl(m_pImpl.get(), id, 0, [&](SControlWidgets& control) {
        // An index out of range gives 0, the same as an item stored with data 0.
        return index >= 0 && index < static_cast<int>(control.m_ItemData.size()) ? control.m_ItemData[index] : 0;
    });
}

int CGtkDialog::GetCurSel(int id) const
{
    return OnControl(m_pImpl.get(), id, -1, [](SControlWidgets& control) {
        // -1 when nothing is chosen or when the control is not a combo box.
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
        // Uses both the control's store and its tree view; a row out of range reads as not
        // selected.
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
    // While recording, the box is only logged: IDOK when RecordMessageBox reports success, else 0.
    if (IsRecording())
        return RecordMessageBox(ToUtf8(text), ToUtf8(caption), type) ? IDOK : 0;
    // Without a window, the plain message box is shown with no owner.
    if (!m_pImpl)
        return MessageBoxW(nullptr, text.c_str(), caption.c_str(), type);
    int result = 0;
    CallOnGtkThread(
        [&] { result = ShowMessageBoxHere(GTK_WINDOW(m_pImpl->m_pWindow), ToUtf8(text), ToUtf8(caption), type); });
    return result;
}

std::vector<WString> CGtkDialog::ChooseFilesToOpen(const std::vector<SFileFilter>& filters)
{
    // Empty when there is no window or when the user cancels.
    std::vector<WString> files;
    if (!m_pImpl)
        return files;
    CallOnGtkThread([&] {
        GtkWidget* pChooser = gtk_file_chooser_dialog_new("Open", GTK_WINDOW(m_pImpl->m_pWindow),
            GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        GtkFileChooser* pFileChooser = GTK_FILE_CHOOSER(pChooser);
        // Several files may be picked. Only local files are offered, so the names returned are
        // paths.
        gtk_file_chooser_set_select_multiple(pFileChooser, TRUE);
        gtk_file_chooser_set_local_only(pFileChooser, TRUE);
        for (const SFileFilter& filter : filters) {
            GtkFileFilter* pFilter = gtk_file_filter_new();
            gtk_file_filter_set_name(pFilter, ToUtf8(filter.m_Description).c_str());
            for (const WString& pattern : filter.m_Patterns)
                gtk_file_filter_add_pattern(pFilter, CaseInsensitiveGlob(ToUtf8(pattern)).c_str());
            gtk_file_chooser_add_filter(pFileChooser, pFilter);
            // Compared by address, so only the first filter becomes the active one, even if a
            // later filter equals it.
            if (&filter == &filters.front())
                gtk_file_chooser_set_filter(pFileChooser, pFilter);
        }
        // gtk_dialog_run blocks in its own main loop on the GTK thread until the chooser is
        // answered.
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
    // While recording, the dialog is only logged by its title and 0 is returned; without a window
    // the result is -1.
    if (IsRecording()) {
        Record("Dialog\t" + OneLine(ToUtf8(m_RecordedTitle)));
        return 0;
    }
    if (!m_pImpl)
        return -1;
    CImpl& dialog = *m_pImpl;
    {
        // Reset under the lock before the window shows, so an end or events left from an earlier
        // run do not carry into this one. An EndDialog called before RunModal is wiped here.
        std::lock_guard<std::mutex> lock(dialog.m_Mutex);
        dialog.m_Events.clear();
        dialog.m_bRunning = true;
        dialog.m_bEnded = false;
    }
    CallOnGtkThread([&] {
        // The first tab stop gets focus only if GTK has not already put it on some widget.
        if (dialog.m_pFirstTabStop && !gtk_window_get_focus(GTK_WINDOW(dialog.m_pWindow)))
            gtk_widget_grab_focus(dialog.m_pFirstTabStop);
        gtk_widget_show(dialog.m_pWindow);
        gtk_window_present(GTK_WINDOW(dialog.m_pWindow));
    });
    for (;;) {
        std::pair<int, EDialogEvent> event;
        {
            std::unique_lock<std::mutex> lock(dialog.m_Mutex);
            // An end wins over queued events: once m_bEnded is set the loop leaves, and events
            // still waiting are discarded below.
            dialog.m_Changed.wait(lock, [&] { return dialog.m_bEnded || !dialog.m_Events.empty(); });
            if (dialog.m_bEnded)
                break;
            event = dialog.m_Events.front();
            dialog.m_Events.pop_front();
            // The handler runs outside the lock and may call EndDialog, which takes m_Mutex;
            // holding the lock across it would deadlock. m_bHandling marks that span instead.
            dialog.m_bHandling = true;
        }
        if (m_Handler)
            m_Handler(event.first, event.second);
        bool bDone = false;
        {
            std::lock_guard<std::mutex> lock(dialog.m_Mutex);
            dialog.m_bHandling = false;
            // Held keys are replayed only once the queue is drained and the dialog has not ended,
            // that is, after the last pending event.
            bDone = dialog.m_Events.empty() && !dialog.m_bEnded;
        }
        if (bDone)
            CallOnGtkThread([&] { dialog.ReplayHeldKeys(); });
    }
    CallOnGtkThread([&] {
        // Keys typed after the end belong to no dialog.
        dialog.DropHeldKeys();
        gtk_widget_hide(dialog.m_pWindow);
    });
    // m_Result is read under the same lock that EndDialog writes it under.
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
    // Notified after the lock is released; RunModal's wait then wakes and leaves its loop on
    // m_bEnded.
    m_pImpl->m_Changed.notify_all();
}

std::uint32_t CGtkDialog::GetWindowId() const
{
    std::uint32_t id = 0;
    if (m_pImpl) {
        CallOnGtkThread([&] {
            GdkWindow* pWindow = gtk_widget_get_window(m_pImpl->m_pWindow);
            // 0 while the window is hidden or not realized, or when GDK is not on X11.
            if (pWindow && gtk_widget_get_visible(m_pImpl->m_pWindow) && GDK_IS_X11_WINDOW(pWindow))
                id = static_cast<std::uint32_t>(GDK_WINDOW_XID(pWindow));
        });
    }
    return id;
}

// Emits the button's clicked signal as a user's click would. Unlike the setters above, it holds no
// CFilling, and so does SetPosAsUser and ChooseAsUser.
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
    // Hidden widgets and everything inside them are skipped.
    if (!gtk_widget_get_visible(pWidget))
        return;
    if (GTK_IS_LABEL(pWidget)) {
        int natural = 0;
        gtk_widget_get_preferred_width(pWidget, nullptr, &natural);
        // The natural width counts the margins, the allocation does not.
        natural -= gtk_widget_get_margin_start(pWidget) + gtk_widget_get_margin_end(pWidget);
        GtkAllocation allocation;
        gtk_widget_get_allocation(pWidget, &allocation);
        // Example: a label with natural width 120 and margins of 6 and 6 needs 108; allocated 100,
        // it is listed as "Text (100 of 108)". Empty labels are never listed.
        if (allocation.width < natural && *gtk_label_get_text(GTK_LABEL(pWidget))) {
            *pClipped += std::string(gtk_label_get_text(GTK_LABEL(pWidget))) + " (" + std::to_string(allocation.width) +
                " of " + std::to_string(natural) + ")\n";
        }
        return;
    }
    // Labels inside buttons are reached too, since buttons are containers.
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
    // *pClipped is overwritten even when nothing is clipped; with no window the answer is true.
    if (pClipped)
        *pClipped = clipped;
    return clipped.empty();
}
