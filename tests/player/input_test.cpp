// The frame loop's input: synthetic SDL events through handle_input_event and
// run_frame (keys, controller buttons and hot-plug, mouse, wheel), the state
// they change, the menu sounds they start, the list's scrolling, an ended
// track and double-clicks as the screen shows them, the hover sound, and the
// shot capture of one frame.
#include "player/frame_loop.h"

#include "player/screen.h"
#include "player/startup.h"
#include "tests/player/player_screen_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Feeds synthetic SDL events to the player in two ways: straight into handle_input_event, where
// the effect can be checked at once, or through SDL's queue into one run_frame, where it can be
// checked as drawn. Results are read from the global player object, from pixels and drawn text,
// and from sounds_started(), which reports the sounds since it was last asked, so asking also
// clears the record. The loop state belongs to the fixture and carries over from frame to frame
// within a test. Many tests are tables of steps that build on each other, so their order matters.
struct InputTest : PlayerScreenTest {
    FrameLoopState state;

    void SetUp() override
    {
        PlayerScreenTest::SetUp();
        // Starting the controller subsystem also starts SDL's joystick one, which the virtual
        // devices of the hot-plug test need.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        // Twelve seconds leave room for a five-second seek both ways: the seek test needs more
        // than 2 x 441000 values.
        track_seconds = 12;
    }

    void key(SDL_Keycode sym, uint16_t mod = KMOD_NONE, uint8_t repeat = 0)
    {
        // Zeroing the event first keeps the fields a test does not set from holding stray values.
        SDL_Event e{};
        e.type           = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        e.key.repeat     = repeat;
        // The queue is bypassed, so the state has changed when this returns and no frame has been
        // drawn.
        handle_input_event(e, state);
    }

    void button(uint8_t b)
    {
        SDL_Event e{};
        e.type           = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = b;
        handle_input_event(e, state);
    }

    // A key and its controller button must do the same; runs both from the
    // same start.
    template <typename Start, typename Check>
    void both(SDL_Keycode sym, int b, Start start, Check check)
    {
        // A negative b means that the key has no button, and only the key pass runs.
        for (int pass = 0; pass < (b < 0 ? 1 : 2); pass++) {
            SCOPED_TRACE(pass == 0 ? "key" : "button");
            start();
            // Asked only to empty the record: start() may itself set off sounds, and check() must
            // see just those of the key or button.
            sounds_started();
            if (pass == 0) key(sym);
            else button(static_cast<uint8_t>(b));
            check();
        }
    }

    static SDL_Event motion(int x, int y)
    {
        SDL_Event e{};
        e.type     = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }

    // SDL normally counts quick successive presses itself; here the caller gives the count, so
    // double-click tests do not depend on timing.
    static SDL_Event mouse_button(Uint32 type, uint8_t which, int x, int y, uint8_t clicks = 1)
    {
        SDL_Event e{};
        e.type          = type;
        e.button.button = which;
        e.button.clicks = clicks;
        e.button.x      = x;
        e.button.y      = y;
        return e;
    }

    static SDL_Event key_down(SDL_Keycode sym)
    {
        SDL_Event e{};
        e.type           = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        return e;
    }

    static SDL_Event wheel(int y)
    {
        SDL_Event e{};
        e.type    = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        return e;
    }

    // Mixes the music as the audio thread would until it stops (loop off).
    static void play_music_out()
    {
        std::vector<uint8_t> block(4096);
        // The limit on turns ends the loop even if the music never stops, for example with the
        // loop on; callers then check that it did stop.
        for (int i = 0; i < 100000 && player.music.active.load(); i++)
            audio_callback(nullptr, block.data(), static_cast<int>(block.size()));
    }

    // One frame of the loop after pushing the events.
    bool frame_with(std::vector<SDL_Event> events, const char* shot = nullptr)
    {
        // SDL copies each event into its queue in order, so the whole list is handled by the one
        // run_frame that follows. Its result is true when the loop should end.
        for (SDL_Event& e : events) SDL_PushEvent(&e);
        return run_frame(state, shot);
    }
};

//-----------------------------------------------------------------------------
// Mouse, wheel, window and controller events
//-----------------------------------------------------------------------------

TEST_F(InputTest, MouseAndWheelEventsSetTheFrameVariables)
{
    handle_input_event(motion(300, 200), state);
    EXPECT_EQ(player.mouse_x, 300.0f);
    EXPECT_EQ(player.mouse_y, 200.0f);
    EXPECT_FALSE(player.mouse_held);
    // A right press changes neither the click flag nor the stored position, which stays at the
    // 300, 200 of the last motion.
    handle_input_event(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 20), state);
    EXPECT_FALSE(player.mouse_clicked);
    EXPECT_EQ(player.mouse_x, 300.0f);
    handle_input_event(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 11, 22), state);
    EXPECT_TRUE(player.mouse_clicked);
    EXPECT_TRUE(player.mouse_held);
    EXPECT_EQ(player.mouse_x, 11.0f);
    EXPECT_EQ(player.mouse_y, 22.0f);
    // Only the left button's release ends the hold, so a right release during a drag does not drop
    // it.
    handle_input_event(mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0, 0), state);
    EXPECT_TRUE(player.mouse_held);
    handle_input_event(mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 0), state);
    EXPECT_FALSE(player.mouse_held);
    EXPECT_TRUE(player.mouse_clicked);  // stays for the rest of the frame

    SDL_Event wheel{};
    wheel.type    = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    handle_input_event(wheel, state);
    wheel.wheel.y = -1;
    handle_input_event(wheel, state);
    EXPECT_EQ(player.wheel_y, -1);  // the last one wins

    // The next frame starts afresh; the position and the held state carry over.
    player.mouse_held = true;
    // An eventless frame separates what lasts one frame (the click and the wheel) from what lasts
    // until an event changes it (the held button and the position).
    frame_with({});
    EXPECT_FALSE(player.mouse_clicked);
    EXPECT_EQ(player.wheel_y, 0);
    EXPECT_TRUE(player.mouse_held);
    EXPECT_EQ(player.mouse_x, 11.0f);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Closing the window ends the loop without a sound, unlike Escape, which plays the cancel
    // sound.
    EXPECT_TRUE(frame_with({quit}));
    EXPECT_EQ(sounds_started(), Sounds{});
}

TEST_F(InputTest, OnlyTheFirstControllerIsOpened)
{
    // Two virtual pads with 6 axes, 15 buttons and no hats stand in for hardware. The call returns
    // a device index, or a negative number on failure.
    const int first  = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    const int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(first, 0) << SDL_GetError();
    ASSERT_GE(second, 0) << SDL_GetError();
    SDL_Event added{};
    added.type          = SDL_CONTROLLERDEVICEADDED;
    // An added event carries a device index, not an instance id, so the value from the attach call
    // can be used as it is.
    added.cdevice.which = first;
    handle_input_event(added, state);
    ASSERT_NE(state.controller, nullptr);
    SDL_GameController* opened = state.controller;
    added.cdevice.which        = second;
    handle_input_event(added, state);
    EXPECT_EQ(state.controller, opened);
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    // This removal event, with its id left at zero, must leave the open handle in place.
    handle_input_event(removed, state);
    EXPECT_EQ(state.controller, opened);
    // The test closes the handle itself, and does so last because state.controller still holds the
    // same pointer.
    SDL_GameControllerClose(opened);
}

//-----------------------------------------------------------------------------
// Keys and buttons
//-----------------------------------------------------------------------------

TEST_F(InputTest, UpAndDownMoveTheSelectionWithAHoverSound)
{
    present_rows({0, 1, 2});
    struct Case {
        SDL_Keycode sym;
        int b;
        int from, to;
    };
    // The selection stops at both ends, 2 staying 2 and 0 staying 0, yet the hover sound plays
    // there too. Moving it never starts a track.
    const Case cases[] = {
        {SDLK_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0, 1}, {SDLK_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 2, 2},
        {SDLK_UP, SDL_CONTROLLER_BUTTON_DPAD_UP, 2, 1},     {SDLK_UP, SDL_CONTROLLER_BUTTON_DPAD_UP, 1, 0},
        {SDLK_UP, SDL_CONTROLLER_BUTTON_DPAD_UP, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sym) + " from " + std::to_string(c.from));
        both(
            c.sym, c.b, [&] { player.selected_row = c.from; },
            [&] {
                EXPECT_EQ(player.selected_row, c.to);
                EXPECT_EQ(sounds_started(), Sounds{"over3.wav"});
                EXPECT_EQ(player.playing_row, -1);
            });
    }
    // Held keys repeat.
    player.selected_row = 0;
    // Repeat events count as full presses: two of them take the selection from 0 to 2, with one
    // sound each.
    key(SDLK_DOWN, KMOD_NONE, 1);
    key(SDLK_DOWN, KMOD_NONE, 1);
    EXPECT_EQ(player.selected_row, 2);
    EXPECT_EQ(sounds_started(), (Sounds{"over3.wav", "over3.wav"}));
}

TEST_F(InputTest, EmptyListKeysKeepTheirRulesAndSaveNothing)
{
    // With no rows the last index is -1, so Down ends on -1, while Up stops at 0, a row that does
    // not exist. The keys below therefore start from a selection with nothing behind it, and must
    // neither play, save nor set a status.
    key(SDLK_DOWN);
    EXPECT_EQ(player.selected_row, -1);
    key(SDLK_UP);
    EXPECT_EQ(player.selected_row, 0);
    sounds_started();
    for (SDL_Keycode k : {SDLK_w, SDLK_f, SDLK_RETURN, SDLK_PAGEDOWN, SDLK_PAGEUP, SDLK_RIGHT}) key(k);
    button(SDL_CONTROLLER_BUTTON_X);
    EXPECT_EQ(player.status_text, "");
    EXPECT_EQ(player.playing_row, -1);
    EXPECT_EQ(sounds_started(), Sounds{"next2.wav"});  // only Enter's sound
    // The music folder must not even be created when there is nothing to save.
    EXPECT_FALSE(fs::exists(fs::path(game.dir()) / "music"));
    EXPECT_FALSE(state.quit_requested);
    key(SDLK_ESCAPE);
    EXPECT_TRUE(state.quit_requested);
    EXPECT_EQ(sounds_started(), Sounds{"cancel.wav"});
}

TEST_F(InputTest, EscapeAndBQuitWithTheCancelSound)
{
    // The request is cleared before each pass, or the button pass would succeed on what the key
    // pass left behind.
    both(
        SDLK_ESCAPE, SDL_CONTROLLER_BUTTON_B, [&] { state.quit_requested = false; },
        [&] {
            EXPECT_TRUE(state.quit_requested);
            EXPECT_EQ(sounds_started(), Sounds{"cancel.wav"});
        });
}

TEST_F(InputTest, EnterPlaysTheSelectedRowThenTogglesThePause)
{
    present_rows({0, 1, 2});
    for (SDL_Keycode k : {SDLK_RETURN, SDLK_KP_ENTER, SDLK_SPACE}) {
        SCOPED_TRACE(k);
        // No playing row but a set pause flag: starting a track has to clear the pause, or it
        // would begin silent.
        player.playing_row  = -1;
        player.selected_row = 0;
        player.paused       = true;
        key(k);
        EXPECT_EQ(player.playing_row, 0);
        EXPECT_FALSE(player.paused.load());
        key(k);
        EXPECT_TRUE(player.paused.load());
        key(k);
        EXPECT_FALSE(player.paused.load());
        // With another row selected, the same key plays that row from its start instead of
        // toggling the pause.
        player.selected_row = 2;
        key(k);
        EXPECT_EQ(player.playing_row, 2);
        EXPECT_EQ(player.music.position.load(), 0u);
    }
    // The loop above leaves row 2 both selected and playing, so A pauses it.
    button(SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(player.paused.load());
}

TEST_F(InputTest, WithLoopOffEnterRestartsATrackThatHasEnded)
{
    present_rows({0, 1});
    key(SDLK_l);
    ASSERT_FALSE(player.loop_enabled.load());
    key(SDLK_RETURN);
    ASSERT_EQ(player.playing_row, 0);
    // The ended track is still the playing row, so a plain pause toggle would leave it at its end,
    // paused. The checks demand a fresh start instead. The end is set by hand before each pass
    // because the key pass has already restarted the track.
    both(
        SDLK_RETURN, SDL_CONTROLLER_BUTTON_A,
        [&] {
            player.music.position = player.music.samples.size();  // the callback ran it out
            player.music.active   = false;
        },
        [&] {
            EXPECT_TRUE(player.music.active.load());
            EXPECT_EQ(player.music.position.load(), 0u);
            EXPECT_FALSE(player.paused.load());
            EXPECT_EQ(sounds_started(), Sounds{"next2.wav"});
        });
}

TEST_F(InputTest, PageKeysAndShouldersStepThroughTheTracksSilently)
{
    present_rows({0, 1, 2});
    struct Case {
        SDL_Keycode sym;
        int b;
        int playing, selected, expected;
    };
    // Steps count from the playing row if there is one, otherwise from the selection. With row 1
    // playing and row 0 selected, Page Down gives 2; counted from the selection it would give 1.
    // At either end the step stays on that row but still plays it.
    const Case cases[] = {
        {SDLK_PAGEDOWN, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, -1, 0, 1},  // from the selection
        {SDLK_PAGEDOWN, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, -1, 2, 2},
        {SDLK_PAGEDOWN, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1, 0, 2},  // from the playing row
        {SDLK_PAGEUP, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 2, 0, 1},
        {SDLK_PAGEUP, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1, 2, 0},
        {SDLK_PAGEUP, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sym) + " " + std::to_string(c.playing) + " " + std::to_string(c.selected));
        both(
            c.sym, c.b,
            [&] {
                if (c.playing >= 0) play_track(c.playing);
                else player.playing_row = -1;
                // Set after play_track so that the case's selection holds whatever starting the
                // track did to it.
                player.selected_row = c.selected;
            },
            [&] {
                EXPECT_EQ(player.playing_row, c.expected);
                EXPECT_EQ(player.selected_row, c.expected);
                EXPECT_EQ(sounds_started(), Sounds{});
            });
    }
}

TEST_F(InputTest, LAndYToggleTheLoopSilently)
{
    // Each pass starts with the loop on, so a single toggle must turn it off.
    both(
        SDLK_l, SDL_CONTROLLER_BUTTON_Y, [&] { player.loop_enabled = true; },
        [&] {
            EXPECT_FALSE(player.loop_enabled.load());
            EXPECT_EQ(sounds_started(), Sounds{});
        });
    // The button pass left the loop off; Shift does not stop the key from turning it on again.
    key(SDLK_l, KMOD_SHIFT);
    EXPECT_TRUE(player.loop_enabled.load());
}

TEST_F(InputTest, ArrowsSeekFiveSecondsWithinTheTrack)
{
    present_rows({0});
    key(SDLK_RIGHT);  // nothing loaded: stays 0
    EXPECT_EQ(player.music.position.load(), 0u);
    key(SDLK_RETURN);
    const uint64_t size = player.music.samples.size();
    // Positions count single samples of both channels, so five seconds are 5 x 44100 x 2 = 441000.
    // The track must be longer than two such steps for the step back from its end to land clear of
    // the start.
    ASSERT_GT(size, 2u * 441000);
    struct Case {
        SDL_Keycode sym;
        int b;
        uint64_t from, to;
    };
    // Seeks stop at the track's limits: from size - 1000 Right reaches size, not beyond, and from
    // 200000 Left gives 0 rather than wrapping the unsigned position. From 441002 a full step back
    // leaves 2.
    const Case cases[] = {
        {SDLK_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 441000},
        {SDLK_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, size - 1000, size},
        {SDLK_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 441002, 2},
        {SDLK_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 200000, 0},
        {SDLK_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT, size, size - 441000},
    };
    // Seeking works the same and stays silent whether the music is paused or not.
    for (bool paused : {false, true}) {
        player.paused = paused;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.sym) + " from " + std::to_string(c.from));
            both(
                c.sym, c.b, [&] { player.music.position = c.from; },
                [&] {
                    EXPECT_EQ(player.music.position.load(), c.to);
                    EXPECT_EQ(sounds_started(), Sounds{});
                });
        }
    }
}

TEST_F(InputTest, SaveKeysSaveTheCurrentTrackAndAlwaysPlayRegOk)
{
    present_rows({0, 1});
    player.selected_row = 1;
    // Nothing is playing yet, so the selected row is the one saved.
    key(SDLK_w);
    EXPECT_EQ(player.status_text, "Saved to the music folder: 02 - Loading.wav");
    EXPECT_TRUE(fs::is_regular_file(fs::path(game.dir()) / "music" / "02 - Loading.wav"));
    EXPECT_EQ(sounds_started(), Sounds{"reg_ok.wav"});
    player.selected_row = 0;
    // Row 0 now plays while row 1 gets selected, which shows that the playing row takes precedence
    // when saving.
    key(SDLK_RETURN);
    player.selected_row = 1;
    player.language     = "ja";
    for (int pass = 0; pass < 2; pass++) {
        // Clearing the text makes each pass prove that it wrote the message itself.
        player.status_text.clear();
        sounds_started();
        if (pass == 0) key(SDLK_f, KMOD_SHIFT);
        else button(SDL_CONTROLLER_BUTTON_X);
        EXPECT_EQ(player.status_text, "musicフォルダに保存しました：01 - Main Menu.flac");  // the playing row
        EXPECT_EQ(sounds_started(), Sounds{"reg_ok.wav"});
    }
    EXPECT_TRUE(fs::is_regular_file(fs::path(game.dir()) / "music" / "01 - Main Menu.flac"));

    // A music "folder" that is a file: the save fails, the sound still plays.
    player.language    = "en";
    player.base_folder = game.dir() + "/other";
    // A plain file named music takes the place of the folder, so the export cannot create it.
    ASSERT_TRUE(write_text_file(game.dir() + "/other/music", "a file"));
    key(SDLK_w);
    EXPECT_EQ(player.status_text, "Could not save 01 - Main Menu.wav");
    EXPECT_EQ(sounds_started(), Sounds{"reg_ok.wav"});
}

//-----------------------------------------------------------------------------
// The frame: the list's scrolling, an ended track, double-clicks
//-----------------------------------------------------------------------------

TEST_F(InputTest, WheelAndScrollBarMoveTheListUntilTheSelectionChanges)
{
    list_all_rows();  // 37 lines: the list scrolls 0 to 18
    // Puts the pointer over the list before the wheel steps; the position carries over to the
    // following frames.
    frame_with({motion(300, 400)});
    ASSERT_EQ(player.scroll_offset, 0);
    const SDL_Event release = mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 590, 600);
    struct Step {
        const char* what;
        std::vector<SDL_Event> events;
        int scroll, selected;
    };
    // Each step starts from the scroll position the last one left. One wheel notch is three lines:
    // two notches give 6, five more would give 21 but stop at 18, and two back from 18 give 12.
    // Scrolling may leave the selected line out of view, and only a change of selection brings the
    // list back to it.
    const Step steps[] = {
        {"two wheel notches down", {wheel(-2)}, 6, 0},
        {"the next frame leaves it", {}, 6, 0},
        {"wheel past the bottom", {wheel(-5)}, 18, 0},
        {"the selected line stays out of view", {}, 18, 0},
        {"Down brings the new selection into view", {key_down(SDLK_DOWN)}, 1, 1},  // line 2, the first shown
        {"a press on the scroll bar", {mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 590, 500)}, 16, 1},
        {"dragged down", {motion(590, 600)}, 18, 1},
        {"released", {release}, 18, 1},
        {"and left there", {motion(300, 400)}, 18, 1},
        {"wheel up", {wheel(2)}, 12, 1},
        {"Up brings the new selection into view", {key_down(SDLK_UP)}, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_FALSE(frame_with(s.events));
        EXPECT_EQ(player.scroll_offset, s.scroll);
        EXPECT_EQ(player.selected_row, s.selected);
    }
}

TEST_F(InputTest, WithLoopOffAnEndedTrackShowsNoMarkerAndStandsWherePlayTakesItUp)
{
    present_rows({0, 1});  // 12 s each
    EXPECT_FALSE(frame_with({key_down(SDLK_l), key_down(SDLK_RETURN)}));
    ASSERT_EQ(player.playing_row, 0);
    ASSERT_FALSE(player.loop_enabled.load());
    const uint64_t size = player.music.samples.size();
    const float text_y  = line_y(1) + 4;  // row 0, selected and playing
    const Rgb marker{255, 255, 120}, fill{0, 190, 240};
    // Built from the real sample count, as resampling leaves the track slightly under twelve
    // seconds and a fixed label could be a second off.
    const std::string total =
        "/ " + format_minutes(static_cast<double>(size) / 2 / 44100);  // just under 12 s once resampled
    struct Seen {
        bool playing_marker;
        const char* button;
        int seconds;
        bool fill_past_680;
    };
    // Draws one frame without events, then compares the list marker, button label, clock digits
    // and seek bar with what the moment calls for.
    auto check = [&](const Seen& seen) {
        EXPECT_FALSE(frame_with({}));
        EXPECT_EQ(text_drawn(">", 108, text_y, 1, marker), seen.playing_marker);
        EXPECT_FALSE(text_drawn("=", 108, text_y, 1, marker));
        // The label is centred on x 805 and each letter takes 5 pixels off the left edge, so
        // "Pause" starts at 780 and "Play" at 785.
        EXPECT_TRUE(text_drawn(seen.button, 805 - 5 * std::strlen(seen.button), 356, 1.25f)) << seen.button;
        EXPECT_EQ(pixel(811, 237), digit_colour(seen.seconds / 10));  // "0:ss"
        EXPECT_EQ(pixel(841, 237), digit_colour(seen.seconds % 10));
        EXPECT_TRUE(text_drawn(total, 805 - 24, 268, 1, {200, 210, 220}, 1)) << total;
        // This pixel has the fill colour even at 0 seconds; the one at 690 tells whether the bar
        // has moved on.
        EXPECT_EQ(pixel(672, 321), fill);
        EXPECT_EQ(pixel(690, 321) == fill, seen.fill_past_680);
    };
    {
        SCOPED_TRACE("half way");
        // Half of a track just under 12 s is just under 6 s and would show as 5; the extra 4410
        // values, 0.05 s, bring the clock to 6.
        player.music.position = size / 2 + 4410;  // 6.05 s
        check({true, "Pause", 6, true});
    }
    {
        SCOPED_TRACE("ended: no marker, Play, at its start");
        play_music_out();
        ASSERT_FALSE(player.music.active.load());
        // The stored position stays at the end although the screen shows 0 seconds, so the drawing
        // must treat an ended track as standing at its start.
        EXPECT_EQ(player.music.position.load(), size);
        check({false, "Play", 0, false});
    }
    {
        SCOPED_TRACE("Right seeks on from its start");
        EXPECT_FALSE(frame_with({key_down(SDLK_RIGHT)}));
        // The seek counts from the start, not from the stored end, where it would have stopped at
        // size. The track moves but does not begin to play.
        EXPECT_EQ(player.music.position.load(), 441000u);
        EXPECT_FALSE(player.music.active.load());
        check({false, "Play", 5, true});
    }
    {
        SCOPED_TRACE("a click on the bar of the ended track moves where it stands");
        // The release in the same frame ends the drag, so later frames do not keep seeking to the
        // pointer.
        frame_with({mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 806, 320),  // 6.04 s
                    mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 806, 320)});
        EXPECT_FALSE(player.music.active.load());
        check({false, "Play", 6, true});
    }
    {
        SCOPED_TRACE("Enter plays on from there");
        // A stopped track standing short of its end resumes from there. The exact comparison works
        // because these steps mix audio only in play_music_out.
        const uint64_t there = player.music.position.load();
        EXPECT_FALSE(frame_with({key_down(SDLK_RETURN)}));
        EXPECT_TRUE(player.music.active.load());
        EXPECT_FALSE(player.paused.load());
        EXPECT_EQ(player.music.position.load(), there);
        check({true, "Pause", 6, true});
    }
    {
        SCOPED_TRACE("ended again: Enter plays it from its start");
        play_music_out();
        check({false, "Play", 0, false});
        // Here the position is at the end, so the same key starts over from 0 instead of resuming.
        EXPECT_FALSE(frame_with({key_down(SDLK_RETURN)}));
        EXPECT_TRUE(player.music.active.load());
        EXPECT_EQ(player.music.position.load(), 0u);
        check({true, "Pause", 0, false});
    }
}

TEST_F(InputTest, DoubleClickOnThePlayingLineRestartsItWhileOneClickPauses)
{
    present_rows({0, 1});
    const int x = 300, y = static_cast<int>(line_y(1)) + 5;  // row 0
    const SDL_Event release = mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y);
    auto press = [&](uint8_t clicks) { return mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y, clicks); };
    // Each step starts the music at `from` (when it plays) and runs one frame.
    struct Step {
        const char* what;
        std::vector<SDL_Event> events;
        uint64_t from;
        bool paused;
        uint64_t position;
    };
    // A first press toggles the pause; a count of two or more restarts the track and clears the
    // pause, whatever the first press did. When both presses fall into one frame they act once, as
    // a restart, and give one sound.
    const Step steps[] = {
        {"one click plays the line", {press(1), release}, 0, false, 0},
        {"a second press plays it from its start", {press(2), release}, 5000, false, 0},
        {"one click pauses", {press(1), release}, 5000, true, 5000},
        {"one more resumes", {press(1), release}, 5000, false, 5000},
        {"one click pauses, then", {press(1), release}, 5000, true, 5000},
        {"the second press restarts and unpauses", {press(2), release}, 5000, false, 0},
        {"both presses in one frame restart it", {press(1), release, press(2), release}, 5000, false, 0},
        {"a third press restarts it too", {press(3), release}, 5000, false, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The first step has no playing row and must start the track itself. For the rest, 5000
        // tells a restart, which gives 0, from a pause or resume, which keeps it.
        if (player.playing_row >= 0) player.music.position = s.from;
        EXPECT_FALSE(frame_with(s.events));
        EXPECT_EQ(player.playing_row, 0);
        EXPECT_TRUE(player.music.active.load());
        EXPECT_EQ(player.paused.load(), s.paused);
        EXPECT_EQ(player.music.position.load(), s.position);
        EXPECT_EQ(sounds_started(), Sounds{"next2.wav"});
    }
    // A double-click on another line plays that line from its start.
    player.music.position = 5000;
    const int y2          = static_cast<int>(line_y(2)) + 5;
    // The first press, in its own frame, already switches to row 1; the second must restart that
    // row, not pause it.
    frame_with({mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y2, 1),
                mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y2)});
    frame_with({mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y2, 2)});
    EXPECT_EQ(player.playing_row, 1);
    EXPECT_FALSE(player.paused.load());
    EXPECT_EQ(player.music.position.load(), 0u);
}

//-----------------------------------------------------------------------------
// The frame: hover sound and shot
//-----------------------------------------------------------------------------

TEST_F(InputTest, HoverSoundPlaysOnceOnEachNewControlButNotOnLinesOrTheSeekZone)
{
    present_rows({0, 1, 2});
    struct Step {
        const char* what;
        int x, y;
        Sounds sounds;
        const char* id;
    };
    // A sound needs a new control that is a button. Lines and the seek zone stay silent but still
    // become the last hovered id, so returning from the seek zone to "next" counts as new and
    // sounds again.
    const Step steps[] = {
        {"a list line", 300, 185, {}, "row0"},
        {"another list line", 300, 211, {}, "row1"},
        {"onto a button", 805, 366, {"over3.wav"}, "play"},
        {"staying on it", 806, 367, {}, "play"},
        {"the next button", 904, 366, {"over3.wav"}, "next"},
        {"the seek zone", 805, 320, {}, "seek"},
        {"back onto the button", 904, 366, {"over3.wav"}, "next"},
        {"nothing", 628, 300, {}, ""},
        {"the back button", 100, 700, {"over3.wav"}, "back"},
        {"nothing again", 628, 300, {}, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_FALSE(frame_with({motion(s.x, s.y)}));
        EXPECT_EQ(player.hovered_id, s.id);
        EXPECT_EQ(player.last_hovered_id, s.id);
        EXPECT_EQ(sounds_started(), s.sounds);
    }
    // A click through the loop: the play button's click sound while it is
    // drawn, then the hover sound at the end of the frame.
    EXPECT_FALSE(frame_with({mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 805, 366)}));
    EXPECT_EQ(player.playing_row, 0);
    EXPECT_EQ(sounds_started(), (Sounds{"next2.wav", "over3.wav"}));
    // Clicking the back button makes the frame ask for the end of the loop, as a quit event does.
    EXPECT_TRUE(frame_with({mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 700)}));  // back
}

TEST_F(InputTest, ShotFrameWritesTheRendererOutputAndQuits)
{
    present_rows({0});
    const std::string path = game.dir() + "/frame.bmp";
    // No quit event is sent: the shot path alone makes this frame the last.
    EXPECT_TRUE(frame_with({}, path.c_str()));
    const std::vector<uint8_t> bytes = read_binary_file(path);
    // A BMP's two headers take 14 + 40 = 54 bytes, so a larger file also holds pixel data.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    const std::string tool = std::string(BRAKMAR_SOURCE_DIR) + "/tests/tools/bmp_pixels.py";
    // A separate program reads the file back, so the check does not rely on the player's own code.
    // It prints the size and the colours at an empty spot and on the list.
    const ProgramRun run   = run_program("/usr/bin/python3", {tool, path, "628,300", "450,192"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The list colour is taken from the renderer rather than written here, so the test compares
    // the file with what was drawn.
    const Rgb bar = pixel(450, 192);
    EXPECT_EQ(run.out, "1024 768\n40 60 80\n" + std::to_string(bar.r) + " " + std::to_string(bar.g) + " " +
                           std::to_string(bar.b) + "\n");
    // A folder that does not exist must give a false result.
    EXPECT_FALSE(save_screenshot_bmp((game.dir() + "/missing/x.bmp").c_str()));
}

}  // namespace
