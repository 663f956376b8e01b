// Writes the progress of resource loading into the log, and leaves out a
// script too large to be anything but damaged before the engine reads it.
#pragma once

#include <OgreResourceGroupManager.h>

class ProgressListener : public Ogre::ResourceGroupListener
{
public:
    void resourceGroupLoadStarted(const Ogre::String& groupName, size_t resourceCount) override;
    void resourceLoadStarted(const Ogre::ResourcePtr& resource) override;
    void resourceLoadEnded() override;
    void resourceGroupLoadEnded(const Ogre::String& groupName) override;
    void resourceGroupScriptingStarted(const Ogre::String& groupName, size_t scriptCount) override;
    // Scripts are text of a few kilobytes: one whose size is past
    // kMaxTextResourceBytes is skipped with a line, as the engine would
    // otherwise inflate all of it into memory.
    void scriptParseStarted(const Ogre::String& scriptName, bool& skipThisScript) override;
    // The first script left out for its size; empty when none was.
    const Ogre::String& GetLeftOutScript() const { return m_LeftOutScript; }

private:
    Ogre::String m_ScriptGroup;
    Ogre::String m_LeftOutScript;
};
