// The tree of named numbers that shape the scene. Every number has a dotted path
// ("Help.Text.Scale"); the last component names a leaf with a descriptor and one
// value (several for a vector). Reading a path nobody declared creates it as a
// float 0, so a missing or incomplete values file never stops the program.
//
// Change callbacks for one to four paths run once when registered and again
// whenever a re-read of a values file re-declares one of their paths; setting a
// value runs none. Main thread only.
#pragma once

#include "Engine/TuningControl/ParameterValue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TextureText;
struct ImGuiContext;

class TuningControl
{
public:
    class CBranch;
    class CLeaf;
    class CNode;
    class CStructLoader;
    struct SCallbackTables;

    // One row of the editor view: a branch, a leaf, or one element of an
    // expanded vector leaf (value index -1 is a vector's header row).
    struct SRow
    {
        CNode* m_pNode = nullptr;
        int m_iValueIndex = 0;
        std::string m_Name; // full dotted name
    };

    // How the editor view is drawn; chosen by its caller.
    struct EditorStyle
    {
        float m_Highlight[3] = {0.3f, 0.3f, 0.3f}; // added to a selected row's colour
        float m_BranchColour[4] = {1.0f, 1.0f, 0.5f, 1.0f};
        float m_NameColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float m_ValueColour[4] = {0.5f, 1.0f, 0.5f, 1.0f};
        float m_DescriptorColour[4] = {0.6f, 0.6f, 0.6f, 1.0f};
        std::int32_t m_iIndent = 16; // pixels per depth level
        float m_fLineSpacing = 1.0f; // also the text size
        float m_fLeft = 0.0f;
        float m_fTop = 0.0f;
        std::int32_t m_iRowWindow = 20; // rows farther from the cursor are not drawn
    };

    class CNode
    {
    public:
        virtual ~CNode() = default;

        virtual bool IsLeaf() const = 0;
        virtual void SetExpanded(bool bExpanded) { m_bExpanded = bExpanded; }
        virtual bool IsExpanded() const { return m_bExpanded; }
        // Appends the node's values-file lines; name is its dotted path (empty for the root).
        virtual void Write(std::string& out, const std::string& name) const = 0;
        // Appends the lines that record which rows of the editor are expanded.
        virtual void WriteExpansion(std::string& out, const std::string& name) const = 0;
        virtual bool IsUnused() const = 0;
        virtual bool IsVisible() const = 0;
        virtual bool IsRequested() const = 0;
        virtual void MarkUnused() = 0;
        virtual void SetVisible(bool bVisible) = 0;
        // The editor view: rows of the subtree (0 when not visible), the row at
        // index with its full name, and drawing the rows.
        virtual int GetRowCount() const = 0;
        virtual SRow GetRow(int index, const std::string& namePrefix) = 0;
        virtual void Draw(TextureText& target, const EditorStyle& style, int row, int depth, const std::string& name,
            int cursorRow, bool bDetails) = 0;

        bool IsSelected() const { return m_bSelected; }
        void SetSelected(bool bSelected) { m_bSelected = bSelected; }

    protected:
        CNode() = default;
        CNode(const CNode&) = delete;
        CNode& operator=(const CNode&) = delete;

        bool m_bExpanded = false;
        bool m_bSelected = false;
    };

    class CLeaf : public CNode
    {
    public:
        CLeaf() = default;

        bool IsLeaf() const override { return true; }
        void Write(std::string& out, const std::string& name) const override;
        void WriteExpansion(std::string& out, const std::string& name) const override;
        bool IsUnused() const override { return m_Info.m_bUnused; }
        bool IsVisible() const override { return m_bVisible && !m_Info.m_bUnused; }
        bool IsRequested() const override { return m_bRequested; }
        void MarkUnused() override { m_Info.m_bUnused = true; }
        void SetVisible(bool bVisible) override { m_bVisible = bVisible; }
        int GetRowCount() const override;
        SRow GetRow(int index, const std::string& namePrefix) override;
        void Draw(TextureText& target, const EditorStyle& style, int row, int depth, const std::string& name,
            int cursorRow, bool bDetails) override;
        // "(step [min - max])" with details, else "(..)"; nothing for a bool.
        // Returns its width.
        float DrawDescriptor(TextureText& target, const EditorStyle& style, float x, float y, bool bDetails);

        // Replaces descriptor and values. Values keep their place: with the same
        // count every reference to them stays valid, and the first value always does.
        void Assign(const CLeafInfo& info, const std::vector<float>& values);

        // A read or a callback registration: requested, and no longer unused.
        void MarkRequested()
        {
            m_bRequested = true;
            m_Info.m_bUnused = false;
        }

        const CLeafInfo& GetInfo() const { return m_Info; }
        // Every lookup and callback uses the first value; a leaf always has one.
        CParameterValue& GetFirstValue() { return m_Values.front(); }
        const std::list<CParameterValue>& GetValues() const { return m_Values; }
        std::list<CParameterValue>& GetValues() { return m_Values; }
        int GetSelectedValueIndex() const { return m_iSelectedValue; }
        void SetSelectedValueIndex(int index) { m_iSelectedValue = index; }

    private:
        bool m_bVisible = true;
        bool m_bRequested = false;
        CLeafInfo m_Info;
        // A list, so values never move while others are added or removed.
        std::list<CParameterValue> m_Values;
        int m_iSelectedValue = 0;
    };

    class CBranch : public CNode
    {
    public:
        explicit CBranch(bool bRoot = false) : m_bRoot(bRoot) {}
        ~CBranch() override;

        bool IsLeaf() const override { return false; }
        void Write(std::string& out, const std::string& name) const override;
        void WriteExpansion(std::string& out, const std::string& name) const override;
        bool IsUnused() const override;
        bool IsVisible() const override;
        bool IsRequested() const override;
        void MarkUnused() override;
        void SetVisible(bool bVisible) override;
        int GetRowCount() const override;
        SRow GetRow(int index, const std::string& namePrefix) override;
        void Draw(TextureText& target, const EditorStyle& style, int row, int depth, const std::string& name,
            int cursorRow, bool bDetails) override;

        // The row of the node at path within this branch (0: this branch; a name
        // found nowhere gives its parent's row; INT_MIN for a hidden node).
        int FindRow(const std::vector<std::string>& path, int valueIndex);
        // Expands the child branch of each component in turn, stopping at the first
        // name that is not a child branch.
        void ExpandBranchPath(const std::vector<std::string>& path);
        // Clears the selected flag here and everywhere below.
        void ClearSelection();

        CBranch* GetChildBranch(const std::string& name);
        CLeaf* GetChildLeaf(const std::string& name);
        CLeaf* LookupLeaf(const std::vector<std::string>& path);
        CBranch* LookupBranch(const std::vector<std::string>& path);
        // Creates the missing branches and leaf, then assigns descriptor and values.
        CLeaf* Insert(const std::vector<std::string>& path, const CLeafInfo& info, const std::vector<float>& values);

        bool IsRoot() const { return m_bRoot; }
        // Children in creation order. Lists, so nodes never move: callers and values
        // keep pointers to them.
        const std::list<std::pair<std::string, CBranch>>& GetBranches() const { return m_Branches; }
        const std::list<std::pair<std::string, CLeaf>>& GetLeaves() const { return m_Leaves; }

    private:
        std::list<std::pair<std::string, CBranch>> m_Branches;
        std::list<std::pair<std::string, CLeaf>> m_Leaves;
        bool m_bRoot;
    };

    // May adjust a changed value before the callbacks see it.
    class CChangeHandler
    {
    public:
        virtual ~CChangeHandler() = default;
        virtual void OnChange(TuningControl* pTree, const std::string& path, float& value) = 0;
    };

    // Identity of one stored callback entry; stays meaningful after the entry is
    // removed (removing it again does nothing).
    using Handle = std::uint64_t;
    using HandleList = std::vector<Handle>;
    using Callback1 = std::function<void(float)>;
    using Callback2 = std::function<void(float, float)>;
    using Callback3 = std::function<void(float, float, float)>;
    using Callback4 = std::function<void(float, float, float, float)>;

    TuningControl();
    ~TuningControl();
    TuningControl(const TuningControl&) = delete;
    TuningControl& operator=(const TuningControl&) = delete;

    // Reading parameters: none of these fails; a missing path is created.
    CLeaf* FindLeaf(const std::string& path, bool bCreateAsVector = false);
    CParameterValue& GetParameter(const std::string& path);
    // A leaf that had to be created takes the default (bounded) as its value.
    CParameterValue& GetParameterDefault(const std::string& path, float defaultValue);
    std::vector<float> GetVector(const std::string& path);

    // Change callbacks. The callback runs once before these return; an empty
    // callback is refused with std::invalid_argument and nothing is stored.
    Handle AddHandler1(const std::string& path, Callback1 callback);
    HandleList AddHandler2(const std::string& path1, const std::string& path2, Callback2 callback);
    HandleList AddHandler3(const std::string& path1, const std::string& path2, const std::string& path3,
                           Callback3 callback);
    HandleList AddHandler4(const std::string& path1, const std::string& path2, const std::string& path3,
                           const std::string& path4, Callback4 callback);
    // Remove every entry stored under the paths, of whichever registration.
    void RemoveHandlers1(const std::string& path);
    void RemoveHandlers2(const std::string& path1, const std::string& path2);
    void RemoveHandlers3(const std::string& path1, const std::string& path2, const std::string& path3);
    void RemoveHandlers4(const std::string& path1, const std::string& path2, const std::string& path3,
                         const std::string& path4);
    // Remove exactly the entries of these handles.
    void RemoveHandler1(Handle handle);
    void RemoveHandlerList2(const HandleList& handles);
    void RemoveHandlerList3(const HandleList& handles);
    void RemoveHandlerList4(const HandleList& handles);
    // Runs the change handler and every callback stored under the path.
    void NotifyChanged(const std::string& path);
    // How many callbacks are stored under the path, of every registration.
    std::size_t CountHandlers(const std::string& path) const;
    void SetChangeHandler(CChangeHandler* pHandler) { m_pChangeHandler = pHandler; }

    // Values files in the resource archive. mode: 0 drops new or unused
    // declarations marked "#", 1 ignores "#", 2 (what the scene passes) applies all.
    // False when a line was rejected (a path deeper than the loader takes among
    // them); raises Ogre::FileNotFoundException when the file cannot be found or
    // opened, Ogre::InvalidParametersException when it holds more than
    // kMaxTextResourceBytes. Runs no callback.
    bool LoadFromFile(const std::string& name, int mode);
    // Re-reads the lines that one of the patterns (ECMAScript, whole line) matches
    // and notifies each parameter they declare. False for an empty name, a missing
    // or oversized file, a bad pattern or a rejected line; a line past 4,096
    // characters is not matched but logged and rejected.
    bool ReloadMatching(const std::string& name, const std::vector<std::string>& patterns, int mode);

    CBranch& GetRoot() { return m_Root; }
    CStructLoader& GetLoader() { return *m_pLoader; }

    // The editor view's cursor: moves by rows (clamped to the rows there are)
    // and selects the row it lands on.
    void MoveCursor(int rows);
    // Opens the branches along path and puts the cursor on it (after every load).
    void RefreshEditor(const std::vector<std::string>& path, int valueIndex);
    int GetCursorRow() const { return m_iCursorRow; }
    // The editor's Dear ImGui context, made with the tree: the window procedure
    // feeds it input; nothing is drawn with it.
    ImGuiContext* GetEditorContext() const { return m_pEditorContext; }
    CNode* GetSelectedNode() const { return m_pSelectedNode; }
    int GetSelectedValueIndex() const { return m_iSelectedValueIndex; }
    const std::string& GetSelectedName() const { return m_SelectedName; }

private:
    static ImGuiContext* CreateEditorContext();
    static void DestroyEditorContext(ImGuiContext* pContext);

    std::unique_ptr<CStructLoader> m_pLoader;
    std::vector<std::string> m_PathComponents; // reused by every lookup
    CBranch m_Root;
    CChangeHandler* m_pChangeHandler = nullptr;
    std::unique_ptr<SCallbackTables> m_pCallbacks;
    // Editor view state.
    CNode* m_pSelectedNode = nullptr;
    int m_iSelectedValueIndex = 0;
    std::string m_SelectedName;
    int m_iCursorRow = 0;
    ImGuiContext* m_pEditorContext = nullptr;
};

// Splits a dotted path at every "."; empty texts between dots are components too.
void SplitTuningPath(const std::string& path, std::vector<std::string>& components);
// The dotted path of a child: its name alone under the root (an empty parent).
std::string JoinTuningPath(const std::string& parent, const std::string& child);
