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

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const WINDOW_TITLE = "Brakmar Model Viewer";
const char* const GL_REQUIRED_TEXT = "OpenGL 3.3 is required.";
constexpr float PI = 3.1415927f;

SDL_Window* create_window(const ViewerOptions& options)
{
    return SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                            options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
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
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Decimal digits as a number; a value past INT32_MAX stays at INT32_MAX.
int64_t parse_digits_saturating(const std::string& digits)
{
    int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return value;
}

int find_first_model(const ViewerState& state, const std::string& model)
{
    if (!model.empty()) {
        const int named = find_catalog_entry(state.catalog, model);
        if (named >= 0)
            return named;
    }
    for (size_t i = 0; i < state.catalog.size(); ++i)
        if (state.catalog[i].stem == "bd_cm_c1")
            return static_cast<int>(i);
    return 0;
}

}  // namespace

void apply_sequence_option(ViewerState& state, const std::string& text)
{
    const std::vector<Sequence>& sequences = state.display_model.sequences;
    if (text.empty())
        return;
    if (all_digits(text)) {
        if (sequences.empty())
            return;
        state.sequence = static_cast<int32_t>(parse_digits_saturating(text) % static_cast<int64_t>(sequences.size()));
        state.frame = 0.0f;
        return;
    }
    for (size_t i = 0; i < sequences.size(); ++i) {
        if (sequences[i].name == text) {  // repeated names: the last one wins
            state.sequence = static_cast<int32_t>(i);
            state.frame = 0.0f;
        }
    }
}

void apply_body_option(ViewerState& state, const std::string& text)
{
    if (text.empty())
        return;
    const char* p = text.c_str();
    for (size_t k = 0; k < state.body_choices.size(); ++k) {
        int choice = 0;  // an empty item gives 0
        read_int_prefix(p, choice, nullptr);
        state.body_choices[k] = choice;
        const char* comma = std::strchr(p, ',');
        if (comma == nullptr || comma[1] == '\0')
            break;
        p = comma + 1;
    }
}

void apply_start_options(ViewerState& state, const ViewerOptions& options)
{
    if (state.catalog.empty())
        return;
    select_model(state, find_first_model(state, options.model));
    apply_sequence_option(state, options.seq);
    if (options.gear >= 2) {
        state.colour_set = options.gear;
        apply_colour_set(state.display_model, options.gear - 1);
        upload_textures(state);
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
    state.skin = options.skin;
    state.frame = options.frame;
    if (options.yaw > -999.0f)
        state.yaw = options.yaw;
    if (options.pitch > -999.0f)
        state.pitch = options.pitch;
    state.wireframe = options.wire;
    state.show_skeleton = options.skeleton;
    state.show_textures = !options.notex;
}

// ---------------------------------------------------------------------------
// Events and keys
// ---------------------------------------------------------------------------
namespace {

void step_sequence(ViewerState& state, int32_t step)
{
    int64_t count = static_cast<int64_t>(state.display_model.sequences.size());
    if (count == 0)
        return;
    int64_t next = (static_cast<int64_t>(state.sequence) + step) % count;
    state.sequence = static_cast<int32_t>(next < 0 ? next + count : next);
    state.frame = 0.0f;
}

void handle_key(ViewerState& state, FrameInput& input, SDL_Keycode key)
{
    switch (key) {
    case SDLK_TAB:    state.hide_panels = !state.hide_panels; break;
    case SDLK_ESCAPE: input.running = false; break;
    case SDLK_SPACE:  state.playing = !state.playing; break;
    case SDLK_f:      frame_model(state); break;
    case SDLK_F12:    input.screenshot_requested = true; break;
    case SDLK_RIGHT:  step_sequence(state, 1); break;
    case SDLK_LEFT:   step_sequence(state, -1); break;
    case SDLK_DOWN:   select_model(state, state.selected_index + 1); break;
    case SDLK_UP:     select_model(state, state.selected_index - 1); break;
    default: break;
    }
}

void handle_motion(ViewerState& state, const FrameInput& input, float dx, float dy)
{
    if (input.orbiting) {
        state.yaw -= dx * 0.4f;
        float pitch = state.pitch + dy * 0.4f;
        state.pitch = pitch < -89.0f ? -89.0f : (pitch > 89.0f ? 89.0f : pitch);
    }
    if (input.panning) {
        float k = state.distance * 0.0015f;
        float yaw = state.yaw * PI / 180.0f;
        state.target.x += dx * std::sin(yaw) * k;
        state.target.y -= dx * std::cos(yaw) * k;
        state.target.z += dy * k;
    }
}

}  // namespace

void handle_event(ViewerState& state, FrameInput& input, const SDL_Event& event, bool want_text_input,
                  bool want_capture_mouse)
{
    switch (event.type) {
    case SDL_QUIT:
        input.running = false;
        break;
    case SDL_KEYDOWN:
        if (!want_text_input)
            handle_key(state, input, event.key.keysym.sym);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (want_capture_mouse)
            break;
        if (event.button.button == SDL_BUTTON_LEFT)
            input.orbiting = true;
        else if (event.button.button == SDL_BUTTON_MIDDLE || event.button.button == SDL_BUTTON_RIGHT)
            input.panning = true;
        break;
    case SDL_MOUSEBUTTONUP:
        input.orbiting = false;
        input.panning = false;
        break;
    case SDL_MOUSEMOTION:
        handle_motion(state, input, static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel));
        break;
    case SDL_MOUSEWHEEL:
        if (!want_capture_mouse) {
            float d = event.wheel.y > 0 ? state.distance * 0.88f : state.distance * (1.0f / 0.88f);
            state.distance = d > 1.0f ? d : 1.0f;
        }
        break;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:  // dragged text carries a copy to release too
        SDL_free(event.drop.file);
        break;
    default:
        break;
    }
}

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
    if (!state.playing || sequences.empty())
        return;
    if (state.sequence < 0 || static_cast<size_t>(state.sequence) >= sequences.size())
        return;
    const Sequence& s = sequences[static_cast<size_t>(state.sequence)];
    state.frame = state.frame + dt * s.fps * state.speed;
    float last_frame = static_cast<float>(s.num_frames - 1);
    if (state.frame > last_frame) {
        if (state.loop) {
            float period = static_cast<float>(s.num_frames - 1 + ((s.flags & SEQUENCE_FLAG_LOOPING) ? 1 : 0));
            state.frame = std::fmod(state.frame, period > 1.0f ? period : 1.0f);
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
    input.running = true;
    input.screenshot_requested = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        ImGui_ImplSDL2_ProcessEvent(&event);
        const ImGuiIO& io = ImGui::GetIO();
        handle_event(state, input, event, io.WantTextInput, io.WantCaptureMouse);
    }

    uint64_t now = SDL_GetPerformanceCounter();
    advance_clock(state, clock_step_seconds(now, input.last_counter, SDL_GetPerformanceFrequency()));
    input.last_counter = now;

    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(session.window, &width, &height);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    render_scene(state, width, height);
    if (input.screenshot_requested) {  // the scene alone: the panels come after
        std::string path = make_screenshot_path(state);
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
    render_scene(state, width, height);
    bool ok = save_screenshot(state, options.shot);
    if (!options.export_path.empty()) {  // its outcome is not reported
        std::string error;
        export_glb(state.display_model, state.body_choices, state.skin, options.export_path, &error,
                   state.in_place);
    }
    std::printf("%s %s\n", ok ? "wrote" : "failed", options.shot.c_str());
    return ok ? 0 : 1;
}

}  // namespace

int run_windowed(const ViewerOptions& options, const std::filesystem::path& root)
{
    WindowSession session;
    if (!open_window(options, session))
        return 1;
    start_imgui(session);

    ViewerState state;
    init_renderer(state);
    state.in_place = !options.root_motion;
    set_game_root(state, root);
    apply_start_options(state, options);

    if (!options.shot.empty())
        return take_one_frame_shot(state, session, options);  // ends without the shut-down

    FrameInput input;
    input.last_counter = SDL_GetPerformanceCounter();
    do {
        run_frame(state, session, input);
    } while (input.running);
    shut_down(session);
    return 0;
}
