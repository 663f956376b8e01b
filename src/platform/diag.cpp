#include "diag.h"

#include <cstdio>
#include <mutex>

namespace
{
std::mutex g_SinkMutex;

// Never destroyed: the log hands the lines back to standard error while the
// program's statics go, in whatever order they go.
PlatformLogSink& Sink()
{
    static auto* s_pSink = new PlatformLogSink;
    return *s_pSink;
}
} // namespace

void SetPlatformLogSink(PlatformLogSink sink)
{
    std::lock_guard<std::mutex> lock(g_SinkMutex);
    Sink() = std::move(sink);
}

void PlatformLog(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_SinkMutex);
    if (const PlatformLogSink& sink = Sink())
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void PlatformLogAndTerminal(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_SinkMutex);
    if (const PlatformLogSink& sink = Sink())
        sink(line);
    std::fprintf(stderr, "%s\n", line.c_str());
}
