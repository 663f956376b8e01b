/*
 * Parses one line of a tuning settings file into the parameter tree held by m_pRoot. ParseLine
 * tries the line as a declaration, an expansion mark ("%path"), a cursor ("(path)") and a comment,
 * in that order, and the first form that matches wins. Every token matcher skips leading blanks
 * and moves the caller's position only when it succeeds. A declaration builds m_Path, m_Info and
 * m_Values through the element effects, and CommitDeclaration inserts them and then calls Reset.
 * The mode given to ParseLine decides whether a '#' marks a parameter unused and whether unused
 * parameters are inserted.
 */
#include "Engine/TuningControl/StructLoader.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>
#include <algorithm>

namespace
{

// These are the same six characters that isspace accepts in the C locale, tested without reference
// to any locale.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Underscore counts as a letter, so an identifier may begin with it.
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Numbers are read in double precision and kept as floats; a value past the float
// range becomes the largest float of its sign rather than an infinity.
float ToFloat(double value)
{
    // MatchNumber's HUGE_VAL for an overflowing number ends up here as FLT_MAX, so 1e400 is stored
    // as the largest float.
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(value);
}

// Whether a decimal text (no sign) whose double overflowed is huge rather than
// tiny: the place of its first significant digit plus its exponent.
bool IsHugeNumber(std::string_view text)
{
    // Example: for "0.00123e5" the mantissa is "0.00123" and intDigits is 1. The first nonzero
    // digit sits at k = 4, giving magnitude -3, and adding exponent 5 gives 2, so the number is
    // huge (it is 123). For "12e-400" the sum is 1 - 400 = -399, so the number is tiny.
    const std::size_t exponentAt = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, exponentAt);
    const std::size_t point = mantissa.find('.');
    const std::size_t intDigits = point == std::string_view::npos ? mantissa.size() : point;
    bool bFound = false;
    long long magnitude = 0;
    for (std::size_t k = 0; k < mantissa.size() && !bFound; ++k)
    {
        if (mantissa[k] == '.' || mantissa[k] == '0')
            continue;
        bFound = true;
        magnitude = k < intDigits ? static_cast<long long>(intDigits - k - 1) : -static_cast<long long>(k - point);
    }
    // A mantissa with no nonzero digit counts as tiny.
    if (!bFound)
        return false;
    long long exponent = 0;
    if (exponentAt != std::string_view::npos)
    {
        std::size_t i = exponentAt + 1;
        bool bNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            bNegative = text[i++] == '-';
        for (; i < text.size() && IsDigit(text[i]); ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1LL << 40);
        if (bNegative)
            exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

} // namespace

// ---- element effects

void TuningControl::CStructLoader::Reset()
{
    // The cursor path, the declared path and the named value name survive a Reset.
    m_Info = CLeafInfo();
    m_Values.clear();
    m_Path.clear();
}

void TuningControl::CStructLoader::BeginPath()
{
    // The vector flag is cleared as well, so a flag left by a failed declaration attempt does not
    // affect the expansion lookup.
    m_Path.clear();
    m_Info.m_bVector = false;
}

void TuningControl::CStructLoader::AddPathComponent(const std::string& name)
{
    m_Path.push_back(name);
}

void TuningControl::CStructLoader::RememberCursorPath()
{
    m_CursorPath = m_Path;
}

void TuningControl::CStructLoader::ExpandPath()
{
    CNode* pNode = nullptr;
    // A vector expansion names a leaf, any other names a branch. A path that is not found is
    // ignored.
    if (m_Info.m_bVector)
        pNode = m_pRoot->LookupLeaf(m_Path);
    else
        pNode = m_pRoot->LookupBranch(m_Path);
    if (pNode)
        pNode->SetExpanded(true);
}

void TuningControl::CStructLoader::CommitDeclaration()
{
    // ParseLine clears this flag at the start of every line, so it tells only whether this line
    // declared a parameter.
    m_bDeclared = true;
    m_DeclaredPath.clear();
    // The components are joined with dots, so {"a","b"} becomes "a.b" for the log.
    for (std::size_t i = 0; i < m_Path.size(); ++i)
    {
        if (i > 0)
            m_DeclaredPath += '.';
        m_DeclaredPath += m_Path[i];
    }
    // The limit applies only when it is positive. With a limit of 100, a value of -250 is logged
    // and held at -100.
    if (m_fValueLimit > 0.0f)
    {
        for (float& value : m_Values)
        {
            if (std::fabs(value) <= m_fValueLimit)
                continue;
            const float held = std::copysign(m_fValueLimit, value);
            EngineLog(FormatString("%s %g is outside %g to %g: %g taken", m_DeclaredPath.c_str(),
                                   static_cast<double>(value), static_cast<double>(-m_fValueLimit),
                                   static_cast<double>(m_fValueLimit), static_cast<double>(held)));
            value = held;
        }
    }

    // A parameter's used or unused state survives re-reads, whatever the line says.
    if (const CLeaf* pLeaf = m_pRoot->LookupLeaf(m_Path))
        m_Info.m_bUnused = pLeaf->IsUnused();
    // Mode 0 drops unused parameters, and any other mode inserts them.
    if (m_iMode != 0 || !m_Info.m_bUnused)
        m_pRoot->Insert(m_Path, m_Info, m_Values);
    Reset();
}

void TuningControl::CStructLoader::SetUnused()
{
    // In mode 1 a '#' mark has no effect.
    if (m_iMode != 1)
        m_Info.m_bUnused = true;
}

void TuningControl::CStructLoader::SetVector()
{
    m_Info.m_bVector = true;
}

void TuningControl::CStructLoader::AddValue(double value)
{
    // On a non-vector line each further value discards the earlier ones, so only the last value
    // remains.
    if (!m_Values.empty() && !m_Info.m_bVector)
    {
        EngineLog("Ошибка файла настроек: невекторный параметр содержит более одного значения.\n");
        m_Values.clear();
    }
    m_Values.push_back(ToFloat(value));
}

void TuningControl::CStructLoader::SetStep(double value)
{
    const float step = ToFloat(value);
    // A step below 1e-7, including zero and negatives, gives exponent 0. Otherwise log10 is
    // truncated toward zero, so 0.01 gives -2 and 0.05 gives -1.
    if (step < 1e-7)
        m_Info.m_iStepExponent = 0;
    else
        m_Info.m_iStepExponent = static_cast<int>(static_cast<float>(std::log10(static_cast<double>(step))));
}

void TuningControl::CStructLoader::SetMinimum(double value)
{
    m_Info.m_fMinimum = ToFloat(value);
    m_Info.m_bHasMinimum = true;
}

void TuningControl::CStructLoader::SetMaximum(double value)
{
    m_Info.m_fMaximum = ToFloat(value);
    m_Info.m_bHasMaximum = true;
}

void TuningControl::CStructLoader::SetType(const std::string& typeName)
{
    if (typeName == "bool")
        m_Info.m_iType = CLeafInfo::TypeBool;
    else if (typeName == "int")
        m_Info.m_iType = CLeafInfo::TypeInt;
    else if (typeName == "float")
        m_Info.m_iType = CLeafInfo::TypeFloat;
    else
    {
        EngineLog("Ошибка файла настроек: неизвестный тип параметра: " + typeName + " \n");
        // An unknown type is logged and then treated as float.
        m_Info.m_iType = CLeafInfo::TypeFloat;
    }
}

void TuningControl::CStructLoader::SetPrecision(int exponent)
{
    m_Info.m_iPrecisionExponent = exponent;
}

void TuningControl::CStructLoader::SetNamedValueName(const std::string& name)
{
    m_NamedValueName = name;
}

void TuningControl::CStructLoader::AddNamedValue(double value)
{
    // The value is paired with the name most recently set by SetNamedValueName.
    m_Info.m_NamedValues.push_back(CNamedValue{m_NamedValueName, ToFloat(value)});
}

// ---- tokens

void TuningControl::CStructLoader::SkipBlanks(std::size_t& pos) const
{
    while (pos < m_pLine->size() && IsBlank((*m_pLine)[pos]))
        ++pos;
}

bool TuningControl::CStructLoader::MatchChar(std::size_t& pos, char c) const
{
    std::size_t p = pos;
    SkipBlanks(p);
    if (p >= m_pLine->size() || (*m_pLine)[p] != c)
        return false;
    pos = p + 1;
    return true;
}

bool TuningControl::CStructLoader::MatchVectorMark(std::size_t& pos) const
{
    std::size_t p = pos;
    SkipBlanks(p);
    // The two brackets must be adjacent, so "[ ]" is not a vector mark.
    if (m_pLine->compare(p, 2, "[]") != 0)
        return false;
    pos = p + 2;
    return true;
}

// Unlike MatchIdentifier, a path component may begin with a digit, as in "a.2".
bool TuningControl::CStructLoader::MatchNamePart(std::size_t& pos, std::string& name) const
{
    const std::string& line = *m_pLine;
    std::size_t p = pos;
    SkipBlanks(p);
    const std::size_t start = p;
    while (p < line.size() && (IsLetter(line[p]) || IsDigit(line[p])))
        ++p;
    if (p == start)
        return false;
    name.assign(line, start, p - start);
    pos = p;
    return true;
}

bool TuningControl::CStructLoader::MatchIdentifier(std::size_t& pos, std::string& name) const
{
    const std::string& line = *m_pLine;
    std::size_t p = pos;
    SkipBlanks(p);
    if (p >= line.size() || !IsLetter(line[p]))
        return false;
    const std::size_t start = p;
    while (p < line.size() && (IsLetter(line[p]) || IsDigit(line[p])))
        ++p;
    name.assign(line, start, p - start);
    pos = p;
    return true;
}

bool TuningControl::CStructLoader::MatchNumber(std::size_t& pos, double& value) const
{
    const std::string& line = *m_pLine;
    const std::size_t size = line.size();
    std::size_t p = pos;
    SkipBlanks(p);
    bool bNegative = false;
    // The sign is handled here, and from_chars receives only the unsigned text from digitsStart
    // onward.
    if (p < size && (line[p] == '+' || line[p] == '-'))
        bNegative = line[p++] == '-';
    const std::size_t digitsStart = p;
    while (p < size && IsDigit(line[p]))
        ++p;
    const bool bIntDigits = p > digitsStart;
    bool bFraction = false;
    if (p < size && line[p] == '.')
    {
        const std::size_t fractionStart = p + 1;
        std::size_t q = fractionStart;
        while (q < size && IsDigit(line[q]))
            ++q;
        bFraction = q > fractionStart;
        // "5." is a number, "." alone is not.
        if (bIntDigits || bFraction)
            p = q;
    }
    if (!bIntDigits && !bFraction)
        return false;
    // "1e" and "1e+" fail as a whole, while "1e+5" is accepted.
    if (p < size && (line[p] == 'e' || line[p] == 'E'))
    {
        std::size_t q = p + 1;
        if (q < size && (line[q] == '+' || line[q] == '-'))
            ++q;
        const std::size_t exponentStart = q;
        while (q < size && IsDigit(line[q]))
            ++q;
        // An "e" without digits spoils the whole number.
        if (q == exponentStart)
            return false;
        p = q;
    }

    const char* pFirst = line.data() + digitsStart;
    const char* pLast = line.data() + p;
    double parsed = 0;
    const auto [pEnd, error] = std::from_chars(pFirst, pLast, parsed, std::chars_format::general);
    // An out-of-range result becomes either HUGE_VAL or 0. For example, 1e400 becomes HUGE_VAL and
    // 1e-400 becomes 0, and either is kept as a valid number.
    if (error == std::errc::result_out_of_range)
        parsed = IsHugeNumber(std::string_view(pFirst, static_cast<std::size_t>(pLast - pFirst))) ? HUGE_VAL : 0.0;
    else if (error != std::errc() || pEnd != pLast)
        return false;
    value = bNegative ? -parsed : parsed;
    pos = p;
    return true;
}

bool TuningControl::CStructLoader::MatchInteger(std::size_t& pos, int& value) const
{
    const std::string& line = *m_pLine;
    std::size_t p = pos;
    SkipBlanks(p);
    bool bNegative = false;
    if (p < line.size() && (line[p] == '+' || line[p] == '-'))
        bNegative = line[p++] == '-';
    const std::size_t start = p;
    long long magnitude = 0;
    while (p < line.size() && IsDigit(line[p]))
    {
        magnitude = magnitude * 10 + (line[p] - '0');
        // One past INT_MAX is still a valid negative number.
        if (magnitude > static_cast<long long>(INT_MAX) + 1)
            return false;
        ++p;
    }
    if (p == start || (!bNegative && magnitude > INT_MAX))
        return false;
    value = static_cast<int>(bNegative ? -magnitude : magnitude);
    pos = p;
    return true;
}

bool TuningControl::CStructLoader::MatchPath(std::size_t& pos)
{
    std::size_t p = pos;
    std::string name;
    if (!MatchNamePart(p, name))
        return false;
    AddPathComponent(name);
    // depth counts the components already added, so a path keeps at most kMaxPathDepth components.
    // The refused component is not added, but the earlier ones stay in m_Path.
    for (std::size_t depth = 1;; ++depth)
    {
        std::size_t q = p;
        if (!MatchChar(q, '.') || !MatchNamePart(q, name))
            break;
        // Refused as soon as it is too deep, before the rest of a long line is read.
        if (depth == kMaxPathDepth)
        {
            m_bPathTooDeep = true;
            return false;
        }
        AddPathComponent(name);
        p = q;
    }
    pos = p;
    return true;
}

// ---- line forms

bool TuningControl::CStructLoader::MatchDeclaration()
{
    // A leading '#' marks the parameter unused, subject to the mode.
    std::size_t pos = 0;
    if (MatchChar(pos, '#'))
        SetUnused();
    if (!MatchPath(pos))
        return false;
    if (MatchVectorMark(pos))
        SetVector();

    double value = 0;
    if (!MatchNumber(pos, value))
        return false;
    AddValue(value);
    // Vector values are separated by ';', as in "a[] 1;2;3". A trailing ';' with no number after
    // it is left over.
    for (;;)
    {
        std::size_t q = pos;
        if (!MatchChar(q, ';') || !MatchNumber(q, value))
            break;
        AddValue(value);
        pos = q;
    }

    // The optional items, in this order only. An item cut short keeps what it set,
    // and the text from it on is left over.
    if (MatchNumber(pos, value))
        SetStep(value);

    std::size_t q = pos;
    // Either bound may be left out, as in "<,10>", which still sets the maximum.
    if (MatchChar(q, '<'))
    {
        if (MatchNumber(q, value))
            SetMinimum(value);
        if (MatchChar(q, ','))
        {
            if (MatchNumber(q, value))
                SetMaximum(value);
            if (MatchChar(q, '>'))
                pos = q;
        }
    }

    q = pos;
    // The parentheses hold one item only: either a type name such as "(int)" or a precision
    // exponent such as "(-3)".
    if (MatchChar(q, '('))
    {
        std::string typeName;
        int precision = 0;
        bool bItem = true;
        if (MatchIdentifier(q, typeName))
            SetType(typeName);
        else if (MatchInteger(q, precision))
            SetPrecision(precision);
        else
            bItem = false;
        if (bItem && MatchChar(q, ')'))
            pos = q;
    }

    // Named values are repeated "{name=value}" groups, read until the first one that is
    // incomplete.
    for (;;)
    {
        q = pos;
        std::string name;
        if (!MatchChar(q, '{') || !MatchIdentifier(q, name))
            break;
        SetNamedValueName(name);
        if (!MatchChar(q, '=') || !MatchNumber(q, value))
            break;
        AddNamedValue(value);
        if (!MatchChar(q, '}'))
            break;
        pos = q;
    }

    // The declaration is committed even when text is left over, because a path and one value are
    // enough.
    CommitDeclaration();
    return true;
}

bool TuningControl::CStructLoader::MatchExpansion()
{
    std::size_t pos = 0;
    if (!MatchChar(pos, '%'))
        return false;
    BeginPath();
    if (!MatchPath(pos))
        return false;
    if (MatchVectorMark(pos))
        SetVector();
    ExpandPath();
    return true;
}

bool TuningControl::CStructLoader::MatchCursor()
{
    std::size_t pos = 0;
    if (!MatchChar(pos, '(') || !MatchPath(pos) || !MatchChar(pos, ')'))
        return false;
    RememberCursorPath();
    return true;
}

bool TuningControl::CStructLoader::MatchComment()
{
    std::size_t pos = 0;
    // A line whose first non-blank character is a backslash, a slash or a semicolon is a comment.
    return MatchChar(pos, '\\') || MatchChar(pos, '/') || MatchChar(pos, ';');
}

bool TuningControl::CStructLoader::ParseLine(const std::string& line, int mode)
{
    m_bDeclared = false;
    m_bPathTooDeep = false;
    // An empty line counts as parsed without changing the mode or the declaration state.
    if (line.empty() || line[0] == '\n' || line[0] == '\r')
        return true;
    m_iMode = mode;
    Reset();
    m_pLine = &line;
    const bool bMatched = MatchDeclaration() || MatchExpansion() || MatchCursor() || MatchComment();
    // The pointer is cleared so that no matcher keeps the caller's line past this call.
    m_pLine = nullptr;
    return bMatched;
}
