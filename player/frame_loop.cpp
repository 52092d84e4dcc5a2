// frame_loop.cpp - the player's frame loop, input handling and one-frame shot.
//
// Index:
//   [SECTION] Input
//   [SECTION] Frame loop
//   [SECTION] One-frame shot
#include "player/frame_loop.h"

#include "player/audio.h"
#include "player/export.h"
#include "player/player_globals.h"
#include "player/screen.h"

#include <cstring>

// Turns SDL events into changes of the process-wide player state, then draws and presents one
// frame at a time. Keys and controller buttons are first mapped to a shared Action, so both end in
// apply_action, while mouse events only store positions and flags. run_frame clears the per-frame
// inputs, drains the event queue, draws, compares the hovered id with the last frame's and
// presents. A quit request therefore takes effect once the current frame has been finished.
static constexpr auto RELAXED      = std::memory_order_relaxed;
// Counted in single values, not frames: 5 * 44100 * 2 = 441000. An even step keeps left and right
// in their places after a seek.
static constexpr int64_t SEEK_STEP = 441000;  // 5 s of 44.1 kHz stereo values

//-----------------------------------------------------------------------------
// [SECTION] Input
//-----------------------------------------------------------------------------

// The actions shared by keys and controller buttons, in the order they are tested.
enum class Action {
    None,
    Quit,
    Up,
    Down,
    Play,
    PreviousTrack,
    NextTrack,
    ToggleLoop,
    SeekForward,
    SeekBack,
    SaveWav,
    SaveFlac
};

// Matches the keycode rather than the physical key, so the letter keys follow the keyboard layout.
// Modifiers are not looked at: Ctrl+W saves just as W does.
static Action key_action(SDL_Keycode key)
{
    switch (key) {
    case SDLK_ESCAPE: return Action::Quit;
    case SDLK_UP: return Action::Up;
    case SDLK_DOWN: return Action::Down;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE: return Action::Play;
    case SDLK_PAGEUP: return Action::PreviousTrack;
    case SDLK_PAGEDOWN: return Action::NextTrack;
    case SDLK_l: return Action::ToggleLoop;
    case SDLK_RIGHT: return Action::SeekForward;
    case SDLK_LEFT: return Action::SeekBack;
    case SDLK_w: return Action::SaveWav;
    case SDLK_f: return Action::SaveFlac;
    default: return Action::None;
    }
}

// Saving as WAV has no button; the X button gives SaveFlac.
static Action button_action(uint8_t button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_B: return Action::Quit;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Action::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Action::Down;
    case SDL_CONTROLLER_BUTTON_A: return Action::Play;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return Action::PreviousTrack;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Action::NextTrack;
    case SDL_CONTROLLER_BUTTON_Y: return Action::ToggleLoop;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Action::SeekForward;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Action::SeekBack;
    case SDL_CONTROLLER_BUTTON_X: return Action::SaveFlac;
    default: return Action::None;
    }
}

// Moves the music voice by delta values from where it stands (an ended track
// at its start); the position is read and written under one hold of the
// device lock (SDL's lock is recursive).
static void seek_music_by(int64_t delta)
{
    // Without the lock the audio callback could advance the position between the read and the
    // write, and the seek would undo that progress. Device 0 means none is open, so there is no
    // callback to hold off.
    if (player.audio_device != 0) SDL_LockAudioDevice(player.audio_device);
    // The sum stays signed, so seeking back near the start gives a negative number instead of
    // wrapping: 100000 - 441000 = -341000. It is passed on without clamping.
    set_music_position(static_cast<int64_t>(music_restart_position()) + delta);
    if (player.audio_device != 0) SDL_UnlockAudioDevice(player.audio_device);
}

// Runs while the event queue is being drained, so a save or the quit delay holds up the drawing of
// the frame until it returns.
static void apply_action(Action action, FrameLoopState& state)
{
    const int32_t count = static_cast<int32_t>(player.available_tracks.size());
    switch (action) {
    case Action::None: break;
    case Action::Quit:
        play_menu_sound("cancel.wav");
        state.quit_requested = true;
        SDL_Delay(150);  // let the sound be heard
        break;
    case Action::Up:
        // Rows 0 and 1 both lead to row 0, so the selection stops at the top.
        player.selected_row = player.selected_row < 2 ? 0 : player.selected_row - 1;
        play_menu_sound("over3.wav");
        break;
    case Action::Down:
        // Stops at the last row: with 10 tracks, row 7 goes to 8, row 8 to 9, and row 9 stays at
        // 9.
        player.selected_row = player.selected_row + 1 < count - 1 ? player.selected_row + 1 : count - 1;
        play_menu_sound("over3.wav");
        break;
    case Action::Play:
        play_or_toggle_pause(player.selected_row);  // restarts a track that has played to its end
        play_menu_sound("next2.wav");
        break;
    case Action::PreviousTrack: play_track(previous_track_index()); break;
    case Action::NextTrack: play_track(next_track_index()); break;
    // A load and a separate store, so the toggle is exact only while no other thread writes the
    // flag. Relaxed order keeps the flag itself atomic but orders no other data around it.
    case Action::ToggleLoop: player.loop_enabled.store(!player.loop_enabled.load(RELAXED), RELAXED); break;
    case Action::SeekForward: seek_music_by(SEEK_STEP); break;
    case Action::SeekBack: seek_music_by(-SEEK_STEP); break;
    case Action::SaveWav:
    case Action::SaveFlac:
        // With no tracks there is nothing to save, and the confirming sound is skipped too.
        if (count == 0) break;
        save_current_track(action == Action::SaveFlac);
        play_menu_sound("reg_ok.wav");  // whether the save worked or not
        break;
    }
}

// Once the renderer has a logical size, SDL rescales mouse events to it, so these are coordinates
// in main's 1024 x 768 space, whatever the window size.
static void take_mouse_position(int x, int y)
{
    player.mouse_x = static_cast<float>(x);
    player.mouse_y = static_cast<float>(y);
}

void handle_input_event(const SDL_Event& event, FrameLoopState& state)
{
    switch (event.type) {
    case SDL_QUIT: state.quit_requested = true; break;
    case SDL_MOUSEMOTION: take_mouse_position(event.motion.x, event.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button != SDL_BUTTON_LEFT) break;
        player.mouse_held    = true;
        // Stays set until the next run_frame clears it, so a press and release drained in the same
        // frame still count as a click although mouse_held is already false.
        player.mouse_clicked = true;
        player.mouse_clicks  = event.button.clicks;  // 2 on the second press of a double-click
        take_mouse_position(event.button.x, event.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) player.mouse_held = false;
        break;
    case SDL_MOUSEWHEEL:
        player.wheel_y = event.wheel.y;  // the last wheel event of a frame wins
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // SDL also sends this event for controllers plugged in before start-up. If the open fails
        // the pointer stays null, and the next added device is tried.
        if (!state.controller) state.controller = SDL_GameControllerOpen(event.cdevice.which);
        break;
    // Auto-repeat arrives as further key-down events and is applied as well, so a held arrow key
    // keeps moving the row or seeking.
    case SDL_KEYDOWN: apply_action(key_action(event.key.keysym.sym), state); break;
    case SDL_CONTROLLERBUTTONDOWN: apply_action(button_action(event.cbutton.button), state); break;
    default: break;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Frame loop
//-----------------------------------------------------------------------------

bool run_frame(FrameLoopState& state, const char* shot_path)
{
    // These hold only what this frame's events bring, so they are reset before the queue is
    // drained. mouse_held and the mouse position carry over between frames.
    player.mouse_clicked = false;
    player.mouse_clicks  = 0;
    player.wheel_y       = 0;
    state.quit_requested = false;

    SDL_Event event;
    while (SDL_PollEvent(&event)) handle_input_event(event, state);

    // Emptied before drawing, so an id from the last frame cannot pass for one hovered now.
    player.hovered_id.clear();
    player.tooltip_text.clear();
    draw_player_frame(state.quit_requested);

    const std::string& id = player.hovered_id;
    // Sounds once on entering an item, not on each frame spent over it. Ids that begin with "row",
    // and the seek id, stay silent.
    if (!id.empty() && id != player.last_hovered_id && id.compare(0, 3, "row") != 0 && id != "seek")
        play_menu_sound("over3.wav");
    // Stored even when empty, so leaving an item and coming back to it sounds again.
    player.last_hovered_id = id;

    if (shot_path) {
        // Must come before SDL_RenderPresent, after which the back buffer's contents are
        // undefined. The result is not checked: the loop quits whether or not the file was saved.
        save_screenshot_bmp(shot_path);
        state.quit_requested = true;
    }
    SDL_RenderPresent(player.renderer);
    return state.quit_requested;
}

void run_frame_loop(const char* shot_path)
{
    FrameLoopState state;
    while (!run_frame(state, shot_path)) {}
}

//-----------------------------------------------------------------------------
// [SECTION] One-frame shot
//-----------------------------------------------------------------------------

bool save_screenshot_bmp(const char* path)
{
    int w = 0, h = 0;
    // The size is in output pixels, not logical units, so on a high-DPI display the picture can be
    // larger than the window's nominal size.
    if (!path || SDL_GetRendererOutputSize(player.renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    // The same pixel format as the read below, so the pixels land in the surface without a
    // conversion here.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    const SDL_Rect whole{0, 0, w, h};
    bool ok =
        SDL_RenderReadPixels(player.renderer, &whole, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) == 0;
    if (ok) {
        SDL_RWops* file = SDL_RWFromFile(path, "wb");
        ok              = file && SDL_SaveBMP_RW(surface, file, 1) == 0;  // SDL closes the file
    }
    // Reached on success and failure alike, so the surface is released either way.
    SDL_FreeSurface(surface);
    return ok;
}
