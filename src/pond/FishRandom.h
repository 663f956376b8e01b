// The pond's random draws for the fish, all from the C run-time generator the
// logic was tuned against, so that a seed replays a whole school.
#pragma once

#include "platform/crand.h"

// u: a fraction from 0 to 1, both included.
inline float RandomFraction()
{
    return static_cast<float>(CRand()) / static_cast<float>(CRAND_MAX);
}

// U(a, b) = a + u (b - a).
inline float RandomRange(float a, float b)
{
    return a + RandomFraction() * (b - a);
}

// G: a standard normal draw (Box-Muller, cosine form) from two fresh fractions.
float RandomGauss();
