// Scene packs come from files anyone can replace: the parser must refuse or read
// any bytes without fault, and what it reads must write back to a pack that reads
// the same.
#include "Engine/Scene/ParseScene.h"

#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The runtime's line for every missing required field would drown the output.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char*, int, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    // Kept across inputs: parsing into a scene that holds an earlier pack must
    // clear it and reuse its objects.
    static ScenePack::Scene s_Scene;
    static ScenePack::Scene s_Again;

    // Below the limit a pack must have stopped at a 0 or end-group tag, so the
    // whole input then reads to the same scene.
    bool bLimited = ScenePack::ParseScene(pData, size, s_Scene, size / 2);
    std::string limited;
    if (bLimited)
        limited = s_Scene.SerializeAsString();

    if (!ScenePack::ParseScene(pData, size, s_Scene))
    {
        if (bLimited)
            std::abort();
        return 0;
    }
    const std::string written = s_Scene.SerializeAsString();
    if (bLimited && limited != written)
        std::abort();
    if (!ScenePack::ParseScene(written.data(), written.size(), s_Again) || s_Again.SerializeAsString() != written)
        std::abort();
    return 0;
}
