// flac.cpp - timing of the track export: our FLAC encoder and WAV writer on a
// 10-minute 44.1 kHz stereo track, and the reference encoder (`flac -0`, a
// separate process reading the same samples as a WAV file) in the same run.
// Counters: output size in bytes and size relative to the input PCM.
#include "player/export.h"
#include "player/flac.h"
#include "tests/common/game_folder.h"
#include "tests/common/player_game.h"
#include "tests/common/wav_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

const AudioClip& ten_minute_track()
{
    static const AudioClip clip = [] {
        AudioClip c;
        c.channels = 2;
        c.rate     = 44100;
        c.samples  = chord_pcm16(44100u * 600u, 2, 44100);
        return c;
    }();
    return clip;
}

const std::string& work_dir()
{
    static const std::string dir = make_temp_dir("brakmar_bench_flac");
    return dir;
}

void report_size(benchmark::State& state, const std::string& path)
{
    std::error_code ec;
    const double size       = static_cast<double>(std::filesystem::file_size(path, ec));
    state.counters["bytes"] = size;
    state.counters["ratio"] = size / static_cast<double>(ten_minute_track().samples.size() * 2);
}

bool write_with(const std::string& path, bool as_flac)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = as_flac ? write_flac_stream(f, ten_minute_track()) : write_wav_stream(f, ten_minute_track());
    ok      = std::fclose(f) == 0 && ok;
    return ok;
}

void BM_ExportFlac(benchmark::State& state)
{
    const std::string path = work_dir() + "/ours.flac";
    ten_minute_track();
    for (auto _ : state)
        if (!write_with(path, true)) state.SkipWithError("write failed");
    report_size(state, path);
}
BENCHMARK(BM_ExportFlac)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportWav(benchmark::State& state)
{
    const std::string path = work_dir() + "/ours.wav";
    ten_minute_track();
    for (auto _ : state)
        if (!write_with(path, false)) state.SkipWithError("write failed");
    report_size(state, path);
}
BENCHMARK(BM_ExportWav)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference encoder at its fastest setting, on the same samples.
void BM_ReferenceFlac0(benchmark::State& state)
{
    const std::string wav = work_dir() + "/source.wav";
    const std::string out = work_dir() + "/reference.flac";
    if (!write_with(wav, false)) state.SkipWithError("cannot write the source WAV");
    for (auto _ : state)
        if (run_shell("flac -0 -f -s -o " + shell_quote(out) + " " + shell_quote(wav)) != 0)
            state.SkipWithError("flac -0 failed");
    report_size(state, out);
}
BENCHMARK(BM_ReferenceFlac0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove_temp_dir(work_dir());
    return 0;
}
