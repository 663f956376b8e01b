#include "pond/FishObjectControl.h"

#include "Engine/FrameTimer.h"
#include "Engine/PerlinNoise.h"
#include "Engine/util/StringUtils.h"
#include "pond/FishSpeedProfile.h"
#include "pond/FishTrajectory.h"

#include <Ogre.h>

#include <cfloat>

namespace
{
// Fish show only in the view below the water.
constexpr Ogre::uint32 kFishVisibility = 0x100;
// Hidden fish wait here, out of every view.
const Ogre::Vector3 kFarAway(FLT_MAX, FLT_MAX, FLT_MAX);
// The body wave's number per unit of body distance and its normaliser.
constexpr float kWaveNumber = 0.01f;
constexpr float kWaveNormaliser = 8.0f;
constexpr float kRearFinRate = 1.001f;

std::string FishName(const char* pFormat, int number)
{
    return FormatString(pFormat, number);
}
} // namespace

Ogre::Quaternion FishHeadingOrientation(const Ogre::Vector3& heading, Ogre::Vector3& side)
{
    // Straight up or down there is no side to the heading: keep the last one.
    const Ogre::Vector3 r = Ogre::Vector3::UNIT_Z.crossProduct(heading);
    const float length = r.length();
    if (length > 1e-6f)
        side = r / length;
    Ogre::Vector3 up = heading.crossProduct(side);
    const float upLength = up.length();
    if (upLength > 0.0f)
        up /= upLength;
    return Ogre::Quaternion(-side, heading, up);
}

CFishObjectControl::CFishObjectControl(Ogre::SceneManager* pSceneManager, int number, CFishTrajectory& trajectory,
    CFishSpeedProfile& speedProfile, CFishSkins* pSkins)
    : m_pSkins(pSkins), m_pSceneManager(pSceneManager), m_Number(number), m_Trajectory(trajectory),
      m_SpeedProfile(speedProfile), m_Functor(&trajectory.GetPath())
{
    m_pAnchorNode = pSceneManager->getSceneNode(FishName("Fish%02i_Dummy01", number));
    m_pBodyEntity = pSceneManager->getEntity(FishName("Fish%02i_body01", number));
    m_pBodyEntity->setVisibilityFlags(kFishVisibility);

    Ogre::SceneNode* pBodyNode = m_pBodyEntity->getParentSceneNode();
    if (!pBodyNode)
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, m_pBodyEntity->getName() + " hangs on no node",
            "CFishObjectControl::CFishObjectControl");
    // The anchor becomes the fish's origin, the body keeps its place beside it.
    m_RootOffset = pBodyNode->getPosition() - m_pAnchorNode->getPosition();
    m_pAnchorNode->setPosition(Ogre::Vector3::ZERO);
    pBodyNode->setPosition(m_RootOffset);

    Ogre::SceneNode* pRoot = pSceneManager->getRootSceneNode();
    if (pBodyNode->getParent() == pRoot) {
        m_pTopNode = pRoot->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
        for (Ogre::SceneNode* pNode : {pBodyNode, m_pAnchorNode}) {
            if (Ogre::Node* pParent = pNode->getParent())
                pParent->removeChild(pNode);
            m_pTopNode->addChild(pNode);
        }
    } else {
        m_pTopNode = m_pAnchorNode->getParentSceneNode();
        // A body under its anchor under the root would carry the whole pond
        // about: the fish gets a top node of its own.
        if (!m_pTopNode || m_pTopNode == pRoot) {
            LogFishError(__LINE__);
            m_pTopNode = pRoot->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
            if (Ogre::Node* pParent = m_pAnchorNode->getParent())
                pParent->removeChild(m_pAnchorNode);
            m_pTopNode->addChild(m_pAnchorNode);
        }
    }

    CreateMaterials(FishName("Fish %02i", number));
    m_pBodyEntity->getSubEntity(1)->setMaterial(m_pMainMaterial);
    m_pBodyEntity->getSubEntity(0)->setMaterial(m_pSecondMaterial);

    m_pBodyModifier = std::make_unique<CFishBodyModifier>();

    m_EyeNodes[0] = pSceneManager->getSceneNode(FishName("Fish%02i_eye01", number));
    m_EyeNodes[1] = pSceneManager->getSceneNode(FishName("Fish%02i_eye02", number));
    for (Ogre::SceneNode* pEye : m_EyeNodes) {
        pEye->setInitialState();
        Ogre::MovableObject* pObject = pEye->getAttachedObject(0);
        pObject->setVisibilityFlags(kFishVisibility);
        if (auto* pEntity = dynamic_cast<Ogre::Entity*>(pObject))
            pEntity->getSubEntity(0)->setMaterial(m_pEyeMaterial);
    }

    const float degree = Ogre::Math::PI / 180.0f;
    m_EyeModifier.SetRanges(20.0f * degree, 0.0f, 20.0f * degree);
    m_EyeModifier.SetPeriods(0.3f, 2.5f);

    CreateBones();

    m_pTopNode->setPosition(kFarAway);
    m_pBodyEntity->setVisible(false);
    for (Ogre::SceneNode* pEye : m_EyeNodes)
        pEye->setVisible(false, true);
}

CFishObjectControl::~CFishObjectControl() = default;

void CFishObjectControl::CreateBones()
{
    Ogre::SkeletonInstance* pSkeleton = m_pBodyEntity->getSkeleton();
    if (!pSkeleton)
        OGRE_EXCEPT(Ogre::Exception::ERR_ITEM_NOT_FOUND, m_pBodyEntity->getName() + " has no skeleton",
            "CFishObjectControl::CreateBones");
    for (Ogre::Bone* pBone : pSkeleton->getBones())
        pBone->setManuallyControlled(true);
    // The skeleton's space becomes the body node's: the root bone sits where
    // the anchor is seen from the body.
    Ogre::Bone* pRootBone = pSkeleton->getBone("Root_bone");
    pRootBone->setPosition(-m_RootOffset);
    pRootBone->setOrientation(m_pAnchorNode->getOrientation());
    pRootBone->setScale(m_pAnchorNode->getScale());
    pSkeleton->setBindingPose();
    for (Ogre::Bone* pBone : pSkeleton->getRootBones())
        m_ParentBones.push_back(pBone);
    for (size_t i = 0; i < m_ParentBones.size(); ++i)
        for (Ogre::Node* pChild : m_ParentBones[i]->getChildren())
            if (pChild->numChildren() > 0)
                m_ParentBones.push_back(static_cast<Ogre::Bone*>(pChild));

    for (int i = 2; i <= 10; ++i) {
        Ogre::Bone* pBone = pSkeleton->getBone(FormatString("Fish%02i_Bone%02i", m_Number, i));
        m_pBodyModifier->AddSegment(pBone);
        m_BodyBones.push_back(pBone);
    }
    for (int i = 1; i <= 4; ++i)
        AddPlayer(FormatString("Fish%02i_jaw_Bone%02i", m_Number, i), m_JawPlayers);
    for (int i = 1; i <= 2; ++i)
        AddPlayer(FormatString("Fish%02i_gills_Bone%02i", m_Number, i), m_GillPlayers);
    for (int i = 5; i <= 12; ++i)
        AddPlayer(FormatString("Fish%02i_plav_Bone%02i", m_Number, i), m_RearFinPlayers);
    for (int i : {1, 2, 4, 3})
        AddPlayer(FormatString("Fish%02i_plav_Bone%02i", m_Number, i), m_FrontFinPlayers);
}

void CFishObjectControl::AddPlayer(const std::string& bone, std::vector<std::unique_ptr<Object>>& players)
{
    auto pPlayer = std::make_unique<Object>(m_pBodyEntity->getSkeleton()->getBone(bone), m_pSceneManager);
    pPlayer->Play(1.0f, -1, -1, -1, 0.0f);
    players.push_back(std::move(pPlayer));
}

void CFishObjectControl::SetVisible(bool bVisible)
{
    m_pBodyEntity->setVisible(bVisible);
    for (Ogre::SceneNode* pEye : m_EyeNodes)
        pEye->setVisible(bVisible, true);
}

void CFishObjectControl::PrepareSwim()
{
    if (AssignSkin())
        m_Roll.Draw();
}

void CFishObjectControl::Update(float d)
{
    const float dt = m_TimeScale * (g_pFrameTimer ? g_pFrameTimer->GetDelta() : 0.0f);
    m_Functor.SetDistance(d);
    m_pBodyModifier->SetTrajectory(&m_Functor);

    const auto [pGoal, w] = m_Trajectory.GetGoalAt(d, true);
    const int kind = pGoal ? pGoal->m_Kind : -1;
    const float f = m_Trajectory.GetPhaseFraction(d, false);

    const float v = m_SpeedProfile.GetSpeed(d);
    const float s = m_SpeedProfile.GetSpeedFactor(d);
    const float accelTime = m_Animation.m_AccelTime;
    // Without an acceleration time there is no acceleration to judge ahead.
    const float sAhead = accelTime > 0.0f ? m_SpeedProfile.GetSpeedFactor(d + v * accelTime) : s;
    m_pBodyModifier->SetSpeed(v);

    const Ogre::Vector3 position = m_Functor.GetPosition(0.0f);
    Ogre::Vector3 heading = m_Functor.GetDirection(0.0f);
    // At the surface the head turns up by a wavering amount.
    if (pGoal) {
        const float k = 0.4f + 0.6f * PerlinNoise(0.4f, 0.3f, d / 100.0f);
        heading += k * w * pGoal->m_DirectionBias;
    }
    if (heading.length() > 0.0f)
        heading.normalise();
    const Ogre::Quaternion base = FishHeadingOrientation(heading, m_Side);

    m_Roll.Step(kind == FISH_GOAL_AIR, f, w, d, dt);
    m_pTopNode->setPosition(position);
    m_pTopNode->setOrientation(Ogre::Quaternion(Ogre::Radian(m_Roll.GetRoll()), heading) * base);
    m_HeadPosition = position;

    const TFishAnimationRates rates =
        ComputeFishAnimationRates(m_Animation, kind, w, s, FishAcceleration(s, sAhead, accelTime), d);
    m_pBodyModifier->SetWaveParameters(rates.m_PhaseSpeed, kWaveNumber, rates.m_Amplitude, kWaveNormaliser);

    // Nearly every bone moves: marked parents first, they take their children
    // along without the engine queueing (and allocating for) each bone moved.
    for (Ogre::Bone* pBone : m_ParentBones)
        pBone->needUpdate();
    const auto play = [](std::vector<std::unique_ptr<Object>>& players, float rate) {
        for (const std::unique_ptr<Object>& pPlayer : players) {
            pPlayer->SetSpeed(rate);
            pPlayer->Update();
        }
    };
    play(m_JawPlayers, rates.m_MouthRate);
    play(m_GillPlayers, rates.m_MouthRate);
    play(m_RearFinPlayers, kRearFinRate);
    play(m_FrontFinPlayers, rates.m_Rate * kRearFinRate);

    m_pBodyModifier->Advance(dt);
    for (Ogre::Bone* pBone : m_BodyBones)
        m_pBodyModifier->Modify(pBone);

    // Both eyes turn alike from their rest. The anchor moves with the top
    // node anyway; marked first, it takes its children along without the
    // engine queueing (and allocating for) each eye.
    m_pAnchorNode->needUpdate();
    for (Ogre::SceneNode* pEye : m_EyeNodes)
        pEye->resetToInitialState();
    for (Ogre::SceneNode* pEye : m_EyeNodes)
        m_EyeModifier.Modify(pEye);

    m_pTopNode->_update(true, false);
}
