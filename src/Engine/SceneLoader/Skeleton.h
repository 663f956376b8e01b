// Skeletons of skinned scene pack meshes. A mesh names its bones by blend index;
// the bones are scene nodes of the pack. CSkeleton collects the names while the
// mesh's sub-meshes are built, then makes an engine skeleton whose bones copy
// those nodes' local transforms and hierarchy, under an extra "Root_bone".
//
// CSkeletonRegistry keeps them by mesh name for the whole run; the application
// base owns the one registry (CSkeletonRegistry::GetInstance); a loader used
// without one makes its own for its lifetime. Every handle must go before the
// engine root does. Main thread only.
#pragma once

#include <OgreSkeleton.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ogre
{
class Bone;
class SceneManager;
class SceneNode;
} // namespace Ogre

class CSkeleton
{
public:
    struct BoneEntry
    {
        std::string m_Name;
        Ogre::SceneNode* m_pNode = nullptr;
        Ogre::Bone* m_pBone = nullptr;
    };

    explicit CSkeleton(std::string name);
    ~CSkeleton();

    // A new empty skeleton in the current registry under that name, replacing
    // any earlier one.
    static std::shared_ptr<CSkeleton> Create(const std::string& meshName);

    void SetBone(unsigned index, const std::string& boneName);
    // Makes the engine skeleton in "General" (replacing a stale one of that name)
    // with the current node poses as its binding pose. Throws an Ogre exception,
    // before making anything, for a bone without a node or a name used twice.
    void Build(Ogre::SceneManager* pSceneManager);

    const std::string& GetName() const { return m_Name; }
    const std::vector<BoneEntry>& GetBones() const { return m_Bones; }
    const Ogre::SkeletonPtr& GetSkeleton() const { return m_pSkeleton; }

private:
    std::vector<BoneEntry> m_Bones;
    std::string m_Name;
    Ogre::SkeletonPtr m_pSkeleton;
};

class CSkeletonRegistry
{
public:
    CSkeletonRegistry();
    ~CSkeletonRegistry();
    CSkeletonRegistry(const CSkeletonRegistry&) = delete;
    CSkeletonRegistry& operator=(const CSkeletonRegistry&) = delete;

    // The registry that exists now (the newest), or null.
    static CSkeletonRegistry* GetInstance();

    std::shared_ptr<CSkeleton> Find(const std::string& meshName) const;
    void Store(const std::shared_ptr<CSkeleton>& pSkeleton);
    void Remove(const std::string& meshName);
    void Clear() { m_Skeletons.clear(); }

private:
    std::map<std::string, std::shared_ptr<CSkeleton>> m_Skeletons;
    CSkeletonRegistry* m_pPrevious = nullptr;
};
