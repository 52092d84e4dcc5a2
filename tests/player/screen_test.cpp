// The player's screen drawn in-process on SDL's software renderer: the display
// list and scrolling rules, the list bars, clicks on lines, buttons and the
// seek zone, volume steps, the status line's life, the time digits, hover ids
// and tooltips in both languages, the track length cache.
#include "player/screen.h"

#include "player/draw.h"
#include "player/startup.h"
#include "tests/player/player_screen_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr auto RELAXED = std::memory_order_relaxed;

// Adds frame-by-frame driving to the screen fixture. A test sets the mouse or player state, calls
// frame() or click(), then reads back player fields, started sounds or pixels. No audio runs in
// between, because the fixture leaves its device paused.
struct ScreenTest : PlayerScreenTest {
    // Passed to draw_player_frame on each frame. Only the back button test expects it to turn
    // true.
    bool quit = false;

    // Runs one screen frame. Click and wheel are one-shot input, so they are cleared after
    // drawing. Otherwise a single click would act again in the next frame. The mouse position and
    // mouse_held stay as the test set them.
    void frame()
    {
        // The hover id and tooltip are emptied first, so whatever a test reads afterwards was set
        // by this frame and is not left over from the last one.
        player.hovered_id.clear();
        player.tooltip_text.clear();
        draw_player_frame(quit);
        player.mouse_clicked = false;
        player.wheel_y       = 0;
    }

    // A press at (x, y), handled within a single frame. The pointer stays there, so later frames
    // still hover the same spot until a test moves it.
    void click(float x, float y)
    {
        move_mouse(x, y);
        player.mouse_clicked = true;
        frame();
    }
};

//-----------------------------------------------------------------------------
// Display list and scrolling
//-----------------------------------------------------------------------------

TEST_F(ScreenTest, DisplayListPutsAHeaderBeforeEachCategory)
{
    list_all_rows();
    const auto lines = build_display_list();
    ASSERT_EQ(lines.size(), 37u);
    const std::pair<size_t, int> headers[] = {{0, 0}, {8, 1}, {25, 2}, {33, 3}};
    for (auto h : headers) {
        EXPECT_EQ(lines[h.first].available_index, -1) << h.first;
        EXPECT_EQ(lines[h.first].category, h.second) << h.first;
    }
    EXPECT_EQ(lines[1].available_index, 0);
    EXPECT_EQ(lines[9].available_index, 7);
    EXPECT_EQ(lines[36].available_index, 32);
    EXPECT_EQ(lines[36].category, 3);

    // Only present tracks count; a category with none has no header.
    player.available_tracks = {0, 30, 31};
    const auto few          = build_display_list();
    // Two headers and three tracks: header 0, index 0, header 3, index 1, index 2. available_index
    // counts positions in available_tracks, so the last line holds 2 and not row 31.
    ASSERT_EQ(few.size(), 5u);
    EXPECT_EQ(few[2].available_index, -1);
    EXPECT_EQ(few[2].category, 3);
    EXPECT_EQ(few[4].available_index, 2);
}

// The view holds 19 lines, so 37 lines scroll by 18 at most. Each step selects a different row
// from the one before it, because only a change of selection pulls the list back to the selected
// line.
TEST_F(ScreenTest, SelectedLineStaysInViewAndTheThumbFollows)
{
    list_all_rows();
    struct Step {
        int selected;
        int scroll_before;
        int scroll_after;
    };
    const Step steps[] = {
        {0, 0, 0},   {16, 0, 0},                // line 18, the last visible one
        {17, 0, 1},                             // line 19 scrolls it to the bottom
        {32, 0, 18},                            // the last line: the most the list scrolls
        {7, 10, 8},                             // above the view: the line above it (its header) comes first
        {0, 18, 0},  {5, 30, 5}, {32, 30, 18},  // clamped
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.selected);
        player.selected_row  = s.selected;
        player.scroll_offset = s.scroll_before;
        frame();
        EXPECT_EQ(player.scroll_offset, s.scroll_after);
    }
    // Thumb: 9386 / 37 = 253.7 high, from 154 at offset 0 down to 648 at 18.
    const Rgb thumb{90, 170, 230};
    // At offset 0 the thumb covers 154 to about 407.7, so y 406 is inside it and 409 is below it.
    player.selected_row = 0;
    frame();
    EXPECT_EQ(pixel(591, 160), thumb);
    EXPECT_EQ(pixel(591, 406), thumb);
    EXPECT_NE(pixel(591, 409), thumb);
    // At offset 18 the thumb starts at 154 + 494 x 18 / 37 = 394.3, which lies between the two
    // pixels checked at 393 and 396.
    player.selected_row = 32;
    frame();
    EXPECT_NE(pixel(591, 393), thumb);
    EXPECT_EQ(pixel(591, 396), thumb);
    EXPECT_EQ(pixel(591, 646), thumb);
}

TEST_F(ScreenTest, WheelScrollsFreelyUntilTheSelectionChanges)
{
    list_all_rows();
    player.selected_row = 20;  // line 22
    frame();
    ASSERT_EQ(player.scroll_offset, 4);
    move_mouse(300, 400);
    struct Step {
        int wheel;
        int scroll;
    };
    // One wheel notch moves three lines, and the steps build on each other: 4 + 6 = 10, 10 - 3 =
    // 7, 7 + 15 = 22 cut to 18, 18 - 12 = 6, and 6 - 9 cut to 0. The steps with wheel 0 show that
    // a frame without input does not pull the selection back.
    const Step steps[] = {
        {-2, 10}, {1, 7},                           // wheel down scrolls towards the bottom
        {-5, 18}, {0, 18},                          // 22, past the most the list scrolls: clamped
        {4, 6},   {0, 6},  {3, 0}, {0, 0}, {0, 0},  // line 22 out of view, and it stays so
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.wheel);
        player.wheel_y = s.wheel;
        frame();
        EXPECT_EQ(player.scroll_offset, s.scroll);
    }
    player.selected_row = 21;  // a new selection comes back into view as the last line
    frame();
    EXPECT_EQ(player.scroll_offset, 23 - 18);

    move_mouse(620, 400);  // outside the list panel
    player.wheel_y = -1;
    frame();
    EXPECT_EQ(player.scroll_offset, 5);
}

// Dragging follows the same rule as the wheel: the offset it sets holds, even with the selected
// line out of view, until another row is selected.
TEST_F(ScreenTest, ScrollBarDragTakesEffectInTheNextFrameAndStays)
{
    list_all_rows();
    player.selected_row = 20;  // line 22
    player.mouse_held   = true;
    move_mouse(590, 500);  // (500 - 154) / 494 x 37 - 9 = 16.9
    frame();
    EXPECT_EQ(player.scroll_offset, 16);
    frame();
    EXPECT_EQ(player.scroll_offset, 16);
    move_mouse(590, 154);  // -9: clamped to 0, line 22 out of view
    frame();
    EXPECT_EQ(player.scroll_offset, 0);
    player.mouse_held = false;
    frame();
    EXPECT_EQ(player.scroll_offset, 0);
    // With the button held, this position would scroll to the end of the list, so an offset still
    // at 0 shows that hovering alone does nothing.
    move_mouse(590, 640);  // not held: no drag
    frame();
    EXPECT_EQ(player.scroll_offset, 0);
    player.selected_row = 19;  // line 21
    frame();
    EXPECT_EQ(player.scroll_offset, 21 - 18);
}

//-----------------------------------------------------------------------------
// List lines
//-----------------------------------------------------------------------------

TEST_F(ScreenTest, BarsShowSelectedHoveredEvenAndOddLines)
{
    list_all_rows();
    player.selected_row = 2;  // line 3
    move_mouse(300, line_y(5) + 5);
    frame();
    struct Line {
        int i;
        Rgb bar;
        int alpha;
    };
    const Line lines[] = {{1, {46, 112, 180}, 220},  {2, {120, 130, 135}, 200}, {3, {230, 140, 30}, 235},
                          {4, {120, 130, 135}, 200}, {5, {70, 150, 220}, 235},  {6, {120, 130, 135}, 200}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.i);
        const int y = static_cast<int>(line_y(line.i)) + 12;
        // x 70 is left of the bars, which begin at 74, so it gives the colour beneath them to
        // blend with. The row is sampled at half the bar's height.
        EXPECT_COLOUR_NEAR(pixel(450, y), blend(line.bar, line.alpha, pixel(70, y)));
    }
    EXPECT_EQ(player.hovered_id, "row4");
    EXPECT_EQ(player.tooltip_text, "Click to play, double-click to restart");
    // A header line does not react.
    move_mouse(300, line_y(8) + 5);
    frame();
    EXPECT_EQ(player.hovered_id, "");
    // The hovered line's edges: [74, 582) x [y, y + 24).
    struct Edge {
        float x, y;
        const char* id;
    };
    // The left and top edges belong to the line, the right and bottom edges do not. Bars are 24
    // high at a spacing of 26, so y + 24 falls in the gap between two lines and hovers nothing.
    const Edge edges[] = {{74, line_y(1), "row0"},
                          {581.9f, line_y(1) + 23.9f, "row0"},
                          {582, line_y(1), ""},
                          {73.9f, line_y(1), ""},
                          {300, line_y(1) + 24, ""}};
    for (const Edge& e : edges) {
        move_mouse(e.x, e.y);
        frame();
        EXPECT_EQ(player.hovered_id, e.id) << e.x << "," << e.y;
    }
}

TEST_F(ScreenTest, ClicksOnLinesPlayPauseAndResume)
{
    present_rows({0, 1, 2});
    click(300, line_y(2) + 5);  // track 1
    EXPECT_EQ(player.playing_row, 1);
    EXPECT_EQ(player.selected_row, 1);
    EXPECT_FALSE(player.paused.load());
    // sounds_started() also frees the voices, so each later check sees only the sounds started
    // since this one.
    EXPECT_EQ(sounds_started(), Sounds{"next2.wav"});
    // A position other than 0 tells a resume from a restart. It stays at 1000 because the paused
    // device never runs the callback.
    player.music.position = 1000;
    click(300, line_y(2) + 5);  // the playing line pauses ...
    EXPECT_TRUE(player.paused.load());
    EXPECT_EQ(player.music.position.load(), 1000u);
    click(300, line_y(2) + 5);  // ... and resumes
    EXPECT_FALSE(player.paused.load());
    EXPECT_EQ(player.music.position.load(), 1000u);
    EXPECT_EQ(sounds_started(), (Sounds{"next2.wav", "next2.wav"}));
    click(300, line_y(3) + 5);  // another line plays from its start
    EXPECT_EQ(player.playing_row, 2);
    EXPECT_EQ(player.music.position.load(), 0u);
    // The lengths of the visible lines were decoded once.
    EXPECT_EQ(player.track_lengths, (std::vector<double>{3.0, 3.0, 3.0}));
}

// An ended track is still the playing row, so a click on its line or on the play button could be
// taken for a pause. Both must start it from 0 instead.
TEST_F(ScreenTest, WithLoopOffAnEndedTrackStartsAgain)
{
    present_rows({0, 1, 2});
    player.loop_enabled = false;
    click(300, line_y(1) + 5);
    ASSERT_EQ(player.playing_row, 0);
    // The callback ran it to its end.
    player.music.position = player.music.samples.size();
    player.music.active   = false;
    struct Way {
        const char* what;
        float x, y;
    };
    const Way ways[] = {{"line", 300, line_y(1) + 5}, {"play button", 805, 366}};
    // The first click makes the track active again, so each pass puts it back into the ended state
    // and draws a frame before clicking.
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        player.music.position = player.music.samples.size();
        player.music.active   = false;
        frame();
        click(w.x, w.y);
        EXPECT_EQ(player.playing_row, 0);
        EXPECT_TRUE(player.music.active.load());
        EXPECT_EQ(player.music.position.load(), 0u);
        EXPECT_FALSE(player.paused.load());
    }
}

TEST_F(ScreenTest, TrackLengthIsDecodedOnceAndZeroWhenUnreadable)
{
    present_rows({0, 1});
    // Overwrites the second track with four bytes that are no WAV file. The track stays listed,
    // but its length cannot be decoded.
    ASSERT_FALSE(place_player_file(game.game, TRACK_TABLE[1].path, {'n', 'o', 'p', 'e'}).empty());
    EXPECT_DOUBLE_EQ(get_track_seconds(0), 3.0);
    EXPECT_DOUBLE_EQ(get_track_seconds(1), 0.0);
    // A valid file of five seconds now replaces the bad one. The length must stay 0.0, since a
    // failed decode is remembered like a good one.
    ASSERT_TRUE(place_tracks(game.game, {1}, 5));  // not looked at again
    EXPECT_DOUBLE_EQ(get_track_seconds(1), 0.0);
    // Only indices 0 and 1 are listed, so -1 and 2 are out of range on either side and give 0.
    EXPECT_DOUBLE_EQ(get_track_seconds(-1), 0.0);
    EXPECT_DOUBLE_EQ(get_track_seconds(2), 0.0);
}

//-----------------------------------------------------------------------------
// Now-playing panel
//-----------------------------------------------------------------------------

TEST_F(ScreenTest, SeekZoneMovesToWholeFramesWithoutASound)
{
    present_rows({0, 1, 2});
    click(300, line_y(1) + 5);
    // Drops the sound of the click that started the track, so the check after the seeks covers the
    // seeks alone.
    sounds_started();
    const uint64_t size = player.music.samples.size();
    // More than one second of stereo samples, so the start value 12345 used below lies inside the
    // track.
    ASSERT_GT(size, 2u * 44100);
    // 2 x the whole frame at (x - 664) / 282 of the track, in single precision.
    auto at = [&](float x) { return 2 * static_cast<uint64_t>(static_cast<float>(size / 2) * ((x - 664) / 282)); };
    struct Case {
        float x, y;
        uint64_t position;
    };
    // The zone is half-open, from 664 up to but not including 946, so the cases take its first
    // point, its middle and a point just inside its far corner. Targets are even because each
    // frame is a pair of samples.
    const Case cases[] = {{664, 308, 0}, {805, 320, at(805)}, {945.9f, 333.9f, at(945.9f)}};
    // Checks the helper itself: (805 - 664) / 282 is exactly one half, so the result can be worked
    // out without floating point.
    EXPECT_EQ(at(805), (size / 2 / 2) * 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // An odd position that no case expects, so each click has to move it.
        player.music.position = 12345;
        click(c.x, c.y);
        EXPECT_EQ(player.hovered_id, "seek");
        EXPECT_EQ(player.tooltip_text, "Click to jump to a point in the track");
        EXPECT_EQ(player.music.position.load(), c.position);
    }
    EXPECT_EQ(sounds_started(), Sounds{});
    click(946, 320);  // just past the zone
    EXPECT_NE(player.hovered_id, "seek");
}

TEST_F(ScreenTest, ProgressFillIsNeverNarrowerThanTen)
{
    present_rows({0});
    click(300, line_y(1) + 5);
    player.music.position = 0;
    move_mouse(-1, -1);
    frame();
    const Rgb fill{0, 190, 240};
    // At position 0 the fill would have no width. The minimum of ten pixels covers x 672 but ends
    // before 680.
    EXPECT_EQ(pixel(672, 321), fill);
    EXPECT_NE(pixel(680, 321), fill);
    player.music.position = player.music.samples.size() / 2;  // half way: 139 wide
    frame();
    EXPECT_EQ(pixel(800, 321), fill);
    EXPECT_NE(pixel(810, 321), fill);
}

TEST_F(ScreenTest, TimeDigitsAreCentredWithNarrowColons)
{
    struct Case {
        double seconds;
        std::vector<std::pair<int, int>> digits;
        int colon_x;
    };
    // Digits take 30 pixels and the colon 13, which gives 3 x 30 + 13 = 103 and 4 x 30 + 13 = 133,
    // centred on 805. Fractions of a second are dropped, so 83.9 reads 1:23, and 5 is padded to
    // 0:05.
    const Case cases[] = {
        {83.9, {{768, 1}, {811, 2}, {841, 3}}, 791},           // "1:23", 103 wide
        {600, {{753, 1}, {783, 0}, {826, 0}, {856, 0}}, 805},  // "10:00", 133 wide
        {5, {{768, 0}, {811, 0}, {841, 5}}, 791},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // draw_time_digits runs here without a full frame, so the digits of the case before have
        // to be wiped first.
        clear({0, 0, 0});
        draw_time_digits(c.seconds);
        for (auto d : c.digits) EXPECT_EQ(pixel(d.first, 237), digit_colour(d.second)) << d.first;
        // The colon is two dots, at y 228 and 246, with the cleared black showing between them.
        EXPECT_EQ(pixel(c.colon_x, 228), (Rgb{255, 255, 255}));
        EXPECT_EQ(pixel(c.colon_x, 246), (Rgb{255, 255, 255}));
        EXPECT_EQ(pixel(c.colon_x, 237), (Rgb{0, 0, 0}));
    }
    EXPECT_EQ(format_minutes(0), "0:00");
    EXPECT_EQ(format_minutes(59.99), "0:59");
    // There is no hours field: 3725 = 62 x 60 + 5.
    EXPECT_EQ(format_minutes(3725), "62:05");
}

TEST_F(ScreenTest, NowPlayingTitleShrinksWhenWiderThan300)
{
    list_all_rows();
    // Exactly 300 wide still fits, so the title keeps scale 1.5. It starts at 805 - 150 = 655, and
    // the middle of its first 12 pixel cell is at 661.
    player.selected_row = 14;  // "Mission Complete (alt. 1)": 25 x 12 = 300 at 1.5
    move_mouse(-1, -1);
    frame();
    EXPECT_EQ(pixel(661, 166), font_cell_colour('M' - 32, 0));  // x 655, scale 1.5
    player.selected_row = 22;                                   // "Ending Theme"
    frame();
    // Twelve cells of 12 pixels are 144 wide, so the title starts 72 left of 805, and 6 more
    // reaches the middle of the E.
    EXPECT_EQ(pixel(805 - 72 + 6, 166), font_cell_colour('E' - 32, 0));
    // The Japanese title needs the character map to find its font cells, so the map is placed and
    // loaded before the language changes.
    ASSERT_TRUE(place_cp932_map(game.root(), BRAKMAR_SOURCE_DIR));
    load_cp932_map();
    player.language     = "ja";
    player.selected_row = 14;  // 15 double-byte cells and one single: 248 x 1.5 > 300, so scale 1
    frame();
    const uint16_t mi = utf8_to_font_codes("ミ")[0];
    SDL_Rect cell;
    ASSERT_TRUE(font_glyph(mi, cell));
    // At scale 1 the title is 248 wide and starts at 805 - 124. Its first cell is 16 wide, so its
    // middle is 8 further right.
    EXPECT_EQ(pixel(805 - 124 + 8, 162), font_cell_colour(cell.x / 16, cell.y / 16));
}

TEST_F(ScreenTest, VolumeStepsInSinglePrecisionAndClamps)
{
    list_all_rows();
    // More clicks than needed may follow once the volume is full: it must stop at exactly 1.
    for (int i = 0; i < 4; i++) click(930, 416);
    EXPECT_EQ(player.volume.load(), 1.0f);
    player.volume  = 0.8f;
    float expected = 0.8f;
    for (int i = 0; i < 8; i++) {
        click(832, 416);
        // Repeats the subtraction in float, rounding error included, since a literal such as 0.3f
        // need not equal the value reached step by step. The eighth step must end at exactly 0.
        expected = expected - 0.1f > 0 ? expected - 0.1f : 0;
        EXPECT_EQ(player.volume.load(), expected) << i;
    }
    EXPECT_EQ(player.volume.load(), 0.0f);
    // The value shown: "vol-" shows in its own frame, "vol+" in the next.
    player.volume = 0.8f;
    click(832, 416);
    EXPECT_EQ(pixel(873, 416), font_cell_colour('7' - 32, 0));
    // The volume is 0.8 again after this click, but the value was drawn before "vol+" was handled,
    // so this frame still shows the 7.
    click(930, 416);
    EXPECT_EQ(pixel(873, 416), font_cell_colour('7' - 32, 0));
    move_mouse(-1, -1);
    frame();
    EXPECT_EQ(pixel(873, 416), font_cell_colour('8' - 32, 0));
}

TEST_F(ScreenTest, ButtonsPlayStepLoopAndExport)
{
    present_rows({0, 1, 2});
    struct Step {
        const char* what;
        float x, y;
        int playing;
        bool paused;
    };
    // The steps run in order, each from the state the one before left. At either end of the list,
    // the button keeps the row playing and still makes its sound.
    const Step steps[] = {
        {"play starts the selected row", 805, 366, 0, false},
        {"play pauses it", 805, 366, 0, true},
        {"next", 904, 366, 1, false},
        {"next", 904, 366, 2, false},
        {"next stays on the last", 904, 366, 2, false},
        {"prev", 706, 366, 1, false},
        {"prev from 1 goes to 0", 706, 366, 0, false},
        {"prev stays on the first", 706, 366, 0, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        click(s.x, s.y);
        EXPECT_EQ(player.playing_row, s.playing);
        EXPECT_EQ(player.paused.load(), s.paused);
        EXPECT_EQ(sounds_started(), Sounds{"next2.wav"});
    }
    click(730, 416);
    EXPECT_FALSE(player.loop_enabled.load());
    click(730, 416);
    EXPECT_TRUE(player.loop_enabled.load());

    // The export is finished when the click's frame returns, so the status text and the file can
    // be checked at once.
    click(730, 498);  // save as WAV: the playing row 0
    EXPECT_EQ(player.status_text, "Saved to the music folder: 01 - Main Menu.wav");
    EXPECT_TRUE(fs::is_regular_file(fs::path(game.dir()) / "music" / "01 - Main Menu.wav"));
    click(880, 546);  // all as FLAC
    EXPECT_EQ(player.status_text, "Saved 3 of 3 tracks to the music folder");
    EXPECT_TRUE(fs::is_regular_file(fs::path(game.dir()) / "music" / "03 - Mission 01 - Staging Base.flac"));
    // Two loop clicks and two save clicks since the last check in the loop above, one sound each.
    EXPECT_EQ(sounds_started(), (Sounds{"next2.wav", "next2.wav", "next2.wav", "next2.wav"}));
}

TEST_F(ScreenTest, ControlsNameThemselvesAndTheirHelp)
{
    list_all_rows();
    struct Case {
        float x, y;
        const char* id;
        const char* en;
        const char* ja;
    };
    // Each point lies inside its control. The last one hits none, so the id is empty and the
    // tooltip is the key summary.
    const Case cases[] = {
        {700, 360, "prev", "Previous track (PgUp)", "前の曲"},
        {800, 360, "play", "Play / pause (Enter)", "再生・一時停止"},
        {900, 360, "next", "Next track (PgDn)", "次の曲"},
        {700, 410, "loop", "Repeat the track, as the game does (L)", "曲をくり返す"},
        {830, 410, "vol-", "Volume down", "音量を下げる"},
        {930, 410, "vol+", "Volume up", "音量を上げる"},
        {700, 500, "wav", "Save this track as a WAV file in the music folder (W)", "この曲をWAVで保存"},
        {900, 500, "flac", "Save this track as a FLAC file in the music folder (F)", "この曲をFLACで保存"},
        {700, 550, "allwav", "Save every track as WAV", "全曲をWAVで保存"},
        {900, 550, "allflac", "Save every track as FLAC", "全曲をFLACで保存"},
        {800, 320, "seek", "Click to jump to a point in the track", "クリックで再生位置を変更"},
        {100, 700, "back", "Close the music player (Esc)", "ミュージックプレイヤーを終了します"},
        {300, 180, "row0", "Click to play, double-click to restart", "クリックで再生"},
        {628, 300, "", "Up/Down pick, Enter plays, Left/Right seek, W / F save as WAV / FLAC",
         "上下で選曲、Enterで再生、W／Fで保存"},
    };
    // The ids must be the same in both languages; only the help text changes.
    for (const char* language : {"en", "ja"}) {
        player.language = language;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.id);
            move_mouse(c.x, c.y);
            frame();
            EXPECT_EQ(player.hovered_id, c.id);
            EXPECT_EQ(player.tooltip_text, player.language == "ja" ? c.ja : c.en);
        }
    }
    // The mouse only hovered, over the back button as well, and hovering must not quit.
    EXPECT_FALSE(quit);
}

TEST_F(ScreenTest, StatusLineLivesUnderSixSecondsAndLongTextsShrink)
{
    struct Case {
        uint32_t set, now;
        bool shown;
    };
    // The line shows while fewer than 6000 ms have passed. The last two cases cross the wrap of
    // the 32-bit clock: from 0xFFFFFF00 to 100 is 256 + 100 = 356 ms, and to 6000 it is 6256 ms.
    const Case cases[] = {{1000, 1000, true},
                          {1000, 6999, true},
                          {1000, 7000, false},
                          {0xFFFFFF00u, 100, true},
                          {0xFFFFFF00u, 6000, false}};
    player.status_text = "x";
    for (const Case& c : cases) {
        player.status_time = c.set;
        EXPECT_EQ(status_line_visible(c.now), c.shown) << c.set << " " << c.now;
    }
    // An empty text is never shown, even with no time passed since it was set.
    player.status_text.clear();
    EXPECT_FALSE(status_line_visible(player.status_time));

    list_all_rows();
    move_mouse(-1, -1);
    player.status_text = "AB";
    const Rgb a        = modulate(font_cell_colour('A' - 32, 0), {255, 255, 160});
    player.status_time = SDL_GetTicks() - 3000;  // still shown even when a loaded machine slows the frame
    frame();
    EXPECT_EQ(pixel(800, 585), a);
    // Already at the limit when set, so a slow frame can only make it older and the line stays
    // hidden.
    player.status_time = SDL_GetTicks() - 6000;
    frame();
    EXPECT_NE(pixel(800, 585), a);

    player.status_text = std::string(50, 'A');  // 400 wide: scale 306 / 400
    player.status_time = SDL_GetTicks();
    frame();
    // The shrunk text is 306 wide around 805, from 652 to 958. 655 and 955 fall inside its first
    // and last letters, while 962 and 650 lie just outside it.
    EXPECT_EQ(pixel(655, 583), a);
    EXPECT_EQ(pixel(955, 583), a);
    EXPECT_NE(pixel(962, 583), a);
    EXPECT_NE(pixel(650, 583), a);
}

TEST_F(ScreenTest, EmptyListShowsTheNoMusicLineAndTheBackButtonQuits)
{
    move_mouse(-1, -1);
    frame();
    EXPECT_EQ(pixel(628, 300), BACKGROUND_COLOUR);
    EXPECT_EQ(pixel(300, 300), BACKGROUND_COLOUR);  // no list panel
    EXPECT_EQ(pixel(805, 300), BACKGROUND_COLOUR);  // no now-playing panel
    // 33 cells of 12 pixels are 396 wide, so the line starts at 512 - 198 = 314. Adding 6 and 12
    // reaches the middle of the N.
    EXPECT_EQ(pixel(314 + 6, 380 + 12), font_cell_colour('N' - 32, 0));
    EXPECT_EQ(pixel(100, 700), BACK_BUTTON_COLOUR);
    EXPECT_EQ(pixel(3, 700), BACK_BUTTON_COLOUR);
    EXPECT_EQ(pixel(266, 708), font_cell_colour('U' - 32, 0));  // the key summary
    EXPECT_FALSE(quit);

    move_mouse(234, 740);  // hovered: the button moves 6 right
    frame();
    EXPECT_EQ(player.hovered_id, "back");
    // The shift to the right uncovers x 3 at the left edge and takes the button's right side over
    // x 238.
    EXPECT_NE(pixel(3, 700), BACK_BUTTON_COLOUR);
    EXPECT_EQ(pixel(238, 700), BACK_BUTTON_COLOUR);
    EXPECT_EQ(pixel(266, 708), font_cell_colour('C' - 32, 0));  // "Close the music player (Esc)"
    click(234, 740);
    EXPECT_TRUE(quit);
    EXPECT_EQ(sounds_started(), Sounds{"cancel.wav"});
    // The zone that reacts ends before 235 although the shifted button was drawn as far as 238, so
    // it does not move with the button.
    move_mouse(235, 740);
    frame();
    EXPECT_EQ(player.hovered_id, "");
}

}  // namespace
