// Modal dialogs from a template, built and shown with GTK 3 by the ui module's
// thread. The template is data (controls in tab order, each on a grid cell);
// the dialog's logic sees only control ids, as a Windows dialog procedure does:
// an id the template lacks is a null control (setters do nothing, reads give
// 0, "" or -1), and changes made through this class never come back as events.
// Every call may come from any thread; RunModal passes the user's changes to
// its handler on the thread that called it, while the GTK thread keeps the
// dialog alive. Keys typed while the handler still works on a change wait for
// it, so they meet the controls as the handler left them.
#pragma once

#include "platform/wstr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class EControlKind
{
    PushButton,
    DefaultButton,
    CheckBox,
    DropDownList,
    TrackBar,
    Label,
    RightLabel,
    // A frame around rows [m_Row, m_Row + m_RowSpan); its title, when it has
    // one, stands in its first row.
    GroupBox,
    // One column of texts, no header, several selectable, scrolling both ways.
    ListView,
};

struct SDialogControl
{
    // 0: a control the code never addresses (its text is still translated).
    int m_Id = 0;
    EControlKind m_Kind = EControlKind::Label;
    WString m_Text;
    int m_Row = 0;
    int m_Column = 0;
    int m_RowSpan = 1;
    int m_ColumnSpan = 1;
    // Least size in dialog units (as the template gives it); 0: natural.
    int m_MinWidth = 0;
    int m_MinHeight = 0;
};

struct SDialogTemplate
{
    WString m_Caption;
    // Template order, which is the tab order.
    std::vector<SDialogControl> m_Controls;
    // A tool window's frame.
    bool m_bToolWindow = false;
};

// What the user did (the Windows notifications they stand for).
enum class EDialogEvent
{
    Clicked,          // BN_CLICKED: push button pressed, check box toggled
    SelectionChosen,  // CBN_SELENDOK
    Scrolled,         // WM_HSCROLL, once per new position
    Close,            // close box or Escape (id 0)
};

// A file-type filter of the open-file chooser; patterns like "*.mp3" match
// whatever the letter case.
struct SFileFilter
{
    WString m_Description;
    std::vector<WString> m_Patterns;
};

class CGtkDialog
{
public:
    using Handler = std::function<void(int id, EDialogEvent event)>;

    // Built at once but not shown. pOwner: the dialog it opens over; without
    // one, ownerWindow becomes the transient parent when it is a live X window
    // of our screen (its top-level ancestor); 0, a stale id or another
    // screen's: no owner. Without GTK (or when recording) every call does
    // nothing and RunModal answers at once.
    CGtkDialog(const SDialogTemplate& dialogTemplate, CGtkDialog* pOwner, std::uint32_t ownerWindow);
    ~CGtkDialog();
    CGtkDialog(const CGtkDialog&) = delete;
    CGtkDialog& operator=(const CGtkDialog&) = delete;

    void SetHandler(Handler handler);
    bool HasControl(int id) const;

    void SetTitle(const WString& text);
    WString GetTitle() const;
    // Hands the title and every text of the widget tree, at every depth, to
    // translate (on the GTK thread) and shows what it returns.
    void TranslateTexts(const std::function<WString(const WString&)>& translate);

    WString GetText(int id) const;
    void SetText(int id, const WString& text);
    bool GetCheck(int id) const;
    void SetCheck(int id, bool checked);
    bool IsEnabled(int id) const;
    void Enable(int id, bool enabled);
    void Show(int id, bool visible);

    void SetRange(int id, int minimum, int maximum);
    void SetPos(int id, int position);
    int GetPos(int id) const;

    // Drop-down lists and list views; items in the order added.
    void ClearItems(int id);
    int AddItem(int id, const WString& text, int data);
    void DeleteItem(int id, int index);
    int GetItemCount(int id) const;
    WString GetItemText(int id, int index) const;
    int GetItemData(int id, int index) const;
    int GetCurSel(int id) const;
    void SetCurSel(int id, int index);
    bool IsSelected(int id, int index) const;
    void SetSelected(int id, int index, bool selected);

    // A message box over the dialog ("MessageBox" line when recording).
    int MessageBox(const WString& text, const WString& caption, unsigned type);
    // The open-file chooser over the dialog: several existing files, the first
    // filter chosen; full paths in the chooser's order, none on cancel.
    std::vector<WString> ChooseFilesToOpen(const std::vector<SFileFilter>& filters);

    // Shows the dialog, centred, and runs the handler for each of the user's
    // changes on this thread until EndDialog; hides it again. -1 when it
    // cannot be shown; when recording, writes "Dialog<TAB>title" and returns 0.
    int RunModal();
    void EndDialog(int result);

    // For tests: the dialog's X window (0 while hidden), and the user's own
    // actions, which reach the handler as the user's would.
    std::uint32_t GetWindowId() const;
    void ClickAsUser(int id);
    void SetPosAsUser(int id, int position);
    void ChooseAsUser(int id, int index);
    // Every visible label's allocated width is at least its natural width.
    bool AreTextsUnclipped(std::string* pClipped) const;

    class CImpl;

private:
    std::unique_ptr<CImpl> m_pImpl;
    Handler m_Handler;
    WString m_RecordedTitle;
};
