// A per-frame effect on a scene node (a wobble, a drift): the owner calls
// Modify once per frame with the node it acts on.
#pragma once

#include <string>

namespace Ogre
{
class SceneNode;
}

class ObjectModifier
{
public:
    virtual void Modify(Ogre::SceneNode* pNode) = 0;
    virtual std::string GetName() { return "Undefined"; }

protected:
    // Owners keep modifiers as members or delete them by their concrete type.
    ~ObjectModifier() = default;
};
