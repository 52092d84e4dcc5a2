// dds.cpp - timing of the DDS decoder (4096 x 4096 DXT1 and DXT5, in memory
// and through the file) and of the .mdl pixel patch of a 2048 x 2048 DDS
// against a 512 x 512 model texture. Rates in Mpixels/s.
#include "model/dds.h"
#include "model/materials.h"
#include "tests/common/dds_writer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> noise(size_t count, uint32_t seed)
{
    std::vector<uint8_t> out(count);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b    = static_cast<uint8_t>(seed >> 24);
    }
    return out;
}

std::vector<uint8_t> dxt_file(const char* code, uint32_t side)
{
    const size_t blocks     = static_cast<size_t>(side / 4) * (side / 4);
    const size_t block_size = code[3] == '1' ? 8 : 16;
    return make_dds_compressed(code, side, side, noise(blocks * block_size, 12345));
}

void set_rate(benchmark::State& state, uint64_t pixels)
{
    state.counters["Mpix/s"] = benchmark::Counter(
        static_cast<double>(pixels) / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Into a fresh texture: the 64 MB pixel list is allocated (and its pages
// first touched) in every iteration.
void BM_DecodeDxt(benchmark::State& state, const char* code)
{
    const uint32_t side             = 4096;
    const std::vector<uint8_t> file = dxt_file(code, side);
    for (auto _ : state) {
        Texture t;
        bool ok = decode_dds_into_texture(file, t);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(t.rgba.data());
    }
    set_rate(state, static_cast<uint64_t>(side) * side);
}
BENCHMARK_CAPTURE(BM_DecodeDxt, dxt1_4096, "DXT1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeDxt, dxt5_4096, "DXT5")->Unit(benchmark::kMillisecond);

// Into a texture that already holds pixels of that size (a colour set
// replacing another): the decoder alone.
void BM_DecodeDxtInPlace(benchmark::State& state, const char* code)
{
    const uint32_t side             = 4096;
    const std::vector<uint8_t> file = dxt_file(code, side);
    Texture t;
    decode_dds_into_texture(file, t);
    for (auto _ : state) {
        bool ok = decode_dds_into_texture(file, t);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(t.rgba.data());
    }
    set_rate(state, static_cast<uint64_t>(side) * side);
}
BENCHMARK_CAPTURE(BM_DecodeDxtInPlace, dxt1_4096, "DXT1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeDxtInPlace, dxt5_4096, "DXT5")->Unit(benchmark::kMillisecond);

// The whole load: file read plus decode.
void BM_LoadDxt1File(benchmark::State& state)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("brakmar_bench_dds_" + std::to_string(getpid()) + ".dds")).string();
    write_fixture_bytes(path, dxt_file("DXT1", 4096));
    for (auto _ : state) {
        Texture t;
        bool ok = load_dds_into_texture(path, t);
        benchmark::DoNotOptimize(ok);
    }
    set_rate(state, 4096u * 4096u);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadDxt1File)->Unit(benchmark::kMillisecond);

// A 2048 x 2048 DDS that is the 512 x 512 texture scaled up with ten blocks
// painted over, so the patch runs to the end (mask, widening, kept pixels).
void BM_PatchMdlPixels(benchmark::State& state)
{
    Texture mdl;
    mdl.name  = "skin.bmp";
    mdl.width = mdl.height = mdl.base_width = mdl.base_height = 512;
    mdl.rgba                                                  = noise(512u * 512u * 4u, 7);
    Texture dds;
    dds.name  = "skin.bmp";
    dds.width = dds.height = 2048;
    dds.rgba.resize(2048u * 2048u * 4u);
    for (uint32_t y = 0; y < 2048; y++)
        for (uint32_t x = 0; x < 2048; x++)
            for (int k = 0; k < 4; k++)
                dds.rgba[(static_cast<size_t>(y) * 2048 + x) * 4 + k] =
                    mdl.rgba[(static_cast<size_t>(y / 4) * 512 + x / 4) * 4 + k];
    for (uint32_t b = 0; b < 10; b++)
        for (uint32_t y = 0; y < 32; y++)
            for (uint32_t x = 0; x < 32; x++)
                dds.rgba[(static_cast<size_t>(y + 64 * b) * 2048 + x + 96 * b) * 4] ^= 0x80;
    for (auto _ : state) {
        Texture t = dds;
        patch_with_mdl_pixels(mdl, t);
        apply_keep_mdl_mask(t);
        if (t.keep_mdl_mask.empty()) state.SkipWithError("the patch did not go on");
        benchmark::DoNotOptimize(t.rgba.data());
    }
    set_rate(state, 2048u * 2048u);
}
BENCHMARK(BM_PatchMdlPixels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
