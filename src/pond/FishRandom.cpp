#include "pond/FishRandom.h"

#include <cmath>

float RandomGauss()
{
    // The float just below 0.9998: the draw never reaches log(0).
    constexpr float kBelowOne = 0.99979997f;
    constexpr float kPi = 3.14159265f;
    const float u1 = RandomFraction();
    const float u2 = RandomFraction();
    return std::sqrt(-2.0f * std::log(0.0001f + kBelowOne * u1)) * std::cos(2.0f * kPi * u2);
}
