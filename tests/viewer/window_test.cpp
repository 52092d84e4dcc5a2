// window_test.cpp - the windowed road's pieces that need no window: the
// event and key table, mouse orbit, pan and zoom, the animation clock, and
// the --seq and --body options.

#include "viewer/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Events without a window
// ---------------------------------------------------------------------------
SDL_Event key_event(SDL_Keycode key, bool repeat = false)
{
    SDL_Event e{};
    e.type           = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.repeat     = repeat ? 1 : 0;
    return e;
}

SDL_Event button_event(Uint32 type, Uint8 button)
{
    SDL_Event e{};
    e.type          = type;
    e.button.button = button;
    return e;
}

SDL_Event motion_event(int dx, int dy)
{
    SDL_Event e{};
    e.type        = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

SDL_Event wheel_event(int y)
{
    SDL_Event e{};
    e.type    = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    return e;
}

// Gives `count` sequences named "s0", "s1" and so on, with the other fields left at their
// defaults. The --seq tests look sequences up by these names, so a change to the scheme breaks
// them. A count of 0 gives an empty list.
ViewerState state_with_sequences(int count)
{
    ViewerState s;
    s.display_model.sequences.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) s.display_model.sequences[static_cast<size_t>(i)].name = "s" + std::to_string(i);
    return s;
}

// Each row presses one key on a fresh state, so no toggle carries over to the next row. Text input
// blocks Tab, Space and the arrows; SDLK_a is the control, a key that changes none of the checked
// fields.
TEST(WindowEvents, KeysActOnlyWithoutTextInput)
{
    struct Case {
        SDL_Keycode key;
        bool text_input;
        int sequence_after;
        bool hide_after, playing_after, running_after, shot_after;
    };
    const Case cases[] = {
        {SDLK_TAB, false, 1, true, true, true, false},      {SDLK_TAB, true, 1, false, true, true, false},
        {SDLK_ESCAPE, false, 1, false, true, false, false}, {SDLK_SPACE, false, 1, false, false, true, false},
        {SDLK_SPACE, true, 1, false, true, true, false},    {SDLK_F12, false, 1, false, true, true, true},
        {SDLK_RIGHT, false, 2, false, true, true, false},   {SDLK_LEFT, false, 0, false, true, true, false},
        {SDLK_RIGHT, true, 1, false, true, true, false},    {SDLK_a, false, 1, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        ViewerState s = state_with_sequences(3);
        // The middle of three sequences: Right gives 2 and Left gives 0, both without wrapping.
        s.sequence    = 1;
        // Not zero, so that the rewind to frame 0 on a sequence change can be told from a frame
        // left alone.
        s.frame       = 5;
        FrameInput input;
        handle_event(s, input, key_event(c.key), c.text_input, false);
        EXPECT_EQ(s.sequence, c.sequence_after);
        EXPECT_EQ(s.view.hide_panels, c.hide_after);
        EXPECT_EQ(s.playing, c.playing_after);
        EXPECT_EQ(input.running, c.running_after);
        EXPECT_EQ(input.screenshot_requested, c.shot_after);
        EXPECT_EQ(s.frame, c.sequence_after != 1 ? 0.0f : 5.0f);
    }
}

TEST(WindowEvents, EscDismissesAPopupBeforeItQuits)
{
    struct Case {
        bool popup_open, text_input, repeat;
        bool running_after, close_popup_after;
    };
    // The rows fix an order of precedence: text input takes Esc first, then an open popup, then
    // quitting. Key repeat blocks only the last, so holding Esc can close a popup but cannot go on
    // to end the program.
    const Case cases[] = {
        {false, false, false, false, false},  // nothing open: quits
        {true, false, false, true, true},     // a popup open: closes it instead
        {true, true, false, true, false},     // typing into a field of the popup: the field's own Esc
        {false, true, false, true, false},
        {false, false, true, true, false},  // Esc still held after it closed a popup: no quit
        {true, false, true, true, true},    // held with a popup open: still closes it
    };
    for (const Case& c : cases) {
        ViewerState s;
        FrameInput input;
        handle_event(s, input, key_event(SDLK_ESCAPE, c.repeat), c.text_input, false, c.popup_open);
        EXPECT_EQ(input.running, c.running_after) << c.popup_open << c.text_input << c.repeat;
        EXPECT_EQ(input.close_popup, c.close_popup_after) << c.popup_open << c.text_input << c.repeat;
    }
}

TEST(WindowEvents, SequenceArrowsWrapAndNeedSequences)
{
    ViewerState s = state_with_sequences(3);
    FrameInput input;
    // The last of three: Right wraps 2 to 0, then Left wraps 0 back to 2.
    s.sequence = 2;
    handle_event(s, input, key_event(SDLK_RIGHT), false, false);
    EXPECT_EQ(s.sequence, 0);
    handle_event(s, input, key_event(SDLK_LEFT), false, false);
    EXPECT_EQ(s.sequence, 2);
    // With no sequences there is no count to wrap by, and a plain modulo would divide by zero. The
    // arrows must leave the index alone and not rewind the frame either.
    ViewerState none;
    none.frame = 3;
    handle_event(none, input, key_event(SDLK_RIGHT), false, false);
    handle_event(none, input, key_event(SDLK_LEFT), false, false);
    EXPECT_EQ(none.sequence, 0);
    EXPECT_EQ(none.frame, 3.0f);
    handle_event(none, input, key_event(SDLK_DOWN), false, false);  // empty catalog: nothing happens
    handle_event(none, input, key_event(SDLK_UP), false, false);
    EXPECT_EQ(none.library.selected_index, -1);
}

TEST(WindowEvents, FrameKeyRefitsTheCamera)
{
    ViewerState s;
    // Both values lie away from the fitted ones, so the checks fail if the key leaves either as it
    // was.
    s.camera.yaw      = 100;
    s.camera.distance = 7;
    FrameInput input;
    handle_event(s, input, key_event(SDLK_f), false, false);
    EXPECT_EQ(s.camera.yaw, 30.0f);
    // About 102.05. The tolerance covers the difference between this double arithmetic and the
    // camera's float.
    EXPECT_NEAR(s.camera.distance, 1.2 * std::sqrt(7232.0), 1e-3);  // the empty model's fallback box
}

TEST(WindowEvents, OrbitPanAndTheirButtons)
{
    ViewerState s;
    s.camera.yaw      = 10;
    s.camera.pitch    = 80;
    s.camera.distance = 200;
    FrameInput input;
    // The last argument says the panels have the mouse. It blocks the start of a drag, but neither
    // the motion of one under way nor the release that ends it.
    handle_event(s, input, button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), false, true);  // over a panel
    EXPECT_FALSE(input.orbiting);
    handle_event(s, input, button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), false, false);
    EXPECT_TRUE(input.orbiting);
    handle_event(s, input, motion_event(10, 50), false, true);  // the drag goes on over the panels
    // A pixel turns the camera 0.4 degrees: 10 - 10 * 0.4 = 6.
    EXPECT_FLOAT_EQ(s.camera.yaw, 6.0f);
    EXPECT_FLOAT_EQ(s.camera.pitch, 89.0f);  // 80 + 20, clamped
    // 89 - 500 * 0.4 = -111, which the lower limit holds at -89. The sum starts from the clamped
    // 89, not from the 100 that the previous motion asked for.
    handle_event(s, input, motion_event(0, -500), false, false);
    EXPECT_FLOAT_EQ(s.camera.pitch, -89.0f);
    // The left button has not been released, so the right one adds panning to the orbit instead of
    // replacing it.
    handle_event(s, input, button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), false, false);
    EXPECT_TRUE(input.panning && input.orbiting);
    // The release comes over a panel on purpose: if it were ignored there, the drag would go on
    // with no button held.
    handle_event(s, input, button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_X1), false, true);  // any button ends both
    EXPECT_FALSE(input.orbiting || input.panning);

    // At yaw 90 and pitch 0 a horizontal drag moves the target along x alone and a vertical one
    // along z alone, so each axis can be checked separately.
    s.camera.yaw   = 90;
    s.camera.pitch = 0;
    handle_event(s, input, button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE), false, false);
    handle_event(s, input, motion_event(10, -20), false, false);
    // The pan step grows with the distance: at 200 it is 0.3 units a pixel, so the drag of (10,
    // -20) moves the target from the origin to x = 3, z = -6.
    float k = 200 * 0.0015f;
    EXPECT_NEAR(s.camera.target.x, 10 * k, 1e-5);  // sin 90 = 1
    EXPECT_NEAR(s.camera.target.y, 0.0f, 1e-5);
    EXPECT_NEAR(s.camera.target.z, -20 * k, 1e-5);
    EXPECT_FLOAT_EQ(s.camera.yaw, 90.0f);  // panning alone does not orbit
}

TEST(WindowEvents, WheelZoomsUntilDistanceOne)
{
    struct Case {
        int y;
        bool captured;
        float before, after;
    };
    // One step in multiplies the distance by 0.88 and one step out divides by it, so 100 to 88 and
    // back is exact. Only a positive y zooms in; 0 goes the same way as -1. In the last row 1.05 *
    // 0.88 = 0.924 is held at 1.
    const Case cases[] = {
        {1, false, 100, 88}, {-1, false, 88, 100}, {0, false, 88, 100}, {3, true, 100, 100}, {1, false, 1.05f, 1},
    };
    for (const Case& c : cases) {
        ViewerState s;
        s.camera.distance = c.before;
        FrameInput input;
        handle_event(s, input, wheel_event(c.y), false, c.captured);
        EXPECT_NEAR(s.camera.distance, c.after, 1e-3) << c.y << " from " << c.before;
    }
}

TEST(WindowEvents, QuitAndDroppedFiles)
{
    ViewerState s;
    FrameInput input;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Both the text input and the mouse flags are set, to show that neither holds back a quit.
    handle_event(s, input, quit, true, true);
    EXPECT_FALSE(input.running);
    for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT}) {
        SDL_Event drop{};
        drop.type      = type;
        // SDL hands the receiver of a drop event a string to release with SDL_free, so the test's
        // copy has to come from SDL's allocator too.
        drop.drop.file = SDL_strdup("/some/file.mdl");  // released by the handler (the sanitizer run checks)
        handle_event(s, input, drop, false, false);
    }
    SDL_Event empty_drop{};
    empty_drop.type = SDL_DROPBEGIN;  // carries no text: nothing to release
    handle_event(s, input, empty_drop, false, false);
}

// ---------------------------------------------------------------------------
// The clock
// ---------------------------------------------------------------------------
TEST(WindowClock, StepIsElapsedTimeAtMostATenth)
{
    // The arguments are the counter now, the counter before and its ticks per second: 500 / 10000
    // = 0.05. The next line spans 10 seconds and is cut to 0.1, so a long stall cannot throw the
    // animation far ahead.
    EXPECT_FLOAT_EQ(clock_step_seconds(1500, 1000, 10000), 0.05f);
    EXPECT_FLOAT_EQ(clock_step_seconds(100000, 0, 10000), 0.1f);
    EXPECT_FLOAT_EQ(clock_step_seconds(7, 7, 10000), 0.0f);
}

TEST(WindowClock, FramesAdvanceAndWrapByTheLoopingRule)
{
    struct Case {
        int frames;
        bool looping_flag, loop, playing;
        float fps, speed, start, dt, expected;
    };
    // The frame moves by dt * fps * speed. With loop on it wraps by the frame count when the
    // sequence has the looping flag, otherwise by one less, but at least 1. The one-frame rows
    // move by 1.5: 0.5 + 1.5 = 2.0 must come out as 0, so taking the length off once is not
    // enough.
    const Case cases[] = {
        {10, true, true, true, 10, 1, 9.4f, 0.01f, 9.5f},   // a looping sequence blends back to frame 0
        {10, true, true, true, 10, 1, 10.1f, 0.01f, 0.2f},  // past the blend: wraps by 10
        {10, false, true, true, 10, 1, 9.1f, 0.01f, 0.2f},  // no looping flag: wraps by 9
        {10, true, false, true, 10, 1, 9.5f, 0.1f, 9.0f},   // loop off: stops at the last frame
        {10, false, false, true, 10, 1, 8.0f, 0.1f, 9.0f},
        {1, false, true, true, 30, 1, 0.0f, 0.05f, 0.5f},  // one frame: wraps by 1
        {1, false, true, true, 30, 1, 0.5f, 0.05f, 0.0f},
        {10, false, true, false, 10, 1, 3.0f, 0.1f, 3.0f},  // paused
        {10, false, true, true, 10, 2, 3.0f, 0.1f, 5.0f},   // speed
    };
    for (const Case& c : cases) {
        ViewerState s = state_with_sequences(1);
        Sequence& q   = s.display_model.sequences[0];
        q.num_frames  = c.frames;
        q.fps         = c.fps;
        q.flags       = c.looping_flag ? SEQUENCE_FLAG_LOOPING : 0;
        s.loop        = c.loop;
        s.playing     = c.playing;
        s.speed       = c.speed;
        s.frame       = c.start;
        advance_clock(s, c.dt);
        EXPECT_NEAR(s.frame, c.expected, 1e-4) << c.frames << " frames from " << c.start;
    }
    ViewerState none;  // no sequences, or a sequence index outside them: nothing moves
    none.frame = 2;
    advance_clock(none, 0.1f);
    ViewerState outside = state_with_sequences(1);
    // Index 4 with a single sequence: without a range check the clock would read past the end of
    // the list.
    outside.sequence    = 4;
    outside.frame       = 2;
    advance_clock(outside, 0.1f);
    EXPECT_EQ(none.frame, 2.0f);
    EXPECT_EQ(outside.frame, 2.0f);
}

// ---------------------------------------------------------------------------
// --seq and --body
// ---------------------------------------------------------------------------
TEST(WindowOptions, SequenceByNumberOrName)
{
    struct Case {
        int count;
        const char* text;
        int expected;
    };
    // A number wraps by the count: 7 % 5 = 2. Too large a number is first held at 2147483647,
    // which gives 2, where 2147483648 itself would give 3. Text that is not wholly digits is
    // looked up as a name, and without a match the sequence stays at 1, as it does when there are
    // no sequences.
    const Case cases[] = {
        {5, "7", 2},
        {5, "0", 0},
        {5, "s3", 3},
        {5, "nosuch", 1},
        {5, "", 1},
        {5, "-1", 1},
        {5, "3x", 1},
        {5, "99999999999999999999", 2147483647 % 5},
        {5, "2147483648", 2147483647 % 5},
        {0, "3", 1},
    };
    for (const Case& c : cases) {
        ViewerState s = state_with_sequences(c.count);
        s.sequence    = 1;
        s.frame       = 4;
        apply_sequence_option(s, c.text);
        EXPECT_EQ(s.sequence, c.expected) << c.text;
        // A choice that is accepted rewinds to frame 0; one that matches nothing leaves the frame
        // at 4.
        EXPECT_EQ(s.frame, c.expected != 1 || std::string(c.text) == "1" ? 0.0f : 4.0f) << c.text;
    }
    // Names "s1" at both 1 and 3 select 3. find_catalog_entry has the opposite rule and returns
    // the first match.
    ViewerState twice                     = state_with_sequences(4);
    twice.display_model.sequences[3].name = "s1";  // repeated names: the last one wins
    apply_sequence_option(twice, "s1");
    EXPECT_EQ(twice.sequence, 3);
}

TEST(WindowOptions, BodyChoicesFromTheList)
{
    struct Case {
        size_t parts;
        const char* text;
        std::vector<int32_t> expected;
    };
    // Fields go to the parts in order. Empty or unreadable ones give 0, parts without a field keep
    // 0, and surplus fields are dropped. Values are not checked against a part's choices (-1 and 5
    // are stored as given); only overflow is held at the int32_t maximum.
    const Case cases[] = {
        {4, "1,,2", {1, 0, 2, 0}}, {2, "1,,2", {1, 0}}, {3, "3,", {3, 0, 0}},
        {2, "-1,5", {-1, 5}},      {2, " 7,x", {7, 0}}, {1, "99999999999", {2147483647}},
        {2, "", {0, 0}},           {0, "1,2", {}},
    };
    for (const Case& c : cases) {
        ViewerState s;
        // The list has its size before the option is applied, and the option never changes it:
        // zero parts stay zero whatever the text.
        s.body_choices.assign(c.parts, 0);
        apply_body_option(s, c.text);
        EXPECT_EQ(s.body_choices, c.expected) << c.text;
    }
}

}  // namespace
