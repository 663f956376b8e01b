/*
 * Adapts the GTK CGtkDialog to IDialogView. Each view owns one CGtkDialog, forwards every call to
 * it and maps its events onto EViewEvent. The kit looks a template up, wraps it in a view and lets
 * an optional test hook see it first. The file chooser reaches the owner's CGtkDialog, so it works
 * only with views this kit made.
 */
#include "GtkDialogKit.h"

#include "DialogTemplates.h"

#include "platform/dialog.h"

namespace
{
class CGtkDialogView : public IDialogView
{
public:
    // The owner's own CGtkDialog becomes the parent. A null owner leaves ownerWindow to pick the
    // transient parent.
    CGtkDialogView(const SDialogTemplate& dialogTemplate, CGtkDialogView* pOwner, std::uint32_t ownerWindow)
        : m_Dialog(dialogTemplate, pOwner ? &pOwner->m_Dialog : nullptr, ownerWindow)
    {
    }

    void SetHandler(Handler handler) override
    {
        // The handler is copied into the lambda by value, so the caller's object need not outlive
        // this call. Each GTK event maps to the like-named view event.
        m_Dialog.SetHandler([handler](int id, EDialogEvent event) {
            switch (event) {
            case EDialogEvent::Clicked:
                handler(id, EViewEvent::Clicked);
                break;
            case EDialogEvent::SelectionChosen:
                handler(id, EViewEvent::SelectionChosen);
                break;
            case EDialogEvent::Scrolled:
                handler(id, EViewEvent::Scrolled);
                break;
            case EDialogEvent::Close:
                handler(id, EViewEvent::Close);
                break;
            }
        });
    }
    // Every member below forwards unchanged, so the interface's null-control and no-echo rules
    // rest on CGtkDialog.
    bool HasControl(int id) const override { return m_Dialog.HasControl(id); }
    void SetTitle(const WString& text) override { m_Dialog.SetTitle(text); }
    void TranslateTexts(const std::function<WString(const WString&)>& translate) override
    {
        m_Dialog.TranslateTexts(translate);
    }
    WString GetText(int id) const override { return m_Dialog.GetText(id); }
    void SetText(int id, const WString& text) override { m_Dialog.SetText(id, text); }
    bool GetCheck(int id) const override { return m_Dialog.GetCheck(id); }
    void SetCheck(int id, bool checked) override { m_Dialog.SetCheck(id, checked); }
    bool IsEnabled(int id) const override { return m_Dialog.IsEnabled(id); }
    void Enable(int id, bool enabled) override { m_Dialog.Enable(id, enabled); }
    void Show(int id, bool visible) override { m_Dialog.Show(id, visible); }
    void SetRange(int id, int minimum, int maximum) override { m_Dialog.SetRange(id, minimum, maximum); }
    void SetPos(int id, int position) override { m_Dialog.SetPos(id, position); }
    int GetPos(int id) const override { return m_Dialog.GetPos(id); }
    void ClearItems(int id) override { m_Dialog.ClearItems(id); }
    int AddItem(int id, const WString& text, int data) override { return m_Dialog.AddItem(id, text, data); }
    void DeleteItem(int id, int index) override { m_Dialog.DeleteItem(id, index); }
    int GetItemCount(int id) const override { return m_Dialog.GetItemCount(id); }
    WString GetItemText(int id, int index) const override { return m_Dialog.GetItemText(id, index); }
    int GetItemData(int id, int index) const override { return m_Dialog.GetItemData(id, index); }
    int GetCurSel(int id) const override { return m_Dialog.GetCurSel(id); }
    void SetCurSel(int id, int index) override { m_Dialog.SetCurSel(id, index); }
    bool IsSelected(int id, int index) const override { return m_Dialog.IsSelected(id, index); }
    void SetSelected(int id, int index, bool selected) override { m_Dialog.SetSelected(id, index, selected); }
    int MessageBox(const WString& text, const WString& caption, unsigned type) override
    {
        return m_Dialog.MessageBox(text, caption, type);
    }
    int RunModal() override { return m_Dialog.RunModal(); }
    void EndDialog(int result) override { m_Dialog.EndDialog(result); }

    // Public so the kit's hook and the file chooser can reach the GTK dialog behind a view.
    CGtkDialog m_Dialog;
};

class CGtkFileChooser : public IFileChooser
{
public:
    std::vector<WString> ChooseFiles(IDialogView& owner, const std::vector<CFileFilter>& filters) override
    {
        // An owner from another IDialogView implementation, such as a test fake, yields no files,
        // just as a cancel does.
        auto* pOwner = dynamic_cast<CGtkDialogView*>(&owner);
        if (!pOwner)
            return {};
        std::vector<SFileFilter> gtkFilters;
        // Copied in the same order, so the first filter stays the preselected one.
        for (const CFileFilter& filter : filters)
            gtkFilters.push_back({filter.m_Description, filter.m_Patterns});
        return pOwner->m_Dialog.ChooseFilesToOpen(gtkFilters);
    }
};
} // namespace

std::unique_ptr<IDialogView> CGtkDialogKit::CreateDialog(int templateId, IDialogView* pOwner, std::uint32_t ownerWindow)
{
    // An unknown template returns null before any widget is made.
    const SDialogTemplate* pTemplate = FindDialogTemplate(templateId);
    if (!pTemplate)
        return nullptr;
    auto pView = std::make_unique<CGtkDialogView>(
        *pTemplate, dynamic_cast<CGtkDialogView*>(pOwner), ownerWindow);
    // The hook runs before the caller sets a handler or fills any control.
    if (m_CreatedHook)
        m_CreatedHook(pView->m_Dialog, templateId);
    return pView;
}

IFileChooser& CGtkDialogKit::GetFileChooser()
{
    // One chooser, shared by every kit; it keeps no state between calls.
    static CGtkFileChooser s_Chooser;
    return s_Chooser;
}

void CGtkDialogKit::SetCreatedHook(std::function<void(CGtkDialog& dialog, int templateId)> hook)
{
    // Replaces any earlier hook; an empty function turns the hook off.
    m_CreatedHook = std::move(hook);
}
