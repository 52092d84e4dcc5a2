// panels.cpp - timing of one headless Dear ImGui frame of the viewer's panels
// (NewFrame, draw_ui, Render; no GL) with a catalog of 3000 models: without a
// search (one group open) and with a search text that every category matches
// (every group open, a lower-cased copy of each path per category pass).

#include "viewer/catalog.h"
#include "viewer/panels.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <string>

namespace {

void fill_catalog(ViewerState& state, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        CatalogEntry e;
        e.stem          = "model_ak" + std::to_string(i);
        e.relative_path = "tarnhold/models/folder" + std::to_string(i % 40) + "/" + e.stem + ".mdl";
        e.full_path     = "/nowhere/" + e.relative_path;
        e.category      = static_cast<CatalogCategory>(i % 8);
        state.library.catalog.push_back(e);
    }
    state.library.selected_index = 5;
}

void run_frames(benchmark::State& bench, const char* search)
{
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io           = ImGui::GetIO();
    io.IniFilename        = nullptr;
    io.DisplaySize        = ImVec2(1400, 860);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    ViewerState state;
    fill_catalog(state, 3000);
    std::snprintf(state.library.search_text, sizeof(state.library.search_text), "%s", search);
    for (auto _ : bench) {
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        draw_ui(state);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    bench.counters["models"] = static_cast<double>(state.library.catalog.size());
    ImGui::DestroyContext(context);
}

void BM_PanelsFrameNoSearch(benchmark::State& bench) { run_frames(bench, ""); }
BENCHMARK(BM_PanelsFrameNoSearch)->Unit(benchmark::kMicrosecond);

void BM_PanelsFrameSearchAll(benchmark::State& bench) { run_frames(bench, "AK"); }
BENCHMARK(BM_PanelsFrameSearchAll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
