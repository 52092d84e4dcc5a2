// load_model.cpp - time and peak memory of load_studio_model:
//   BM_LoadLargeModel          the large synthetic model (about 50k triangles,
//                              128 bones, 100 sequences of 100 frames, 8
//                              textures of 1024x1024), with and without textures
//   BM_LoadLongRunStreams      one sequence of 20000 frames whose channels are
//                              runs of one frame each (the channel walk's worst
//                              case: linear, where restarting per frame is quadratic)
//
// Peak memory is the process's peak resident size during one load above its
// size before it (Linux: VmHWM, reset through /proc/self/clear_refs after
// malloc_trim).
#include "bench/peak_memory.h"
#include "model/studio_reader.h"
#include "tests/common/game_folder.h"
#include "tests/common/studio_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

static size_t triangle_count(const StudioModel& m)
{
    size_t n = 0;
    for (const BodyPart& bp : m.body_parts)
        for (const Submodel& sm : bp.submodels)
            for (const Mesh& mesh : sm.meshes) n += mesh.triangles.size() / 3;
    return n;
}

static void run_loads(benchmark::State& state, const std::string& path, bool with_textures)
{
    long peak_kib    = 0;
    size_t triangles = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset_peak_resident();
        long before = status_kib("VmRSS:");
        state.ResumeTiming();
        {
            StudioModel model;
            if (!load_studio_model(model, path, with_textures)) {
                state.SkipWithError(model.error.c_str());
                break;
            }
            state.PauseTiming();
            peak_kib  = std::max(peak_kib, status_kib("VmHWM:") - before);
            triangles = triangle_count(model);
            frames    = 0;
            for (const Sequence& s : model.sequences) frames += static_cast<size_t>(s.num_frames);
            state.ResumeTiming();
        }
    }
    state.counters["peak_MiB"]  = static_cast<double>(peak_kib) / 1024.0;
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["frames"]    = static_cast<double>(frames);
}

// ---------------------------------------------------------------------------
// Benchmarks
// ---------------------------------------------------------------------------
static void BM_LoadLargeModel(benchmark::State& state)
{
    std::string dir  = make_temp_dir("brakmar_bench_load");
    std::string path = dir + "/large.mdl";
    if (dir.empty() || !write_studio_model(path, make_large_model_desc())) {
        state.SkipWithError("cannot write the large model");
        remove_temp_dir(dir);
        return;
    }
    run_loads(state, path, state.range(0) != 0);
    remove_temp_dir(dir);
}
BENCHMARK(BM_LoadLargeModel)->Arg(1)->Arg(0)->ArgName("with_textures")->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_LoadLongRunStreams(benchmark::State& state)
{
    const int BONES = 8, FRAMES = 20000;
    StudioDesc desc;
    desc.bones.resize(BONES);
    DescSequence seq;
    seq.name       = "long";
    seq.num_frames = FRAMES;
    seq.anim.resize(BONES);
    for (int c = 0; c < 6; c++) {
        std::vector<uint16_t> raw;
        for (int f = 0; f < FRAMES; f++) {
            raw.push_back(anim_run_header(1, 1));
            raw.push_back(static_cast<uint16_t>(f));
        }
        seq.anim[0][c].raw = raw;  // one stream shared by every channel of every bone
        for (int b = 1; b < BONES; b++) seq.anim[b][c].raw = raw;
    }
    desc.sequences.push_back(seq);
    std::string dir  = make_temp_dir("brakmar_bench_load");
    std::string path = dir + "/long.mdl";
    if (dir.empty() || !write_studio_model(path, desc)) {
        state.SkipWithError("cannot write the long-stream model");
        remove_temp_dir(dir);
        return;
    }
    run_loads(state, path, true);
    remove_temp_dir(dir);
}
BENCHMARK(BM_LoadLongRunStreams)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
