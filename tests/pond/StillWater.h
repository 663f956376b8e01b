// Tuning values that hold the pond's water still for the end-to-end tests:
// no emitters, no start files, no warm-up (the scene load's own file is
// emptied by the case), and nothing else that stirs the water or moves with
// it: no rings from the fish or the fall, no rocking plants, no spray, no
// streaming sheet. Caustics are left as they are: a case that compares flat
// water with living water keeps them alike in both runs (NoCausticValues).
#pragma once

#include <string>

// No rings from the fish or the fall.
inline std::string NoRingValues()
{
    std::string values = "Waterfall.Waves.Number 0\n";
    for (const char* kind : {"Emerge", "Dive", "Touch"})
        values += std::string("FishWave") + kind + "WeightFrom 0\nFishWave" + kind + "WeightTo 0\n";
    return values;
}

// No light lines on the bed.
inline std::string NoCausticValues()
{
    return "Caustic.TextureWidth 0 1 <0, 2048> (int)\n";
}

inline std::string StillWaterValues()
{
    std::string values = "Water.Waves.Number 0\nWater.FilesCount 0\nWater.WavesInitTime 0\n"
                         "WaterlilyRockFactor 0\nWaterlilyMoveFactor 0\n" +
        NoRingValues();
    for (const char* family : {"Foam", "Bubbles", "Bubbles02"})
        values += std::string("Waterfall.") + family + ".ParticleLifeTimeFrom 0\nWaterfall." + family + ".ParticleLifeTimeTo 0\n";
    for (const char* speed : {"Bump1", "Bump2", "Bump3"})
        values += std::string("Waterfall.Bump.") + speed + "_MoveSpeed.x 0\nWaterfall.Bump." + speed + "_MoveSpeed.y 0\n";
    return values;
}
