// frame_loop.h - the player's frame loop, input handling and one-frame shot.
#pragma once

#include <SDL.h>

// Runs until quit is requested.
void run_frame_loop();
void handle_input_event(const SDL_Event& event);
void save_screenshot_bmp(const char* path);
