// The dragonfly models of the shared units pack: three, blue, green and red.
#pragma once

#include "ContentGenerator.h"
#include "Engine/Scene/SceneBuilder.h"

// Root children "Dragonfly_01" … "_03", each with its body node "Dragonfly01"
// and the wing nodes "Dragonfly01_lwing01", "_lwing02", "_rwing01", "_rwing02"
// pivoting at their roots. The models face local +y, about 10 long with a
// span of about 14; their materials go into the pack, their textures into
// the main archive.
void AddDragonflies(ScenePack::CSceneBuilder& pack, Content::COutput& output);
