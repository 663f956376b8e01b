// A dialog view without a toolkit: controls are records keyed by id, the test
// plays the user through Click, Scroll, Choose and Select, which change the
// state first and then call the handler, as the real view does.
#pragma once

#include "Settings/DialogView.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

// Setters on an id that is not in the map do nothing. Const getters on such an id read a shared
// default record instead of throwing. Each user action changes the state before the handler runs,
// so the handler reads the new values.
class CFakeDialogView : public IDialogView
{
public:
    // m_bSelected is the per-item mark read through IsSelected and SetSelected. It is separate
    // from the control's single m_nCurSel.
    struct CItem
    {
        WString m_Text;
        int m_nData = 0;
        bool m_bSelected = false;
    };
    // One record serves every kind of control: text, check state, a slider range and position, and
    // a list of items.
    struct CControl
    {
        WString m_Text;
        bool m_bChecked = false;
        bool m_bEnabled = true;
        bool m_bVisible = true;
        int m_nMin = 0;
        // Until SetRange is called, SetPos clamps to 0..100.
        int m_nMax = 100;
        int m_nPos = 0;
        std::vector<CItem> m_Items;
        // -1 means no current item. ClearItems puts it back to -1.
        int m_nCurSel = -1;
    };
    // One record per MessageBox call, in the order the calls were made.
    struct CBox
    {
        WString m_Text;
        WString m_Caption;
        unsigned m_nType;
    };

    // The controls the template has; check boxes toggle when clicked.
    CFakeDialogView(std::set<int> controls, std::set<int> checkBoxes)
        : m_CheckBoxes(std::move(checkBoxes))
    {
        // Every id starts as a default control. An id that is only in checkBoxes has no record, so
        // clicking it toggles nothing.
        for (const int id : controls)
            m_Controls[id] = CControl();
    }

    // --- The user ---
    void Click(int id)
    {
        // Only ids that are both controls and check boxes toggle, and they toggle before the
        // handler fires, so GetCheck in the handler sees the new state. Other controls still fire
        // Clicked.
        if (CControl* pControl = Find(id); pControl && m_CheckBoxes.count(id))
            pControl->m_bChecked = !pControl->m_bChecked;
        Fire(id, EViewEvent::Clicked);
    }
    void Scroll(int id, int position)
    {
        // Goes through SetPos, so the handler sees the clamped value: with the range 0..100,
        // Scroll(id, 150) leaves 100.
        SetPos(id, position);
        Fire(id, EViewEvent::Scrolled);
    }
    void Choose(int id, int index)
    {
        // An index at or past the item count is stored as -1 before the handler runs.
        SetCurSel(id, index);
        Fire(id, EViewEvent::SelectionChosen);
    }
    // Close carries id 0, because it belongs to no control.
    void Close() { Fire(0, EViewEvent::Close); }

    // --- Looking at it ---
    const CControl& Control(int id) { return m_Controls.at(id); }
    // Uses at(), so an unknown id throws here, unlike the IDialogView getters.
    std::vector<WString> Items(int id)
    {
        std::vector<WString> texts;
        for (const CItem& item : m_Controls.at(id).m_Items)
            texts.push_back(item.m_Text);
        return texts;
    }
    WString m_Title;
    std::vector<CBox> m_Boxes;
    // Every EndDialog result, in order. Nothing ever clears this.
    std::vector<int> m_EndResults;
    // Called by RunModal, to play the user of a dialog the logic opens itself.
    std::function<void(CFakeDialogView&)> m_Script;

    // --- IDialogView ---
    void SetHandler(Handler handler) override { m_Handler = std::move(handler); }
    bool HasControl(int id) const override { return m_Controls.count(id) != 0; }
    void SetTitle(const WString& text) override { m_Title = text; }
    // Only the title and the control texts are passed through translate. Item texts keep their
    // words.
    void TranslateTexts(const std::function<WString(const WString&)>& translate) override
    {
        m_Title = translate(m_Title);
        for (auto& [id, control] : m_Controls)
            control.m_Text = translate(control.m_Text);
    }
    WString GetText(int id) const override { return Get(id).m_Text; }
    void SetText(int id, const WString& text) override
    {
        if (CControl* pControl = Find(id))
            pControl->m_Text = text;
    }
    bool GetCheck(int id) const override { return Get(id).m_bChecked; }
    void SetCheck(int id, bool checked) override
    {
        if (CControl* pControl = Find(id))
            pControl->m_bChecked = checked;
    }
    // The default record returned by Get has m_bEnabled true, so the Find check is what makes an
    // unknown id report disabled.
    bool IsEnabled(int id) const override { return Find(id) && Get(id).m_bEnabled; }
    void Enable(int id, bool enabled) override
    {
        if (CControl* pControl = Find(id))
            pControl->m_bEnabled = enabled;
    }
    void Show(int id, bool visible) override
    {
        if (CControl* pControl = Find(id))
            pControl->m_bVisible = visible;
    }
    void SetRange(int id, int minimum, int maximum) override
    {
        if (CControl* pControl = Find(id)) {
            pControl->m_nMin = minimum;
            pControl->m_nMax = maximum;
        }
    }
    void SetPos(int id, int position) override
    {
        if (CControl* pControl = Find(id))
            pControl->m_nPos = std::max(pControl->m_nMin, std::min(pControl->m_nMax, position));
    }
    int GetPos(int id) const override { return Get(id).m_nPos; }
    void ClearItems(int id) override
    {
        if (CControl* pControl = Find(id)) {
            pControl->m_Items.clear();
            pControl->m_nCurSel = -1;
        }
    }
    // Items are only appended, so the new index is the count minus one. An unknown id gives -1.
    int AddItem(int id, const WString& text, int data) override
    {
        CControl* pControl = Find(id);
        if (!pControl)
            return -1;
        pControl->m_Items.push_back({text, data});
        return static_cast<int>(pControl->m_Items.size()) - 1;
    }
    // An index out of range is ignored. m_nCurSel is not shifted when an item before it is
    // removed.
    void DeleteItem(int id, int index) override
    {
        CControl* pControl = Find(id);
        if (pControl && index >= 0 && index < static_cast<int>(pControl->m_Items.size()))
            pControl->m_Items.erase(pControl->m_Items.begin() + index);
    }
    int GetItemCount(int id) const override { return static_cast<int>(Get(id).m_Items.size()); }
    // An index out of range reads the default item, with empty text and data 0.
    WString GetItemText(int id, int index) const override { return Item(id, index).m_Text; }
    int GetItemData(int id, int index) const override { return Item(id, index).m_nData; }
    int GetCurSel(int id) const override { return Get(id).m_nCurSel; }
    void SetCurSel(int id, int index) override
    {
        if (CControl* pControl = Find(id))
            pControl->m_nCurSel = index < static_cast<int>(pControl->m_Items.size()) ? index : -1;
    }
    bool IsSelected(int id, int index) const override { return Item(id, index).m_bSelected; }
    void SetSelected(int id, int index, bool selected) override
    {
        CControl* pControl = Find(id);
        if (pControl && index >= 0 && index < static_cast<int>(pControl->m_Items.size()))
            pControl->m_Items[index].m_bSelected = selected;
    }
    // Every box answers 1, whatever its type.
    int MessageBox(const WString& text, const WString& caption, unsigned type) override
    {
        m_Boxes.push_back({text, caption, type});
        return 1;
    }
    // The script runs synchronously and may call EndDialog. The result is the last value ever
    // ended with, which can come from an earlier run, and -1 if there has never been one.
    int RunModal() override
    {
        if (m_Script)
            m_Script(*this);
        return m_EndResults.empty() ? -1 : m_EndResults.back();
    }
    void EndDialog(int result) override { m_EndResults.push_back(result); }

private:
    // Without a handler, user actions only change the state.
    void Fire(int id, EViewEvent event)
    {
        if (m_Handler)
            m_Handler(id, event);
    }
    CControl* Find(int id)
    {
        const auto found = m_Controls.find(id);
        return found == m_Controls.end() ? nullptr : &found->second;
    }
    const CControl* Find(int id) const
    {
        const auto found = m_Controls.find(id);
        return found == m_Controls.end() ? nullptr : &found->second;
    }
    // A function-local static, so references to it stay valid and const getters never need to
    // fail.
    const CControl& Get(int id) const
    {
        static const CControl s_Null;
        const CControl* pControl = Find(id);
        return pControl ? *pControl : s_Null;
    }
    // Both an unknown id and an out-of-range index end at the shared default item.
    const CItem& Item(int id, int index) const
    {
        static const CItem s_Null;
        const CControl& control = Get(id);
        return index >= 0 && index < static_cast<int>(control.m_Items.size()) ? control.m_Items[index] : s_Null;
    }

    std::map<int, CControl> m_Controls;
    // Ids whose check state flips on Click. All other controls keep their check state when
    // clicked.
    std::set<int> m_CheckBoxes;
    Handler m_Handler;
};

// The settings dialog's template 2003 and the playlist's 162.
inline CFakeDialogView MakeSettingsView()
{
    // Ids in the first set become controls. The second set lists the ones among them that toggle
    // when clicked.
    return CFakeDialogView({1, 2, 3, 4, 6, 1002, 1013, 1015, 1022, 1023, 1027, 1032, 1044, 1045, 1046, 1047, 1068,
                               1069, 1070, 1078, 1079},
        {1013, 1022, 1023, 1032, 1068, 1078, 1079});
}

inline CFakeDialogView MakePlaylistView()
{
    // Of the six controls here, only 1074 toggles when clicked.
    return CFakeDialogView({1, 2, 1074, 1080, 1081, 1082}, {1074});
}
