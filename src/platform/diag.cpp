#include "diag.h"

#include <cstdio>
#include <mutex>

namespace
{
std::mutex g_SinkMutex;
PlatformLogSink g_Sink;
} // namespace

void SetPlatformLogSink(PlatformLogSink sink)
{
    std::lock_guard<std::mutex> lock(g_SinkMutex);
    g_Sink = std::move(sink);
}

void PlatformLog(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_SinkMutex);
    if (g_Sink)
        g_Sink(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}
