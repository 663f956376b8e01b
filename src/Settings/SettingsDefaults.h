// The settings dialog's defaults: fixed values, and three that follow the
// machine (video memory, processor clock, usable screen height), measured with
// the same probes as the renderer's defaults so both programs agree.
#pragma once

#include "shared/Node.h"

#include <cstdint>
#include <functional>

struct CDefaultsProbes
{
    // Bytes, at most 0xFFFFFFFF; 0 when unknown or a software renderer.
    std::function<std::uint32_t()> m_GetVideoMemory;
    std::function<int()> m_GetCpuClockMHz;
    std::function<int(int)> m_GetSystemMetrics;
};

// The machine's own probes.
CDefaultsProbes RealDefaultsProbes();

// Video memory in bytes as the renderer counts it: larger cards saturate at
// 0xFFFFFFFF (4095 MB). One card serves every monitor of the X screen.
std::uint32_t GetMonitorVideoMemory();

// Writes the sixteen defaults into the top level of the tree, in their order.
void SetDefaults(Node& settings, const CDefaultsProbes& probes);

// The stored "CurMonitor" read as raw text: the number after its first two
// characters ("2: 1" gives 1); 0 when missing, too short or beyond the last of
// monitorCount monitors.
unsigned ReadStoredMonitor(unsigned monitorCount);

// "de", "fr" or "ru" when "Language" holds exactly that tag, "en" for anything
// else stored; with no value, the desktop's language.
WString GetUiLanguage();
