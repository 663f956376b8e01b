/*
 * Reads the fish school's settings from the tuning tree into plain parameter blocks, then builds
 * or retunes the school from them. Each Read function fetches its named values one at a time.
 * ApplyFishTuning reads all four blocks afresh on each call and hands them, with the goals, to the
 * school, so it can be called again after the tuning changes. BuildAquaSystem only sizes the
 * school's space and depth range; the per-fish settings come from a separate ApplyFishTuning call.
 */
#include "pond/FishSettings.h"

#include "Engine/TuningControl/TuningControl.h"
#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"
#include "pond/FishGoals.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
float Value(TuningControl& tuning, const char* pPath)
{
    return tuning.GetParameter(pPath).Get();
}

// Truncated toward zero; a margin that is no int32 is logged and held.
std::int32_t Margin(const char* pPath, float value)
{
    constexpr float kLimit = 2147483520.0f; // the largest float below 2^31
    // NaN fails this test and infinities exceed it. For example, 3e9 is logged and held at
    // 2147483520, while -5.7 passes and becomes -5.
    if (std::fabs(value) <= kLimit)
        return static_cast<std::int32_t>(value);
    EngineLog(FormatString("%s gives a margin of %f: held at its limit", pPath, static_cast<double>(value)));
    if (std::isnan(value))
        return 0;
    return value < 0.0f ? -static_cast<std::int32_t>(kLimit) : static_cast<std::int32_t>(kLimit);
}
} // namespace

TFishSpeedParameters ReadFishSpeedParameters(TuningControl& tuning)
{
    TFishSpeedParameters speed;
    speed.m_MaxSpeed = Value(tuning, "Fish.Speed.Max");
    speed.m_MinSpeed = Value(tuning, "Fish.Speed.Min");
    speed.m_UnvisibleSpeed = Value(tuning, "Fish.Speed.Unvisible");
    speed.m_AirPreFactor = Value(tuning, "Fish.Speed.Acts.Air.PreFactor");
    speed.m_AirMinFactor = Value(tuning, "Fish.Speed.Acts.Air.MinFactor");
    speed.m_AirAccelerateFactor = Value(tuning, "Fish.Speed.Acts.Air.AcelFactor");
    speed.m_ResearchNoiseScale = Value(tuning, "Fish.Speed.Acts.Research.NoiseScale");
    speed.m_ResearchNoiseFactor = Value(tuning, "Fish.Speed.Acts.Research.NoiseFactor");
    speed.m_BottomMinFactor = Value(tuning, "Fish.Speed.Acts.Bottom.MinFactor");
    speed.m_LiftingFactorDown = Value(tuning, "Fish.Speed.Lifting.FactorDown");
    speed.m_LiftingFactorUp = Value(tuning, "Fish.Speed.Lifting.FactorUp");
    // The negated test also catches NaN. The value is only logged and kept; GetSpeedFactor itself
    // skips the noise for scales below 1e-6.
    if (!(speed.m_ResearchNoiseScale >= 1e-6f))
        EngineLog(FormatString("Fish.Speed.Acts.Research.NoiseScale %f is no scale: exploring fish do not waver",
            static_cast<double>(speed.m_ResearchNoiseScale)));
    return speed;
}

// Animation values are copied through without checks.
TFishAnimationParameters ReadFishAnimationParameters(TuningControl& tuning)
{
    TFishAnimationParameters animation;
    animation.m_BodySpeedBase = Value(tuning, "Fish.Animation.Body.Speed.Base");
    animation.m_SpeedFactors = tuning.GetVector("Fish.Animation.Speed.SpeedFactors");
    animation.m_AccelTime = Value(tuning, "Fish.Animation.Speed.AccelTime");
    animation.m_MaxAbsAccel = Value(tuning, "Fish.Animation.Speed.MaxAbsAccel");
    animation.m_AccelFactors = tuning.GetVector("Fish.Animation.Speed.AccelFactors");
    animation.m_GillsAirFactor = Value(tuning, "Fish.Animation.Gills.AnimAirFactor");
    animation.m_GillsAirNoiseFactor = Value(tuning, "Fish.Animation.Gills.AirNoiseFactor");
    animation.m_GillsAirNoiseScale = Value(tuning, "Fish.Animation.Gills.AirNoiseScale");
    animation.m_BodyBaseAmplitude = Value(tuning, "Fish.Animation.Body.BaseAmplitude");
    animation.m_AmplitudeSpeedFactors = tuning.GetVector("Fish.Animation.Body.SpeedFactorsAmplitude");
    animation.m_AmplitudeAccelFactors = tuning.GetVector("Fish.Animation.Body.AccelFactorsAmplitude");
    animation.m_NoiseRotationAmplitude = Value(tuning, "Fish.Animation.NoiseRotationAmplitude");
    animation.m_NoiseRotationScale = Value(tuning, "Fish.Animation.NoiseRotationScale");
    return animation;
}

TFishMaterialParameters ReadFishMaterialParameters(TuningControl& tuning)
{
    // Builds a colour from the three values under prefix + r, g and b, each divided by scale, with
    // alpha 1. Every call here passes a scale of 1.
    const auto colour = [&tuning](const std::string& prefix, float scale) {
        return Ogre::ColourValue(Value(tuning, (prefix + "r").c_str()) / scale,
            Value(tuning, (prefix + "g").c_str()) / scale, Value(tuning, (prefix + "b").c_str()) / scale, 1.0f);
    };
    TFishMaterialParameters material;
    material.m_SpecularColour = colour("Bump.Fish.SpecularColor.", 1.0f);
    material.m_DiffuseColour = colour("Bump.Fish.DiffuseColor.", 1.0f);
    // Only the fixed-function fog colour is divided by 255, so its tuning values are on a 0 to 255
    // scale while the other colours are used as read.
    material.m_FixedFunctionFogColour = Ogre::ColourValue(Value(tuning, "FogColorR") / 255.0f,
        Value(tuning, "FogColorG") / 255.0f, Value(tuning, "FogColorB") / 255.0f, 1.0f);
    material.m_AmbientColour = colour("Ambient.", 1.0f);
    material.m_FixedFunctionAmbient = colour("Ambient.WithoutShader.", 1.0f);
    // The specular and diffuse levels travel in x and y; z and w are 0.
    material.m_Levels =
        Ogre::Vector4(Value(tuning, "Bump.Fish.SpecularLevel"), Value(tuning, "Bump.Fish.DiffuseLevel"), 0.0f, 0.0f);
    // Fog start and end go in y and z, with x and w set to 0.
    material.m_FogParameters = Ogre::Vector4(0.0f, Value(tuning, "Fog.Fish.Start"), Value(tuning, "Fog.Fish.End"), 0.0f);
    material.m_FixedFunctionFogStart = Value(tuning, "Fog.FishWithoutShader.Start");
    material.m_FixedFunctionFogEnd = Value(tuning, "Fog.FishWithoutShader.End");
    material.m_SpecularPower = Value(tuning, "Bump.Fish.SpecularPower");
    // Unlike the values above, these two are read with fallbacks of 1 and 5.
    material.m_CausticFactor = tuning.GetParameterDefault("Fish.CausticFactor", 1.0f).Get();
    material.m_FresnelPower = tuning.GetParameterDefault("Bump.Fish.FresnelPower", 5.0f).Get();
    return material;
}

TFishTrajectoryParameters ReadFishTrajectoryParameters(TuningControl& tuning, float aspect)
{
    // This is width over height relative to 4:3. At 16:9 (1.778), q is about 1.33, so a left
    // margin of 300 becomes 400.
    const float q = aspect / 1.333f;
    TFishTrajectoryParameters trajectory;
    trajectory.m_YawRange = Value(tuning, "Fish.Trajectory.MaxAngles.A");
    trajectory.m_PitchRange = Value(tuning, "Fish.Trajectory.MaxAngles.B");
    trajectory.m_ShadowVisibleDisplX = Value(tuning, "Fish.Trajectory.Visible.ShadowVisibleDispl.x");
    trajectory.m_ShadowVisibleDisplY = Value(tuning, "Fish.Trajectory.Visible.ShadowVisibleDispl.y");
    trajectory.m_SizeFactor = Value(tuning, "Fish.Trajectory.Visible.SizeFactor");
    const char* pLeft = "Fish.Trajectory.VisibleRect.left";
    const char* pTop = "Fish.Trajectory.VisibleRect.top";
    const char* pRight = "Fish.Trajectory.VisibleRect.right";
    const char* pBottom = "Fish.Trajectory.VisibleRect.bottom";
    // Only the horizontal margins widen with q; top and bottom are used as tuned. Each margin is
    // then truncated to an int32 by Margin.
    trajectory.m_Left = Margin(pLeft, Value(tuning, pLeft) * q);
    trajectory.m_Top = Margin(pTop, Value(tuning, pTop));
    trajectory.m_Right = Margin(pRight, Value(tuning, pRight) * q);
    trajectory.m_Bottom = Margin(pBottom, Value(tuning, pBottom));
    return trajectory;
}

void ApplyFishTuning(CAquaSystem& school, TuningControl& tuning, float aspect, const TFishGoalParameters& goals)
{
    school.ApplyParameters(ReadFishSpeedParameters(tuning), ReadFishAnimationParameters(tuning),
        ReadFishTrajectoryParameters(tuning, aspect), goals, ReadFishMaterialParameters(tuning));
    // The depth step between layers falls back to 0.00005.
    school.SetBiasPerLayer(tuning.GetParameterDefault("Fish.BiasPerLayer", 0.00005f).Get());
}

std::unique_ptr<CAquaSystem> BuildAquaSystem(TuningControl& tuning, float aspect,
    const std::vector<const IFishCamera*>& cameras, const std::vector<TAquaBox>& solids,
    const TFishGoalParameters& goals, int fishCount, const FishBodyFactory& makeBody)
{
    // The school swims between the pond's bed and just above its surface.
    constexpr float kLowestZ = -500.0f;
    constexpr float kHighestZ = 15.0f;
    const char* pRegion = "Fish.AquaSystem.STATIC.RegionSizeY";
    // Refused before it is widened by the aspect, so both axes get a size.
    const float region =
        CAquaVolume::SizeOrDefault(pRegion, Value(tuning, pRegion), CAquaVolume::DEFAULT_REGION_SIZE, 0.0f,
            CAquaVolume::MAX_REGION_SIZE);
    const float cage = Value(tuning, "Fish.AquaSystem.STATIC.CageSize");
    // The region's width is scaled by the aspect and its depth is not: a region of 1000 at aspect
    // 1.5 gives 1500 by 1000. The cage is a cube of the tuned size.
    return std::make_unique<CAquaSystem>(kLowestZ, kHighestZ, cameras, solids,
        Ogre::Vector2(region * aspect, region), Ogre::Vector3(cage), goals, fishCount, makeBody);
}
