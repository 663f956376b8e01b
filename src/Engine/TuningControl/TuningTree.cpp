/*
 * Keeps tuning parameters as a tree of branches and leaves addressed by dot-separated paths.
 * SplitTuningPath turns a path into components. LookupLeaf and LookupBranch walk the child lists
 * by name, and Insert creates any missing branches before it reaches a leaf and has Assign
 * overwrite that leaf's values. TuningControl's getters go through FindLeaf, which makes a leaf
 * holding one zero when the path is unknown, and they mark the leaf as requested. FindLeaf and
 * GetParameterDefault both use the member m_PathComponents as scratch, so each call overwrites the
 * components of the one before.
 */
#include "Engine/TuningControl/TuningControl.h"

#include "Engine/TuningControl/StructLoader.h"
#include "Engine/TuningControl/TuningCallbacks.h"

#include <iterator>
#include <tuple>

// Every dot ends a component, so empty components are kept: "a..b" gives "a", "", "b"; "" gives
// one empty component; and "a." ends with an empty one.
void SplitTuningPath(const std::string& path, std::vector<std::string>& components)
{
    components.clear();
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t dot = path.find('.', start);
        if (dot == std::string::npos)
        {
            components.emplace_back(path, start);
            return;
        }
        components.emplace_back(path, start, dot - start);
        start = dot + 1;
    }
}

std::string JoinTuningPath(const std::string& parent, const std::string& child)
{
    // An empty parent is the root, so top-level names get no leading dot.
    return parent.empty() ? child : parent + "." + child;
}

// ---- leaves

void TuningControl::CLeaf::Assign(const CLeafInfo& info, const std::vector<float>& values)
{
    m_Info = info;
    // Integer leaves cannot have negative step or precision exponents, so those are raised to 0;
    // bool leaves take 0 outright.
    if (m_Info.m_iType == CLeafInfo::TypeInt)
    {
        if (m_Info.m_iStepExponent < 0)
            m_Info.m_iStepExponent = 0;
        if (m_Info.m_iPrecisionExponent < 0)
            m_Info.m_iPrecisionExponent = 0;
    }
    else if (m_Info.m_iType == CLeafInfo::TypeBool)
    {
        m_Info.m_iStepExponent = 0;
        m_Info.m_iPrecisionExponent = 0;
    }

    // Overwrite in place, so that references callers hold keep pointing at the
    // leaf's values; a leaf never has fewer than one.
    const std::size_t count = values.empty() ? 1 : values.size();
    // Example: a leaf holding three values and given two has its first two overwritten, and the
    // third is erased below; given none, it ends with one value of 0.
    auto it = m_Values.begin();
    for (std::size_t i = 0; i < count; ++i)
    {
        const float value = values.empty() ? 0.0f : values[i];
        if (it == m_Values.end())
        {
            m_Values.emplace_back(&m_Info, value, true);
        }
        else
        {
            it->Assign(value, true);
            ++it;
        }
    }
    m_Values.erase(it, m_Values.end());
}

// ---- branches

bool TuningControl::CBranch::IsUnused() const
{
    // The root never counts as unused. Any other branch counts as unused only when every child is,
    // so a branch with no children counts as unused.
    if (m_bRoot)
        return false;
    for (const auto& [name, branch] : m_Branches)
        if (!branch.IsUnused())
            return false;
    for (const auto& [name, leaf] : m_Leaves)
        if (!leaf.IsUnused())
            return false;
    return true;
}

// The root is always visible; a non-root branch with no children is not.
bool TuningControl::CBranch::IsVisible() const
{
    if (m_bRoot)
        return true;
    for (const auto& [name, branch] : m_Branches)
        if (branch.IsVisible())
            return true;
    for (const auto& [name, leaf] : m_Leaves)
        if (leaf.IsVisible())
            return true;
    return false;
}

bool TuningControl::CBranch::IsRequested() const
{
    if (m_bRoot)
        return true;
    for (const auto& [name, branch] : m_Branches)
        if (branch.IsRequested())
            return true;
    for (const auto& [name, leaf] : m_Leaves)
        if (leaf.IsRequested())
            return true;
    return false;
}

// A branch has no flag of its own here; its state comes only from the leaves below it, so marking
// them is enough.
void TuningControl::CBranch::MarkUnused()
{
    for (auto& [name, branch] : m_Branches)
        branch.MarkUnused();
    for (auto& [name, leaf] : m_Leaves)
        leaf.MarkUnused();
}

void TuningControl::CBranch::SetVisible(bool bVisible)
{
    for (auto& [name, branch] : m_Branches)
        branch.SetVisible(bVisible);
    for (auto& [name, leaf] : m_Leaves)
        leaf.SetVisible(bVisible);
}

// Each level's child lists are moved into pending before those children are destroyed, so a
// child's own destructor finds its m_Branches already empty and has nothing to walk; pending lives
// on the heap.
TuningControl::CBranch::~CBranch()
{
    // The sub-branches are taken apart level by level here, so that no branch's
    // destructor recurses: a tree can be deep.
    std::vector<std::list<std::pair<std::string, CBranch>>> pending(1);
    pending.back().swap(m_Branches);
    while (!pending.empty())
    {
        std::list<std::pair<std::string, CBranch>> level;
        level.swap(pending.back());
        pending.pop_back();
        for (auto& child : level)
        {
            pending.emplace_back();
            pending.back().swap(child.second.m_Branches);
        }
    }
}

TuningControl::CBranch* TuningControl::CBranch::GetChildBranch(const std::string& name)
{
    // A linear search that returns the first match by exact name. Insert looks before it adds, so
    // it never creates a duplicate name. A leaf and a branch may share a name because they sit in
    // separate lists.
    for (auto& [childName, branch] : m_Branches)
        if (childName == name)
            return &branch;
    return nullptr;
}

TuningControl::CLeaf* TuningControl::CBranch::GetChildLeaf(const std::string& name)
{
    for (auto& [childName, leaf] : m_Leaves)
        if (childName == name)
            return &leaf;
    return nullptr;
}

// All components but the last name branches, and the last names a leaf: ["a","b","c"] reaches
// branch a, then branch b, then leaf c. An empty path, or any missing step, gives null.
TuningControl::CLeaf* TuningControl::CBranch::LookupLeaf(const std::vector<std::string>& path)
{
    if (path.empty())
        return nullptr;
    CBranch* pBranch = this;
    for (std::size_t i = 0; i + 1 < path.size() && pBranch; ++i)
        pBranch = pBranch->GetChildBranch(path[i]);
    return pBranch ? pBranch->GetChildLeaf(path.back()) : nullptr;
}

// Unlike LookupLeaf, an empty path returns this branch itself.
TuningControl::CBranch* TuningControl::CBranch::LookupBranch(const std::vector<std::string>& path)
{
    CBranch* pBranch = this;
    for (std::size_t i = 0; i < path.size() && pBranch; ++i)
        pBranch = pBranch->GetChildBranch(path[i]);
    return pBranch;
}

TuningControl::CLeaf* TuningControl::CBranch::Insert(const std::vector<std::string>& path, const CLeafInfo& info,
                                                     const std::vector<float>& values)
{
    if (path.empty())
        return nullptr;
    CBranch* pBranch = this;
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
    {
        CBranch* pChild = pBranch->GetChildBranch(path[i]);
        if (!pChild)
        {
            pChild = &pBranch->m_Branches
                          .emplace_back(std::piecewise_construct, std::forward_as_tuple(path[i]),
                                        std::forward_as_tuple())
                          .second;
        }
        pBranch = pChild;
    }
    // An existing leaf is reused and reassigned rather than replaced, so pointers to it stay
    // valid.
    CLeaf* pLeaf = pBranch->GetChildLeaf(path.back());
    if (!pLeaf)
    {
        pLeaf = &pBranch->m_Leaves
                     .emplace_back(std::piecewise_construct, std::forward_as_tuple(path.back()),
                                   std::forward_as_tuple())
                     .second;
    }
    pLeaf->Assign(info, values);
    return pLeaf;
}

// ---- the tree

TuningControl::TuningControl()
    : m_pLoader(std::make_unique<CStructLoader>(&m_Root)), m_Root(true),
      m_pCallbacks(std::make_unique<SCallbackTables>()), m_pEditorContext(CreateEditorContext())
{
}

TuningControl::~TuningControl()
{
    DestroyEditorContext(m_pEditorContext);
}

// bCreateAsVector matters only when the leaf is created here; an existing leaf keeps its vector
// flag and values.
TuningControl::CLeaf* TuningControl::FindLeaf(const std::string& path, bool bCreateAsVector)
{
    SplitTuningPath(path, m_PathComponents);
    if (CLeaf* pLeaf = m_Root.LookupLeaf(m_PathComponents))
        return pLeaf;
    CLeafInfo info;
    info.m_bVector = bCreateAsVector;
    return m_Root.Insert(m_PathComponents, info, {0.0f});
}

// For a vector leaf this gives only its first value; GetVector reads the rest.
CParameterValue& TuningControl::GetParameter(const std::string& path)
{
    CLeaf* pLeaf = FindLeaf(path);
    pLeaf->MarkRequested();
    return pLeaf->GetFirstValue();
}

CParameterValue& TuningControl::GetParameterDefault(const std::string& path, float defaultValue)
{
    SplitTuningPath(path, m_PathComponents);
    // The check must come before GetParameter, because FindLeaf creates the leaf. The default is
    // therefore applied only to a leaf made by this call; a value already loaded from a file is
    // kept.
    const bool bExisted = m_Root.LookupLeaf(m_PathComponents) != nullptr;
    CParameterValue& value = GetParameter(path);
    if (!bExisted)
        value.Set(defaultValue);
    return value;
}

// Returns a copy of the values as they are now, so later edits do not reach it, unlike the
// reference GetParameter returns.
std::vector<float> TuningControl::GetVector(const std::string& path)
{
    CLeaf* pLeaf = FindLeaf(path, true);
    pLeaf->MarkRequested();
    std::vector<float> values;
    for (const CParameterValue& value : pLeaf->GetValues())
        values.push_back(value.Get());
    return values;
}
