// What the front end's dialogs need from the windowing toolkit: a dialog made
// from a template whose controls are addressed by their control ids, as the
// dialog logic addresses Win32 controls. The GTK kit in platform/ui implements
// it; tests use a fake. Header only, so any layer may implement it.
//
// Rules every implementation keeps:
// - An id the template lacks (2003 has no 1001, 1012, 1030, 1031) is a null
//   control: setters do nothing, GetCheck/GetPos read 0, GetText reads "",
//   GetCurSel reads -1, item counts read 0.
// - The handler is called for changes the user makes, never for changes made
//   through this interface (filling the controls posts and writes nothing).
// - The view's state follows the user's change before the handler runs: a
//   clicked check box already reads its new state, a moved slider its new
//   position, a chosen list entry its new selection.
// - Handlers run on the thread that called RunModal, and the logic calls the
//   view from that thread only.
#pragma once

#include "shared/Translator.h"
#include "platform/wstr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Templates the kit knows.
constexpr int kSettingsDialogTemplate = 2003;
constexpr int kPlaylistDialogTemplate = 162;

// What the user did to a control.
enum class EViewEvent
{
    // A push button pressed or a check box toggled (BN_CLICKED).
    Clicked,
    // An entry of a drop-down list chosen (CBN_SELENDOK).
    SelectionChosen,
    // A slider moved, once per new position (WM_HSCROLL).
    Scrolled,
    // The dialog's close box or Escape outside a button (WM_CLOSE); control id 0.
    Close,
};

// Results of MessageBox: the Win32 numbers.
constexpr unsigned kViewMbIconError = 0x10;

class IDialogView : public ITranslatableWindow
{
public:
    using Handler = std::function<void(int controlId, EViewEvent event)>;

    virtual ~IDialogView() = default;

    virtual void SetHandler(Handler handler) = 0;
    // False for a null control.
    virtual bool HasControl(int id) const = 0;

    virtual void SetTitle(const WString& text) = 0;

    // Label, button or check box text.
    virtual WString GetText(int id) const = 0;
    virtual void SetText(int id, const WString& text) = 0;

    virtual bool GetCheck(int id) const = 0;
    virtual void SetCheck(int id, bool checked) = 0;

    virtual bool IsEnabled(int id) const = 0;
    virtual void Enable(int id, bool enabled) = 0;
    virtual void Show(int id, bool visible) = 0;

    // Sliders.
    virtual void SetRange(int id, int minimum, int maximum) = 0;
    // Clamped to the range.
    virtual void SetPos(int id, int position) = 0;
    virtual int GetPos(int id) const = 0;

    // Drop-down lists (single selection) and the playlist's list (several
    // selected at once). Items keep the order they were added in; each carries
    // an integer of the logic's own (the Win32 item data).
    virtual void ClearItems(int id) = 0;
    // Appends; returns the new item's index (-1 for a null control).
    virtual int AddItem(int id, const WString& text, int data) = 0;
    virtual void DeleteItem(int id, int index) = 0;
    virtual int GetItemCount(int id) const = 0;
    virtual WString GetItemText(int id, int index) const = 0;
    virtual int GetItemData(int id, int index) const = 0;
    // Drop-down lists: -1 selects nothing.
    virtual int GetCurSel(int id) const = 0;
    virtual void SetCurSel(int id, int index) = 0;
    // The playlist's list.
    virtual bool IsSelected(int id, int index) const = 0;
    virtual void SetSelected(int id, int index, bool selected) = 0;

    // A box over this dialog, waiting for the user; caption "Error!" and
    // kViewMbIconError for errors. Returns the Win32 button id (IDOK 1).
    virtual int MessageBox(const WString& text, const WString& caption, unsigned type) = 0;

    // Shows the dialog and returns EndDialog's result once the user is done.
    virtual int RunModal() = 0;
    virtual void EndDialog(int result) = 0;
};

// One row of the open-file dialog's filter list.
struct CFileFilter
{
    WString m_Description;
    // "*.mp3" and the like; matched whatever the letter case.
    std::vector<WString> m_Patterns;
};

// The open-file dialog: several existing files, in the order the dialog lists
// them; nothing when the user cancels.
class IFileChooser
{
public:
    virtual ~IFileChooser() = default;
    // The first filter is preselected.
    virtual std::vector<WString> ChooseFiles(IDialogView& owner, const std::vector<CFileFilter>& filters) = 0;
};

// Makes the dialogs' views.
class IDialogKit
{
public:
    virtual ~IDialogKit() = default;
    // A dialog from the template, not shown yet. pOwner: the dialog it opens
    // over; without one, ownerWindow (an X window id, 0: none) becomes its
    // transient parent when it is a live window.
    virtual std::unique_ptr<IDialogView> CreateDialog(int templateId, IDialogView* pOwner, std::uint32_t ownerWindow) = 0;
    virtual IFileChooser& GetFileChooser() = 0;
};
