// window.cpp - the viewer's windowed road: SDL video, the OpenGL 3.3 core
// window with its one retry, GlApi, Dear ImGui, the first model and the view
// options, then the one-frame --shot or the frame loop, and the shut-down.
//
// Entry point: run_windowed. Its pieces (open_window, start_imgui,
// apply_start_options, handle_event, advance_clock, run_frame, shut_down)
// are declared in window.h so that tests can drive one frame at a time.
//
// Index of this file:
// - Start-up
// - First model and view options
// - Events and keys
// - Dear ImGui's side of the events
// - The clock
// - One frame, the loop and the shut-down
// - run_windowed
#include "window.h"

#include "catalog.h"
#include "gear.h"
#include "gl_api.h"
#include "imgui_compat.h"
#include "panels.h"
#include "renderer.h"
#include "selection.h"

#include "model/gltf.h"
#include "model/materials.h"

#include <SDL.h>
#include <imgui_internal.h>

#include <bitset>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const WINDOW_TITLE     = "Brakmar Model Viewer";
const char* const GL_REQUIRED_TEXT = "OpenGL 3.3 is required.";
constexpr float PI                 = 3.1415927f;

SDL_Window* create_window(const ViewerOptions& options)
{
    return SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width, options.height,
                            SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
}

// The error box; where no box can be shown (no display server for it) the
// text goes to standard error instead, so the failure is never silent.
void report_gl_required(SDL_Window* window)
{
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, WINDOW_TITLE, GL_REQUIRED_TEXT, window) != 0)
        std::fprintf(stderr, "%s\n", GL_REQUIRED_TEXT);
}

void* lookup_gl_name(const char* name) { return SDL_GL_GetProcAddress(name); }

}  // namespace

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------
bool open_window(const ViewerOptions& options, WindowSession& session)
{
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (options.shot.empty()) {  // a one-frame shot is drawn without multisampling
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 4);
    }
    session.window = create_window(options);
    if (session.window == nullptr) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        session.window = create_window(options);
        if (session.window == nullptr) {
            std::fprintf(stderr, "window: %s\n", SDL_GetError());
            return false;
        }
    }
    session.context = SDL_GL_CreateContext(session.window);
    if (session.context == nullptr || !load_gl_api(lookup_gl_name)) {
        report_gl_required(session.window);
        return false;
    }
    SDL_GL_SetSwapInterval(1);
    return true;
}

void start_imgui(WindowSession& session)
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().WindowRounding = 4.0f;
    ImGui_ImplSDL2_InitForOpenGL(session.window, session.context);
    ImGui_ImplOpenGL3_Init("#version 330 core");
}

// ---------------------------------------------------------------------------
// First model and view options
// ---------------------------------------------------------------------------
namespace {

bool all_digits(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decimal digits as a number; a value past INT32_MAX stays at INT32_MAX.
int64_t parse_digits_saturating(const std::string& digits)
{
    int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return value;
}

int find_first_model(const ViewerState& state, const std::string& model)
{
    if (!model.empty()) {
        const int named = find_catalog_entry(state.library.catalog, model);
        if (named >= 0) return named;
    }
    for (size_t i = 0; i < state.library.catalog.size(); ++i)
        if (state.library.catalog[i].stem == "bd_cm_c1") return static_cast<int>(i);
    return 0;
}

}  // namespace

void apply_sequence_option(ViewerState& state, const std::string& text)
{
    const std::vector<Sequence>& sequences = state.display_model.sequences;
    if (text.empty()) return;
    if (all_digits(text)) {
        if (sequences.empty()) return;
        state.sequence = static_cast<int32_t>(parse_digits_saturating(text) % static_cast<int64_t>(sequences.size()));
        state.frame    = 0.0f;
        return;
    }
    for (size_t i = 0; i < sequences.size(); ++i) {
        if (sequences[i].name == text) {  // repeated names: the last one wins
            state.sequence = static_cast<int32_t>(i);
            state.frame    = 0.0f;
        }
    }
}

void apply_body_option(ViewerState& state, const std::string& text)
{
    if (text.empty()) return;
    const char* p = text.c_str();
    for (size_t k = 0; k < state.body_choices.size(); ++k) {
        int choice = 0;  // an empty item gives 0
        read_int_prefix(p, choice, nullptr);
        state.body_choices[k] = choice;
        const char* comma     = std::strchr(p, ',');
        if (comma == nullptr || comma[1] == '\0') break;
        p = comma + 1;
    }
}

void apply_start_options(ViewerState& state, const ViewerOptions& options)
{
    if (state.library.catalog.empty()) return;
    select_model(state, find_first_model(state, options.model));
    apply_sequence_option(state, options.seq);
    if (options.gear >= 2) {
        state.colour_set = options.gear;
        apply_colour_set(state.display_model, options.gear - 1);
        mark_textures_dirty(state);
    }
    if (!options.parts.empty()) {
        if (options.parts == "random") {
            std::srand(7);
            pick_random_outfit(state);
        } else {
            select_parts_by_name(state, options.parts);
        }
    }
    apply_body_option(state, options.body);
    state.skin  = options.skin;
    state.frame = options.frame;
    if (options.yaw > -999.0f) state.camera.yaw = options.yaw;
    if (options.pitch > -999.0f) state.camera.pitch = options.pitch;
    state.view.wireframe     = options.wire;
    state.view.show_skeleton = options.skeleton;
    state.view.show_textures = !options.notex;
}

// ---------------------------------------------------------------------------
// Events and keys
// ---------------------------------------------------------------------------
namespace {

void step_sequence(ViewerState& state, int32_t step)
{
    int64_t count = static_cast<int64_t>(state.display_model.sequences.size());
    if (count == 0) return;
    int64_t next   = (static_cast<int64_t>(state.sequence) + step) % count;
    state.sequence = static_cast<int32_t>(next < 0 ? next + count : next);
    state.frame    = 0.0f;
}

// A model chosen by key: the list opens its group and scrolls to its row.
void select_model_by_key(ViewerState& state, int index)
{
    select_model(state, index);
    state.library.reveal_selected_row = true;
}

// `repeat`: the key is held down and this press is the system's auto-repeat.
void handle_key(ViewerState& state, FrameInput& input, SDL_Keycode key, bool repeat, bool popup_open)
{
    switch (key) {
    case SDLK_TAB: state.view.hide_panels = !state.view.hide_panels; break;
    case SDLK_ESCAPE:  // an open popup is dismissed first; only a fresh Esc with nothing open quits
        if (popup_open) input.close_popup = true;
        else if (!repeat) input.running = false;  // Esc held to close a popup must not go on to quit
        break;
    case SDLK_SPACE: state.playing = !state.playing; break;
    case SDLK_f: frame_model(state); break;
    case SDLK_F12: input.screenshot_requested = true; break;
    case SDLK_RIGHT: step_sequence(state, 1); break;
    case SDLK_LEFT: step_sequence(state, -1); break;
    case SDLK_DOWN: select_model_by_key(state, state.library.selected_index + 1); break;
    case SDLK_UP: select_model_by_key(state, state.library.selected_index - 1); break;
    default: break;
    }
}

void handle_motion(ViewerState& state, const FrameInput& input, float dx, float dy)
{
    if (input.orbiting) {
        state.camera.yaw -= dx * 0.4f;
        float pitch        = state.camera.pitch + dy * 0.4f;
        state.camera.pitch = pitch < -89.0f ? -89.0f : (pitch > 89.0f ? 89.0f : pitch);
    }
    if (input.panning) {
        float k   = state.camera.distance * 0.0015f;
        float yaw = state.camera.yaw * PI / 180.0f;
        state.camera.target.x += dx * std::sin(yaw) * k;
        state.camera.target.y -= dx * std::cos(yaw) * k;
        state.camera.target.z += dy * k;
    }
}

}  // namespace

void handle_event(ViewerState& state, FrameInput& input, const SDL_Event& event, bool want_text_input,
                  bool want_capture_mouse, bool popup_open)
{
    switch (event.type) {
    case SDL_QUIT: input.running = false; break;
    case SDL_KEYDOWN:
        if (!want_text_input) handle_key(state, input, event.key.keysym.sym, event.key.repeat != 0, popup_open);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (want_capture_mouse) break;
        if (event.button.button == SDL_BUTTON_LEFT) input.orbiting = true;
        else if (event.button.button == SDL_BUTTON_MIDDLE || event.button.button == SDL_BUTTON_RIGHT)
            input.panning = true;
        break;
    case SDL_MOUSEBUTTONUP:
        input.orbiting = false;
        input.panning  = false;
        break;
    case SDL_MOUSEMOTION:
        handle_motion(state, input, static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel));
        break;
    case SDL_MOUSEWHEEL:
        if (!want_capture_mouse) {
            float d = event.wheel.y > 0 ? state.camera.distance * 0.88f : state.camera.distance * (1.0f / 0.88f);
            state.camera.distance = d > 1.0f ? d : 1.0f;
        }
        break;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:  // dragged text carries a copy to release too
        SDL_free(event.drop.file);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Dear ImGui's side of the events
// ---------------------------------------------------------------------------
// Dear ImGui 1.86 reads each key's state once per frame, so a key that goes
// down and up within one frame never reaches a widget. Events reach it in
// their order; one that would change a key a second time in this frame waits
// for the next frame, and every event after it waits behind it. The viewer's
// own keys do not wait (run_frame hands every event to handle_event at once).
namespace {

using KeyChanges = std::bitset<SDL_NUM_SCANCODES>;  // keys Dear ImGui saw go down or up this frame

constexpr size_t MAX_IMGUI_BACKLOG = 256;  // past this the backlog goes over unpaced

// Hands the event to the back-end; false (and nothing handed) when it must wait.
bool hand_to_imgui(SDL_Event& event, KeyChanges& changed, bool paced)
{
    const bool key_change = event.type == SDL_KEYUP || (event.type == SDL_KEYDOWN && event.key.repeat == 0);
    const int scancode    = key_change ? static_cast<int>(event.key.keysym.scancode) : -1;
    if (scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES) {
        if (paced && changed.test(static_cast<size_t>(scancode))) return false;
        changed.set(static_cast<size_t>(scancode));
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
    return true;
}

// The events held back in earlier frames, as far as this frame takes them.
void hand_backlog_to_imgui(std::vector<SDL_Event>& backlog, KeyChanges& changed)
{
    const bool paced = backlog.size() <= MAX_IMGUI_BACKLOG;
    size_t handed    = 0;
    while (handed < backlog.size() && hand_to_imgui(backlog[handed], changed, paced)) ++handed;
    backlog.erase(backlog.begin(), backlog.begin() + static_cast<std::ptrdiff_t>(handed));
}

// A freshly polled event: to Dear ImGui now, or to the end of the backlog.
void hand_event_to_imgui(std::vector<SDL_Event>& backlog, SDL_Event& event, KeyChanges& changed)
{
    if (backlog.empty() && hand_to_imgui(event, changed, true)) return;
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
        return;  // the back-end ignores them, and handle_event releases their text
    backlog.push_back(event);
}

// Any Dear ImGui popup open (a combo, the colour picker, a modal).
bool any_popup_open() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

// Closes the innermost open popup, as its own Esc would.
void close_top_popup()
{
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
}

// The point (window coordinates) lies on a window that Dear ImGui showed
// in the last frame. Dear ImGui's own capture flag is a frame old: the
// pointer may have just come over a panel.
bool point_over_imgui_window(float x, float y)
{
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiWindow* window : g.Windows) {
        if (!window->Active || window->Hidden || (window->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
        if (window->OuterRectClipped.Contains(ImVec2(x, y))) return true;
    }
    return false;
}

// The pointer position of a wheel event, in window coordinates.
void wheel_position(const SDL_Event& event, float& x, float& y)
{
#if SDL_VERSION_ATLEAST(2, 26, 0)
    x = static_cast<float>(event.wheel.mouseX);
    y = static_cast<float>(event.wheel.mouseY);
#else
    (void)event;
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    x = static_cast<float>(mx);
    y = static_cast<float>(my);
#endif
}

// Dear ImGui wants the mouse for this event: the wheel also while it is over a panel.
bool imgui_wants_mouse(const SDL_Event& event, const ImGuiIO& io)
{
    if (io.WantCaptureMouse) return true;
    if (event.type != SDL_MOUSEWHEEL) return false;
    float x = 0.0f, y = 0.0f;
    wheel_position(event, x, y);
    return point_over_imgui_window(x, y);
}

}  // namespace

// ---------------------------------------------------------------------------
// The clock
// ---------------------------------------------------------------------------
float clock_step_seconds(uint64_t now, uint64_t last, uint64_t frequency)
{
    float elapsed = static_cast<float>(now - last) / static_cast<float>(frequency);
    return elapsed < 0.1f ? elapsed : 0.1f;
}

void advance_clock(ViewerState& state, float dt)
{
    const std::vector<Sequence>& sequences = state.display_model.sequences;
    if (!state.playing || sequences.empty()) return;
    if (state.sequence < 0 || static_cast<size_t>(state.sequence) >= sequences.size()) return;
    const Sequence& s = sequences[static_cast<size_t>(state.sequence)];
    state.frame       = state.frame + dt * s.fps * state.speed;
    float last_frame  = static_cast<float>(s.num_frames - 1);
    if (state.frame > last_frame) {
        if (state.loop) {
            float period = static_cast<float>(s.num_frames - 1 + ((s.flags & SEQUENCE_FLAG_LOOPING) ? 1 : 0));
            state.frame  = std::fmod(state.frame, period > 1.0f ? period : 1.0f);
        } else {
            state.frame = last_frame;
        }
    }
}

// ---------------------------------------------------------------------------
// One frame, the loop and the shut-down
// ---------------------------------------------------------------------------
void run_frame(ViewerState& state, WindowSession& session, FrameInput& input)
{
    input.running              = true;
    input.screenshot_requested = false;
    KeyChanges changed;
    hand_backlog_to_imgui(input.imgui_backlog, changed);
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        hand_event_to_imgui(input.imgui_backlog, event, changed);
        const ImGuiIO& io = ImGui::GetIO();
        handle_event(state, input, event, io.WantTextInput, imgui_wants_mouse(event, io), any_popup_open());
        if (input.close_popup) {
            close_top_popup();
            input.close_popup = false;
        }
    }

    uint64_t now = SDL_GetPerformanceCounter();
    advance_clock(state, clock_step_seconds(now, input.last_counter, SDL_GetPerformanceFrequency()));
    input.last_counter = now;

    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(session.window, &width, &height);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    upload_textures_if_dirty(state);
    render_scene(state, width, height);
    if (input.screenshot_requested) {  // the scene alone: the panels come after
        std::string path  = make_screenshot_path(state);
        state.status_text = save_screenshot(state, path) ? "Saved " + path : "Screenshot failed";
    }
    draw_ui(state);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(session.window);
}

void shut_down(WindowSession& session)
{
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(session.context);
    SDL_DestroyWindow(session.window);
    SDL_Quit();
    session = WindowSession();
}

// ---------------------------------------------------------------------------
// run_windowed
// ---------------------------------------------------------------------------
namespace {

// Renders one frame into the back buffer and writes it as a PNG file.
int take_one_frame_shot(ViewerState& state, WindowSession& session, const ViewerOptions& options)
{
    state.playing = false;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(session.window, &width, &height);
    upload_textures_if_dirty(state);
    render_scene(state, width, height);
    bool ok = save_screenshot(state, options.shot);
    if (!options.export_path.empty()) {  // its outcome is not reported
        std::string error;
        export_glb(state.display_model, view_export_options(state), options.export_path, &error);
    }
    std::printf("%s %s\n", ok ? "wrote" : "failed", options.shot.c_str());
    return ok ? 0 : 1;
}

}  // namespace

int run_windowed(const ViewerOptions& options, const std::filesystem::path& root)
{
    WindowSession session;
    if (!open_window(options, session)) return 1;
    start_imgui(session);

    ViewerState state;
    init_renderer(state);
    state.in_place = !options.root_motion;
    set_game_root(state, root);
    apply_start_options(state, options);

    if (!options.shot.empty()) return take_one_frame_shot(state, session, options);  // ends without the shut-down

    FrameInput input;
    input.last_counter = SDL_GetPerformanceCounter();
    do {
        run_frame(state, session, input);
    } while (input.running);
    shut_down(session);
    return 0;
}
