// frame_loop.h - the player's frame loop: events (keys, mouse, wheel, game
// controller hot-plug), the frame drawn by draw_player_frame, the hover
// sound, and the --shot capture of the first frame to a BMP file.
//
// Entry points: run_frame_loop (called by main), run_frame,
// handle_input_event, save_screenshot_bmp.
#pragma once

#include <SDL.h>

// What the loop keeps beside the process-wide state.
struct FrameLoopState {
    bool quit_requested            = false;    // set during a frame; the loop ends after it
    SDL_GameController* controller = nullptr;  // the one controller opened on hot-plug
};

// Runs until quit is requested. shot_path: the BMP file of a one-frame shot
// (captures the first frame, then quits), or null.
void run_frame_loop(const char* shot_path);

// One frame: drains the events, draws, plays the hover sound, captures the
// shot when shot_path is given, presents. Returns quit_requested.
bool run_frame(FrameLoopState& state, const char* shot_path);

// One SDL event, applied to the mouse variables, wheel_y, the controller,
// quit_requested and the playback state.
void handle_input_event(const SDL_Event& event, FrameLoopState& state);

// Reads the renderer's whole output and saves it as a BMP file; false when
// nothing was written.
bool save_screenshot_bmp(const char* path);
