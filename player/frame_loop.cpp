// Placeholder: replaced by the frame loop.
#include "frame_loop.h"
void run_frame_loop(const char*) {}
void handle_input_event(const SDL_Event&) {}
void save_screenshot_bmp(const char*) {}
