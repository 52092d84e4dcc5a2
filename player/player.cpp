// player.cpp - main of the music player: SDL start-up, game folder, settings,
// tracks, the headless --export batch, window, renderer and audio device, the
// --shot start and the frame loop.
#include "player/audio.h"
#include "player/export.h"
#include "player/frame_loop.h"
#include "player/player_globals.h"
#include "player/startup.h"

#include <SDL.h>

#include <cstdio>

// Brings the player up in order: SDL, the game folder, settings and tracks, then either a batch
// export or the window, renderer, audio device and frame loop. The export branch returns before a
// window is created. Failures in finding the game or making a window or renderer end the program
// with status 1, while a missing audio device is tolerated.
int main(int argc, char** argv)
{
    // Asks for linear filtering; SDL reads this hint when a texture is created, so it is set
    // before there are any.
    SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "1");
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }

    player.base_folder = get_program_folder();
    if (!find_game_folder(argc, argv)) {
        show_game_not_found();
        return 1;
    }
    load_settings();
    load_cp932_map();
    scan_available_tracks();

    const CommandLine options = parse_command_line(argc, argv);
    if (options.do_export) {
        const int32_t saved = export_all_tracks(options.export_flac);
        const int32_t count = static_cast<int32_t>(player.available_tracks.size());
        std::printf("saved %d of %d tracks to %s\n", saved, count, get_music_folder().u8string().c_str());
        std::fflush(stdout);
        SDL_Quit();
        // A status of 1 tells a calling script that the saved count differs from the track count.
        return saved == count ? 0 : 1;
    }

    SDL_Window* window = SDL_CreateWindow("Brakmar - Music Player", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          1024, 768, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    player.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Falls back to software drawing, requested without vsync, when no accelerated renderer can be
    // made.
    if (!player.renderer) player.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!player.renderer) {
        std::fprintf(stderr, "SDL_CreateRenderer: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_RenderSetLogicalSize(player.renderer, 1024, 768);
    SDL_SetRenderDrawBlendMode(player.renderer, SDL_BLENDMODE_BLEND);

    player.audio_device = open_output_device();
    // SDL opens audio devices paused; the 0 starts playback.
    if (player.audio_device != 0) SDL_PauseAudioDevice(player.audio_device, 0);

    if (options.has_shot) {
        play_track(2);  // the third available track, when there is one
        // Gives playback 1.5 seconds to advance before the captured frame is drawn.
        SDL_Delay(1500);
    }
    run_frame_loop(options.has_shot ? options.shot_path.c_str() : nullptr);

    // Closing the device ends its callback before SDL shuts down.
    if (player.audio_device != 0) SDL_CloseAudioDevice(player.audio_device);
    SDL_Quit();
    return 0;
}
