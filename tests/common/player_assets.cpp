// player_assets.cpp - synthetic front-end bitmaps and character map for the
// music player's tests.
#include "tests/common/player_assets.h"

#include "tests/common/player_game.h"

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

const Rgb BACKGROUND_COLOUR    {40, 60, 80};
const Rgb FRAME_CORNER_COLOUR  {200, 100, 50};
const Rgb ORNAMENT_COLOUR      {250, 250, 0};
const Rgb FRAME_TOP_COLOUR     {100, 200, 50};
const Rgb FRAME_LEFT_COLOUR    {50, 100, 200};
const Rgb BANNER_TOP_COLOUR    {90, 30, 120};
const Rgb BANNER_BOTTOM_COLOUR {30, 120, 90};
const Rgb TITLE_COLOUR         {240, 200, 40};
const Rgb BUTTON_LEFT_COLOUR   {200, 180, 160};
const Rgb BUTTON_MIDDLE_COLOUR {160, 200, 180};
const Rgb BUTTON_RIGHT_COLOUR  {180, 160, 200};
const Rgb BACK_BUTTON_COLOUR   {220, 120, 60};

static constexpr uint32_t KEY = 0xFF00F6;    // the game's transparent colour (255, 0, 246)

static uint32_t pack(Rgb c) { return ((uint32_t)c.r << 16) | ((uint32_t)c.g << 8) | c.b; }

//-----------------------------------------------------------------------------
// BMP writer
//-----------------------------------------------------------------------------

static void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

static void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

std::vector<uint8_t> encode_bmp(const BmpSpec& spec) {
    const int64_t rows = spec.height < 0 ? -(int64_t)spec.height : spec.height;
    const int64_t stride = ((int64_t)spec.width * spec.bits / 8 + 3) & ~(int64_t)3;
    const uint32_t palette_bytes = spec.bits == 8 ? 1024 : 0;
    const uint32_t offset = 54 + palette_bytes;
    std::vector<uint8_t> out;
    out.reserve((size_t)(offset + stride * rows));
    out.push_back('B');
    out.push_back('M');
    put_u32(out, (uint32_t)(offset + stride * rows));
    put_u32(out, 0);
    put_u32(out, offset);
    put_u32(out, 40);
    put_u32(out, (uint32_t)spec.width);
    put_u32(out, (uint32_t)spec.height);
    put_u16(out, 1);
    put_u16(out, spec.bits);
    for (int i = 0; i < 6; i++) put_u32(out, 0);
    if (spec.bits == 8) {
        for (size_t i = 0; i < 256; i++) {
            const uint32_t c = i < spec.palette.size() ? spec.palette[i] : 0;
            out.push_back((uint8_t)c);
            out.push_back((uint8_t)(c >> 8));
            out.push_back((uint8_t)(c >> 16));
            out.push_back(0);
        }
    }
    for (int64_t stored = 0; stored < rows; stored++) {
        const int64_t r = spec.height < 0 ? stored : rows - 1 - stored;   // r counts from the top
        const size_t row_start = out.size();
        for (int64_t x = 0; x < spec.width; x++) {
            const size_t i = (size_t)(r * spec.width + x);
            const uint32_t v = i < spec.pixels.size() ? spec.pixels[i] : 0;
            if (spec.bits == 8) {
                out.push_back((uint8_t)v);
            } else {
                out.push_back((uint8_t)v);
                out.push_back((uint8_t)(v >> 8));
                out.push_back((uint8_t)(v >> 16));
                if (spec.bits == 32) out.push_back((uint8_t)(v >> 24));
            }
        }
        while ((int64_t)(out.size() - row_start) < stride) out.push_back(0);
    }
    return out;
}

std::vector<uint32_t> grey_ramp_palette() {
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; i++) palette[i] = i * 0x010101u;
    return palette;
}

//-----------------------------------------------------------------------------
// The screen's bitmaps
//-----------------------------------------------------------------------------

Rgb digit_colour(int digit) { return Rgb{(uint8_t)(20 + digit * 20), (uint8_t)(250 - digit * 20), 100}; }

Rgb font_cell_colour(int column, int row) { return Rgb{(uint8_t)column, (uint8_t)(8 * row), 255}; }

static BmpSpec painted(int32_t width, int32_t height, uint16_t bits,
                       const std::function<uint32_t(int32_t x, int32_t y)>& colour) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = bits;
    spec.pixels.resize((size_t)width * (size_t)height);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) spec.pixels[(size_t)y * (size_t)width + (size_t)x] = colour(x, y);
    return spec;
}

static bool inside(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
}

static uint32_t opaque(Rgb c) { return 0xFF000000u | pack(c); }

bool place_player_bitmaps(const std::string& root) {
    PlayerGame game{"", root};
    struct Bitmap { const char* name; BmpSpec spec; };
    const Bitmap bitmaps[] = {
        {"backpic_B.bmp", painted(1024, 768, 24, [](int32_t, int32_t) { return pack(BACKGROUND_COLOUR); })},
        {"alpha_frame.bmp", painted(72, 52, 32, [](int32_t x, int32_t y) -> uint32_t {
             if (inside(x, y, 0, 0, 36, 36)) return opaque(FRAME_CORNER_COLOUR);
             if (inside(x, y, 48, 12, 12, 12)) return opaque(ORNAMENT_COLOUR);
             if (inside(x, y, 0, 36, 10, 16)) return opaque(FRAME_TOP_COLOUR);
             if (inside(x, y, 10, 36, 16, 10)) return opaque(FRAME_LEFT_COLOUR);
             return 0;
         })},
        {"main_parts_A.bmp", painted(710, 172, 24, [](int32_t, int32_t y) {
             return pack(y < 86 ? BANNER_TOP_COLOUR : BANNER_BOTTOM_COLOUR);
         })},
        {"title_eng.bmp", painted(600, 600, 24, [](int32_t, int32_t) { return pack(TITLE_COLOUR); })},
        {"alpha_number.bmp", painted(305, 50, 24, [](int32_t x, int32_t) -> uint32_t {
             for (int d = 0; d <= 9; d++)
                 if (x >= (int)(d * 30.5) && x < (int)(d * 30.5) + 30) return pack(digit_colour(d));
             return KEY;
         })},
        {"buttons_A.bmp", painted(900, 416, 24, [](int32_t x, int32_t y) -> uint32_t {
             if (inside(x, y, 450, 312, 52, 104)) return pack(BUTTON_LEFT_COLOUR);
             if (inside(x, y, 502, 312, 346, 104)) return pack(BUTTON_MIDDLE_COLOUR);
             if (inside(x, y, 848, 312, 52, 104)) return pack(BUTTON_RIGHT_COLOUR);
             return KEY;
         })},
        {"buttons_big.bmp", painted(707, 770, 24, [](int32_t x, int32_t y) {
             return inside(x, y, 472, 700, 235, 70) ? pack(BACK_BUTTON_COLOUR) : KEY;
         })},
        {"alpha_font.bmp", painted(3584, 16 * FONT_SHEET_ROWS, 24, [](int32_t x, int32_t y) -> uint32_t {
             const int column = x / 16, row = y / 16, cx = x % 16, cy = y % 16;
             const int w = row == 0 ? 8 : 16;
             if ((column == 0 && row == 0) || cx < 1 || cx >= w - 1 || cy < 2 || cy >= 14) return KEY;
             return pack(font_cell_colour(column, row));
         })},
    };
    for (const Bitmap& b : bitmaps) {
        // Positive heights: bottom row first, as most BMP files store them.
        if (place_player_file(game, std::string("kelvo/bmp/") + b.name, encode_bmp(b.spec)).empty()) return false;
    }
    return true;
}

bool place_cp932_map(const std::string& root, const std::string& source_dir) {
    const fs::path map = fs::path(root) / "kelvo" / "qzt" / "font" / "cp932.map";
    std::error_code ec;
    fs::create_directories(map.parent_path(), ec);
    const std::string script = (fs::path(source_dir) / "tests" / "tools" / "make_cp932_map.py").string();
    return run_shell("/usr/bin/python3 " + shell_quote(script) + " " + shell_quote(map.string())) == 0;
}
