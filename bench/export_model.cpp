// export_model.cpp - time and heap peak of the glTF export: load + export of
// the large synthetic model (about 50k triangles, 128 bones, 100 sequences of
// 100 frames, 8 textures of 1024x1024), and export_all_models over catalogs
// of 50 and 200 smaller models (the peak must not grow with the count), and
// the PNG checksums over four 512 x 512 textures' image data.
//
// The heap is measured by replacing the global operator new and delete of
// this program: current and peak bytes in use, reset before each measure.
#include "model/checksums.h"
#include "model/gltf.h"
#include "model/png.h"
#include "model/studio_reader.h"
#include "tests/common/game_folder.h"
#include "tests/common/studio_writer.h"
#include "viewer/catalog.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

// ---------------------------------------------------------------------------
// Heap accounting
// ---------------------------------------------------------------------------

static std::atomic<int64_t> heap_in_use{0};
static std::atomic<int64_t> heap_peak{0};

static void* counted_alloc(size_t size)
{
    // malloc(0) may return null, which the next line would take for a failed allocation, so an
    // empty request asks for one byte.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    // Counts the size of the block malloc really handed out, which can exceed the request.
    // counted_free can ask for the same figure again, so no header with the size is needed. The +=
    // yields the total that includes this very allocation, even when threads overlap.
    const int64_t now = heap_in_use += static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak      = heap_peak.load();
    // A failed exchange reloads peak with the stored value, so the loop ends once another thread
    // has recorded a higher one. With peak 100 and now 120, if another thread stores 130 first,
    // the exchange fails, peak becomes 130 and 120 is dropped.
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {}
    return p;
}

static void counted_free(void* p)
{
    if (!p) return;
    // Must come before the free, since the block's size cannot be asked for afterwards.
    heap_in_use -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}

void* operator new(size_t size) { return counted_alloc(size); }
void* operator new[](size_t size) { return counted_alloc(size); }
// Calls malloc itself because counted_alloc throws on failure, while this form has to return null.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    void* p = std::malloc(size ? size : 1);
    if (p) heap_in_use += static_cast<int64_t>(malloc_usable_size(p));
    return p;
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
// The size passed in is ignored: it is the requested size, whereas the count was raised by the
// usable size.
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }

// The peak restarts from the bytes now in use, not from zero, so a caller gets the growth by
// subtracting the heap_in_use value it took just before.
static void reset_peak() { heap_peak = heap_in_use.load(); }
static double mib(int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// ---------------------------------------------------------------------------
// Large model
// ---------------------------------------------------------------------------

static std::string large_model_path(const std::string& dir)
{
    const std::string path = dir + "/large.mdl";
    // A file already at that path is reused without being rewritten. An empty result means that
    // the write failed, and both callers test for it.
    if (!std::filesystem::exists(path) && !write_studio_model(path, make_large_model_desc())) return "";
    return path;
}

static void BM_LoadAndExportLargeModel(benchmark::State& state)
{
    const std::string dir = make_temp_dir("brakmar_bench_export");
    const std::string mdl = large_model_path(dir);
    const std::string out = dir + "/large.glb";
    if (mdl.empty()) {
        state.SkipWithError("cannot write the large model");
        return;
    }
    int64_t peak_total = 0, model_bytes = 0, export_extra = 0;
    size_t triangles = 0;
    for (auto _ : state) {
        // The model is declared inside the loop and freed at the end of each pass, so every pass
        // takes its own base with no earlier model in it.
        const int64_t base = heap_in_use;
        reset_peak();
        StudioModel model;
        if (!load_studio_model(model, mdl, true)) {
            state.SkipWithError(model.error.c_str());
            break;
        }
        // What is still held after loading, without the loader's temporary buffers; those show
        // only in load_peak.
        model_bytes                 = heap_in_use - base;
        const int64_t before_export = heap_in_use;
        // Has to be read before the reset below, which starts a separate peak for the export.
        const int64_t load_peak     = heap_peak;
        reset_peak();
        std::string error;
        if (!export_glb(model, ExportOptions(), out, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        export_extra = heap_peak - before_export;
        // Both peaks are absolute totals, so base comes off after the larger is chosen. With base
        // 10, load peak 90, 70 in use after loading and export peak 100, model_bytes is 60,
        // export_extra is 30 and peak_total is 90. The explicit int64_t lets the atomic convert;
        // deduction would see two different types.
        peak_total   = std::max<int64_t>(load_peak, heap_peak) - base;
        // Cleared on each pass so that the counter reports one model, not the sum over the
        // iterations. A mesh's triangles hold three entries per triangle.
        triangles    = 0;
        for (const BodyPart& part : model.body_parts)
            for (const Submodel& sm : part.submodels)
                for (const Mesh& mesh : sm.meshes) triangles += mesh.triangles.size() / 3;
    }
    const double file_size                 = static_cast<double>(std::filesystem::file_size(out));
    state.counters["triangles"]            = static_cast<double>(triangles);
    state.counters["file_MiB"]             = mib(static_cast<int64_t>(file_size));
    state.counters["model_MiB"]            = mib(model_bytes);
    state.counters["export_peak_MiB"]      = mib(export_extra);  // above the loaded model
    state.counters["load_export_peak_MiB"] = mib(peak_total);
    state.counters["export_peak_per_file"] = static_cast<double>(export_extra) / file_size;  // target < 3
    remove_temp_dir(dir);
}
BENCHMARK(BM_LoadAndExportLargeModel)->Unit(benchmark::kMillisecond)->Iterations(5);

// Export alone of the loaded large model.
static void BM_ExportLargeModel(benchmark::State& state)
{
    const std::string dir = make_temp_dir("brakmar_bench_export");
    const std::string mdl = large_model_path(dir);
    // Loaded once before the loop, so the timing covers export_glb alone.
    StudioModel model;
    if (mdl.empty() || !load_studio_model(model, mdl, true)) {
        state.SkipWithError("cannot load the large model");
        return;
    }
    ExportOptions with_root_motion;
    with_root_motion.in_place = false;
    for (auto _ : state) {
        std::string error;
        if (!export_glb(model, with_root_motion, dir + "/large.glb", &error)) state.SkipWithError(error.c_str());
    }
    remove_temp_dir(dir);
}
BENCHMARK(BM_ExportLargeModel)->Unit(benchmark::kMillisecond)->Iterations(5);

// One 1024 x 1024 RGBA texture, as the exporter embeds it.
static void BM_EncodePng1024(benchmark::State& state)
{
    std::vector<uint8_t> pixels(1024 * 1024 * 4);
    // A row is 1024 * 4 = 4096 bytes, and 4096 * 31 is a multiple of 256, so the first term alone
    // would make all rows identical. i >> 12 is the row number and shifts each row by one: byte 0
    // of row 1 is 1.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    size_t size = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> png = encode_png(pixels.data(), 1024, 1024, 4, false);
        size                           = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    // Throughput is measured on the raw pixels, 4 MiB per iteration, not on the compressed output.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
    state.counters["png_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodePng1024)->Unit(benchmark::kMillisecond);

// The two PNG checksums over the image data of four 512 x 512 RGBA textures.
static void BM_PngChecksums(benchmark::State& state)
{
    // Each row has one byte more than its pixels, for the filter type that PNG puts before every
    // row: 2049 bytes, times 512 rows and 4 textures, makes 4196352.
    std::vector<uint8_t> data(4 * (512 * 4 + 1) * 512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    // Argument 0 selects CRC-32 and any other value Adler-32; the registration below runs 0 and 1.
    const bool crc = state.range(0) == 0;
    for (auto _ : state) {
        // 0xFFFFFFFF and 1 are the standard starting values of the two checksums.
        const uint32_t sum =
            crc ? crc32_update(0xFFFFFFFFu, data.data(), data.size()) : adler32_update(1, data.data(), data.size());
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(crc ? "crc32" : "adler32");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_PngChecksums)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Export of all models
// ---------------------------------------------------------------------------

static void BM_ExportAllModels(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    GameFolder folder;
    if (!make_game_folder(folder)) {
        state.SkipWithError("cannot make a game folder");
        return;
    }
    StudioDesc desc = make_simple_model_desc();
    for (int i = 0; i < count; ++i) {
        // The models cycle through seven variants, with values from 5 to 11: model 9 gets 5 + 9 %
        // 7 = 7.
        desc.bones[1].value[2]        = 5.0f + static_cast<float>(i % 7);
        // Odd numbers go to one folder and even ones to the other, so 50 models split 25 and 25.
        // The number in the file name keeps the names distinct.
        const std::string folder_name = i % 2 ? "tarnhold/models/props/" : "quellmark/models/";
        if (place_model(folder, folder_name + "model" + std::to_string(i) + "_x.mdl", desc).empty()) {
            state.SkipWithError("cannot place a model");
            return;
        }
    }
    ViewerState viewer;
    set_game_root(viewer, folder.root);
    const std::string out = folder.temp_dir + "/exports";
    int exported          = 0;
    int64_t peak          = 0;
    for (auto _ : state) {
        // Taken after the viewer is set up, so peak is the growth during the export call and
        // leaves out what the viewer already holds.
        const int64_t base = heap_in_use;
        reset_peak();
        exported = export_all_models(viewer, out, false);
        peak     = heap_peak - base;
    }
    state.counters["models"]   = static_cast<double>(exported);
    state.counters["peak_KiB"] = static_cast<double>(peak) / 1024.0;
    remove_temp_dir(folder.temp_dir);
}
BENCHMARK(BM_ExportAllModels)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
