// A tuning parameter's descriptor and its values.
#pragma once

#include <string>
#include <vector>

struct CNamedValue
{
    std::string m_Name;
    float m_fValue = 0;
};

// What a leaf says about its values: type, bounds, editor step and precision.
struct CLeafInfo
{
    enum EType
    {
        TypeFloat = 0,
        TypeInt = 1,
        TypeBool = 2,
    };

    int m_iStepExponent = 0;       // the editor's step is 10^this
    int m_iPrecisionExponent = -5; // display and name-matching tolerance 0.5 x 10^this
    float m_fMaximum = 0;
    bool m_bHasMaximum = false;
    float m_fMinimum = 0;
    bool m_bHasMinimum = false;
    std::vector<CNamedValue> m_NamedValues;
    int m_iType = TypeFloat;
    bool m_bVector = false;
    bool m_bUnused = false; // declared but not used by the program

    // The value bounded and, for a bool, made 0 or 1.
    float Clamp(float value) const;
    // 0.5 x 10^precision exponent.
    float Tolerance() const;
};

// One value of a leaf. The descriptor it points to is its own leaf's: leaves never
// move and a re-declaration overwrites that descriptor in place, so the pointer and
// references to the value stay valid for the tree's life.
class CParameterValue
{
public:
    CParameterValue(const CLeafInfo* pInfo, float value, bool bLookUpName);

    float Get() const { return m_fValue; }
    // Stores the value bounded by the descriptor; no change callback runs.
    void Set(float value);
    // Replaces the value as declared (not bounded) and decides whether it shows a name.
    void Assign(float value, bool bLookUpName);
    // Index of the first named value within the tolerance, or -1.
    int FindNamedValue() const;

    bool ShowsName() const { return m_bShowsName; }
    // The editor's text: the matching name ("--Undefined--" when none matches
    // any more), else by type: float "%g" in the C locale, int truncated, bool
    // "true" or "false".
    std::string ToString() const;
    // The same text for a plain number of the given type.
    static std::string FormatNumber(float value, int type);
    const CLeafInfo& GetInfo() const { return *m_pInfo; }

private:
    float m_fValue;
    const CLeafInfo* m_pInfo;
    bool m_bShowsName;
};
