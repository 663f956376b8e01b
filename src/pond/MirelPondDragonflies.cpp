// The dragonflies in the scene: the models found by name, their shader
// material, their tuning keys, and the noise that keeps the flying one and
// its wings alive.
#include "pond/MirelPond.h"

#include "Engine/MaterialHelpers.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "pond/MultiCameraClockWater.h"
#include "pond/TuningInteger.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>

#include <regex>

namespace
{
// The dragonflies fly this high over the water.
constexpr float kFlightHeight = 200.0f;
// The order here matters. The wing nodes take group slots 1 to 4 in this order, and
// CreateDragonflyNoise makes the wing modifiers in the same order, so modifier i turns group slot
// i + 1.
const char* const kWingSuffixes[] = {"_lwing01", "_lwing02", "_rwing01", "_rwing02"};
// The bounds values.txt declares for a segment's length; a scene's values file
// that declares the keys again without them is held here.
constexpr float kMaxSegmentLength = 2000.0f;
} // namespace

// Only direct children of the root node are scanned, and regex_match needs the whole name to fit.
// A node named "Dragonfly_3" matches, "Dragonfly_3b" does not.
void CMirelPond::CreateDragonflies()
{
    const std::regex expression("Dragonfly_\\d+", std::regex::ECMAScript);
    for (Ogre::Node* pChild : m_pSceneManager->getRootSceneNode()->getChildren()) {
        if (!std::regex_match(pChild->getName(), expression))
            continue;
        auto* pRoot = static_cast<Ogre::SceneNode*>(pChild);
        std::string base = pRoot->getName();
        // Removing the first underscore turns "Dragonfly_3" into "Dragonfly3". The parts are then
        // looked up as "Dragonfly3", "Dragonfly3_lwing01" and so on. The regex guarantees that an
        // underscore is there.
        base.erase(base.find('_'), 1);
        // Body and wings must be there, each with its entity first: a model
        // without them is left out, hidden.
        std::vector<Ogre::SceneNode*> parts;
        for (const std::string& name : {base, base + kWingSuffixes[0], base + kWingSuffixes[1],
                 base + kWingSuffixes[2], base + kWingSuffixes[3]}) {
            // The false makes a missing node come back as null instead of throwing.
            Ogre::SceneNode* pPart = m_pSceneManager->getSceneNode(name, false);
            if (!pPart || pPart->numAttachedObjects() == 0 ||
                pPart->getAttachedObject(0)->getMovableType() != Ogre::EntityFactory::FACTORY_TYPE_NAME) {
                EngineLog(FormatString("Dragonfly %s left out: no node %s with an entity", pRoot->getName().c_str(), name.c_str()));
                // Clearing the list drops the whole model when any one of its five parts fails.
                parts.clear();
                break;
            }
            parts.push_back(pPart);
        }
        // Every matched model is hidden here with its children, whether it is kept or not.
        pRoot->setVisible(false, true);
        if (parts.empty())
            continue;
        DragonflyRecord record;
        record.m_pNode = pRoot;
        std::vector<Ogre::SceneNode*>& group = record.m_NodeGroups[0];
        group.push_back(pRoot);
        // The group is the root followed by the four wings. The body node at parts[0] is skipped,
        // so the body noise moves the root.
        group.insert(group.end(), parts.begin() + 1, parts.end());
        m_Dragonfly.AddDragonfly(record);
        for (Ogre::SceneNode* pPart : parts)
            SetupDragonflyMaterial(pPart);
    }
    if (m_Dragonfly.GetCount() == 0)
        EngineLog("No dragonflies in the scene");
    // The order is needed: CreateDragonflyNoise fills m_DragonflyModifiers, and
    // ApplyDragonflyModifiers can only turn the wings once those modifiers exist.
    m_Dragonfly.SetPointSelectionFunctor(&m_FlyForwardFunctor);
    RegisterDragonflySettings();
    CreateDragonflyNoise();
    ApplyDragonflyModifiers();
}

void CMirelPond::SetupDragonflyMaterial(Ogre::SceneNode* pNode)
{
    // A node whose name contains "wing" reads the "Bump.Dragonfly_wings." keys, and any other node
    // reads the "Bump.Dragonfly_body." keys.
    const std::string prefix =
        std::string("Bump.Dragonfly_") + (pNode->getName().find("wing") != std::string::npos ? "wings." : "body.");
    auto* pEntity = static_cast<Ogre::Entity*>(pNode->getAttachedObject(0));
    pEntity->setRenderQueueGroup(70);
    if (pEntity->getNumSubEntities() == 0)
        return;
    Ogre::SubEntity* pSub = pEntity->getSubEntity(0);
    const std::string materialName = pSub->getMaterialName();
    // The clone is made only when the name lacks "_shader", so "Body" becomes "Body_shader" once
    // and later runs reuse it.
    if (materialName.find("_shader") == std::string::npos) {
        const std::string newName = materialName + "_shader";
        CloneMaterial("Dragonfly", newName);
        CopyCloneProperties(materialName, newName);
        pSub->setMaterialName(newName, Ogre::RGN_AUTODETECT);
    }
    const Ogre::MaterialPtr& pMaterial = pSub->getMaterial();
    // Materials without a technique, pass or fragment program get no constants.
    if (!pMaterial || pMaterial->getNumTechniques() == 0 || pMaterial->getTechnique(0)->getNumPasses() == 0)
        return;
    Ogre::Pass* pPass = pMaterial->getTechnique(0)->getPass(0);
    if (!pPass->hasFragmentProgram())
        return;
    const auto value = [this](const std::string& key) { return m_TuningControl.GetParameter(key).Get(); };
    const auto colour = [&](const std::string& key) {
        // Alpha is fixed at 1, and only the r, g and b keys are read.
        return Ogre::Vector4(value(key + ".r"), value(key + ".g"), value(key + ".b"), 1.0f);
    };
    const Ogre::GpuProgramParametersSharedPtr& pParams = pPass->getFragmentProgramParameters();
    pParams->setNamedConstant("diffuseColor", colour(prefix + "DiffuseColor"));
    pParams->setNamedConstant("specularColor", colour(prefix + "SpecularColor"));
    pParams->setNamedConstant("ambientColor", colour("Ambient"));
    // The specular level goes in x and the diffuse level in y; the other two components are zero.
    pParams->setNamedConstant("levels", Ogre::Vector4(value(prefix + "SpecularLevel"), value(prefix + "DiffuseLevel"), 0, 0));
    pParams->setNamedConstant("specularPower", value(prefix + "SpecularPower"));
}

void CMirelPond::RegisterDragonflySettings()
{
    TuningControl& tuning = m_TuningControl;
    // Read once, in degrees, and stored in radians: 30 gives about 0.5236.
    m_FlyForwardFunctor.m_fMaxAngle = tuning.GetParameter("DragonflyRotationMaxAngle").Get() * Ogre::Math::PI / 180.0f;
    CDragonfly& flight = m_Dragonfly;
    // These handles are not stored, so nothing here removes them. The handlers reach m_Dragonfly
    // by reference.
    tuning.AddHandler1("DragonflyTimeToDisappear", [&flight](float seconds) { flight.SetTimeToDisappear(seconds); });
    tuning.AddHandler2("DragonflySegmentLengthFrom", "DragonflySegmentLengthTo", [&flight](float from, float to) {
        // Each end of the range passes through TuningFloat with its key and the bounds 0 and
        // kMaxSegmentLength.
        flight.SetSegmentLength(TuningFloat("DragonflySegmentLengthFrom", from, 0.0f, kMaxSegmentLength),
            TuningFloat("DragonflySegmentLengthTo", to, 0.0f, kMaxSegmentLength));
    });
    tuning.AddHandler2("DragonflyMoveSpeedFrom", "DragonflyMoveSpeedTo",
        [&flight](float from, float to) { flight.SetMoveSpeed(from, to); });
    tuning.AddHandler2("DragonflyStayTimeFrom", "DragonflyStayTimeTo",
        [&flight](float from, float to) { flight.SetStayTime(from, to); });
    tuning.AddHandler2("DragonflyAppearTimeFrom", "DragonflyAppearTimeTo",
        [&flight](float from, float to) { flight.SetAppearTime(from, to); });
    tuning.AddHandler1("DragonflyRotationSpeed",
        [&flight](float degrees) { flight.SetRotationSpeed(degrees * Ogre::Math::PI / 180.0f); });
}

void CMirelPond::CreateDragonflyNoise()
{
    const auto value = [this](const std::string& key) { return m_TuningControl.GetParameter(key).Get(); };
    const auto vector = [&](const std::string& key) { return Ogre::Vector3(value(key + "X"), value(key + "Y"), value(key + "Z")); };
    // The body noise is read once, with no handlers, so later tuning changes do not reach it.
    m_DragonflyNoise.SetSpeed(value("DragonflyNoiseFreq"));
    m_DragonflyNoise.SetAmplitude(vector("DragonflyNoiseStrength"));
    m_DragonflyNoise.SetStart(vector("DragonflyNoiseSeed"));
    const float wingSpeed = value("DragonflyWingsNoiseFreq");
    const Ogre::Vector3 wingAmplitude = vector("DragonflyWingsNoiseStrength");
    for (const char* pSuffix : kWingSuffixes) {
        // Each call appends four wing modifiers, one per suffix. Their seeds are read from keys
        // such as "Dragonfly_lwing01_SeedX".
        auto& pWing = m_DragonflyModifiers.emplace_back(std::make_unique<CNoiseRotation>());
        pWing->SetSpeed(wingSpeed);
        pWing->SetAmplitude(wingAmplitude);
        pWing->SetStart(vector(std::string("Dragonfly") + pSuffix + "_Seed"));
    }
}

void CMirelPond::ApplyDragonflyModifiers()
{
    DragonflyRecord* pRecord = m_Dragonfly.GetCurrent();
    if (!pRecord)
        return;
    // From the flight position each frame, so the noise never adds up.
    if (pRecord->m_pNode)
        pRecord->m_pNode->setPosition(pRecord->m_Position);
    const std::vector<Ogre::SceneNode*>& group = pRecord->m_NodeGroups[0];
    if (group.empty())
        return;
    m_DragonflyNoise.Modify(group[0]);
    // The loop stops at whichever is shorter, the wing slots or the modifiers. Each wing is reset
    // to identity first, so the noise turns it from rest each frame.
    for (size_t i = 0; i + 1 < group.size() && i < m_DragonflyModifiers.size(); ++i) {
        group[i + 1]->setOrientation(Ogre::Quaternion::IDENTITY);
        m_DragonflyModifiers[i]->Modify(group[i + 1]);
    }
}

void CMirelPond::UpdateFlightArea()
{
    Ogre::Vector3 lo;
    Ogre::Vector3 hi;
    if (m_pWater) {
        // GetExtents does not promise which corner comes first, so lo and hi are made the per-axis
        // minimum and maximum. For example, a = (10, -5, 0) and b = (-3, 8, 0) give lo = (-3, -5,
        // 0) and hi = (10, 8, 0).
        const auto [a, b] = m_pWater->GetExtents(false);
        lo = a;
        hi = b;
        lo.makeFloor(b);
        hi.makeCeil(a);
        // The source is logged only the first time it is set.
        if (m_FlightAreaSource.empty())
            EngineLog("Dragonflies fly over the water's grid");
        m_FlightAreaSource = "water";
    } else {
        // No water yet: the camera's view of the water plane stands in for
        // the grid, which covers that view.
        if (!m_pCamera)
            return;
        const Ogre::Plane water(Ogre::Vector3::UNIT_Z, 0.0f);
        // The infinities let the first hit set both corners. If no corner ray reaches the plane,
        // lo.x stays infinite and the check at 394 returns, leaving the flight area as it was.
        lo = Ogre::Vector3(Ogre::Math::POS_INFINITY);
        hi = Ogre::Vector3(Ogre::Math::NEG_INFINITY);
        // These are the four viewport corners, in the normalised 0 to 1 coordinates that
        // getCameraToViewportRay takes.
        for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}) {
            const Ogre::Ray ray = m_pCamera->getCameraToViewportRay(x, y);
            const auto [bHit, distance] = ray.intersects(water);
            if (!bHit)
                continue;
            const Ogre::Vector3 point = ray.getPoint(distance);
            lo.makeFloor(point);
            hi.makeCeil(point);
        }
        if (!(lo.x <= hi.x))
            return;
        if (m_FlightAreaSource.empty())
            EngineLog("Dragonflies fly over the camera's view of the water: the pond has no water surface");
        m_FlightAreaSource = "camera view";
    }
    // The area is flattened to the flight height, so the dragonflies keep one height over the
    // whole area.
    lo.z = kFlightHeight;
    hi.z = kFlightHeight;
    m_Dragonfly.SetFlightArea(lo, hi);
}
