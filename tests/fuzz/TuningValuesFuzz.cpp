// The tuning values-file reader takes whatever a values file holds: any bytes
// must read without fault, and the tree they give must write out as a text that
// reads back to the same tree (the same text when written again).
#include "Engine/TuningControl/StructLoader.h"
#include "Engine/TuningControl/TuningControl.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// Feeds the text line by line, as the file loader does (a trailing CR dropped).
void ReadText(TuningControl& tree, const std::string& text, int mode)
{
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        tree.GetLoader().ParseLine(line, mode);
        start = end + 1;
    }
}

std::string WriteAll(TuningControl& tree)
{
    std::string text;
    tree.GetRoot().Write(text, "");
    tree.GetRoot().WriteExpansion(text, "");
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the mode, the rest is the file.
    const int mode = pData[0] % 3;
    const std::string text(reinterpret_cast<const char*>(pData + 1), size - 1);

    TuningControl tree;
    ReadText(tree, text, mode);
    tree.GetParameter("Probe.Value").Set(0.5f);
    tree.GetVector("Probe.Vector");

    const std::string written = WriteAll(tree);
    TuningControl again;
    ReadText(again, written, 2);
    // What the first tree's program asked for, the second asks for too.
    again.GetParameter("Probe.Value");
    again.GetVector("Probe.Vector");
    const std::string rewritten = WriteAll(again);
    if (rewritten != written)
    {
        std::fprintf(stderr, "written:\n%s\nrewritten:\n%s\n", written.c_str(), rewritten.c_str());
        std::abort();
    }
    return 0;
}
