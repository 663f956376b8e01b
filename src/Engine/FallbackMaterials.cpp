/*
 * Lets resource scripts define the two fallback material names by filling the engine's existing
 * internal materials instead of creating new ones.
 */
#include "FallbackMaterials.h"

#include <OgreMaterialManager.h>

bool CFallbackMaterials::handleEvent(Ogre::ScriptCompiler*, Ogre::ScriptCompilerEvent* pEvent, void* pResult)
{
    if (pEvent->mType != Ogre::CreateMaterialScriptCompilerEvent::eventType)
        return false;
    const auto* pCreate = static_cast<const Ogre::CreateMaterialScriptCompilerEvent*>(pEvent);
    if (pCreate->mName != "BaseWhite" && pCreate->mName != "BaseWhiteNoLighting")
        return false;
    const Ogre::MaterialPtr existing =
        Ogre::MaterialManager::getSingleton().getByName(pCreate->mName, Ogre::RGN_INTERNAL);
    // If the engine has not made this material, returning false lets the compiler create it as
    // usual.
    if (!existing)
        return false;
    // The script replaces the techniques of the engine's own material.
    *static_cast<Ogre::Material**>(pResult) = existing.get();
    return true;
}
