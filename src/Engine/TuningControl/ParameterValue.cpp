/*
 * Bounds, name matching and text for one tuning value, measured against its leaf's descriptor.
 * CParameterValue holds a raw float and a pointer to a CLeafInfo. Set bounds the value through
 * Clamp, while the constructor and Assign store it as given and record whether a named value lies
 * within Tolerance. ToString searches for the name again on each call, so a value that has moved
 * away from its name prints the fallback text.
 */
#include "Engine/TuningControl/ParameterValue.h"

#include "platform/wstr.h"

#include <charconv>
#include <cmath>
#include <cstdint>

// The minimum is applied before the maximum, so when the minimum exceeds the maximum the maximum
// wins. For a bool, 0.7 truncates to 0 and gives 0, while -1.5 gives 1.
float CLeafInfo::Clamp(float value) const
{
    if (m_bHasMinimum && m_fMinimum > value)
        value = m_fMinimum;
    if (m_bHasMaximum && value > m_fMaximum)
        value = m_fMaximum;
    if (m_iType == TypeBool)
        value = std::trunc(value) != 0 ? 1.0f : 0.0f;
    return value;
}

float CLeafInfo::Tolerance() const
{
    // The default exponent -5 gives 0.000005, and exponent 0 gives 0.5, so an integer leaf matches
    // a name to its nearest whole number.
    return static_cast<float>(0.5 * std::pow(10.0, m_iPrecisionExponent));
}

CParameterValue::CParameterValue(const CLeafInfo* pInfo, float value, bool bLookUpName)
    : m_fValue(value), m_pInfo(pInfo), m_bShowsName(false)
{
    // A name is shown only when one was asked for and a match exists at construction.
    m_bShowsName = bLookUpName && FindNamedValue() >= 0;
}

void CParameterValue::Set(float value)
{
    m_fValue = m_pInfo->Clamp(value);
}

void CParameterValue::Assign(float value, bool bLookUpName)
{
    m_fValue = value;
    m_bShowsName = bLookUpName && FindNamedValue() >= 0;
}

int CParameterValue::FindNamedValue() const
{
    const float tolerance = m_pInfo->Tolerance();
    const std::vector<CNamedValue>& named = m_pInfo->m_NamedValues;
    for (std::size_t i = 0; i < named.size(); ++i)
    {
        // The first named value within tolerance wins when several overlap.
        if (std::fabs(named[i].m_fValue - m_fValue) < tolerance)
            return static_cast<int>(i);
    }
    return -1;
}

std::string CParameterValue::ToString() const
{
    if (m_bShowsName) {
        const int index = FindNamedValue();
        return index >= 0 ? m_pInfo->m_NamedValues[static_cast<std::size_t>(index)].m_Name : "--Undefined--";
    }
    return FormatNumber(m_fValue, m_pInfo->m_iType);
}

std::string CParameterValue::FormatNumber(float value, int type)
{
    if (type == CLeafInfo::TypeBool)
        return std::trunc(value) != 0 ? "true" : "false";
    if (type == CLeafInfo::TypeInt) {
        // Truncated toward zero; kept in range so the conversion stays defined.
        const double truncated = std::isnan(value) ? 0.0 : std::trunc(static_cast<double>(value));
        // 9.2e18 lies just below the int64 maximum, so the cast after it is always in range.
        const double bounded = std::fmax(-9.2e18, std::fmin(9.2e18, truncated));
        return FormatInt(static_cast<std::int64_t>(bounded));
    }
    // "%g" whatever the user's locale: the C library's follows LC_NUMERIC.
    char buffer[64];
    // Precision 6 in general form gives %g's text: 0.1f, whose double is 0.100000001..., prints as
    // "0.1".
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}
