// Reading a scene pack held in memory. The file is one Scene message and nothing
// else; it is accepted or rejected as a whole.
#pragma once

#include "Engine/Scene/ScenePack.pb.h"

#include <cstddef>

namespace ScenePack
{

// The most a pack may make us read.
constexpr std::size_t kMaxPackBytes = 512u * 1024u * 1024u;
// How deep embedded messages and groups may nest (the runtime's default). The
// schema itself needs four levels below the Scene.
constexpr int kMaxPackNesting = 100;

// Clears the scene and reads the pack into it. True only when the bytes decode,
// no more than maxBytes of them had to be read, nothing nests deeper than
// kMaxPackNesting and no required field is missing anywhere. A 0 byte (or an
// end-group tag) where a field should start ends the pack: trailing zero bytes
// are ignored. On false the scene holds whatever was read before the fault and
// must not be used. Never reads outside [pData, pData + size).
bool ParseScene(const void* pData, std::size_t size, Scene& scene, std::size_t maxBytes = kMaxPackBytes);

} // namespace ScenePack
