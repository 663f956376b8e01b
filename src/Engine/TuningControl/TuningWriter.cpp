// The values-file writer: the tree printed in the form the loader reads back.
#include "Engine/TuningControl/TuningControl.h"

#include <charconv>
#include <cmath>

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

// Sub-branches, recursively, before the branch's own leaves.
void TuningControl::CBranch::Write(std::string& out, const std::string& name) const
{
    for (const auto& [childName, branch] : m_Branches)
        branch.Write(out, JoinTuningPath(name, childName));
    for (const auto& [childName, leaf] : m_Leaves)
        leaf.Write(out, JoinTuningPath(name, childName));
}

void TuningControl::CBranch::WriteExpansion(std::string& out, const std::string& name) const
{
    if (m_bExpanded && !name.empty())
        out += "%" + name + " \n";
    for (const auto& [childName, branch] : m_Branches)
        branch.WriteExpansion(out, JoinTuningPath(name, childName));
    for (const auto& [childName, leaf] : m_Leaves)
        leaf.WriteExpansion(out, JoinTuningPath(name, childName));
}
