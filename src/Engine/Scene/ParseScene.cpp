#include "Engine/Scene/ParseScene.h"

#include <google/protobuf/io/coded_stream.h>

#include <algorithm>
#include <climits>

namespace ScenePack
{

bool ParseScene(const void* pData, std::size_t size, Scene& scene, std::size_t maxBytes)
{
    // The coded stream counts in int; the limit keeps us far below that.
    maxBytes = std::min<std::size_t>(maxBytes, INT_MAX);
    // The stream sees no more than the limit allows. Without this a pack that
    // runs past the limit exactly between two top-level fields would read as a
    // shorter, valid scene.
    const std::size_t visible = std::min(size, maxBytes);
    google::protobuf::io::CodedInputStream stream(static_cast<const std::uint8_t*>(pData), static_cast<int>(visible));
    stream.SetTotalBytesLimit(static_cast<int>(maxBytes));
    stream.SetRecursionLimit(kMaxPackNesting);
    if (!scene.ParseFromCodedStream(&stream))
        return false;
    // Reading ran to the end of what the stream saw instead of stopping at a
    // 0 or end-group tag: when the file is longer, the rest was cut off by the limit.
    if (size > visible && stream.ConsumedEntireMessage())
        return false;
    return true;
}

} // namespace ScenePack
