// shot_checks.h - the player's one-frame shot as the tests see it: a game
// folder with the synthetic bitmaps, font map, menu sounds and seven tracks;
// a run of the real program with --shot; the BMP read back by PIL
// (tests/tools/bmp_pixels.py); and the pixel checks shared by the dummy-driver
// and the Xvfb runs.
#pragma once

#include "tests/player/player_screen_fixture.h"

#include <cstdio>
#include <sstream>

// The third available track is the one --shot plays: rows 0 to 5 are category
// 0, row 7 starts category 1, so the list reads: header, 0, 1, 2 (playing),
// 3, 4, 5, header, 7.
inline const std::vector<int> SHOT_TRACK_ROWS = {0, 1, 2, 3, 4, 5, 7};

struct ShotResult {
    ProgramRun run;
    int width  = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    Rgb at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return Rgb{1, 2, 3};
        const uint8_t* p =
            rgb.data() + 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
        return Rgb{p[0], p[1], p[2]};
    }
};

struct ShotGame : TempPlayerGame {
    bool ready(bool with_tracks)
    {
        return ok && place_player_bitmaps(root()) && place_cp932_map(root(), BRAKMAR_SOURCE_DIR) &&
               place_menu_sounds(root()) && (!with_tracks || place_tracks(game, SHOT_TRACK_ROWS));
    }

    // Runs the player with --shot (prefix: a wrapper such as xvfb-run, or
    // empty) and reads the BMP back.
    ShotResult take(const std::vector<std::string>& env, const std::vector<std::string>& prefix = {})
    {
        ShotResult shot;
        const std::string bmp = dir() + "/shot.bmp";
        const std::string raw = dir() + "/shot.rgb";
        std::vector<std::string> args(prefix.begin(), prefix.end());
        args.push_back(BRAKMAR_PLAYER_EXE);
        args.insert(args.end(), {root(), "--shot", bmp});
        const std::string exe = args.front();
        args.erase(args.begin());
        shot.run               = run_program(exe, args, "", env);
        const std::string tool = std::string(BRAKMAR_SOURCE_DIR) + "/tests/tools/bmp_pixels.py";
        if (run_shell("/usr/bin/python3 " + shell_quote(tool) + " " + shell_quote(bmp) + " --raw " +
                      shell_quote(raw)) != 0)
            return shot;
        const std::vector<uint8_t> bytes = read_binary_file(raw);
        const auto newline               = std::find(bytes.begin(), bytes.end(), (uint8_t)'\n');
        if (newline == bytes.end()) return shot;
        std::istringstream header(std::string(bytes.begin(), newline));
        header >> shot.width >> shot.height;
        shot.rgb.assign(newline + 1, bytes.end());
        if (shot.rgb.size() != static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height) * 3)
            shot.width = shot.height = 0;
        return shot;
    }
};

// CP932 codes of a text by Python's codec (the oracle for the font map).
inline std::vector<unsigned> python_cp932_codes(const std::string& text)
{
    const std::string script = "import sys; print(' '.join(str(int.from_bytes(c.encode('cp932'), 'big')) "
                               "for c in sys.argv[1]))";
    const ProgramRun run     = run_program("/usr/bin/python3", {"-c", script, text});
    std::vector<unsigned> codes;
    std::istringstream in(run.out);
    for (unsigned code; in >> code;) codes.push_back(code);
    return codes;
}

// Checks the middle of each glyph of a text drawn at (x, y) with the given
// scale and colour: the font cell of its CP932 code, as the synthetic sheet
// paints it.
inline void check_cells(const ShotResult& shot, const std::string& text, float x, float y, float scale,
                        Rgb colour = {255, 255, 255})
{
    SCOPED_TRACE(text);
    const std::vector<unsigned> codes = python_cp932_codes(text);
    ASSERT_FALSE(codes.empty());
    float pen = x;
    for (unsigned code : codes) {
        const bool single = code < 256;
        const float w     = single ? 8.0f : 16.0f;
        int column = 0, row = 0;
        if (single) {
            column = static_cast<int>(code) - 32;
        } else {
            const int lead = static_cast<int>(code) / 256, trail = static_cast<int>(code) % 256;
            column = trail < 0x7F ? trail - 64 : trail - 65;
            row    = lead < 0xA0 ? lead - 128 : lead - 192;
        }
        if (code != ' ' && row < FONT_SHEET_ROWS) {
            const int px = static_cast<int>(pen + w * scale / 2), py = static_cast<int>(y + 8 * scale);
            SCOPED_TRACE("code " + std::to_string(code) + " at " + std::to_string(px) + "," + std::to_string(py));
            EXPECT_COLOUR_NEAR(shot.at(px, py), modulate(font_cell_colour(column, row), colour));
        }
        pen += w * scale;
    }
}

// Background, frame, banners, white lines, the arc over the banner, the
// title letters and the back button: everything drawn with or without tracks.
inline void check_decoration(const ShotResult& shot)
{
    EXPECT_COLOUR_NEAR(shot.at(628, 300), BACKGROUND_COLOUR);
    const Rgb frame_top  = blend(FRAME_TOP_COLOUR, 176, BACKGROUND_COLOUR);
    const Rgb frame_left = blend(FRAME_LEFT_COLOUR, 176, BACKGROUND_COLOUR);
    const Rgb corner     = blend(FRAME_CORNER_COLOUR, 176, BACKGROUND_COLOUR);
    EXPECT_COLOUR_NEAR(shot.at(100, 5), frame_top);
    EXPECT_COLOUR_NEAR(shot.at(100, 762), frame_top);
    EXPECT_COLOUR_NEAR(shot.at(5, 300), frame_left);
    EXPECT_COLOUR_NEAR(shot.at(1018, 300), frame_left);
    EXPECT_COLOUR_NEAR(shot.at(5, 5), corner);
    EXPECT_COLOUR_NEAR(shot.at(1018, 762), corner);
    EXPECT_COLOUR_NEAR(shot.at(18, 18), ORNAMENT_COLOUR);
    EXPECT_COLOUR_NEAR(shot.at(1006, 750), ORNAMENT_COLOUR);
    EXPECT_COLOUR_NEAR(shot.at(30, 30), corner);  // ornament's clear part
    EXPECT_COLOUR_NEAR(shot.at(200, 60), BANNER_TOP_COLOUR);
    EXPECT_COLOUR_NEAR(shot.at(850, 690), BANNER_BOTTOM_COLOUR);
    const Rgb white{255, 255, 255};
    for (auto p : {std::pair<int, int>{500, 12}, {500, 756}, {13, 300}, {1011, 300}})
        EXPECT_COLOUR_NEAR(shot.at(p.first, p.second), white) << p.first << "," << p.second;

    // The arc crosses y 50 near x 747 (centre (1500, 384), radius 824), over the banner.
    const Rgb arc  = blend(white, 176, BANNER_TOP_COLOUR);
    bool arc_found = false;
    for (int x = 742; x <= 752; x++) arc_found = arc_found || near_colour(shot.at(x, 50), arc, 6);
    EXPECT_TRUE(arc_found);
    EXPECT_COLOUR_NEAR(shot.at(700, 50), BANNER_TOP_COLOUR);

    // "MUSIC PLAYER": M centred at 323, U at 358, I (3 wide) at 428, P after the gap at 514, R at 689.
    const Rgb title = blend(TITLE_COLOUR, 170, BANNER_TOP_COLOUR);
    for (int x : {323, 358, 428, 514, 689}) EXPECT_COLOUR_NEAR(shot.at(x, 20), title) << x;
    for (int x : {340, 500, 724}) EXPECT_COLOUR_NEAR(shot.at(x, 20), BANNER_TOP_COLOUR) << x;

    EXPECT_COLOUR_NEAR(shot.at(100, 700), BACK_BUTTON_COLOUR);
    EXPECT_COLOUR_NEAR(shot.at(232, 672), BACK_BUTTON_COLOUR);
}

// The English screen of a --shot run over SHOT_TRACK_ROWS (lines 0 to 4
// and the buttons; a pointer in an X window may hover a later line).
inline void check_english_list_and_panel(const ShotResult& shot)
{
    EXPECT_COLOUR_NEAR(shot.at(300, 138), (Rgb{52, 52, 170}));
    check_cells(shot, "Title", 126, 130, 1);

    // Lines by screen position: header, then tracks 0 (odd line), 1 (even), 2 (selected and playing).
    auto panel_at = [&](int y) { return shot.at(70, y); };
    EXPECT_COLOUR_NEAR(shot.at(400, 177), blend({150, 230, 255}, 120, panel_at(177)));
    check_cells(shot, "Brakmar", 78, 159, 1, {150, 230, 255});
    struct Line {
        int y;
        Rgb bar;
        int alpha;
    };
    const Line lines[] = {{180, {46, 112, 180}, 220},
                          {206, {120, 130, 135}, 200},
                          {232, {230, 140, 30}, 235},
                          {258, {120, 130, 135}, 200}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.y);
        EXPECT_COLOUR_NEAR(shot.at(450, line.y + 12), blend(line.bar, line.alpha, panel_at(line.y + 12)));
    }
    check_cells(shot, "03", 84, 236, 1);
    check_cells(shot, ">", 108, 236, 1, {255, 255, 120});
    check_cells(shot, "Mission 01: Staging Base", 126, 236, 1);
    check_cells(shot, "0:03", 530, 236, 1);
    check_cells(shot, "Loading", 126, 210, 1);
    // The second category's header at line 7 (y 336), its track at line 8.
    check_cells(shot, "Brakmar (unused)", 78, 341, 1, {150, 230, 255});
    check_cells(shot, "Battle 00", 126, 366, 1);
    // Scroll bar track, no thumb with 9 lines.
    EXPECT_COLOUR_NEAR(shot.at(590, 400), blend({200, 210, 220}, 120, shot.at(603, 400)));

    // Now playing: title at scale 1.5 (288 units), file name, times.
    check_cells(shot, "Mission 01: Staging Base", 805 - 144, 154, 1.5f);
    check_cells(shot, "battle01.wav", 805 - 48, 184, 1, {190, 200, 210});
    EXPECT_COLOUR_NEAR(shot.at(768, 237), digit_colour(0));  // "0:0x": pen 753.5
    EXPECT_COLOUR_NEAR(shot.at(791, 228), (Rgb{255, 255, 255}));
    EXPECT_COLOUR_NEAR(shot.at(791, 246), (Rgb{255, 255, 255}));
    EXPECT_COLOUR_NEAR(shot.at(811, 237), digit_colour(0));
    bool last_digit = false;
    for (int d = 0; d <= 3; d++) last_digit = last_digit || near_colour(shot.at(841, 237), digit_colour(d));
    EXPECT_TRUE(last_digit) << shot.at(841, 237);
    check_cells(shot, "/ 0:03", 805 - 24, 268, 1, {200, 210, 220});
    check_cells(shot, "22050 Hz  mono  16-bit", 805 - 88, 288, 1, {160, 175, 190});
    EXPECT_COLOUR_NEAR(shot.at(680, 321), (Rgb{0, 190, 240}));  // progress fill
    EXPECT_COLOUR_NEAR(shot.at(940, 321), blend({10, 20, 40}, 220, shot.at(655, 321)));

    // Buttons: inactive tint, the active loop button's tint and inset, labels.
    const Rgb plain{215, 215, 225}, active{200, 235, 255};
    EXPECT_COLOUR_NEAR(shot.at(665, 346), modulate(BUTTON_LEFT_COLOUR, plain));
    EXPECT_COLOUR_NEAR(shot.at(705, 346), modulate(BUTTON_MIDDLE_COLOUR, plain));
    EXPECT_COLOUR_NEAR(shot.at(748, 346), modulate(BUTTON_RIGHT_COLOUR, plain));
    check_cells(shot, "Pause", 805 - 25, 356, 1.25f);
    check_cells(shot, "Prev", 706 - 20, 356, 1.25f);
    EXPECT_COLOUR_NEAR(shot.at(700, 398), modulate(BUTTON_MIDDLE_COLOUR, active));
    EXPECT_COLOUR_NEAR(shot.at(670, 416), blend({120, 220, 255}, 60, modulate(BUTTON_LEFT_COLOUR, active)));
    EXPECT_COLOUR_NEAR(shot.at(690, 416), blend({120, 220, 255}, 60, modulate(BUTTON_MIDDLE_COLOUR, active)));
    check_cells(shot, "Loop: On", 730 - 32, 408, 1);
    EXPECT_COLOUR_NEAR(shot.at(815, 398), modulate(BUTTON_LEFT_COLOUR, plain));
    EXPECT_COLOUR_NEAR(shot.at(848, 398), modulate(BUTTON_RIGHT_COLOUR, plain));
    check_cells(shot, "80%", 881 - 12, 408, 1);
    EXPECT_COLOUR_NEAR(shot.at(700, 446), blend({150, 230, 255}, 120, shot.at(655, 446)));
    check_cells(shot, "EXPORT", 805 - 24, 456, 1, {150, 230, 255});
    check_cells(shot, "Save as FLAC", 880 - 48, 490, 1);
    EXPECT_COLOUR_NEAR(shot.at(815, 528), modulate(BUTTON_LEFT_COLOUR, plain));
}
