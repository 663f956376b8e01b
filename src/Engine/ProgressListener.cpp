/*
 * Logs the start and end of each resource group load and resource load. Before each script is
 * parsed, it opens the script to check its size and skips any larger than kMaxTextResourceBytes.
 * The group name recorded when scripting starts is the one used to open each script, so that
 * notification must come before the group's scripts are parsed.
 */
#include "ProgressListener.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/ResourceText.h"
#include "Engine/util/StringUtils.h"

#include <OgreResource.h>

void ProgressListener::resourceGroupLoadStarted(const Ogre::String& groupName, size_t resourceCount)
{
    EngineLog(FormatString("################### resourceGroupLoadStarted: %s - %u", groupName.c_str(),
        static_cast<unsigned>(resourceCount)));
}

void ProgressListener::resourceLoadStarted(const Ogre::ResourcePtr& resource)
{
    EngineLog(FormatString("############ resourceLoadStarted: %s", resource->getName().c_str()));
}

void ProgressListener::resourceLoadEnded()
{
    EngineLog("########### resourceLoadEnded");
}

void ProgressListener::resourceGroupLoadEnded(const Ogre::String& groupName)
{
    EngineLog(FormatString("##################### resourceGroupLoadEnded: %s", groupName.c_str()));
}

void ProgressListener::resourceGroupScriptingStarted(const Ogre::String& groupName, size_t)
{
    m_ScriptGroup = groupName;
}

void ProgressListener::scriptParseStarted(const Ogre::String& scriptName, bool& skipThisScript)
{
    // Opening reads nothing yet; the size is the archive's for the whole entry,
    // and its reader stops there.
    Ogre::DataStreamPtr stream;
    try {
        stream = Ogre::ResourceGroupManager::getSingleton().openResource(scriptName, m_ScriptGroup, nullptr, false);
    } catch (const Ogre::Exception&) {
        // A script that cannot be opened here is left for the engine to parse or report.
        return;
    }
    if (!stream || stream->size() <= kMaxTextResourceBytes)
        return;
    EngineLog(FormatString("Script %s holds %zu bytes, more than %zu: left out", scriptName.c_str(), stream->size(),
        kMaxTextResourceBytes));
    skipThisScript = true;
    // Only the first is recorded; later oversized scripts are still logged and skipped.
    if (m_LeftOutScript.empty())
        m_LeftOutScript = scriptName;
}
