// crafted_models.cpp - time and peak memory of small crafted files that ask
// for far more than their size (tests/common/crafted_models.h), loaded and
// exported through the library with the real budget:
//   BM_CommandWalk      meshes starting at each of N one-corner commands of
//                       one list (64 submodels x 4096 meshes): time grows
//                       with N, not with N x meshes
//   BM_MergeLookAlikes  a part of N textures alike in all but their last
//                       pixel: time grows with N, not with N x N
//   BM_LoadAndExport    the crafted models at full size: each load and export
//                       either ends with its message or writes the file, its
//                       peak near the decoded size
//
// Peak memory is the process's peak resident size above its size before the
// step (Linux: VmHWM, reset through /proc/self/clear_refs after malloc_trim).
#include "bench/peak_memory.h"
#include "model/gltf.h"
#include "model/merge.h"
#include "model/studio_reader.h"
#include "tests/common/crafted_models.h"
#include "tests/common/game_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

static void BM_CommandWalk(benchmark::State& state)
{
    std::string dir  = make_temp_dir("brakmar_bench_crafted");
    std::string path = dir + "/walk.mdl";
    if (dir.empty() ||
        !write_studio_files(path, crafted_command_walk(64, 4096, static_cast<uint32_t>(state.range(0))))) {
        state.SkipWithError("cannot write the model");
        remove_temp_dir(dir);
        return;
    }
    for (auto _ : state) {
        StudioModel model;
        if (!load_studio_model(model, path, true)) state.SkipWithError(model.error.c_str());
    }
    remove_temp_dir(dir);
}
BENCHMARK(BM_CommandWalk)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->ArgName("commands")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

static void BM_MergeLookAlikes(benchmark::State& state)
{
    StudioModel base, part;
    base.bones.resize(1);
    part.name = "ap_cm_lookalikes";
    for (int64_t k = 0; k < state.range(0); k++) {
        Texture t;
        t.name  = "same.bmp";
        t.width = t.height = 256;
        t.rgba.assign(256 * 256 * 4, 7);
        t.rgba.back()             = static_cast<uint8_t>(k);
        t.rgba[t.rgba.size() - 2] = static_cast<uint8_t>(k >> 8);
        part.textures.push_back(t);
    }
    for (auto _ : state) {
        StudioModel out;
        merge_part_models(out, base, {&part});
        benchmark::DoNotOptimize(out.textures.size());
    }
}
BENCHMARK(BM_MergeLookAlikes)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->ArgName("textures")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

static StudioFiles crafted_case(int which)
{
    switch (which) {
    case 0: return crafted_wide_animation(512, 4096, 18);    // 721 KB: 1 GB of frames
    case 1: return crafted_shared_pixels(250, 1000);         // 1 MB: 1 GB of pixels
    case 2: return crafted_shared_triangles(64, 1024, 226);  // 114 KB-like: shared triangle list
    default: return crafted_command_walk(64, 4096, 100000);  // 1 MB: one long command list
    }
}

static void BM_LoadAndExport(benchmark::State& state)
{
    static const char* const NAMES[] = {"wide_animation", "shared_pixels", "shared_triangles", "command_walk"};
    std::string dir                  = make_temp_dir("brakmar_bench_crafted");
    std::string path                 = dir + "/crafted.mdl";
    if (dir.empty() || !write_studio_files(path, crafted_case(static_cast<int>(state.range(0))))) {
        state.SkipWithError("cannot write the model");
        remove_temp_dir(dir);
        return;
    }
    long peak_kib = 0;
    std::string outcome;
    for (auto _ : state) {
        reset_peak_resident();
        long before = status_kib("VmRSS:");
        StudioModel model;
        std::string error;
        if (!load_studio_model(model, path, true)) outcome = model.error;
        else if (!export_glb(model, ExportOptions(), dir + "/out.glb", &error)) outcome = error;
        else outcome = "exported";
        peak_kib = std::max(peak_kib, status_kib("VmHWM:") - before);
    }
    state.SetLabel(std::string(NAMES[state.range(0)]) + ": " + outcome);
    state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
    remove_temp_dir(dir);
}
BENCHMARK(BM_LoadAndExport)->DenseRange(0, 3)->ArgName("model")->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
