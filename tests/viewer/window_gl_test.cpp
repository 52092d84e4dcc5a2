// window_gl_test.cpp - the real frame loop in this process under Xvfb,
// driven by SDL_PushEvent: F12 screenshot of the scene, Tab, arrows, Esc, a
// drag, the shut-down; then what a user meets with the panels up: Esc with a
// popup open, the model list following Up/Down, quick key taps in the search
// box, the wheel over a panel. (The pieces without a window: window_test.cpp.)
//
// The pointer is moved with SDL_WarpMouseInWindow (Dear ImGui's SDL back-end
// reads its position from the X server); a click is a pushed button-down,
// which the back-end holds for one frame.

#include "tests/common/game_folder.h"
#include "tests/viewer/category_names.h"
#include "viewer/catalog.h"
#include "viewer/renderer.h"
#include "viewer/selection.h"
#include "viewer/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The frame loop under Xvfb
// ---------------------------------------------------------------------------
void push_key(SDL_Keycode key)
{
    SDL_Event down{};
    down.type                = SDL_KEYDOWN;
    down.key.keysym.sym      = key;
    down.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    down.key.state           = SDL_PRESSED;
    SDL_PushEvent(&down);
    SDL_Event up = down;
    up.type      = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    SDL_PushEvent(&up);
}

StudioDesc triangle_model(const char* first_sequence)
{
    StudioDesc desc;
    DescBone root;
    root.name  = "root";
    desc.bones = {root};
    DescSequence a, b;
    a.name         = first_sequence;
    b.name         = "other";
    desc.sequences = {a, b};
    DescSubmodel sub;
    sub.name     = "tri";
    sub.vertices = {{0, -10, 0}, {0, 10, 0}, {0, 0, 20}};
    sub.normals  = {{1, 0, 0}};
    sub.meshes.push_back(mesh_from_triangles(0, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}));
    DescBodyPart body;
    body.name       = "body";
    body.submodels  = {sub};
    desc.body_parts = {body};
    DescTexture skin;  // one 2 x 2 texture, so a selection has pixels to upload
    skin.name          = "tri.bmp";
    skin.width         = 2;
    skin.height        = 2;
    skin.indices       = {0, 1, 1, 0};
    skin.palette       = {200, 40, 40, 40, 200, 40};
    desc.textures      = {skin};
    desc.skin_families = {{0}};
    return desc;
}

TEST(WindowLoop, KeysAndDragDriveTheRealFrameLoop)
{
    if (std::getenv("DISPLAY") == nullptr) {  // run this test again in this program under Xvfb
        std::string command = "xvfb-run -a -n " + std::to_string(1000 + getpid() % 20000) +
                              " -s \"-screen 0 1920x1200x24\" /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=WindowLoop.KeysAndDragDriveTheRealFrameLoop";
        int raw = std::system((command + " >/dev/null 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 0) << "under Xvfb: " << command;
        return;
    }
    TempGameFolder game;
    ASSERT_TRUE(game.ok);
    game.model("tarnhold/models/alpha.mdl", triangle_model("stand"));
    game.model("tarnhold/models/beta.mdl", triangle_model("idle"));

    ViewerOptions options;
    options.width  = 400;
    options.height = 300;
    WindowSession session;
    ASSERT_TRUE(open_window(options, session));
    start_imgui(session);
    ViewerState state;
    init_renderer(state);
    set_game_root(state, game.root());
    ASSERT_EQ(state.library.catalog.size(), 2u);
    apply_start_options(state, options);
    EXPECT_EQ(state.library.selected_index, 0);

    FrameInput input;
    input.last_counter = SDL_GetPerformanceCounter();
    run_frame(state, session, input);  // a first frame: the panels are laid out
    EXPECT_TRUE(input.running);
    EXPECT_GT(state.scratch.viewport_width, 0);

    push_key(SDLK_TAB);
    push_key(SDLK_RIGHT);
    push_key(SDLK_F12);
    push_key(SDLK_F12);  // two presses, one shot
    run_frame(state, session, input);
    EXPECT_TRUE(state.view.hide_panels);
    EXPECT_EQ(state.sequence, 1);
    EXPECT_TRUE(input.screenshot_requested);
    ASSERT_EQ(state.status_text.rfind("Saved ", 0), 0u) << state.status_text;
    std::filesystem::path shot = state.status_text.substr(6);
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
    EXPECT_NE(shot.filename().string().find("alpha-"), std::string::npos);
    std::filesystem::remove(shot);

    push_key(SDLK_DOWN);  // the next model starts on its "idle" sequence
    run_frame(state, session, input);
    EXPECT_EQ(state.library.selected_index, 1);
    EXPECT_EQ(state.sequence, 0);
    EXPECT_FALSE(input.screenshot_requested);
    EXPECT_FALSE(state.gpu.textures_dirty);  // the frame uploaded the new model's textures before drawing
    ASSERT_EQ(state.gpu.gl_textures.size(), 1u);
    EXPECT_NE(state.gpu.gl_textures[0], 0u);
    push_key(SDLK_DOWN);  // wraps to the first
    run_frame(state, session, input);
    EXPECT_EQ(state.library.selected_index, 0);

    // A left drag in the middle of the view orbits (the panels are hidden).
    SDL_WarpMouseInWindow(session.window, 200, 150);
    SDL_Event down{};
    down.type          = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.state  = SDL_PRESSED;
    down.button.x      = 200;
    down.button.y      = 150;
    SDL_PushEvent(&down);
    SDL_Event move{};
    move.type         = SDL_MOUSEMOTION;
    move.motion.x     = 210;
    move.motion.y     = 150;
    move.motion.xrel  = 10;
    move.motion.state = SDL_BUTTON_LMASK;
    SDL_PushEvent(&move);
    float yaw = state.camera.yaw;
    run_frame(state, session, input);
    EXPECT_TRUE(input.orbiting);
    EXPECT_FLOAT_EQ(state.camera.yaw, yaw - 4.0f);

    push_key(SDLK_ESCAPE);
    run_frame(state, session, input);
    EXPECT_FALSE(input.running);
    shut_down(session);
    EXPECT_EQ(session.window, nullptr);
}

// ---------------------------------------------------------------------------
// The panels in the real frame loop
// ---------------------------------------------------------------------------
// Runs the current test again in this program under an X server of its own
// (these tests move the pointer, which tests running beside them on a shared
// display would move too); false in that run, which does the test itself.
bool ran_under_xvfb()
{
    if (std::getenv("BRAKMAR_OWN_XVFB") != nullptr) return false;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test          = std::string(info->test_suite_name()) + "." + info->name();
    std::string command             = "BRAKMAR_OWN_XVFB=1 xvfb-run -a -n " + std::to_string(1000 + getpid() % 20000) +
                          " -s \"-screen 0 1920x1200x24\" /proc/" + std::to_string(getpid()) +
                          "/exe --gtest_filter=" + test;
    int raw = std::system((command + " >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << "under Xvfb: " << command;
    return true;
}

ImGuiID id_in(ImGuiID seed, const char* label) { return ImHashStr(label, 0, seed); }

bool any_popup_open() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

class PanelsInTheLoop : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (session.window != nullptr) shut_down(session);
    }

    // The window with its panels up; the catalog is set by the caller.
    bool open(int width, int height)
    {
        ViewerOptions options;
        options.width  = width;
        options.height = height;
        if (!open_window(options, session)) return false;
        start_imgui(session);
        init_renderer(state);
        input.last_counter = SDL_GetPerformanceCounter();
        return true;
    }

    // The window over a game folder of one model, shown as at start.
    bool open_with_one_model(int width, int height)
    {
        if (!game.ok || game.model("tarnhold/models/alpha.mdl", triangle_model("stand")).empty()) return false;
        if (!open(width, height)) return false;
        set_game_root(state, game.root());
        apply_start_options(state, ViewerOptions());
        return true;
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i) run_frame(state, session, input);
    }

    // The pointer to (x, y) of the window, seen by the next frame.
    void warp(ImVec2 at) { SDL_WarpMouseInWindow(session.window, static_cast<int>(at.x), static_cast<int>(at.y)); }

    void push_button(Uint32 type, ImVec2 at)
    {
        SDL_Event e{};
        e.type            = type;
        e.button.windowID = SDL_GetWindowID(session.window);
        e.button.button   = SDL_BUTTON_LEFT;
        e.button.state    = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks   = 1;
        e.button.x        = static_cast<int>(at.x);
        e.button.y        = static_cast<int>(at.y);
        SDL_PushEvent(&e);
    }

    void push_wheel(ImVec2 at, int y)
    {
        SDL_Event e{};
        e.type           = SDL_MOUSEWHEEL;
        e.wheel.windowID = SDL_GetWindowID(session.window);
        e.wheel.y        = y;
        e.wheel.mouseX   = static_cast<int>(at.x);
        e.wheel.mouseY   = static_cast<int>(at.y);
        SDL_PushEvent(&e);
    }

    void push_text(const char* text)
    {
        SDL_Event e{};
        e.type          = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(session.window);
        std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
        SDL_PushEvent(&e);
    }

    // Points at every spot of `w` (rows 3 apart, the given offsets from its
    // left edge) until Dear ImGui reports `id` as hovered.
    bool locate(const ImGuiWindow* w, ImGuiID id, const std::vector<float>& columns, ImVec2& at)
    {
        if (w == nullptr) return false;
        const ImVec2 pos = w->Pos, size = w->Size;  // copies: frames may move the window record
        for (float y = pos.y + 1.0f; y < pos.y + size.y; y += 3.0f) {
            for (float dx : columns) {
                at = ImVec2(pos.x + dx, y);
                warp(at);
                frames(1);
                if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id) return true;
            }
        }
        return false;
    }

    // A click where the pointer is: one pressed frame, then the release.
    void click(ImVec2 at)
    {
        push_button(SDL_MOUSEBUTTONDOWN, at);
        frames(1);
        push_button(SDL_MOUSEBUTTONUP, at);
        frames(2);
    }

    static ImGuiWindow* window(const char* name) { return ImGui::FindWindowByName(name); }

    static ImGuiWindow* child_window(const char* parent, const char* child)
    {
        ImGuiWindow* p           = window(parent);
        const std::string marker = std::string(parent) + "/" + child + "_";
        for (ImGuiWindow* w : GImGui->Windows)
            if (p != nullptr && w->ParentWindow == p && std::string(w->Name).rfind(marker, 0) == 0) return w;
        return nullptr;
    }

    TempGameFolder game;
    WindowSession session;
    ViewerState state;
    FrameInput input;
};

TEST_F(PanelsInTheLoop, EscClosesAnOpenPopupAndQuitsOnlyWithNoneOpen)
{
    if (ran_under_xvfb()) return;
    ASSERT_TRUE(open_with_one_model(720, 900));
    frames(2);
    ImGuiWindow* model = window("Model");
    ASSERT_NE(model, nullptr);

    struct Case {
        const char* what;
        ImGuiID opener;
        float column;
    };
    const Case cases[] = {
        {"sequence drop-down", id_in(model->ID, "##seq"), 150},
        {"All models confirmation", id_in(model->ID, "All models"), 220},
        {"colour picker", id_in(id_in(model->ID, "Background"), "##ColorButton"), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImVec2 at;
        ASSERT_TRUE(locate(model, c.opener, {c.column}, at));
        click(at);
        ASSERT_TRUE(any_popup_open());
        state.camera.yaw     = 123.0f;  // what the user set up
        state.view.show_grid = false;
        push_key(SDLK_ESCAPE);
        frames(1);
        EXPECT_TRUE(input.running);
        frames(1);
        EXPECT_FALSE(any_popup_open());
        EXPECT_EQ(state.camera.yaw, 123.0f);
        EXPECT_FALSE(state.view.show_grid);
    }
    push_key(SDLK_ESCAPE);  // nothing open: quits
    frames(1);
    EXPECT_FALSE(input.running);
}

TEST_F(PanelsInTheLoop, ModelListFollowsUpAndDown)
{
    if (ran_under_xvfb()) return;
    ASSERT_TRUE(open(1000, 700));
    // Props rows around a single character, so Down leaves the open "Characters"
    // group for the middle of the closed, long "Props and effects" group.
    auto add = [&](const std::string& name, const char* category) {
        CatalogEntry e;
        e.relative_path = "tarnhold/models/" + name + ".mdl";
        e.full_path     = "/nowhere/" + name + ".mdl";
        e.stem          = name;
        e.category      = category_named(category);
        state.library.catalog.push_back(e);
    };
    for (int i = 0; i < 100; ++i) add("p" + std::to_string(i), "Props and effects");
    add("c0", "Characters");
    for (int i = 100; i < 200; ++i) add("p" + std::to_string(i), "Props and effects");
    select_model(state, 100);
    frames(2);
    ImGuiWindow* list = child_window("Models", "list");
    ASSERT_NE(list, nullptr);
    const ImGuiID props = id_in(list->ID, "Props and effects (200)");
    EXPECT_EQ(list->StateStorage.GetInt(props, 0), 0);  // closed at start

    struct Case {
        SDL_Keycode key;
        int selected;
        const char* row;
    };
    const Case cases[] = {
        {SDLK_DOWN, 101, "p100.mdl##101"}, {SDLK_DOWN, 102, "p101.mdl##102"},
        {SDLK_UP, 101, "p100.mdl##101"},   {SDLK_UP, 100, nullptr},  // back on the character: its group is open already
        {SDLK_UP, 99, "p99.mdl##99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        push_key(c.key);
        frames(3);
        ASSERT_EQ(state.library.selected_index, c.selected);
        if (c.row == nullptr) continue;
        EXPECT_NE(list->StateStorage.GetInt(props, 0), 0);
        // The selected row sits in the middle of the list.
        const ImGuiID row = id_in(props, c.row);
        const ImVec2 centre(list->Pos.x + 100.0f, list->Pos.y + list->Size.y * 0.5f);
        bool found = false;
        for (float dy = -24.0f; dy <= 24.0f && !found; dy += 3.0f) {
            warp(ImVec2(centre.x, centre.y + dy));
            frames(1);
            found = GImGui->HoveredId == row;
        }
        EXPECT_TRUE(found) << "scroll " << list->Scroll.y;
    }
}

TEST_F(PanelsInTheLoop, QuickKeyTapsInOneFrameAllReachTheSearchBox)
{
    if (ran_under_xvfb()) return;
    ASSERT_TRUE(open_with_one_model(1000, 700));
    std::strcpy(state.library.search_text, "abcdefghij");
    frames(2);
    ImGuiWindow* models = window("Models");
    ASSERT_NE(models, nullptr);
    ImVec2 at;
    ASSERT_TRUE(locate(models, id_in(models->ID, "##search"), {250}, at));  // right of the text: cursor at its end
    click(at);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);

    // Four taps and two letters, all queued before one frame.
    for (int i = 0; i < 4; ++i) push_key(SDLK_BACKSPACE);
    push_text("x");
    push_key(SDLK_BACKSPACE);
    push_text("yz");
    const int sequence = state.sequence;
    frames(20);
    EXPECT_STREQ(state.library.search_text, "abcdefyz");
    EXPECT_EQ(state.sequence, sequence);
    EXPECT_TRUE(input.running);
}

TEST_F(PanelsInTheLoop, WheelOverAPanelNeverZoomsTheScene)
{
    if (ran_under_xvfb()) return;
    ASSERT_TRUE(open_with_one_model(1000, 700));
    const ImVec2 panel(150, 400), scene(600, 350);
    frames(1);

    // A left drag that starts on the "Models" panel and ends over the 3D view.
    warp(panel);
    frames(1);
    push_button(SDL_MOUSEBUTTONDOWN, panel);
    frames(1);
    EXPECT_FALSE(input.orbiting);
    warp(scene);
    push_button(SDL_MOUSEBUTTONUP, scene);
    frames(2);

    // settled: a frame passes between the pointer's arrival and the notch;
    // otherwise both come in the same frame.
    struct Case {
        const char* what;
        ImVec2 at;
        bool settled;
        float zoom;
    };
    const Case cases[] = {
        {"back over the panel", panel, false, 1.0f},    {"again over the panel", panel, true, 1.0f},
        {"over the 3D view", scene, true, 0.88f},       {"over the status bar", ImVec2(600, 690), false, 1.0f},
        {"over the 3D view again", scene, true, 0.88f}, {"over the \"Model\" panel", ImVec2(900, 300), false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float distance = state.camera.distance;
        warp(c.at);
        if (c.settled) frames(1);
        push_wheel(c.at, 1);
        frames(1);
        EXPECT_NEAR(state.camera.distance, distance * c.zoom, 1e-3f * distance);
    }

    // With the panels hidden (Tab) the whole window is the 3D view.
    push_key(SDLK_TAB);
    frames(2);
    const float distance = state.camera.distance;
    warp(panel);
    push_wheel(panel, 1);
    frames(1);
    EXPECT_NEAR(state.camera.distance, distance * 0.88f, 1e-3f * distance);
}

}  // namespace
