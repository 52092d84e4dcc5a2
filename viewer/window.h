// window.h - the windowed road: SDL, OpenGL 3.3 core, Dear ImGui, the
// one-frame shot and the interactive frame loop.
#pragma once

#include "options.h"
#include "viewer_state.h"

#include <SDL_events.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Returns the exit status.
int run_windowed(const ViewerOptions& options, const std::filesystem::path& root);

// ---------------------------------------------------------------------------
// Pieces of the windowed road, callable one by one (tests drive the loop
// with SDL_PushEvent through them).
// ---------------------------------------------------------------------------
struct SDL_Window;

struct WindowSession {
    SDL_Window* window = nullptr;
    void* context      = nullptr;  // SDL_GLContext
};

// The frame loop's input: what this frame's events asked for (set afresh at
// the start of every frame), then what carries over to the next frame.
struct FrameInput {
    bool running              = true;   // this frame: false after a quit or Esc
    bool screenshot_requested = false;  // this frame: F12 was pressed
    bool orbiting             = false;  // from here on: kept from frame to frame
    bool panning              = false;
    uint64_t last_counter     = 0;         // performance counter at the last clock step
    bool close_popup          = false;     // Esc while a popup was open: close it instead of quitting
    std::vector<SDL_Event> imgui_backlog;  // events Dear ImGui takes in a later frame: one key change per key and frame
};

// SDL video, the window (with one retry without multisampling), the context
// and GlApi. False after printing or showing the failure; the status is then 1.
bool open_window(const ViewerOptions& options, WindowSession& session);
void start_imgui(WindowSession& session);
// The first model and the options that shape the view (nothing when the catalog is empty).
void apply_start_options(ViewerState& state, const ViewerOptions& options);
// The --seq text: by number (saturating, modulo the count) or by name.
void apply_sequence_option(ViewerState& state, const std::string& text);
void apply_body_option(ViewerState& state, const std::string& text);

// popup_open: a Dear ImGui popup is open, so Esc closes it (close_popup) rather than quitting.
void handle_event(ViewerState& state, FrameInput& input, const SDL_Event& event, bool want_text_input,
                  bool want_capture_mouse, bool popup_open = false);
// Seconds between two performance counter readings, at most 0.1.
float clock_step_seconds(uint64_t now, uint64_t last, uint64_t frequency);
void advance_clock(ViewerState& state, float dt);
// One frame of the loop: events, clock, scene, F12 shot, panels, swap.
void run_frame(ViewerState& state, WindowSession& session, FrameInput& input);
void shut_down(WindowSession& session);
