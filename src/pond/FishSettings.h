// The fish school made and tuned from the tuning tree, with or without an
// engine. The fish's speed, animation, trajectory and material blocks come
// from the tuning tree. Values that
// cannot work are logged and replaced: a noise scale of (nearly) 0 means no
// noise, a margin beyond the 32-bit range is held at its end.
#pragma once

#include "pond/AquaSystem.h"
#include "pond/FishSpeedProfile.h"
#include "pond/FishTrajectory.h"

#include <memory>
#include <vector>

class TuningControl;

TFishSpeedParameters ReadFishSpeedParameters(TuningControl& tuning);
TFishAnimationParameters ReadFishAnimationParameters(TuningControl& tuning);
TFishMaterialParameters ReadFishMaterialParameters(TuningControl& tuning);
// aspect: the main camera's width by height; the visible rectangle's left and
// right margins were tuned for 4:3 and widen with it.
TFishTrajectoryParameters ReadFishTrajectoryParameters(TuningControl& tuning, float aspect);

// The speed, animation, trajectory, goal and material settings to every
// fish, and the depth step between fish layers.
void ApplyFishTuning(CAquaSystem& school, TuningControl& tuning, float aspect, const TFishGoalParameters& goals);
// The school of fishCount fish round the cameras, the solids marked in its
// volumes, its region and cage sizes read once; its settings are applied
// afterwards (ApplyFishTuning).
std::unique_ptr<CAquaSystem> BuildAquaSystem(TuningControl& tuning, float aspect,
    const std::vector<const IFishCamera*>& cameras, const std::vector<TAquaBox>& solids,
    const TFishGoalParameters& goals, int fishCount, const FishBodyFactory& makeBody);
