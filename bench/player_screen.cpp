// player_screen.cpp - timing of the player's drawing: decoding the font
// sheet (3584 x 512, 24 bits), one text line, and a whole frame with 33
// tracks on SDL's software renderer into a 1024 x 768 surface.

#include "player/draw.h"
#include "player/screen.h"
#include "tests/common/player_assets.h"
#include "tests/common/player_game.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Times the player's drawing through functions that read the global player, so each benchmark
// first builds a BenchPlayer to fill that state: a temporary game folder with bitmaps, a renderer
// on an off-screen surface, and every track row marked available. Its destructor resets the
// globals and shuts SDL down, so each benchmark run starts afresh.
struct BenchPlayer {
    TempPlayerGame game;
    SDL_Surface* target = nullptr;

    BenchPlayer()
    {
        // Set before any SDL call, so that a later start of SDL video would need no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_Init(SDL_INIT_EVENTS);
        init_player_globals();
        place_player_bitmaps(game.root());
        place_cp932_map(game.root(), std::filesystem::path(__FILE__).parent_path().parent_path().string());
        player.game_folder = game.root();
        target             = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_ARGB8888);
        player.renderer    = SDL_CreateSoftwareRenderer(target);
        SDL_SetRenderDrawBlendMode(player.renderer, SDL_BLENDMODE_BLEND);
        for (int r = 0; r < TRACK_COUNT; r++) player.available_tracks.push_back(r);
        player.track_lengths.assign(TRACK_COUNT, 125.0);
    }
    ~BenchPlayer()
    {
        // The renderer draws into the surface, so it has to go first.
        SDL_DestroyRenderer(player.renderer);
        SDL_FreeSurface(target);
        init_player_globals();
        SDL_Quit();
    }
};

void BM_DecodeFontSheet(benchmark::State& state)
{
    BenchPlayer p;
    const std::vector<uint8_t> bytes = read_binary_file(p.game.root() + "/kelvo/bmp/alpha_font.bmp");
    for (auto _ : state) {
        DecodedBmp image;
        benchmark::DoNotOptimize(decode_bmp(bytes.data(), bytes.size(), image));
    }
    // Throughput counts the bytes of the BMP file, not the decoded pixels.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeFontSheet)->Unit(benchmark::kMillisecond);

void BM_DrawTextLine(benchmark::State& state)
{
    BenchPlayer p;
    const std::string line = "Up/Down pick, Enter plays, Left/Right seek, W / F save as WAV / FLAC";
    get_image("alpha_font.bmp");
    for (auto _ : state) draw_text(line, 262, 700, 1, text_colour(255, 255, 255));
    SDL_RenderFlush(player.renderer);
}
BENCHMARK(BM_DrawTextLine)->Unit(benchmark::kMicrosecond);

void BM_DrawWholeFrame(benchmark::State& state)
{
    BenchPlayer p;
    bool quit       = false;
    player.language = state.range(0) ? "ja" : "en";
    draw_player_frame(quit);  // first frame loads every bitmap
    for (auto _ : state) {
        // Every timed frame starts with no hovered item and no tooltip, whatever the previous
        // frame left behind.
        player.hovered_id.clear();
        player.tooltip_text.clear();
        draw_player_frame(quit);
        // Presenting flushes SDL's queued draw commands, which keeps their cost inside the
        // iteration.
        SDL_RenderPresent(player.renderer);
    }
}
BENCHMARK(BM_DrawWholeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
