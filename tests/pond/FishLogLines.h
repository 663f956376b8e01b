// The pond's log lines for tests that need no engine: a log manager alone, its
// lines kept in memory.
#pragma once

#include "HeadlessEngine.h"

#include <OgreLogManager.h>

class CFishLogLines
{
public:
    CFishLogLines() { m_LogManager.createLog("FishTest.log", true, false, true)->addListener(&m_Lines); }
    bool Contains(const std::string& text) const { return m_Lines.Contains(text); }
    std::vector<std::string> GetLines() const { return m_Lines.GetLines(); }
    void Clear() { m_Lines.Clear(); }

private:
    CLogLines m_Lines;
    Ogre::LogManager m_LogManager;
};
