// The engine draws a mesh whose material is missing with "BaseWhite" (or
// "BaseWhiteNoLighting"), which it makes itself without shaders. The render
// system has no fixed function, so the resource archive redefines both with
// shaders; this listener lets those definitions fill the engine's own materials
// instead of failing as duplicates.
#pragma once

#include <OgreScriptCompiler.h>

class CFallbackMaterials : public Ogre::ScriptCompilerListener
{
public:
    bool handleEvent(Ogre::ScriptCompiler* pCompiler, Ogre::ScriptCompilerEvent* pEvent, void* pResult) override;
};
