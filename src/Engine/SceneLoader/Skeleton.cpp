/*
 * Builds engine skeletons for skinned meshes and keeps them by mesh name. A caller fills bone
 * names by blend index with SetBone, then calls Build once the scene nodes of those names exist.
 * Build checks every name, replaces any earlier engine skeleton of the same name, and makes one
 * bone per entry plus a root, with parents taken from the nodes' own parents. Registries form a
 * stack through one file-level pointer: each new registry becomes current, and Create stores into
 * whichever one is current.
 */
#include "Engine/SceneLoader/Skeleton.h"

#include <OgreBone.h>
#include <OgreException.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSkeletonManager.h>

#include <set>

namespace
{
// The newest live registry; each constructor pushes onto it and the destructor pops it.
CSkeletonRegistry* g_pSkeletonRegistry = nullptr;
} // namespace

CSkeleton::CSkeleton(std::string name) : m_Name(std::move(name)) {}

CSkeleton::~CSkeleton() = default;

std::shared_ptr<CSkeleton> CSkeleton::Create(const std::string& meshName)
{
    auto pSkeleton = std::make_shared<CSkeleton>(meshName);
    // With no registry the new skeleton is held only by the returned pointer.
    if (g_pSkeletonRegistry)
        g_pSkeletonRegistry->Store(pSkeleton);
    return pSkeleton;
}

void CSkeleton::SetBone(unsigned index, const std::string& boneName)
{
    // Grows to fit the index, so setting index 3 on an empty skeleton gives four entries, and
    // entries 0 to 2 keep empty names until they are set.
    if (m_Bones.size() < index + 1)
        m_Bones.resize(index + 1);
    m_Bones[index].m_Name = boneName;
    // The node is looked up again in Build, so a node found earlier is never kept.
    m_Bones[index].m_pNode = nullptr;
}

void CSkeleton::Build(Ogre::SceneManager* pSceneManager)
{
    // Checked before anything is made: a half-built skeleton cannot be cleaned up.
    std::set<std::string> names{"Root_bone"};
    for (const BoneEntry& entry : m_Bones) {
        // "Root_bone" is seeded into the set, so a bone of that name fails the same way as a name
        // used twice.
        if (!names.insert(entry.m_Name).second || !pSceneManager->hasSceneNode(entry.m_Name))
            OGRE_EXCEPT(Ogre::Exception::ERR_ITEM_NOT_FOUND,
                "Skeleton " + m_Name + ": bone '" + entry.m_Name + "' is no node of its own", "CSkeleton::Build");
    }

    Ogre::SkeletonManager& manager = Ogre::SkeletonManager::getSingleton();
    // A skeleton of this name left by an earlier load of the mesh is stale: the
    // mesh that used it keeps its own reference.
    if (manager.resourceExists(m_Name, Ogre::RGN_DEFAULT))
        manager.remove(m_Name, Ogre::RGN_DEFAULT);
    // Made as a manual resource, so the bones come from this code and not from a file.
    m_pSkeleton = manager.create(m_Name, Ogre::RGN_DEFAULT, true);

    const auto count = static_cast<unsigned short>(m_Bones.size());
    // The root takes the handle after the last bone, so the bones keep their blend indices as
    // handles. For three bones the handles are 0, 1 and 2, and the root is 3.
    Ogre::Bone* pRoot = m_pSkeleton->createBone("Root_bone", count);

    std::map<std::string, BoneEntry*> byName;
    for (unsigned short i = 0; i < count; ++i) {
        BoneEntry& entry = m_Bones[i];
        entry.m_pBone = m_pSkeleton->createBone(entry.m_Name, i);
        entry.m_pNode = pSceneManager->getSceneNode(entry.m_Name);
        byName[entry.m_Name] = &entry;
    }
    // A bone's parent is the bone of its node's parent node. A node whose parent is not a bone, or
    // that has no parent, hangs under the root. The map is ordered by name, so a child may be
    // linked before its parent is; addChild does not depend on that order.
    for (auto& [name, pEntry] : byName) {
        Ogre::Node* pParentNode = pEntry->m_pNode->getParent();
        Ogre::Bone* pParent = pRoot;
        if (pParentNode) {
            const auto parent = byName.find(pParentNode->getName());
            if (parent != byName.end())
                pParent = parent->second->m_pBone;
        }
        pParent->addChild(pEntry->m_pBone);
        // The node's local transform, relative to its parent node, becomes the bone's transform
        // relative to its parent bone.
        pEntry->m_pBone->setPosition(pEntry->m_pNode->getPosition());
        pEntry->m_pBone->setOrientation(pEntry->m_pNode->getOrientation());
        pEntry->m_pBone->setScale(pEntry->m_pNode->getScale());
        // Manual control keeps animations from resetting these bones, so the caller can drive
        // them.
        pEntry->m_pBone->setManuallyControlled(true);
    }
    // The binding pose is whatever the node transforms were at this moment.
    m_pSkeleton->setBindingPose();
    // Loaded, it frees its bones when it goes, even if no entity ever used it.
    m_pSkeleton->load();
}

CSkeletonRegistry::CSkeletonRegistry() : m_pPrevious(g_pSkeletonRegistry)
{
    g_pSkeletonRegistry = this;
}

CSkeletonRegistry::~CSkeletonRegistry()
{
    // Only the newest registry restores the previous one; destroying an older one leaves the
    // current pointer as it is.
    if (g_pSkeletonRegistry == this)
        g_pSkeletonRegistry = m_pPrevious;
}

CSkeletonRegistry* CSkeletonRegistry::GetInstance()
{
    return g_pSkeletonRegistry;
}

std::shared_ptr<CSkeleton> CSkeletonRegistry::Find(const std::string& meshName) const
{
    const auto found = m_Skeletons.find(meshName);
    // Null for a name that was never stored or was removed.
    return found == m_Skeletons.end() ? nullptr : found->second;
}

void CSkeletonRegistry::Store(const std::shared_ptr<CSkeleton>& pSkeleton)
{
    // Replaces any skeleton of the same name; the old one lives on only while other handles hold
    // it.
    m_Skeletons[pSkeleton->GetName()] = pSkeleton;
}

void CSkeletonRegistry::Remove(const std::string& meshName)
{
    // Erasing a name that is not present does nothing.
    m_Skeletons.erase(meshName);
}
