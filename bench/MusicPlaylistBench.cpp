// Filling a playlist with 250,000 short paths (about 15 MB as stored), as the
// renderer does before its first frame, then reading it back once: in order and
// shuffled. And on a shuffled list that long, one entry added and read at a time,
// as the playlist dialog does.
//
//   build/bench/MusicPlaylistBench
#include "shared/MusicPlaylist.h"
#include "platform/crand.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

constexpr int kEntries = 250000;

const std::vector<WString>& Paths()
{
    static const std::vector<WString> s_Paths = [] {
        std::vector<WString> paths;
        paths.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            const std::string path = "/home/u/Music/" + std::to_string(i % 500) + "/t" + std::to_string(i) + ".ogg";
            paths.emplace_back(path.begin(), path.end());
        }
        return paths;
    }();
    return s_Paths;
}

// Arg: 1 for shuffled.
void BM_LoadAndReadOnce(benchmark::State& state)
{
    const std::vector<WString>& paths = Paths();
    for (auto _ : state) {
        CSRand(1);
        CMusicPlaylist playlist;
        playlist.SetShuffle(state.range(0) != 0);
        for (const WString& path : paths)
            playlist.Add(path);
        std::size_t units = 0;
        for (std::size_t i = 0; i < playlist.GetCount(); ++i)
            units += playlist.GetItem(i).size();
        benchmark::DoNotOptimize(units);
    }
}
BENCHMARK(BM_LoadAndReadOnce)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: entries added between two reads. Timed per read; the items are the entries.
void BM_AddBetweenReads(benchmark::State& state)
{
    // Filled in order, as the first benchmark times that.
    const std::vector<WString>& paths = Paths();
    CMusicPlaylist playlist;
    for (const WString& path : paths)
        playlist.Add(path);
    CSRand(1);
    playlist.SetShuffle(true);
    const std::size_t batch = static_cast<std::size_t>(state.range(0));
    std::size_t next = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < batch; ++i)
            playlist.Add(paths[next++ % paths.size()]);
        benchmark::DoNotOptimize(playlist.GetItem(0));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(batch));
}
BENCHMARK(BM_AddBetweenReads)->DenseRange(1, 5)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace
