// selection_gl_test.cpp - save_screenshot against a real OpenGL 3.3 core
// context (Mesa under Xvfb): the read-back of an odd-sized view (rows that are
// not a multiple of 4 bytes) comes out whole and top row first.
//
// Without a display the test runs itself again under xvfb-run.
#include "viewer/selection.h"

#include "tests/common/command.h"
#include "tests/common/game_folder.h"
#include "viewer/gl_api.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string own_path()
{
    char buffer[4096] = {};
    const ssize_t n   = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

TEST(ScreenshotGl, OddSizedViewIsReadWholeTopRowFirst)
{
    if (!std::getenv("DISPLAY")) {
        // The GL driver and X libraries keep allocations to the end: no leak report for the child.
        const char* asan          = std::getenv("ASAN_OPTIONS");
        const std::string command = "ASAN_OPTIONS='" + std::string(asan ? asan : "") + ":detect_leaks=0' " +
                                    "xvfb-run -a -s \"-screen 0 1920x1200x24\" " + own_path() +
                                    " --gtest_filter=ScreenshotGl.OddSizedViewIsReadWholeTopRowFirst 2>&1";
        const CommandResult r = run_command(command);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
        return;
    }

    constexpr int W = 61, H = 37;
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        SDL_CreateWindow("shot", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, W, H, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    ASSERT_TRUE(load_gl_api([](const char* name) { return SDL_GL_GetProcAddress(name); }));
    auto scissor =
        reinterpret_cast<void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei)>(SDL_GL_GetProcAddress("glScissor"));
    ASSERT_NE(scissor, nullptr);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    ASSERT_EQ(dw, W);
    ASSERT_EQ(dh, H);

    // Bottom rows blue, the top 10 rows red, the left 7 columns of the top rows green.
    GlApi.glViewport(0, 0, W, H);
    GlApi.glClearColor(0, 0, 1, 1);
    GlApi.glClear(GL_COLOR_BUFFER_BIT);
    GlApi.glEnable(GL_SCISSOR_TEST);
    scissor(0, H - 10, W, 10);
    GlApi.glClearColor(1, 0, 0, 1);
    GlApi.glClear(GL_COLOR_BUFFER_BIT);
    scissor(0, H - 10, 7, 10);
    GlApi.glClearColor(0, 1, 0, 1);
    GlApi.glClear(GL_COLOR_BUFFER_BIT);
    GlApi.glDisable(GL_SCISSOR_TEST);

    const std::string folder = make_temp_dir("h4b_shot_gl");
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/shot.png";
    ViewerState state;
    state.scratch.viewport_width  = W;
    state.scratch.viewport_height = H;
    EXPECT_TRUE(save_screenshot(state, path));

    const CommandResult check = run_command("pngcheck -q " + shell_quote(path));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output, "") << check.output;
    // Colours at (x, y) from the top-left, as PIL reads the file.
    const CommandResult pixels = run_command(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
        "print(im.size, im.getpixel((0, 0)), im.getpixel((6, 9)), im.getpixel((7, 0)), im.getpixel((60, 9)), "
        "im.getpixel((0, 10)), im.getpixel((60, 36)))\" " +
        shell_quote(path));
    EXPECT_EQ(pixels.status, 0) << pixels.output;
    EXPECT_EQ(pixels.output, "(61, 37) (0, 255, 0) (0, 255, 0) (255, 0, 0) (255, 0, 0) (0, 0, 255) (0, 0, 255)\n");

    remove_temp_dir(folder);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
