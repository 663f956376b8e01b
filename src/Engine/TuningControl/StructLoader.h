// Reads one line of a tuning values file into the tree. A line is a declaration
//   [#]path[[]] value[; value...] [step] [<[min], [max]>] [(type|precision)] [{name = value}...]
// an expansion line "%path[[]]", a cursor line "(path)" or a comment starting
// with "\", "/" or ";". Blank space may stand before every token. Text left after
// a matched line is ignored. Each element takes effect as it is read, so an
// optional item cut short keeps what it had already set.
#pragma once

#include "Engine/TuningControl/TuningControl.h"

#include <string>
#include <vector>

class TuningControl::CStructLoader
{
public:
    // Deeper paths are refused: every walk of the tree is as deep as its paths.
    static constexpr std::size_t kMaxPathDepth = 64;

    explicit CStructLoader(CBranch* pRoot) : m_pRoot(pRoot) {}

    // False when the line is none of the four forms; nothing reaches the tree then.
    // An empty line, or one starting with a line end, is accepted untouched.
    bool ParseLine(const std::string& line, int mode);

    // Whether the last parsed line was a declaration, and the path it declared
    // (components joined with ".", without "[]"): what a re-read notifies.
    bool LineDeclared() const { return m_bDeclared; }
    const std::string& GetDeclaredPath() const { return m_DeclaredPath; }
    // The path of the last cursor line read, kept across lines and files.
    const std::vector<std::string>& GetCursorPath() const { return m_CursorPath; }
    // Whether the last line was refused for a path deeper than kMaxPathDepth.
    bool PathTooDeep() const { return m_bPathTooDeep; }
    // A value declared past this magnitude is held at it, with a log line
    // naming its key; 0 (at first) takes every float as it is.
    void SetValueLimit(float limit) { m_fValueLimit = limit; }

    // The effects of a line's elements.
    void Reset();
    void BeginPath();
    void AddPathComponent(const std::string& name);
    void RememberCursorPath();
    void ExpandPath();
    void CommitDeclaration();
    void SetUnused();
    void SetVector();
    void AddValue(double value);
    void SetStep(double value);
    void SetMinimum(double value);
    void SetMaximum(double value);
    void SetType(const std::string& typeName);
    void SetPrecision(int exponent);
    void SetNamedValueName(const std::string& name);
    void AddNamedValue(double value);

private:
    // The line forms, tried in this order from the line's start.
    bool MatchDeclaration();
    bool MatchExpansion();
    bool MatchCursor();
    bool MatchComment();

    // Tokens: each skips blank space first and, on failure, leaves pos alone.
    void SkipBlanks(std::size_t& pos) const;
    bool MatchChar(std::size_t& pos, char c) const;
    bool MatchVectorMark(std::size_t& pos) const;
    bool MatchNamePart(std::size_t& pos, std::string& name) const;
    bool MatchIdentifier(std::size_t& pos, std::string& name) const;
    bool MatchNumber(std::size_t& pos, double& value) const;
    bool MatchInteger(std::size_t& pos, int& value) const;
    // A path, its components added one by one.
    bool MatchPath(std::size_t& pos);

    CBranch* m_pRoot;
    const std::string* m_pLine = nullptr;
    int m_iMode = 0;
    CLeafInfo m_Info;
    std::vector<float> m_Values;
    std::vector<std::string> m_Path;
    std::string m_NamedValueName;
    std::vector<std::string> m_CursorPath;
    bool m_bDeclared = false;
    bool m_bPathTooDeep = false;
    std::string m_DeclaredPath;
    float m_fValueLimit = 0.0f;
};
