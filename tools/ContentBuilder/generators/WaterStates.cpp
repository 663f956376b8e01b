// The water state files "Water0.dat" … "Water2.dat": 20 s of the pond's own
// waves (the "Water." keys of values.txt) on the grid size those keys give,
// one seed each, so that the pond starts on rippled water. They are made by
// the water's own code; the reader keeps each camera's cell positions, so a
// grid under any view will do.
#include "ContentGenerator.h"

#include "Engine/TuningControl/StructLoader.h"
#include "Engine/TuningControl/TuningControl.h"
#include "Engine/util/StringUtils.h"
#include "platform/crand.h"
#include "pond/WaterStateFile.h"
#include "pond/WaterSurfaceCore.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace
{
constexpr int kFiles = 3;
constexpr float kSeconds = 20.0f;
// Base columns per base row.
constexpr float kResolutionFactor = 4.0f / 3.0f;

class CWaterStatesGenerator : public Content::IContentGenerator
{
public:
    void Run(Content::COutput& output) override
    {
        TuningControl tuning;
        std::istringstream values(output.ReadInput(Content::COutput::SourceFolder() + "/Resources/values.txt"));
        for (std::string line; std::getline(values, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            tuning.GetLoader().ParseLine(line, 2);
        }
        auto value = [&](const std::string& key) { return tuning.GetParameter(key).Get(); };
        auto count = [&](const std::string& key) { return static_cast<std::uint16_t>(std::clamp(value(key), 0.0f, 65535.0f)); };

        for (int seed = 0; seed < kFiles; ++seed) {
            CSRand(static_cast<unsigned>(seed));
            CWaterSurfaceCore water;
            water.SetResolution(count("Water.Height"), kResolutionFactor);
            water.SetExtents(count("Water.Extents.Left"), count("Water.Extents.Top"), count("Water.Extents.Right"),
                count("Water.Extents.Bottom"));
            water.SetPlane(Ogre::Plane(Ogre::Vector3::UNIT_Z, 0.0f));
            water.SetViscosity(value("Water.Viscosity"));
            water.SetNormalScale(Ogre::Vector3(value("Water.NormalScale")));
            water.SetUpdatesPerSecond(value("Water.UpdatesPerSecond"));
            for (int wave = 1; wave <= static_cast<int>(value("Water.Waves.Number")); ++wave) {
                const std::string prefix = FormatString("Water.Waves.Wave%02d.", wave);
                water.AddWave(value(prefix + "MinSize"), value(prefix + "MaxSize"), value(prefix + "MinTime"), value(prefix + "MaxTime"), {});
            }
            const auto planes = WaterViewPlanes({0, 0, 800}, {0, 0, -1}, {0, 1, 0}, 50.0f * 3.14159265f / 180.0f, 16.0f / 9.0f);
            if (!water.AddGrid(&water, planes.data()) || !water.SelectGrid(&water))
                throw std::runtime_error("values.txt: the water grid cannot run");
            // Four steps per warm-up round, as many rounds as the wave clock
            // needs to see kSeconds go by at the update rate.
            water.WarmUp(kSeconds, 4.0f / water.GetUpdatesPerSecond());
            output.Write(Content::EArchive::Main, FormatString("Water%d.dat", seed), WriteWaterState(water));
        }
    }
};
} // namespace

MIREL_CONTENT_GENERATOR(WaterStates, CWaterStatesGenerator)
