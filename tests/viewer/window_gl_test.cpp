// window_gl_test.cpp - the real frame loop in this process under Xvfb,
// driven by SDL_PushEvent: F12 screenshot of the scene, Tab, arrows, Esc, a
// drag, the shut-down. (The pieces without a window: window_test.cpp.)

#include "tests/common/game_folder.h"
#include "viewer/catalog.h"
#include "viewer/renderer.h"
#include "viewer/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// The frame loop under Xvfb
// ---------------------------------------------------------------------------
void push_key(SDL_Keycode key)
{
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.sym = key;
    down.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    down.key.state = SDL_PRESSED;
    SDL_PushEvent(&down);
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    SDL_PushEvent(&up);
}

StudioDesc triangle_model(const char* first_sequence)
{
    StudioDesc desc;
    DescBone root;
    root.name = "root";
    desc.bones = {root};
    DescSequence a, b;
    a.name = first_sequence;
    b.name = "other";
    desc.sequences = {a, b};
    DescSubmodel sub;
    sub.name = "tri";
    sub.vertices = {{0, -10, 0}, {0, 10, 0}, {0, 0, 20}};
    sub.normals = {{1, 0, 0}};
    sub.meshes.push_back(mesh_from_triangles(0, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}));
    DescBodyPart body;
    body.name = "body";
    body.submodels = {sub};
    desc.body_parts = {body};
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
    options.width = 400;
    options.height = 300;
    WindowSession session;
    ASSERT_TRUE(open_window(options, session));
    start_imgui(session);
    ViewerState state;
    init_renderer(state);
    set_game_root(state, game.root());
    ASSERT_EQ(state.catalog.size(), 2u);
    apply_start_options(state, options);
    EXPECT_EQ(state.selected_index, 0);

    FrameInput input;
    input.last_counter = SDL_GetPerformanceCounter();
    run_frame(state, session, input);  // a first frame: the panels are laid out
    EXPECT_TRUE(input.running);
    EXPECT_GT(state.viewport_width, 0);

    push_key(SDLK_TAB);
    push_key(SDLK_RIGHT);
    push_key(SDLK_F12);
    push_key(SDLK_F12);  // two presses, one shot
    run_frame(state, session, input);
    EXPECT_TRUE(state.hide_panels);
    EXPECT_EQ(state.sequence, 1);
    EXPECT_TRUE(input.screenshot_requested);
    ASSERT_EQ(state.status_text.rfind("Saved ", 0), 0u) << state.status_text;
    std::filesystem::path shot = state.status_text.substr(6);
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
    EXPECT_NE(shot.filename().string().find("alpha-"), std::string::npos);
    std::filesystem::remove(shot);

    push_key(SDLK_DOWN);  // the next model starts on its "idle" sequence
    run_frame(state, session, input);
    EXPECT_EQ(state.selected_index, 1);
    EXPECT_EQ(state.sequence, 0);
    EXPECT_FALSE(input.screenshot_requested);
    push_key(SDLK_DOWN);  // wraps to the first
    run_frame(state, session, input);
    EXPECT_EQ(state.selected_index, 0);

    // A left drag in the middle of the view orbits (the panels are hidden).
    SDL_WarpMouseInWindow(session.window, 200, 150);
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.state = SDL_PRESSED;
    down.button.x = 200;
    down.button.y = 150;
    SDL_PushEvent(&down);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 210;
    move.motion.y = 150;
    move.motion.xrel = 10;
    move.motion.state = SDL_BUTTON_LMASK;
    SDL_PushEvent(&move);
    float yaw = state.yaw;
    run_frame(state, session, input);
    EXPECT_TRUE(input.orbiting);
    EXPECT_FLOAT_EQ(state.yaw, yaw - 4.0f);

    push_key(SDLK_ESCAPE);
    run_frame(state, session, input);
    EXPECT_FALSE(input.running);
    shut_down(session);
    EXPECT_EQ(session.window, nullptr);
}

}  // namespace
