// catalog.cpp - timing of build_catalog on synthetic game folders: a
// typical tree (models with texture and sequence-group files) and one large
// folder of names that look like companions but have no main model (each
// such name makes the companion test scan its folder).

#include "viewer/catalog.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path make_tree(const std::string& name) {
    const fs::path root = fs::temp_directory_path() / ("brakmar_bench_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(root);
    return root;
}

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).put('\0');
}

// 60 folders x 50 models, each with a T file and two group files.
void BM_CatalogTypicalTree(benchmark::State& state) {
    const fs::path root = make_tree("typical");
    for (int f = 0; f < 60; ++f)
        for (int m = 0; m < 50; ++m) {
            const fs::path base =
                root / "tarnhold" / "models" / ("folder" + std::to_string(f)) / ("model" + std::to_string(m));
            for (const char* suffix : {".mdl", "T.mdl", "01.mdl", "02.mdl"})
                touch(base.string() + suffix);
        }
    size_t n = 0;
    for (auto _ : state) {
        n = build_catalog(root).size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["models"] = static_cast<double>(n);
    fs::remove_all(root);
}
BENCHMARK(BM_CatalogTypicalTree)->Unit(benchmark::kMillisecond);

// One folder of files ending in "t" or two digits with no main model.
void BM_CatalogLoneCompanionNames(benchmark::State& state) {
    const fs::path root = make_tree("lone");
    const int count = static_cast<int>(state.range(0));
    for (int m = 0; m < count; ++m)
        touch(root / "tarnhold" / "models" / ("robot" + std::to_string(m) + (m % 2 ? "t.mdl" : "00.mdl")));
    size_t n = 0;
    for (auto _ : state) {
        n = build_catalog(root).size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["models"] = static_cast<double>(n);
    fs::remove_all(root);
}
BENCHMARK(BM_CatalogLoneCompanionNames)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
