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

// A music-like signal: a few partials with slow swells, a beat and a little
// noise, different in each channel.
const AudioClip& ten_minute_track() {
    static const AudioClip clip = [] {
        AudioClip c;
        c.channels = 2;
        c.rate = 44100;
        const size_t frames = (size_t)44100 * 600;
        c.samples.resize(frames * 2);
        uint32_t seed = 1;
        for (size_t f = 0; f < frames; f++) {
            const double t = (double)f / 44100.0;
            const double swell = 0.6 + 0.4 * std::sin(0.2 * t);
            const double beat = std::exp(-8.0 * std::fmod(t, 0.5));
            for (int ch = 0; ch < 2; ch++) {
                seed = seed * 1664525u + 1013904223u;
                const double noise = ((double)(seed >> 16) / 65536.0 - 0.5) * 300.0;
                const double v = swell * (6000.0 * std::sin(6.2831853 * (220.0 + 3.0 * ch) * t) +
                                          3000.0 * std::sin(6.2831853 * 330.0 * t + ch) +
                                          1500.0 * std::sin(6.2831853 * 660.0 * t)) +
                                 8000.0 * beat * std::sin(6.2831853 * 55.0 * t) + noise;
                c.samples[f * 2 + ch] = (int16_t)std::lround(std::max(-32768.0, std::min(32767.0, v)));
            }
        }
        return c;
    }();
    return clip;
}

const std::string& work_dir() {
    static const std::string dir = make_temp_dir("brakmar_bench_flac");
    return dir;
}

void report_size(benchmark::State& state, const std::string& path) {
    std::error_code ec;
    const double size = (double)std::filesystem::file_size(path, ec);
    state.counters["bytes"] = size;
    state.counters["ratio"] = size / (double)(ten_minute_track().samples.size() * 2);
}

bool write_with(const std::string& path, bool as_flac) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = as_flac ? write_flac_stream(f, ten_minute_track()) : write_wav_stream(f, ten_minute_track());
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

void BM_ExportFlac(benchmark::State& state) {
    const std::string path = work_dir() + "/ours.flac";
    ten_minute_track();
    for (auto _ : state)
        if (!write_with(path, true)) state.SkipWithError("write failed");
    report_size(state, path);
}
BENCHMARK(BM_ExportFlac)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportWav(benchmark::State& state) {
    const std::string path = work_dir() + "/ours.wav";
    ten_minute_track();
    for (auto _ : state)
        if (!write_with(path, false)) state.SkipWithError("write failed");
    report_size(state, path);
}
BENCHMARK(BM_ExportWav)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference encoder at its fastest setting, on the same samples.
void BM_ReferenceFlac0(benchmark::State& state) {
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

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove_temp_dir(work_dir());
    return 0;
}
