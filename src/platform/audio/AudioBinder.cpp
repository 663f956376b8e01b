// Answers "load by name" and "resolve by name" from the library linked in.
#include "AudioBinder.h"

#include "AudioLibrary.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

// Carries no state: the address of the single instance below is the module handle, and
// GetAudioEntryPoint accepts no other pointer.
struct AudioModule
{
};

namespace
{
AudioModule g_BassModule;

struct EntryPoint
{
    const char* pName;
    AudioEntryPoint pFunction;
};

// Pairs the stringized name with the function's address cast to the generic pointer type; a caller
// must cast the result back to the entry point's real signature before calling it.
#define MIREL_ENTRY(name) {#name, reinterpret_cast<AudioEntryPoint>(&name)}
const EntryPoint g_EntryPoints[] = {
    MIREL_ENTRY(BASS_Init),
    MIREL_ENTRY(BASS_Free),
    MIREL_ENTRY(BASS_GetVersion),
    MIREL_ENTRY(BASS_ErrorGetCode),
    MIREL_ENTRY(BASS_SetConfig),
    MIREL_ENTRY(BASS_GetConfig),
    MIREL_ENTRY(BASS_PluginLoad),
    MIREL_ENTRY(BASS_StreamCreateFile),
    MIREL_ENTRY(BASS_StreamFree),
    MIREL_ENTRY(BASS_ChannelPlay),
    MIREL_ENTRY(BASS_ChannelStop),
    MIREL_ENTRY(BASS_ChannelIsActive),
    MIREL_ENTRY(BASS_ChannelFlags),
    MIREL_ENTRY(BASS_ChannelGetPosition),
    MIREL_ENTRY(BASS_ChannelGetLength),
    MIREL_ENTRY(BASS_ChannelBytes2Seconds),
};
#undef MIREL_ENTRY

std::mutex g_Mutex;
std::optional<std::string> g_TestBinding;

// The test override takes precedence over the environment, and an empty string means neither is
// set. The mutex guards g_TestBinding against a concurrent SetAudioBindingForTests.
std::string Binding()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_TestBinding)
        return *g_TestBinding;
    const char* pValue = std::getenv("MIREL_AUDIO_BINDING");
    return pValue ? pValue : "";
}
} // namespace

AudioModule* LoadAudioLibrary(const char* name)
{
    // The comparison is exact and case-sensitive, so "BASS.DLL" gives null.
    if (!name || std::strcmp(name, "bass.dll") != 0 || Binding() == "missing")
        return nullptr;
    return &g_BassModule;
}

AudioEntryPoint GetAudioEntryPoint(AudioModule* module, const char* name)
{
    if (module != &g_BassModule || !name)
        return nullptr;
    const std::string binding = Binding();
    // For the binding "without:BASS_Init" the text from offset 8 is "BASS_Init", which equals the
    // name asked for, so only that one entry point is hidden.
    if (binding.rfind("without:", 0) == 0 && binding.compare(8, std::string::npos, name) == 0)
        return nullptr;
    // Linear search over the table; a name absent from it yields null.
    for (const EntryPoint& entry : g_EntryPoints)
        if (std::strcmp(entry.pName, name) == 0)
            return entry.pFunction;
    return nullptr;
}

void SetAudioBindingForTests(const char* binding)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (binding)
        g_TestBinding = binding;
    else
        g_TestBinding.reset();
}
