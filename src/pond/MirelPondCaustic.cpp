// The pond's side of the caustics: the caustic made from the tuning values and
// kept in step with them, the receivers' materials, and the caustic texture
// drawn every frame from a fixed sun.
#include "pond/MirelPond.h"

#include "Engine/MaterialHelpers.h"
#include "pond/Caustic.h"
#include "pond/MultiCameraClockWater.h"
#include "pond/TuningInteger.h"

#include <OgreEntity.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>

// The caustic is built once from the tuning values and then kept in step by handlers. Every
// handler except the one for Caustic.Bright captures this and reads m_pCaustic only when it fires.
void CMirelPond::CreateCaustic()
{
    m_pCaustic = std::make_unique<CCaustic>();
    const auto value = [this](const char* pPath) { return m_TuningControl.GetParameter(pPath).Get(); };
    const float width = value("Caustic.TextureWidth");
    const float height = value("Caustic.TextureHeight");
    // A negative size is no size.
    const auto size = [](float v) { return v > 0.0f ? static_cast<std::uint32_t>(v) : 0u; };
    // The widths arrive as floats. Any value at or below zero becomes 0, and a positive one is
    // truncated, so 512.7 gives 512.
    m_pCaustic->Create(size(width), size(height), value("Caustic.BrightStart"),
        value("Caustic.BrightStep"), m_pSceneManager);

    // Each handler reaches the caustic of the moment; DestroyScene removes them.
    TuningControl& tuning = m_TuningControl;
    // AddHandler2 hands back a list of handles, which is appended so all the two-key handles can
    // be removed in one call. The three-key list at 150 is assigned instead.
    const auto append = [](TuningControl::HandleList& to, const TuningControl::HandleList& handles) {
        to.insert(to.end(), handles.begin(), handles.end());
    };
    append(m_CausticHandlers2, tuning.AddHandler2("Caustic.BrightStart", "Caustic.BrightStep",
        [this](float start, float step) { m_pCaustic->CreateBrightTexture(start, step); }));
    append(m_CausticHandlers2, tuning.AddHandler2("Caustic.ProjectionWidth", "Caustic.ProjectionHeight",
        [this](float w, float h) {
            // Both projection sizes pass through TuningWindowSize, each with its own key, before
            // they reach the caustic.
            m_pCaustic->SetProjectionSize(
                TuningWindowSize("Caustic.ProjectionWidth", w), TuningWindowSize("Caustic.ProjectionHeight", h));
        }));
    m_CausticHandlers1.push_back(
        tuning.AddHandler1("Caustic.NormalScale", [this](float scale) { m_pCaustic->SetNormalScale(scale); }));
    append(m_CausticHandlers2, tuning.AddHandler2("Fog.Caustic.Start", "Fog.Caustic.End",
        [this](float start, float end) { m_pCaustic->SetFogRange(start, end); }));
    // This raw pointer binds the Caustic.Bright handler to the caustic that exists now, not to
    // whatever m_pCaustic holds later. The float is turned into a switch: 0.5 gives true, while 0
    // or any negative value gives false.
    CCaustic* pCaustic = m_pCaustic.get();
    m_CausticHandlers1.push_back(
        tuning.AddHandler1("Caustic.Bright", [pCaustic](float bright) { pCaustic->SetBright(bright > 0.0f); }));
    m_CausticHandlers3 = tuning.AddHandler3("Caustic.Refraction", "Caustic.BottomHeight", "Caustic.MipMapLodBias",
        [this](float refraction, float bottom, float bias) {
            m_pCaustic->SetRefraction(refraction);
            m_pCaustic->SetBottomHeight(bottom);
            m_pCaustic->SetMipMapLodBias(bias);
        });
}

// The single handles go one at a time and the lists go in one call each. Clearing afterwards means
// a second call finds nothing left to remove.
void CMirelPond::RemoveCausticHandlers()
{
    for (const TuningControl::Handle handle : m_CausticHandlers1)
        m_TuningControl.RemoveHandler1(handle);
    m_TuningControl.RemoveHandlerList2(m_CausticHandlers2);
    m_TuningControl.RemoveHandlerList3(m_CausticHandlers3);
    m_CausticHandlers1.clear();
    m_CausticHandlers2.clear();
    m_CausticHandlers3.clear();
}

void CMirelPond::UpdateCausticCamera()
{
    // The direction is normalised once, as a static. The length is sqrt(0.0625 + 0.0625 + 1) ≈
    // 1.0607, so the sun points along about (0.236, -0.236, -0.943).
    static const Ogre::Vector3 kSunDirection = Ogre::Vector3(0.25f, -0.25f, -1.0f).normalisedCopy();
    // Until the caustic is created and the water exists, nothing happens.
    if (!m_pCaustic || !m_pCaustic->IsCreated() || !m_pWater)
        return;
    // Read once: the sun's target height stays for the whole run.
    if (!m_CausticTargetRead) {
        m_CausticTargetZ = m_TuningControl.GetParameter("Caustic.CameraTargetZ").Get();
        m_CausticTargetRead = true;
    }
    const Ogre::Vector3& centre = m_pWater->GetCenter();
    // The target sits at the water's centre in x and y, at the tuned height in z. The water's
    // entity and its uploaded version go to UpdateRefraction with the target.
    m_pCaustic->UpdateRefraction(Ogre::Vector3(centre.x, centre.y, m_CausticTargetZ), kSunDirection,
        m_pWater->GetEntity(), m_pWater->GetUploadedVersion());
}

// For each sub-entity, the material is cloned from DiffuseCaustic under its own name plus
// "_caustic", so "Rock" gives "Rock_caustic". Its properties are copied from the old material, and
// the sub-entity is switched to the clone.
void SetupCausticMaterial(Ogre::Entity* pEntity)
{
    for (size_t i = 0; i < pEntity->getNumSubEntities(); ++i) {
        Ogre::SubEntity* pSubEntity = pEntity->getSubEntity(i);
        const Ogre::MaterialPtr& pMaterial = pSubEntity->getMaterial();
        // A sub-entity with no material, no technique or no pass is left alone.
        if (!pMaterial || pMaterial->getNumTechniques() == 0 || pMaterial->getTechnique(0)->getNumPasses() == 0)
            continue;
        // A first pass that already has a "Caustic" texture unit needs no clone, so running this
        // twice does not clone again.
        if (pMaterial->getTechnique(0)->getPass(0)->getTextureUnitState("Caustic"))
            continue;
        const std::string name = pMaterial->getName() + "_caustic";
        CloneMaterial("DiffuseCaustic", name);
        CopyCloneProperties(pMaterial->getName(), name);
        pSubEntity->setMaterialName(name, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    }
}
