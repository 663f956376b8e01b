/*
 * Answers questions about the machine and system: whether the process runs as root, a nanosecond
 * monotonic clock, CPU identity and features from CPUID, core clocks from cpufreq in sysfs, the OS
 * name from os-release and uname, the desktop language from locale variables, and GL video memory,
 * software rendering and multisample counts. GetCpuInfo collects raw CPUID registers into
 * CCpuIdWords and hands them to FormatCpuFeatures, which only reads those words. The GL answers
 * are probed once and kept in function-local statics, while everything else is read afresh on each
 * call.
 */
#include "sysinfo.h"

#include "GlxRenderer.h"

#include <algorithm>
#include <cctype>
#include <cpuid.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>
#include <x86intrin.h>

bool IsProcessElevated()
{
    return ::geteuid() == 0;
}

bool QueryPerformanceCounter(std::int64_t* pCount)
{
    timespec now;
    if (!pCount || ::clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    *pCount = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return true;
}

bool QueryPerformanceFrequency(std::int64_t* pFrequency)
{
    if (!pFrequency)
        return false;
    *pFrequency = 1000000000;
    return true;
}

std::uint64_t ReadTimeStampCounter()
{
    return __rdtsc();
}

namespace
{
std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened yields an empty string, which GetOsVersionText takes as absent.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned ReadUnsigned(const std::string& path, bool* pOk)
{
    std::ifstream in(path);
    unsigned long value = 0;
    *pOk = static_cast<bool>(in >> value);
    return static_cast<unsigned>(value);
}
} // namespace

std::string FormatCpuFeatures(const CCpuIdWords& words)
{
    std::string features;
    // A zero highest basic leaf means leaf 1 was never read, so the result stays empty.
    if (words.m_MaxBasicLeaf == 0)
        return features;
    // Each name carries a trailing space, so a CPU with only bits 0, 23, 25 and 26 of leaf 1 EDX
    // gives "FPU MMX SSE SSE2 ".
    auto add = [&features](bool present, const char* pName) {
        if (present)
            features += pName;
    };
    add(words.m_Leaf1Edx & (1u << 0), "FPU ");
    add(words.m_Leaf1Edx & (1u << 23), "MMX ");
    add(words.m_Leaf1Edx & (1u << 25), "SSE ");
    add(words.m_Leaf1Edx & (1u << 26), "SSE2 ");
    add(words.m_Leaf1Ecx & (1u << 0), "SSE3 ");
    if (words.m_bIntel) {
        add(words.m_Leaf1Ecx & (1u << 9), "SSSE3 ");
        add(words.m_Leaf1Ecx & (1u << 7), "EST ");
    }
    add(words.m_Leaf1Edx & (1u << 28), "HTT ");
    // A highest extended leaf above 0x80000000 means leaf 0x80000001 exists and m_Extended1Edx was
    // filled.
    if (words.m_bAmd && words.m_MaxExtendedLeaf > 0x80000000u) {
        add(words.m_Extended1Edx & (1u << 31), "3DNow! ");
        add(words.m_Extended1Edx & (1u << 30), "Ex3DNow! ");
        add(words.m_Extended1Edx & (1u << 22), "MmxExt ");
    }
    return features;
}

CCpuInfo GetCpuInfo()
{
    CCpuInfo info;
    CCpuIdWords words;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return info;
    words.m_MaxBasicLeaf = a;
    // The 12-character vendor string lies in EBX, EDX, ECX in that order; the zeroed 13th byte
    // ends it.
    char vendor[13] = {};
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    info.m_Vendor = vendor;
    words.m_bAmd = info.m_Vendor == "AuthenticAMD";
    words.m_bIntel = info.m_Vendor == "GenuineIntel";
    if (words.m_MaxBasicLeaf >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
        words.m_Leaf1Ecx = c;
        words.m_Leaf1Edx = d;
    }
    words.m_MaxExtendedLeaf = __get_cpuid_max(0x80000000u, nullptr);
    if (words.m_MaxExtendedLeaf >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d))
        words.m_Extended1Edx = d;
    if (words.m_MaxExtendedLeaf >= 0x80000004u) {
        // Leaves 0x80000002 to 0x80000004 give 16 bytes each, 48 in all; the zeroed 49th byte ends
        // the string, and trailing spaces are trimmed below.
        char brand[49] = {};
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            unsigned regs[4] = {};
            __get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
            std::memcpy(brand + leaf * 16, regs, 16);
        }
        info.m_Brand = brand;
        while (!info.m_Brand.empty() && info.m_Brand.back() == ' ')
            info.m_Brand.pop_back();
    }
    info.m_Features = FormatCpuFeatures(words);
    return info;
}

unsigned GetProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure; 1 is reported instead so callers always see at least one
    // processor.
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

bool GetCoreClocks(std::vector<CCoreClock>* pClocks)
{
    if (!pClocks)
        return false;
    pClocks->clear();
    // If any core lacks either cpufreq file, the call returns false, leaving the cores read so far
    // in *pClocks.
    for (unsigned cpu = 0; cpu < GetProcessorCount(); ++cpu) {
        const std::string folder = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/";
        bool okCurrent = false;
        bool okMaximum = false;
        CCoreClock clock;
        // cpufreq counts kHz.
        clock.m_CurrentMHz = ReadUnsigned(folder + "scaling_cur_freq", &okCurrent) / 1000;
        clock.m_MaximumMHz = ReadUnsigned(folder + "cpuinfo_max_freq", &okMaximum) / 1000;
        if (!okCurrent || !okMaximum)
            return false;
        pClocks->push_back(clock);
    }
    return !pClocks->empty();
}

std::string ParseOsReleaseName(const std::string& text)
{
    std::string name;
    std::string prettyName;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string value = line.substr(equals + 1);
        // Quotes are stripped only when the value starts and ends with the same quote character,
        // so NAME='Example' gives Example.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        const std::string key = line.substr(0, equals);
        if (key == "PRETTY_NAME")
            prettyName = value;
        else if (key == "NAME")
            name = value;
    }
    // PRETTY_NAME wins over NAME, and "Linux" stands in when neither is set; a repeated key keeps
    // its last value.
    if (!prettyName.empty())
        return prettyName;
    return name.empty() ? "Linux" : name;
}

std::string GetDesktopLanguage()
{
    // The first non-empty variable decides even when it yields nothing: "de_DE.UTF-8" gives "de",
    // while "C.UTF-8" gives an empty string without looking at the later variables.
    for (const char* pName : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* pValue = std::getenv(pName);
        if (!pValue || !*pValue)
            continue;
        std::string language(pValue, std::strcspn(pValue, "_.@"));
        for (char& c : language)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return language == "c" || language == "posix" ? std::string() : language;
    }
    return std::string();
}

std::string GetOsVersionText()
{
    std::string release = ReadFile("/etc/os-release");
    if (release.empty())
        release = ReadFile("/usr/lib/os-release");
    std::string text = ParseOsReleaseName(release);
    utsname names{};
    if (uname(&names) == 0)
        text += std::string(" (") + names.sysname + " " + names.release + ")";
    // The bitness is the program's own pointer size, not the kernel's.
    text += sizeof(void*) == 8 ? ", 64-bit" : ", 32-bit";
    return text;
}

namespace
{
struct TGlProbe
{
    std::uint64_t m_VideoMemoryBytes = 0;
    bool m_bSoftware = false;
};

TGlProbe ProbeGl()
{
    TGlProbe probe;
    // A successful GLX query stands as is; otherwise the software flag is cleared and the largest
    // mem_info_vram_total among DRM cards 0 to 7 is used, or 0 when none can be read.
    if (QueryGlxVideoMemoryBytes(&probe.m_VideoMemoryBytes, &probe.m_bSoftware))
        return probe;
    probe.m_bSoftware = false;
    std::uint64_t largest = 0;
    for (unsigned card = 0; card < 8; ++card) {
        std::ifstream in("/sys/class/drm/card" + std::to_string(card) + "/device/mem_info_vram_total");
        std::uint64_t bytes = 0;
        if (in >> bytes)
            largest = std::max(largest, bytes);
    }
    probe.m_VideoMemoryBytes = largest;
    return probe;
}

// Probed once: loading the GL driver takes a good part of a second, and
// every reader (both settings reads at start-up) must see the same answer.
const TGlProbe& GlProbe()
{
    static const TGlProbe s_Probe = ProbeGl();
    return s_Probe;
}
} // namespace

std::uint64_t GetVideoMemoryBytes()
{
    return GlProbe().m_VideoMemoryBytes;
}

bool IsSoftwareRenderer()
{
    return GlProbe().m_bSoftware;
}

std::vector<int> GetMultisampleCounts()
{
    // Queried on the first call only; every call returns a copy of the cached list.
    static const std::vector<int> s_Counts = [] {
        std::vector<int> counts;
        QueryGlxSampleCounts(&counts);
        return counts;
    }();
    return s_Counts;
}
