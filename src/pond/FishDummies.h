// Where a fish touches the water surface: its face, body and fin markers
// written each frame into the fish's three contact records, which the
// fish-made waves read.
#pragma once

#include <array>

namespace Ogre
{
class SceneManager;
class SceneNode;
} // namespace Ogre
class CFishObjectControl;
class CFishTrajectory;
struct TFishContact;

class CFishDummies
{
public:
    // pContacts: the fish's three records, any order of kinds. A missing
    // marker node throws the engine's not-found exception.
    CFishDummies(Ogre::SceneManager* pSceneManager, int number, TFishContact* pContacts, CFishTrajectory& trajectory,
        const CFishObjectControl& objectControl);

    void Update();

private:
    CFishTrajectory& m_Trajectory;
    const CFishObjectControl& m_ObjectControl;
    // By kind: 0 face, 1 body, 2 fin.
    std::array<Ogre::SceneNode*, 3> m_Nodes{};
    std::array<TFishContact*, 3> m_Contacts{};
};
