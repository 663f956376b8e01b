#include "Engine/TuningControl/ParameterValue.h"

#include <cmath>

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
    return static_cast<float>(0.5 * std::pow(10.0, m_iPrecisionExponent));
}

CParameterValue::CParameterValue(const CLeafInfo* pInfo, float value, bool bLookUpName)
    : m_fValue(value), m_pInfo(pInfo), m_bShowsName(false)
{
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
        if (std::fabs(named[i].m_fValue - m_fValue) < tolerance)
            return static_cast<int>(i);
    }
    return -1;
}
