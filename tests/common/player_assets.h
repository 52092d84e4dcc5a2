// player_assets.h - synthetic front-end bitmaps and the font's character map
// for the music player's tests: a BMP writer (8, 24 and 32 bits, either row
// order), the set of bitmaps the screen draws, each painted in flat colours
// that the tests look for, and the cp932.map built by Python's cp932 codec.
//
// Entry points: encode_bmp, place_player_bitmaps, place_cp932_map,
// font_cell_colour, digit_colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r, g, b;
};

struct BmpDesc {
    int32_t width  = 0;
    int32_t height = 0;   // the header's field: negative stores the top row first
    uint16_t bits  = 24;  // 8, 24 or 32 (any value is written as given)
    // One value per pixel, top row first: 8 bits the palette index, 24 bits
    // 0xRRGGBB, 32 bits 0xAARRGGBB.
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> palette;  // 8 bits: 0xRRGGBB entries, written as 256 (missing ones 0)
};

// The file bytes: 14-byte file header, 40-byte info header, palette, rows
// padded to 4 bytes.
std::vector<uint8_t> encode_bmp(const BmpDesc& desc);

// The grey-ramp palette (entry i = (i, i, i)).
std::vector<uint32_t> grey_ramp_palette();

// The flat colours of the synthetic bitmaps.
extern const Rgb BACKGROUND_COLOUR;     // backpic_B.bmp
extern const Rgb FRAME_CORNER_COLOUR;   // alpha_frame.bmp (0, 0, 36, 36)
extern const Rgb ORNAMENT_COLOUR;       // alpha_frame.bmp (48, 12, 12, 12), the rest of (36, 0, 36, 36) clear
extern const Rgb FRAME_TOP_COLOUR;      // alpha_frame.bmp (0, 36, 10, 16)
extern const Rgb FRAME_LEFT_COLOUR;     // alpha_frame.bmp (10, 36, 16, 10)
extern const Rgb BANNER_TOP_COLOUR;     // main_parts_A.bmp rows 0-85
extern const Rgb BANNER_BOTTOM_COLOUR;  // main_parts_A.bmp rows 86-171
extern const Rgb TITLE_COLOUR;          // title_eng.bmp, everywhere
extern const Rgb BUTTON_LEFT_COLOUR;    // buttons_A.bmp (450, 312, 52, 104)
extern const Rgb BUTTON_MIDDLE_COLOUR;  // buttons_A.bmp (502, 312, 346, 104)
extern const Rgb BUTTON_RIGHT_COLOUR;   // buttons_A.bmp (848, 312, 52, 104)
extern const Rgb BACK_BUTTON_COLOUR;    // buttons_big.bmp (472, 700, 235, 70)

// alpha_number.bmp: digit d fills columns (int)(d x 30.5) to + 30.
Rgb digit_colour(int digit);

// alpha_font.bmp (3584 x 512, 24 bits, colour key elsewhere): the cell at
// column c, row r holds a block at (1, 2) to (w - 1, 14) of colour
// (c, 8 r, 255), w = 8 in row 0 and 16 below; cell (0, 0), the space, is
// empty.
Rgb font_cell_colour(int column, int row);
constexpr int FONT_SHEET_ROWS = 32;

// Writes every bitmap the screen uses under root/kelvo/bmp.
bool place_player_bitmaps(const std::string& root);

// Runs tests/tools/make_cp932_map.py (under source_dir) to write
// root/kelvo/qzt/font/cp932.map.
bool place_cp932_map(const std::string& root, const std::string& source_dir);
