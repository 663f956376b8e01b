// The fish school takes whatever the tuning values say: the input is mapped
// onto the fish keys (each key one selector byte: the shipped value, 0, a
// negative, a huge or a tiny value, an infinity, NaN, or the next four bytes
// as a float), then the school is built on a synthetic pond and runs 500
// frames. Every outcome is a school whose shown fish stand at numbers; never
// a crash, a hang or a NaN.
#include "Engine/TuningControl/TuningControl.h"
#include "FishTestScene.h"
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

float Pick(const std::uint8_t*& pData, size_t& size, float shipped)
{
    if (size == 0)
        return shipped;
    const std::uint8_t selector = *pData++;
    --size;
    switch (selector % 9) {
    case 0: return shipped;
    case 1: return 0.0f;
    case 2: return -shipped - 1.0f;
    case 3: return 1e30f;
    case 4: return 1e-30f;
    case 5: return std::numeric_limits<float>::infinity();
    case 6: return std::numeric_limits<float>::quiet_NaN();
    case 7: return shipped * static_cast<float>(selector) / 16.0f;
    default: {
        float value = shipped;
        if (size >= sizeof(value)) {
            std::memcpy(&value, pData, sizeof(value));
            pData += sizeof(value);
            size -= sizeof(value);
        }
        return value;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t size)
{
    static const CFishScene s_Scene = MakeSyntheticPond(kAspect);
    CScriptedFrameClock clock;
    TuningControl tuning;
    for (const auto& [pPath, shipped] : DefaultFishValues())
        SetTuningValue(tuning, pPath, Pick(pData, size, shipped));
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
