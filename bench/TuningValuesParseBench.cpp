// Reading a 10,000-line tuning values file line by line, as a load does: into an
// empty tree (the first load) and again into the filled tree (a re-read, where
// every line re-declares an existing leaf).
#include "Engine/TuningControl/StructLoader.h"
#include "Engine/TuningControl/TuningControl.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

constexpr int kLines = 10000;

// A mix like real values files: three-level paths, plain values, steps, ranges,
// types, named values, vectors, a few comments and editor lines.
const std::vector<std::string>& ValuesFile()
{
    static const std::vector<std::string> s_Lines = [] {
        std::vector<std::string> lines;
        for (int i = 0; lines.size() < kLines; ++i)
        {
            const std::string path = "Scene" + std::to_string(i % 8) + ".Group" + std::to_string(i % 97) +
                                     ".Param" + std::to_string(i);
            switch (i % 10)
            {
            case 0:
                lines.push_back(path + "[] 0.25; 0.5; 0.75; 1 0.01 <0, 1>");
                break;
            case 1:
                lines.push_back(path + " 12 1 <1, 64> (int)");
                break;
            case 2:
                lines.push_back(path + " 1 (bool)");
                break;
            case 3:
                lines.push_back(path + " 2 (int) {Air = 0} {Bottom = 1} {Research = 2}");
                break;
            case 4:
                lines.push_back("; " + path + " is tuned by hand");
                break;
            case 5:
                lines.push_back("#" + path + " -3.5e-2 0.001 (-4)");
                break;
            default:
                lines.push_back(path + "\t" + std::to_string(i * 0.37) + " 0.1 <-100, 100>");
                break;
            }
            if (i % 500 == 0)
                lines.push_back("%Scene" + std::to_string(i % 8));
        }
        lines.resize(kLines);
        return lines;
    }();
    return s_Lines;
}

void BM_ParseIntoEmptyTree(benchmark::State& state)
{
    const std::vector<std::string>& lines = ValuesFile();
    for (auto _ : state)
    {
        TuningControl tree;
        for (const std::string& line : lines)
            benchmark::DoNotOptimize(tree.GetLoader().ParseLine(line, 2));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_ParseIntoEmptyTree)->Unit(benchmark::kMillisecond);

void BM_ReparseIntoFilledTree(benchmark::State& state)
{
    const std::vector<std::string>& lines = ValuesFile();
    TuningControl tree;
    for (const std::string& line : lines)
        tree.GetLoader().ParseLine(line, 2);
    for (auto _ : state)
    {
        for (const std::string& line : lines)
            benchmark::DoNotOptimize(tree.GetLoader().ParseLine(line, 2));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_ReparseIntoFilledTree)->Unit(benchmark::kMillisecond);

} // namespace
