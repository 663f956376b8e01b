// The editor view of the tuning tree: rows, the cursor and the drawing of rows
// as text.
#include "Engine/TextureFont.h"
#include "Engine/TextureText.h"
#include "Engine/TuningControl/TuningControl.h"

#include <imgui.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
// Highlighting adds the style's highlight to each channel, capped at 1, and makes the colour
// opaque. The default branch colour (1, 1, 0.5) becomes (1, 1, 0.8).
Ogre::ColourValue Colour(const float (&rgba)[4], const TuningControl::EditorStyle& style, bool bHighlighted)
{
    Ogre::ColourValue colour(rgba[0], rgba[1], rgba[2], rgba[3]);
    if (bHighlighted) {
        colour.r = std::fmin(colour.r + style.m_Highlight[0], 1.0f);
        colour.g = std::fmin(colour.g + style.m_Highlight[1], 1.0f);
        colour.b = std::fmin(colour.b + style.m_Highlight[2], 1.0f);
        colour.a = 1.0f;
    }
    return colour;
}

// Where a row starts on screen, or false when it lies outside the row window.
bool RowPosition(const TextureText& target, const TuningControl::EditorStyle& style, int row, int depth,
    int cursorRow, float& x, float& y)
{
    // Computed in long long so the row difference cannot overflow int. With a window of 20, at
    // most 41 rows around the cursor are drawn.
    if (std::llabs(static_cast<long long>(row) - cursorRow) > style.m_iRowWindow)
        return false;
    // Without a font the line height is 0 and every row lands at m_fTop.
    const float lineHeight = target.GetFont() ? static_cast<float>(target.GetFont()->GetLineHeight()) : 0.0f;
    // Whole pixels: with left 10.7, indent 16 and depth 3, x is 10 + 48 = 58.
    x = std::trunc(style.m_fLeft) + static_cast<float>(style.m_iIndent * depth);
    // The cursor row sits at m_fTop and other rows are offset from it. Row 5 with cursor 7, line
    // height 20, spacing 1 and top 100 gives y = 60.
    y = std::trunc(static_cast<float>(row - cursorRow) * lineHeight * style.m_fLineSpacing + style.m_fTop);
    return true;
}

// Adds one piece of a row and returns where the next one starts.
float Piece(TextureText& target, float x, float y, const std::string& text, const Ogre::ColourValue& colour,
    const TuningControl::EditorStyle& style)
{
    // Adding the width from AddString gives the start of the next piece.
    return x + target.AddString(x, y, text, colour, style.m_fLineSpacing, true);
}
} // namespace

// Rows.

int TuningControl::CBranch::GetRowCount() const
{
    // A hidden branch adds no rows, and neither do its children.
    if (!IsVisible())
        return 0;
    // A collapsed branch shows only its own row.
    if (!IsExpanded())
        return 1;
    int rows = 1;
    for (const auto& child : m_Branches)
        rows += child.second.GetRowCount();
    for (const auto& child : m_Leaves)
        rows += child.second.GetRowCount();
    return rows;
}

int TuningControl::CLeaf::GetRowCount() const
{
    if (!IsVisible())
        return 0;
    // An expanded vector shows a header plus one row per value, so 3 values give 4 rows.
    if (m_Info.m_bVector && IsExpanded())
        return 1 + static_cast<int>(m_Values.size());
    return 1;
}

TuningControl::SRow TuningControl::CBranch::GetRow(int index, const std::string& namePrefix)
{
    // Row 0 is the branch itself, with value index -1.
    if (index == 0)
        return SRow{this, -1, namePrefix};
    int passed = 1;
    for (auto& child : m_Branches) {
        const int rows = child.second.GetRowCount();
        // Child branches come before leaves, the same order Draw and FindRow use. If a child
        // branch takes rows 1 to 3, index 4 falls to the first leaf with local index 0.
        if (index >= passed && index < passed + rows)
            return child.second.GetRow(index - passed, JoinTuningPath(namePrefix, child.first));
        passed += rows;
    }
    for (auto& child : m_Leaves) {
        const int rows = child.second.GetRowCount();
        if (index >= passed && index < passed + rows)
            return child.second.GetRow(index - passed, JoinTuningPath(namePrefix, child.first));
        passed += rows;
    }
    // An index past the subtree's rows gives no node; MoveCursor returns early on that.
    return SRow{};
}

TuningControl::SRow TuningControl::CLeaf::GetRow(int index, const std::string& namePrefix)
{
    // For a vector, local row 0 is the header (-1) and row k is value k-1; a scalar always gives
    // 0.
    return SRow{this, m_Info.m_bVector ? index - 1 : 0, namePrefix};
}

int TuningControl::CBranch::FindRow(const std::vector<std::string>& path, int valueIndex)
{
    // An empty path names this branch, at row 0.
    if (path.empty())
        return 0;
    const std::string& name = path.front();
    int passed = 0;
    for (auto& child : m_Branches) {
        if (child.first == name) {
            if (!child.second.IsVisible())
                return INT_MIN;
            const int inner = child.second.FindRow(std::vector<std::string>(path.begin() + 1, path.end()), valueIndex);
            // The child's row counts from its own row 0, so this branch's row (1) and the rows of
            // earlier siblings are added.
            return inner == INT_MIN ? INT_MIN : 1 + passed + inner;
        }
        passed += child.second.GetRowCount();
    }
    // A longer path cannot continue through a leaf.
    if (path.size() > 1)
        return INT_MIN;
    for (auto& child : m_Leaves) {
        if (child.first == name) {
            if (!child.second.IsVisible())
                return INT_MIN;
            if (child.second.GetInfo().m_bVector)
                return 2 + passed + valueIndex;
            return 1 + passed;
        }
        passed += child.second.GetRowCount();
    }
    // A name found nowhere gives 0, which the caller turns into the row of this branch.
    return 0;
}

void TuningControl::CBranch::ExpandBranchPath(const std::vector<std::string>& path)
{
    CBranch* pBranch = this;
    for (const std::string& name : path) {
        // Stops at the first name that is not a branch; the branches already opened stay expanded.
        pBranch = pBranch->GetChildBranch(name);
        if (!pBranch)
            return;
        pBranch->SetExpanded(true);
    }
}

void TuningControl::CBranch::ClearSelection()
{
    // A loop rather than recursion: a tree read from a file can be deep.
    std::vector<CBranch*> pending{this};
    while (!pending.empty())
    {
        CBranch* pBranch = pending.back();
        pending.pop_back();
        pBranch->SetSelected(false);
        for (auto& child : pBranch->m_Branches)
            pending.push_back(&child.second);
        // Leaves have no children, so they are cleared here rather than queued.
        for (auto& child : pBranch->m_Leaves)
            child.second.SetSelected(false);
    }
}

// Cursor.

void TuningControl::MoveCursor(int rows)
{
    // Only the node under the new cursor stays selected.
    m_Root.ClearSelection();
    // Done in long long so adding rows cannot overflow int.
    long long cursor = static_cast<long long>(m_iCursorRow) + rows;
    const long long last = static_cast<long long>(m_Root.GetRowCount()) - 1;
    // The upper clamp comes first. With no rows, last is -1 and the lower clamp still leaves the
    // cursor at 0.
    if (cursor > last)
        cursor = last;
    if (cursor < 0)
        cursor = 0;
    m_iCursorRow = static_cast<int>(cursor);

    // An empty prefix makes top-level names stand alone.
    SRow row = m_Root.GetRow(m_iCursorRow, std::string());
    m_pSelectedNode = row.m_pNode;
    m_iSelectedValueIndex = row.m_iValueIndex;
    m_SelectedName = row.m_Name;
    if (!m_pSelectedNode)
        return;
    m_pSelectedNode->SetSelected(true);
    if (m_pSelectedNode->IsLeaf())
        static_cast<CLeaf*>(m_pSelectedNode)->SetSelectedValueIndex(m_iSelectedValueIndex);
}

void TuningControl::RefreshEditor(const std::vector<std::string>& path, int valueIndex)
{
    if (!path.empty()) {
        // Only the branches above the last component are opened; the node itself is left as it is.
        m_Root.ExpandBranchPath(std::vector<std::string>(path.begin(), path.end() - 1));
        // A hidden node gives INT_MIN, which MoveCursor(0) clamps to 0.
        m_iCursorRow = m_Root.FindRow(path, valueIndex);
    }
    // Clamps the cursor and selects its row, even when the path is empty.
    MoveCursor(0);
}

// Drawing.

void TuningControl::CBranch::Draw(TextureText& target, const EditorStyle& style, int row, int depth,
    const std::string& name, int cursorRow, bool bDetails)
{
    if (!IsVisible())
        return;
    float x = 0.0f;
    float y = 0.0f;
    // Outside the row window only the header is skipped; the children are still walked.
    if (RowPosition(target, style, row, depth, cursorRow, x, y))
        Piece(target, x, y, (IsExpanded() ? "- " : "+ ") + name, Colour(style.m_BranchColour, style, IsSelected()), style);
    if (!IsExpanded())
        return;
    // Rows are numbered in the same order GetRow uses.
    int next = row + 1;
    for (auto& child : m_Branches) {
        child.second.Draw(target, style, next, depth + 1, child.first, cursorRow, bDetails);
        next += child.second.GetRowCount();
    }
    for (auto& child : m_Leaves) {
        child.second.Draw(target, style, next, depth + 1, child.first, cursorRow, bDetails);
        next += child.second.GetRowCount();
    }
}

void TuningControl::CLeaf::Draw(TextureText& target, const EditorStyle& style, int row, int depth,
    const std::string& name, int cursorRow, bool bDetails)
{
    if (!IsVisible())
        return;
    float x = 0.0f;
    float y = 0.0f;
    if (!m_Info.m_bVector) {
        if (!RowPosition(target, style, row, depth, cursorRow, x, y))
            return;
        // A scalar leaf has one row, highlighted when its selected value is 0.
        const bool bHighlighted = IsSelected() && m_iSelectedValue == 0;
        x = Piece(target, x, y, name + " = ", Colour(style.m_NameColour, style, bHighlighted), style);
        x = Piece(target, x, y, m_Values.front().ToString(), Colour(style.m_ValueColour, style, bHighlighted), style);
        // Bounds are shown only on the highlighted row.
        DrawDescriptor(target, style, x, y, bDetails && bHighlighted);
        return;
    }

    if (RowPosition(target, style, row, depth, cursorRow, x, y)) {
        // A vector's header counts as selected at value index -1.
        const bool bHighlighted = IsSelected() && m_iSelectedValue == -1;
        x = Piece(target, x, y, (IsExpanded() ? "- " : "+ ") + name + " ",
            Colour(style.m_NameColour, style, bHighlighted), style);
        DrawDescriptor(target, style, x, y, bDetails && bHighlighted);
    }
    if (!IsExpanded())
        return;
    int index = 0;
    for (const CParameterValue& value : m_Values) {
        // Value rows follow the header, one level deeper.
        if (RowPosition(target, style, row + 1 + index, depth + 1, cursorRow, x, y)) {
            const bool bHighlighted = IsSelected() && m_iSelectedValue == index;
            x = Piece(target, x, y, "[" + std::to_string(index) + "] = ", Colour(style.m_NameColour, style, bHighlighted),
                style);
            Piece(target, x, y, value.ToString(), Colour(style.m_ValueColour, style, bHighlighted), style);
        }
        ++index;
    }
}

float TuningControl::CLeaf::DrawDescriptor(
    TextureText& target, const EditorStyle& style, float x, float y, bool bDetails)
{
    // A bool has no descriptor and takes no width.
    if (m_Info.m_iType == CLeafInfo::TypeBool)
        return 0.0f;
    std::string text = "(";
    if (bDetails) {
        // The step is shown as 10 to the exponent, so exponent -2 shows 0.01 in the leaf's type.
        text += CParameterValue::FormatNumber(
            static_cast<float>(std::pow(10.0, m_Info.m_iStepExponent)), m_Info.m_iType);
        if (m_Info.m_bHasMinimum || m_Info.m_bHasMaximum) {
            text += " [";
            // A missing bound is shown as "..".
            text += m_Info.m_bHasMinimum ? CParameterValue::FormatNumber(m_Info.m_fMinimum, m_Info.m_iType) : "..";
            text += " - ";
            text += m_Info.m_bHasMaximum ? CParameterValue::FormatNumber(m_Info.m_fMaximum, m_Info.m_iType) : "..";
            text += "]";
        }
    } else {
        text += "..";
    }
    text += ")";
    // The width is where the text ends minus where it began.
    return Piece(target, x, y, text, Colour(style.m_DescriptorColour, style, false), style) - x;
}

ImGuiContext* TuningControl::CreateEditorContext()
{
    // Made without becoming current: the window procedure chooses the
    // editor's context itself.
    ImGuiContext* pPrevious = ImGui::GetCurrentContext();
    // Switched to the new context only to set its IO.
    ImGuiContext* pContext = ImGui::CreateContext();
    ImGui::SetCurrentContext(pContext);
    // Nothing is drawn or tuned through it, so nothing is kept on disk.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().LogFilename = nullptr;
    // Whatever was current before is restored, even if that was none.
    ImGui::SetCurrentContext(pPrevious);
    return pContext;
}

void TuningControl::DestroyEditorContext(ImGuiContext* pContext)
{
    // Destroys only the context it is given.
    ImGui::DestroyContext(pContext);
}
