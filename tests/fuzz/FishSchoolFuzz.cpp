// The fish school takes whatever the tuning values say: the input is mapped
// onto the fish keys (each key one selector byte: the shipped value, 0, a
// negative, a huge or a tiny value, an infinity, NaN, or the next four bytes
// as a float), then the school is built on a synthetic pond and runs 500
// frames. Every outcome is a school whose shown fish stand at numbers; never
// a crash, a hang or a NaN.
#include "Engine/TuningControl/TuningControl.h"
#include "FishTestScene.h"
#include "FuzzValues.h"
#include "ScriptedFrameClock.h"
#include "platform/crand.h"
#include "pond/StandInFishBody.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
constexpr float kAspect = 16.0f / 9.0f;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t size)
{
    static const CFishScene s_Scene = MakeSyntheticPond(kAspect);
    CScriptedFrameClock clock;
    TuningControl tuning;
    for (const auto& [pPath, shipped] : DefaultFishValues())
        SetTuningValue(tuning, pPath, PickFuzzValue(pData, size, shipped));
    CSRand(size > 0 ? pData[0] : 1u);
    std::unique_ptr<CAquaSystem> pSchool = MakeFishSchool(s_Scene, tuning, kAspect);
    for (int frame = 0; frame < 500; ++frame) {
        clock.Advance(16);
        pSchool->Update(0);
        for (const auto& pFish : pSchool->GetGroup().GetFish()) {
            const auto& body = static_cast<const CStandInFishBody&>(pFish->GetBody());
            const Ogre::Vector3 head = pFish->GetHeadPosition();
            if (body.IsVisible() && !(std::isfinite(head.x) && std::isfinite(head.y) && std::isfinite(head.z)))
                std::abort();
            if (!std::isfinite(pFish->GetDistance()))
                std::abort();
        }
    }
    return 0;
}
