// Values files from the resource archive: whole loads and pattern re-reads.
#include "Engine/TuningControl/StructLoader.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/ResourceText.h"
#include "Engine/util/StringUtils.h"

#include <OgreException.h>

#include <regex>

namespace
{

// The library's matcher recurses once per character of the line: a longer line
// could overflow the stack. No declaration comes near it.
constexpr std::size_t kMaxReloadLine = 4096;

// Where the line is, so that a bad line in a big file can be found; the line
// itself only as far as a log line should go.
void LogRejectedLine(const TuningControl::CStructLoader& loader, const std::string& line, const std::string& fileName,
                     unsigned lineNumber)
{
    constexpr std::size_t kShownChars = 200;
    const std::string shown = line.size() > kShownChars ? line.substr(0, kShownChars) + "..." : line;
    if (loader.PathTooDeep())
        EngineLog(FormatString("Parameter path deeper than %zu levels in '%s' (%s, line %u)",
                               TuningControl::CStructLoader::kMaxPathDepth, shown.c_str(), fileName.c_str(), lineNumber));
    else
        EngineLog(FormatString("Parameter declaration error in '%s' (%s, line %u)", shown.c_str(), fileName.c_str(),
                               lineNumber));
}

} // namespace

bool TuningControl::LoadFromFile(const std::string& name, int mode)
{
    const Ogre::DataStreamPtr stream = ReadResourceInAnyGroup(name, "TuningControl::LoadFromFile");
    bool bResult = true;
    unsigned lineNumber = 0;
    while (!stream->eof())
    {
        const std::string line = stream->getLine(true);
        ++lineNumber;
        if (!m_pLoader->ParseLine(line, mode))
        {
            LogRejectedLine(*m_pLoader, line, name, lineNumber);
            bResult = false;
        }
    }
    m_Root.SetExpanded(true);
    // The editor opens where the file's cursor line points.
    RefreshEditor(m_pLoader->GetCursorPath(), -1);
    return bResult;
}

bool TuningControl::ReloadMatching(const std::string& name, const std::vector<std::string>& patterns, int mode)
{
    if (name.empty())
        return false;
    Ogre::DataStreamPtr stream;
    try
    {
        stream = ReadResourceInAnyGroup(name, "TuningControl::ReloadMatching");
    }
    catch (const Ogre::Exception&)
    {
        return false;
    }

    // The patterns as alternatives in list order, matched against whole lines.
    std::string alternatives;
    for (const std::string& pattern : patterns)
        alternatives += "(" + pattern + ")|";
    if (!alternatives.empty())
        alternatives.pop_back();
    std::regex expression;
    try
    {
        expression.assign(alternatives, std::regex::ECMAScript);
    }
    catch (const std::regex_error& e)
    {
        EngineLog(FormatString("TuningControl::ReloadMatching: bad key pattern in '%s': %s", alternatives.c_str(),
                               e.what()));
        return false;
    }

    bool bResult = true;
    unsigned lineNumber = 0;
    while (!stream->eof())
    {
        const std::string line = stream->getLine(true);
        ++lineNumber;
        if (patterns.empty())
            continue;
        if (line.size() > kMaxReloadLine)
        {
            EngineLog(FormatString("Parameter line of %zu characters is left out (%s, line %u)", line.size(),
                                   name.c_str(), lineNumber));
            bResult = false;
            continue;
        }
        if (!std::regex_match(line, expression))
            continue;
        if (!m_pLoader->ParseLine(line, mode))
        {
            LogRejectedLine(*m_pLoader, line, name, lineNumber);
            bResult = false;
            continue;
        }
        // The path as parsed, so a tab after the key, blanks around its dots or a
        // vector's "[]" still reach the callbacks registered under the plain path.
        if (m_pLoader->LineDeclared())
            NotifyChanged(m_pLoader->GetDeclaredPath());
    }
    return bResult;
}
