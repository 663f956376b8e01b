// Tuning values the pond takes as counts and integers, held within bounds
// before the conversion, and lengths it can only take within bounds.
#pragma once

#include <string>

// A values file may declare a key again without its range, so any float can
// come: truncated toward zero, a value within [minimum, maximum] is taken as it
// is; one outside, or no number, is logged under its key and held at the nearer
// bound (the minimum for no number).
int TuningInteger(const std::string& key, float value, int minimum, int maximum);

// The same for a value kept as a float: one outside [minimum, maximum], or no
// number, is logged under its key and held at the nearer bound (the minimum
// for no number).
float TuningFloat(const std::string& key, float value, float minimum, float maximum);

// A width or height of an orthographic camera's window (the shadow projector's,
// the caustic camera's). The engine inverts the projection as it draws: a
// window far larger or smaller than the pond, or an infinite one, leaves it no
// frustum, and it aborts. A positive size is held to 0.01 .. 1e6 units, where
// it takes any pair; one at or below 0 goes on as it is, as the camera's owner
// refuses it.
float TuningWindowSize(const std::string& key, float value);
