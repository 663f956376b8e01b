// The scene list "pond_scenes.txt": one scene per line, its fields cut at any
// of the characters '[', tab, blank, ']' and '+'. Field 1 is the scene pack,
// 2 its values file, 3 the environment cube map, 4 the specular cube map
// (either may be empty).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

using SceneRows = std::vector<std::vector<std::string>>;

// Every line a row (empty lines too), each of at least four fields. Raises
// what LoadTokensFromFile raises.
SceneRows ReadSceneRows(const std::string& name);
// The row that index selects (index modulo the rows, unsigned); an engine
// error when there are no rows.
std::size_t SceneRowIndex(int index, std::size_t rowCount);
