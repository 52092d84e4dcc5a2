// player_assets.cpp - synthetic front-end bitmaps and character map for the
// music player's tests.
#include "tests/common/player_assets.h"

#include "tests/common/player_game.h"

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

// The header's extern declarations give these constants external linkage; without them, const at
// namespace scope would be private to this source. Tests compare drawn pixels with them, so the
// painting code below must use the same values.
const Rgb BACKGROUND_COLOUR{40, 60, 80};
const Rgb FRAME_CORNER_COLOUR{200, 100, 50};
const Rgb ORNAMENT_COLOUR{250, 250, 0};
const Rgb FRAME_TOP_COLOUR{100, 200, 50};
const Rgb FRAME_LEFT_COLOUR{50, 100, 200};
const Rgb BANNER_TOP_COLOUR{90, 30, 120};
const Rgb BANNER_BOTTOM_COLOUR{30, 120, 90};
const Rgb TITLE_COLOUR{240, 200, 40};
const Rgb BUTTON_LEFT_COLOUR{200, 180, 160};
const Rgb BUTTON_MIDDLE_COLOUR{160, 200, 180};
const Rgb BUTTON_RIGHT_COLOUR{180, 160, 200};
const Rgb BACK_BUTTON_COLOUR{220, 120, 60};

static constexpr uint32_t KEY = 0xFF00F6;  // the game's transparent colour (255, 0, 246)

// Puts red highest: (40, 60, 80) becomes 0x283C50. The top byte stays 0, which a 32-bit canvas
// would take as fully transparent.
static uint32_t pack(Rgb c) { return (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) | c.b; }

//-----------------------------------------------------------------------------
// BMP writer
//-----------------------------------------------------------------------------

static void put_u16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

static void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    // Low half first, which together with put_u16 gives little-endian order on any host.
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

std::vector<uint8_t> encode_bmp(const BmpDesc& desc)
{
    // Widened before the sign change, so even the smallest 32-bit height can be negated.
    const int64_t rows           = desc.height < 0 ? -static_cast<int64_t>(desc.height) : desc.height;
    // Rounds the row up to a multiple of 4 bytes: 3 pixels at 24 bits take 9 bytes and are stored
    // as 12.
    const int64_t stride         = (static_cast<int64_t>(desc.width) * desc.bits / 8 + 3) & ~static_cast<int64_t>(3);
    const uint32_t palette_bytes = desc.bits == 8 ? 1024 : 0;
    const uint32_t offset        = 54 + palette_bytes;
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(offset + stride * rows));
    out.push_back('B');
    out.push_back('M');
    put_u32(out, static_cast<uint32_t>(offset + stride * rows));
    put_u32(out, 0);
    put_u32(out, offset);
    put_u32(out, 40);
    put_u32(out, static_cast<uint32_t>(desc.width));
    // A negative height is written as its two's complement bits, which marks the file as top row
    // first.
    put_u32(out, static_cast<uint32_t>(desc.height));
    put_u16(out, 1);
    put_u16(out, desc.bits);
    // Compression, image size, two resolutions and two colour counts. Zero means uncompressed, and
    // zero colours used means the full palette.
    for (int i = 0; i < 6; i++) put_u32(out, 0);
    if (desc.bits == 8) {
        for (size_t i = 0; i < 256; i++) {
            const uint32_t c = i < desc.palette.size() ? desc.palette[i] : 0;
            // Palette entries are stored blue, green, red and a zero byte.
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(static_cast<uint8_t>(c >> 8));
            out.push_back(static_cast<uint8_t>(c >> 16));
            out.push_back(0);
        }
    }
    for (int64_t stored = 0; stored < rows; stored++) {
        // desc.pixels is top row first, so a positive height reverses the rows: with 3 rows, the
        // first one stored is row 2.
        const int64_t r        = desc.height < 0 ? stored : rows - 1 - stored;  // r counts from the top
        const size_t row_start = out.size();
        for (int64_t x = 0; x < desc.width; x++) {
            // A pixel list shorter than the image is allowed, and the missing pixels become 0.
            const size_t i   = static_cast<size_t>(r * desc.width + x);
            const uint32_t v = i < desc.pixels.size() ? desc.pixels[i] : 0;
            if (desc.bits == 8) {
                out.push_back(static_cast<uint8_t>(v));
            } else {
                out.push_back(static_cast<uint8_t>(v));
                out.push_back(static_cast<uint8_t>(v >> 8));
                out.push_back(static_cast<uint8_t>(v >> 16));
                if (desc.bits == 32) out.push_back(static_cast<uint8_t>(v >> 24));
            }
        }
        while (static_cast<int64_t>(out.size() - row_start) < stride) out.push_back(0);
    }
    return out;
}

std::vector<uint32_t> grey_ramp_palette()
{
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; i++) palette[i] = i * 0x010101u;
    return palette;
}

//-----------------------------------------------------------------------------
// The screen's bitmaps
//-----------------------------------------------------------------------------

Rgb digit_colour(int digit)
{
    // Digits 0 to 9 give red 20 to 200 and green 250 down to 70, so each digit has its own colour
    // and both values fit in a byte.
    return Rgb{static_cast<uint8_t>(20 + digit * 20), static_cast<uint8_t>(250 - digit * 20), 100};
}

Rgb font_cell_colour(int column, int row)
{
    // Columns up to 223 and 8 * 31 = 248 fit in a byte. Blue is 255, so no cell can equal the
    // transparent colour, whose blue is 246.
    return Rgb{static_cast<uint8_t>(column), static_cast<uint8_t>(8 * row), 255};
}

// A bitmap painted by filled rectangles, rows kept top first and padded.
struct Canvas {
    int32_t width;
    int32_t height;
    uint16_t bits;  // 24 or 32
    // Must pad exactly as encode_bmp does, because bmp() appends these rows unchanged. It is
    // declared before rows because the constructor sizes rows from it, and members are initialised
    // in declaration order.
    size_t stride;
    std::vector<uint8_t> rows;

    Canvas(int32_t w, int32_t h, uint16_t b, uint32_t fill_value)
        : width(w), height(h), bits(b), stride(((static_cast<size_t>(w) * b / 8) + 3) & ~static_cast<size_t>(3)),
          rows(stride * static_cast<size_t>(h))
    {
        fill(0, 0, w, h, fill_value);
    }

    // value: 0xRRGGBB at 24 bits, 0xAARRGGBB at 32.
    void fill(int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t value)
    {
        // Pixels are stored lowest byte first, so at 24 bits the copy takes blue, green and red
        // and leaves out the alpha byte.
        const size_t bytes     = bits / 8;
        const uint8_t pixel[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        // Clips at the right and bottom edges only, so x0 and y0 must not be negative.
        for (int32_t y = y0; y < y0 + h && y < height; y++) {
            uint8_t* row = rows.data() + static_cast<size_t>(y) * stride;
            for (int32_t x = x0; x < x0 + w && x < width; x++)
                std::memcpy(row + static_cast<size_t>(x) * bytes, pixel, bytes);
        }
    }

    // The file, bottom row first.
    std::vector<uint8_t> bmp() const
    {
        BmpDesc header;
        header.width             = width;
        // Zero rows make encode_bmp return just the headers. The file size at offset 2 and the
        // height at offset 22 are then patched in, copied in host byte order, which suits a
        // little-endian host.
        header.height            = 0;
        header.bits              = bits;
        std::vector<uint8_t> out = encode_bmp(header);  // the 54 header bytes
        const uint32_t total     = static_cast<uint32_t>(out.size() + rows.size());
        std::memcpy(out.data() + 2, &total, 4);
        std::memcpy(out.data() + 22, &height, 4);
        out.reserve(total);
        // The patched height is positive, so the rows must go out from the bottom up.
        for (int32_t y = height - 1; y >= 0; y--)
            out.insert(out.end(), rows.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y) * stride),
                       rows.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y + 1) * stride));
        return out;
    }
};

static uint32_t opaque(Rgb c) { return 0xFF000000u | pack(c); }

bool place_player_bitmaps(const std::string& root)
{
    PlayerGame game{"", root};

    // The one bitmap that needs alpha: it starts fully clear, and whatever the four opaque fills
    // do not cover stays transparent.
    Canvas frame(72, 52, 32, 0);
    frame.fill(0, 0, 36, 36, opaque(FRAME_CORNER_COLOUR));
    frame.fill(48, 12, 12, 12, opaque(ORNAMENT_COLOUR));
    frame.fill(0, 36, 10, 16, opaque(FRAME_TOP_COLOUR));
    frame.fill(10, 36, 16, 10, opaque(FRAME_LEFT_COLOUR));

    Canvas banners(710, 172, 24, pack(BANNER_TOP_COLOUR));
    banners.fill(0, 86, 710, 86, pack(BANNER_BOTTOM_COLOUR));

    Canvas digits(305, 50, 24, KEY);
    // Truncation gives starts of 0, 30, 61, 91 and so on, so a gap of 0 or 1 key-coloured columns
    // follows each digit before the next.
    for (int d = 0; d <= 9; d++) digits.fill(static_cast<int>(d * 30.5), 0, 30, 50, pack(digit_colour(d)));

    Canvas buttons(900, 416, 24, KEY);
    // The three pieces touch, 450 + 52 = 502 and 502 + 346 = 848, and end at the sheet's right and
    // bottom edges.
    buttons.fill(450, 312, 52, 104, pack(BUTTON_LEFT_COLOUR));
    buttons.fill(502, 312, 346, 104, pack(BUTTON_MIDDLE_COLOUR));
    buttons.fill(848, 312, 52, 104, pack(BUTTON_RIGHT_COLOUR));

    Canvas big(707, 770, 24, KEY);
    big.fill(472, 700, 235, 70, pack(BACK_BUTTON_COLOUR));

    // 224 cells of 16 pixels make the width of 3584.
    Canvas font(3584, 16 * FONT_SHEET_ROWS, 24, KEY);
    for (int row = 0; row < FONT_SHEET_ROWS; row++) {
        // Row 0 holds half-width glyphs, so its blocks are 6 pixels wide and the others 14, still
        // on a 16-pixel grid. The margins let a test tell neighbouring cells apart.
        const int w = row == 0 ? 8 : 16;
        for (int column = row == 0 ? 1 : 0; column < 224; column++)
            font.fill(16 * column + 1, 16 * row + 2, w - 2, 12, pack(font_cell_colour(column, row)));
    }

    const std::pair<const char*, const Canvas*> bitmaps[] = {
        {"alpha_frame.bmp", &frame}, {"main_parts_A.bmp", &banners}, {"alpha_number.bmp", &digits},
        {"buttons_A.bmp", &buttons}, {"buttons_big.bmp", &big},      {"alpha_font.bmp", &font},
    };
    // Stops at the first file that cannot be placed; those already written stay.
    for (const auto& b : bitmaps)
        if (place_player_file(game, std::string("kelvo/bmp/") + b.first, b.second->bmp()).empty()) return false;
    const Canvas background(1024, 768, 24, pack(BACKGROUND_COLOUR));
    const Canvas title(600, 600, 24, pack(TITLE_COLOUR));
    return !place_player_file(game, "kelvo/bmp/backpic_B.bmp", background.bmp()).empty() &&
           !place_player_file(game, "kelvo/bmp/title_eng.bmp", title.bmp()).empty();
}

bool place_cp932_map(const std::string& root, const std::string& source_dir)
{
    const fs::path map = fs::path(root) / "kelvo" / "qzt" / "font" / "cp932.map";
    std::error_code ec;
    fs::create_directories(map.parent_path(), ec);
    const std::string script = (fs::path(source_dir) / "tests" / "tools" / "make_cp932_map.py").string();
    // Only a zero result from run_shell counts as success. The quoting keeps paths with spaces as
    // single arguments.
    return run_shell("/usr/bin/python3 " + shell_quote(script) + " " + shell_quote(map.string())) == 0;
}
