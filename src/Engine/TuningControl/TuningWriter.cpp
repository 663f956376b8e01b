// The values-file writer: the tree printed in the form the loader reads back.
#include "Engine/TuningControl/TuningControl.h"

#include <charconv>
#include <cmath>
#include <list>
#include <vector>

namespace
{

// "%.9g" without the locale: nine significant digits bring every float back
// exactly, small values included ("%f" would write 1e-7 as 0.000000).
void AppendFloat(std::string& out, float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value),
                                      std::chars_format::general, 9);
    out.append(buffer, result.ptr);
}

} // namespace

void TuningControl::CLeaf::Write(std::string& out, const std::string& name) const
{
    // Parameters the program never asked for, or that the file marked, keep their "#".
    if (m_Info.m_bUnused || !m_bRequested)
        out += '#';
    out += name;
    if (m_Info.m_bVector)
        out += "[]";
    bool bFirst = true;
    for (const CParameterValue& value : m_Values)
    {
        out += bFirst ? " " : "; ";
        AppendFloat(out, value.Get());
        bFirst = false;
    }
    if (m_Info.m_iStepExponent != 0)
    {
        out += ' ';
        AppendFloat(out, static_cast<float>(std::pow(10.0, m_Info.m_iStepExponent)));
    }
    if (m_Info.m_bHasMinimum || m_Info.m_bHasMaximum)
    {
        out += " <";
        if (m_Info.m_bHasMinimum)
            AppendFloat(out, m_Info.m_fMinimum);
        out += ", ";
        if (m_Info.m_bHasMaximum)
            AppendFloat(out, m_Info.m_fMaximum);
        out += '>';
    }
    if (m_Info.m_iType == CLeafInfo::TypeFloat)
    {
        if (m_Info.m_iPrecisionExponent != -5)
            out += " (" + std::to_string(m_Info.m_iPrecisionExponent) + ")";
    }
    else if (m_Info.m_iType == CLeafInfo::TypeBool)
        out += " (bool)";
    else if (m_Info.m_iType == CLeafInfo::TypeInt)
        out += " (int)";
    for (const CNamedValue& named : m_Info.m_NamedValues)
    {
        out += " {" + named.m_Name + " = ";
        AppendFloat(out, named.m_fValue);
        out += '}';
    }
    out += '\n';
}

void TuningControl::CLeaf::WriteExpansion(std::string& out, const std::string& name) const
{
    if (m_Info.m_bVector && m_bExpanded)
        out += "%" + name + "[] \n";
}

// Depth first, each branch's sub-branches before its own leaves: enter(branch,
// path) when a branch is reached, leave(branch, path) when its sub-branches are
// done. A loop rather than recursion, and one path text that grows and shrinks,
// since a tree can be deep.
template <class Enter, class Leave>
void WalkBranches(const TuningControl::CBranch& root, const std::string& name, Enter enter, Leave leave)
{
    struct SFrame
    {
        const TuningControl::CBranch* m_pBranch;
        std::size_t m_PathLength; // of the path text while this branch is current
        std::list<std::pair<std::string, TuningControl::CBranch>>::const_iterator m_Next;
    };
    std::string path = name;
    std::vector<SFrame> stack;
    enter(root, path);
    stack.push_back({&root, path.size(), root.GetBranches().begin()});
    while (!stack.empty())
    {
        SFrame& top = stack.back();
        path.resize(top.m_PathLength);
        if (top.m_Next == top.m_pBranch->GetBranches().end())
        {
            leave(*top.m_pBranch, path);
            stack.pop_back();
            continue;
        }
        const auto& [childName, child] = *top.m_Next++;
        if (!path.empty())
            path += '.';
        path += childName;
        enter(child, path);
        stack.push_back({&child, path.size(), child.GetBranches().begin()});
    }
}

void TuningControl::CBranch::Write(std::string& out, const std::string& name) const
{
    WalkBranches(
        *this, name, [](const CBranch&, const std::string&) {},
        [&out](const CBranch& branch, const std::string& path) {
            for (const auto& [childName, leaf] : branch.GetLeaves())
                leaf.Write(out, JoinTuningPath(path, childName));
        });
}

void TuningControl::CBranch::WriteExpansion(std::string& out, const std::string& name) const
{
    WalkBranches(
        *this, name,
        [&out](const CBranch& branch, const std::string& path) {
            if (branch.IsExpanded() && !path.empty())
                out += "%" + path + " \n";
        },
        [&out](const CBranch& branch, const std::string& path) {
            for (const auto& [childName, leaf] : branch.GetLeaves())
                leaf.WriteExpansion(out, JoinTuningPath(path, childName));
        });
}
