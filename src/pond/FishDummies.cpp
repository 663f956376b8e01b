/*
 * Copies a fish's three surface dummies into shared contact slots each frame, so that the
 * fish-made waves see where face, body and fin meet the water.
 */
#include "pond/FishDummies.h"

#include "Engine/util/StringUtils.h"
#include "pond/FishContact.h"
#include "pond/FishObjectControl.h"
#include "pond/FishTrajectory.h"

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

namespace
{
// Face and fin touch the surface from this depth up.
constexpr float kContactDepth = -40.0f;
constexpr int kBody = 1;
} // namespace

CFishDummies::CFishDummies(Ogre::SceneManager* pSceneManager, int number, TFishContact* pContacts,
    CFishTrajectory& trajectory, const CFishObjectControl& objectControl)
    : m_Trajectory(trajectory), m_ObjectControl(objectControl)
{
    for (int i = 0; i < 3; ++i) {
        // Slots are found by each entry's own kind, not by its index; pContacts must hold three
        // entries, out-of-range kinds are skipped, and a repeated kind keeps its last entry.
        const int kind = pContacts[i].m_Kind;
        if (kind >= 0 && kind < 3)
            m_Contacts[static_cast<size_t>(kind)] = &pContacts[i];
    }
    const char* pNames[3] = {"Fish%02i_facedummy01", "Fish%02i_Dummy01", "Fish%02i_plavdummy01"};
    for (size_t kind = 0; kind < 3; ++kind)
        m_Nodes[kind] = pSceneManager->getSceneNode(FormatString(pNames[kind], number));
}

void CFishDummies::Update()
{
    const bool bSwimming = m_Trajectory.IsComplete();
    for (size_t kind = 0; kind < 3; ++kind) {
        TFishContact* pContact = m_Contacts[kind];
        if (!pContact)
            continue;
        // Until the trajectory reports complete, every contact is switched off and keeps its old
        // position.
        if (!bSwimming) {
            pContact->m_Active = false;
            continue;
        }
        pContact->m_Position = m_Nodes[kind]->_getDerivedPosition();
        // The body counts only while the object control reports its air trigger, while face and
        // fin count whenever they are above the contact depth.
        pContact->m_Active = kind == kBody ? m_ObjectControl.IsAirTriggered() : pContact->m_Position.z > kContactDepth;
    }
}
