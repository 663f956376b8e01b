// Which shipped water state file ("Water%d.dat") the pond's water starts from.
// Engine-free so that the choice is tested on its own; draws come from CRand().
#pragma once

#include <functional>
#include <string>

// A count below 1 tries nothing. Otherwise up to ten draws i = CRand() % count,
// each offering "Water<i + 1>.dat" to load; returns the draw that loaded, or -1.
int LoadRandomWaterFile(int count, const std::function<bool(const std::string&)>& load);

// The file the scene load adds on top: "Water<CRand() % (count + 1)>.dat", so
// "Water0.dat" up to the one numbered count; a negative count counts as 0.
std::string SceneWaterFileName(int count);
