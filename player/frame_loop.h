// frame_loop.h - the player's frame loop, input handling and one-frame shot.
#pragma once

#include <SDL.h>

// Runs until quit is requested. shot_path: the BMP file of a one-frame shot
// (captures the first frame, then quits), or null.
void run_frame_loop(const char* shot_path);
void handle_input_event(const SDL_Event& event);
void save_screenshot_bmp(const char* path);
