// Facts about this process and processor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The administrator of this system: effective user id 0.
bool IsProcessElevated();

// The monotonic high-resolution counter and its ticks per second (nanoseconds here).
bool QueryPerformanceCounter(std::int64_t* pCount);
bool QueryPerformanceFrequency(std::int64_t* pFrequency);

// The processor's time-stamp counter.
std::uint64_t ReadTimeStampCounter();

struct CCpuInfo
{
    // The 12-character vendor text of leaf 0.
    std::string m_Vendor;
    // The brand text with trailing blanks removed; empty when the processor has none.
    std::string m_Brand;
    // "FPU MMX SSE ...", each followed by a blank; empty when leaf 1 is missing.
    std::string m_Features;
};

// The raw identification words that the feature list is made from.
struct CCpuIdWords
{
    bool m_bAmd = false;
    bool m_bIntel = false;
    unsigned m_MaxBasicLeaf = 0;
    unsigned m_MaxExtendedLeaf = 0;
    unsigned m_Leaf1Ecx = 0;
    unsigned m_Leaf1Edx = 0;
    unsigned m_Extended1Edx = 0;
};

CCpuInfo GetCpuInfo();
// The feature list in its fixed order (Intel-only and AMD-only entries by vendor).
std::string FormatCpuFeatures(const CCpuIdWords& words);
unsigned GetProcessorCount();

struct CCoreClock
{
    unsigned m_CurrentMHz = 0;
    unsigned m_MaximumMHz = 0;
};
// One entry per processor from cpufreq; false when the system does not report them.
bool GetCoreClocks(std::vector<CCoreClock>* pClocks);

// The desktop's language as its two- or three-letter code in lower case ("de"
// for "de_DE.UTF-8"), from the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty, as the C library picks the messages' language; empty for
// "C", "POSIX" or none.
std::string GetDesktopLanguage();

// "<PRETTY_NAME> (<kernel name> <release>), 64-bit" from os-release and uname.
std::string GetOsVersionText();
// The PRETTY_NAME of an os-release text (quotes removed), else NAME, else "Linux".
std::string ParseOsReleaseName(const std::string& text);

// Video memory in bytes as the GL driver reports it (GLX_MESA_query_renderer),
// else as the kernel driver reports it in sysfs (the largest card); 0 when
// nothing says and for a software renderer. Probed once per process.
std::uint64_t GetVideoMemoryBytes();
// True when the GL driver says it renders in software (llvmpipe, softpipe:
// GLX_MESA_query_renderer's "not accelerated"); false when it says otherwise
// or does not say (drivers without that query are hardware ones). Probed with
// the video memory, once per process.
bool IsSoftwareRenderer();

// The multisample counts (2 to 31) the GL driver offers for windows, ascending;
// empty without a display. Probed once per process.
std::vector<int> GetMultisampleCounts();
