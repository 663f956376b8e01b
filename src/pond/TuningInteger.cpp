/*
 * Holds tuning values within bounds, logging each value that had to be held.
 */
#include "pond/TuningInteger.h"

#include "Engine/util/EngineLog.h"
#include "Engine/util/StringUtils.h"

#include <cmath>

int TuningInteger(const std::string& key, float value, int minimum, int maximum)
{
    // In double, where every int and every truncated float compare exactly.
    const double truncated = std::trunc(static_cast<double>(value));
    // A NaN fails both tests and, since it is not above maximum, is held at minimum; 7.9 truncates
    // to 7 and -2.5 to -2 before the test.
    if (truncated >= minimum && truncated <= maximum)
        return static_cast<int>(truncated);
    const int held = truncated > maximum ? maximum : minimum;
    EngineLog(FormatString("%s %g is outside %d to %d: %d taken", key.c_str(), static_cast<double>(value), minimum,
        maximum, held));
    return held;
}

float TuningFloat(const std::string& key, float value, float minimum, float maximum)
{
    // A NaN compares false here too and ends at minimum.
    if (value >= minimum && value <= maximum)
        return value;
    const float held = value > maximum ? maximum : minimum;
    EngineLog(FormatString("%s %g is outside %g to %g: %g taken", key.c_str(), static_cast<double>(value),
        static_cast<double>(minimum), static_cast<double>(maximum), static_cast<double>(held)));
    return held;
}

float TuningWindowSize(const std::string& key, float value)
{
    constexpr float kMinWindowSize = 0.01f;
    constexpr float kMaxWindowSize = 1e6f;
    // A window of 2e6 is held to 1e6, and one of 0.001 is raised to 0.01.
    return value > 0.0f ? TuningFloat(key, value, kMinWindowSize, kMaxWindowSize) : value;
}
