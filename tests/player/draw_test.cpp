// Drawing primitives: BMP decoding and its rejects, the image cache, font
// codes and glyph cells, text with its shadow, rounded rectangles and the
// button (hover edges, caps, tint, click sound).
#include "player/draw.h"

#include "player/startup.h"
#include "tests/player/player_screen_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

namespace {

//-----------------------------------------------------------------------------
// BMP decoding
//-----------------------------------------------------------------------------

BmpDesc desc_of(int32_t width, int32_t height, uint16_t bits, std::vector<uint32_t> pixels)
{
    // The pixels are given top row first for a positive height. Their meaning follows the bit
    // count: 0xRRGGBB at 24 bits, 0xAARRGGBB at 32 bits and a palette index at 8 bits, in which
    // case the caller also has to fill desc.palette.
    BmpDesc desc;
    desc.width  = width;
    desc.height = height;
    desc.bits   = bits;
    desc.pixels = std::move(pixels);
    return desc;
}

// For input that has to decode. A refusal is reported by EXPECT, and the image comes back in its
// default state.
DecodedBmp decode(const std::vector<uint8_t>& bytes)
{
    DecodedBmp image;
    EXPECT_TRUE(decode_bmp(bytes.data(), bytes.size(), image));
    return image;
}

// The decoded pixel (x, y) as 0xRRGGBBAA.
uint32_t rgba_at(const DecodedBmp& image, int x, int y)
{
    // Decoded rows have no padding, unlike those in the file. With width 3, pixel (1, 1) starts at
    // byte 4 * (1 * 3 + 1) = 16.
    const uint8_t* p =
        image.rgba.data() + 4 * (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x));
    // The bytes are widened before the shift, because a uint8_t would be promoted to int, and a
    // value such as 255 shifted by 24 does not fit there.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

TEST(BmpDecode, TwentyFourBitsWithTheColourKey)
{
    // Width 3 gives rows of 9 bytes padded to 12.
    const auto image =
        decode(encode_bmp(desc_of(3, 2, 24, {0xFF00F6, 0xFF00F7, 0xFE00F6, 0x102030, 0x000000, 0xFFFFFF})));
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    // 0xFF00F6 is the key: its alpha becomes 0 while its colour stays. The neighbours differ by
    // one in blue or in red and remain opaque, so the match has to be exact.
    const uint32_t expected[2][3] = {{0xFF00F600, 0xFF00F7FF, 0xFE00F6FF}, {0x102030FF, 0x000000FF, 0xFFFFFFFF}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) EXPECT_EQ(rgba_at(image, x, y), expected[y][x]) << x << "," << y;
}

TEST(BmpDecode, ThirtyTwoBitsKeepTheirAlpha)
{
    // The first pixel has the key colour but alpha 0x80, and the second has a colour under alpha
    // 0. Both have to come through unchanged, so neither the key nor a rule about transparent
    // pixels may touch them.
    const auto image = decode(encode_bmp(desc_of(2, 1, 32, {0x80FF00F6, 0x00112233})));
    EXPECT_EQ(rgba_at(image, 0, 0), 0xFF00F680u);  // no colour key at 32 bits
    EXPECT_EQ(rgba_at(image, 1, 0), 0x11223300u);
}

TEST(BmpDecode, EightBitsGreyRampGivesWhiteWithIndexAlphaElsePaletteColours)
{
    // When palette entry i is the grey (i, i, i) throughout, the image is taken as a mask: index 7
    // gives white with alpha 7, not dark grey.
    BmpDesc desc    = desc_of(4, 1, 8, {0, 7, 128, 255});
    desc.palette    = grey_ramp_palette();
    const auto ramp = decode(encode_bmp(desc));
    for (int x = 0; x < 4; x++) EXPECT_EQ(rgba_at(ramp, x, 0), 0xFFFFFF00u | desc.pixels[static_cast<size_t>(x)]) << x;

    // No pixel uses entry 200, and it moves by one step of blue, yet the whole image changes from
    // mask to colours. The decision therefore has to look at the full palette and not at the
    // indices in use.
    desc.palette[200]          = 0xC8C8C9;  // one entry off the ramp
    const auto coloured        = decode(encode_bmp(desc));
    const uint32_t expected[4] = {0x000000FF, 0x070707FF, 0x808080FF, 0xFFFFFFFF};
    for (int x = 0; x < 4; x++) EXPECT_EQ(rgba_at(coloured, x, 0), expected[x]) << x;
}

TEST(BmpDecode, NegativeHeightStoresTheTopRowFirst)
{
    // The same stored bytes read with height 2 and -2 are each other's mirror.
    auto bottom_up          = encode_bmp(desc_of(1, 2, 24, {0x0000FF, 0x00FF00}));
    auto top_down           = bottom_up;
    const int32_t minus_two = -2;
    // Offset 22 is the height field: 14 bytes of file header, then the info header's size and the
    // width at four bytes each. As no other byte differs, a change in the result comes from the
    // row order alone.
    std::memcpy(top_down.data() + 22, &minus_two, 4);
    const auto a = decode(bottom_up);
    const auto b = decode(top_down);
    EXPECT_EQ(rgba_at(a, 0, 0), 0x0000FFFFu);
    EXPECT_EQ(rgba_at(a, 0, 1), 0x00FF00FFu);
    EXPECT_EQ(rgba_at(b, 0, 0), 0x00FF00FFu);
    EXPECT_EQ(rgba_at(b, 0, 1), 0x0000FFFFu);
    EXPECT_EQ(b.height, 2);
}

// Overwrites four bytes in place in the machine's byte order, which is that of the BMP fields on a
// little-endian machine. The caller has to keep offset + 4 within the vector.
void put_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

TEST(BmpDecode, RejectsEveryOutOfRangeHeader)
{
    const auto good24 = encode_bmp(desc_of(2, 2, 24, {1, 2, 3, 4}));
    BmpDesc desc8     = desc_of(2, 2, 8, {1, 2, 3, 4});
    desc8.palette     = grey_ramp_palette();
    const auto good8  = encode_bmp(desc8);
    DecodedBmp check;
    // Both base files are shown to decode first, so each refusal below is owed to the one thing
    // changed in it.
    ASSERT_TRUE(decode_bmp(good24.data(), good24.size(), check));
    ASSERT_TRUE(decode_bmp(good8.data(), good8.size(), check));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The base is taken by value, so each case patches its own copy. The last argument is the
    // field's size in bytes: 2 for the signature and the bit count, 4 for the others.
    auto with = [&](const char* what, std::vector<uint8_t> base, size_t offset, uint32_t value, size_t width = 4) {
        if (width == 2) {
            const uint16_t v16 = static_cast<uint16_t>(value);
            std::memcpy(base.data() + offset, &v16, 2);
        } else {
            put_u32(base, offset, value);
        }
        cases.push_back({what, std::move(base)});
    };
    cases.push_back({"empty", {}});
    // The file header of 14 bytes and the info header of 40 make 54, so this is one byte short of
    // the smallest header.
    cases.push_back({"53 bytes", std::vector<uint8_t>(good24.begin(), good24.begin() + 53)});
    with("not BM", good24, 0, 'B' | ('N' << 8), 2);
    with("width 0", good24, 18, 0);
    with("width -1", good24, 18, 0xFFFFFFFFu);
    with("height 0", good24, 22, 0);
    // INT32_MIN has no positive counterpart in 32 bits, so the usual step of negating a top-down
    // height would overflow. It has to be refused before that.
    with("height INT32_MIN", good24, 22, 0x80000000u);
    with("16 bits", good24, 28, 16, 2);
    with("1 bit", good24, 28, 1, 2);
    with("pixel offset past the end", good24, 10, 0xFFFFFFFFu);
    // Two pixels of 24 bits take 6 bytes, padded to 8. Three rows need 24 bytes, but the file
    // holds 16.
    with("rows past the end", good24, 22, 3);
    // A row here is about 1.6e9 bytes and, with the height set below, the image about 3.5e18. The
    // product needs 64 bits, as a 32-bit one would lose its upper half before it is compared with
    // the file size.
    with("huge width and height", good24, 18, 0x1FFFFFFF);
    cases.back().bytes.resize(good24.size());
    put_u32(cases.back().bytes, 22, 0x7FFFFFFF);
    // 0x7FFFFFFF pixels of four bytes are 0x1FFFFFFFC bytes. Cut to 32 bits this is 0xFFFFFFFC, or
    // -4 as a signed number, which would pass a test for being small enough.
    with("huge width at 32 bits", good24, 18, 0x7FFFFFFF);
    put_u32(cases.back().bytes, 28, 32);
    // Offset 14 holds the info header's size, and the palette starts that far behind the file
    // header. In 32 bits, 14 + 0xFFFFFFF0 + 1024 would wrap to 1022, an end that lies inside the
    // file.
    with("8-bit palette past the end", good8, 14, 0xFFFFFFF0u);
    // This size puts the palette's start 1023 bytes before the end of the file, where 256 entries
    // of four bytes need 1024.
    with("8-bit palette one byte short", good8, 14, static_cast<uint32_t>(good8.size() - 14 - 1023));
    // The byte removed is row padding, since the pixels of a row take 6 of its 8 bytes. The file
    // is refused all the same: whole padded rows have to be there.
    auto short_rows = good24;
    short_rows.pop_back();
    cases.push_back({"last row one byte short", short_rows});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedBmp image;
        image.width = 77;
        EXPECT_FALSE(decode_bmp(c.bytes.data(), c.bytes.size(), image));
        EXPECT_EQ(image.width, 77);  // untouched
        EXPECT_TRUE(image.rgba.empty());
    }
}

TEST(BmpDecode, MutatedHeadersAndCutFilesStayWithinTheFile)
{
    // Under the sanitizers a read past the copy fails the test; the copy is
    // made exactly as long as the mutated file.
    BmpDesc desc8                                 = desc_of(5, 3, 8, std::vector<uint32_t>(15, 9));
    desc8.palette                                 = grey_ramp_palette();
    // The three bases cover each bit count, and the 24-bit one is stored top-down. Five pixels
    // make rows of 8, 16 and 20 bytes, so two of the three formats also have padding.
    const std::vector<std::vector<uint8_t>> bases = {encode_bmp(desc8),
                                                     encode_bmp(desc_of(5, -3, 24, std::vector<uint32_t>(15, 7))),
                                                     encode_bmp(desc_of(5, 3, 32, std::vector<uint32_t>(15, 5)))};
    // The sequence of mt19937 is fixed by the C++ standard, so this seed gives the same mutations
    // on each platform.
    std::mt19937 random(12345);
    int accepted = 0;
    for (int i = 0; i < 6000; i++) {
        std::vector<uint8_t> bytes = bases[static_cast<size_t>(i) % bases.size()];
        const int changes          = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < changes; k++) {
            const size_t at = random() % 32;  // the header fields that are read
            bytes[at]       = static_cast<uint8_t>(random());
        }
        // About a quarter of the files are also cut, to a length from 0 to one less than before.
        if (random() % 4 == 0) bytes.resize(random() % bytes.size());
        // Shrinking a vector keeps its old capacity, so a read past the end could still land in
        // owned memory. A fresh copy has a block of its own in which the sanitizer can see such a
        // read.
        const std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        DecodedBmp image;
        if (!decode_bmp(exact.data(), exact.size(), image)) continue;
        accepted++;
        ASSERT_GT(image.width, 0);
        ASSERT_GT(image.height, 0);
        ASSERT_EQ(image.rgba.size(), static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
    }
    // Without this the loop could pass while refusing each file, and the size checks above would
    // not have run.
    EXPECT_GT(accepted, 0);
}

//-----------------------------------------------------------------------------
// Font codes and glyph cells (no renderer needed)
//-----------------------------------------------------------------------------

struct FontCodes : ::testing::Test {
    TempPlayerGame game;
    // The order matters: the globals are reset first, then the map is put in place and the folder
    // set, and loading comes last because it looks in that folder. A failed ASSERT here keeps the
    // test body from running.
    void SetUp() override
    {
        init_player_globals();
        ASSERT_TRUE(game.ok);
        ASSERT_TRUE(place_cp932_map(game.root(), BRAKMAR_SOURCE_DIR));
        player.game_folder = game.root();
        load_cp932_map();
        ASSERT_FALSE(player.cp932_map.empty());
    }
    // player is a global, so the loaded map and the folder would otherwise carry over into later
    // tests.
    void TearDown() override { init_player_globals(); }
};

TEST_F(FontCodes, Utf8TextsBecomeFontCodes)
{
    struct Case {
        const char* text;
        std::vector<uint16_t> codes;
    };
    // Malformed input is decoded leniently, not refused. C1 81 gives (1 << 6) | 1 = 0x41, 'A'. In
    // 80 41 the second byte is masked to its low six bits, giving 1. A three-byte lead with one
    // byte left falls back to the two-byte form: (0xE3 & 0x1F) << 6 is 0xC0, which has no code and
    // becomes '?'.
    const Case cases[] = {
        {"Ab\t", {'A', 'b', '\t'}},
        {"\xC3\xA9", {'?'}},         // U+00E9: no CP932 code
        {"\xE3\x80\x80", {0x8140}},  // ideographic space
        {"ミム中", {0x837E, 0x8380, 0x9286}},
        {"\xEF\xBD\xB1", {0xB1}},  // half-width katakana: one byte
        {"\xC1\x81", {'A'}},       // overlong form of 'A'
        {"\x80"
         "A",
         {1}},                        // stray continuation starts a 2-byte form
        {"\xF0\x9F\x98\x80", {'?'}},  // U+1F600
        {"x\xE3\x80", {'x', '?'}},    // cut short at the end: U+00C0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8_to_font_codes(c.text), c.codes);
    }
}

TEST_F(FontCodes, EmptyMapDrawsEveryNonAsciiCharacterAsQuestionMark)
{
    player.cp932_map.clear();
    // ASCII does not need the map, so 'a' stays. The five bytes after it are two characters and
    // give two question marks, so the replacement is per character and not per byte.
    EXPECT_EQ(utf8_to_font_codes("a\xE3\x80\x80\xC3\xA9"), (std::vector<uint16_t>{'a', '?', '?'}));
}

TEST(FontGlyph, CellsFollowTheCp932Layout)
{
    struct Case {
        uint16_t code;
        bool has;
        SDL_Rect cell;
    };
    // A single-byte code sits in row 0 at column code - 32, 8 wide in a 16-wide slot: 'A' is 65 -
    // 32 = 33. For two-byte codes the lead picks the row and the trail the column. 0x7F is no
    // trail byte and its gap is closed, so 0x7E is column 62 and 0x80 column 63. Leads 0xA0 to
    // 0xDF are left out as well, so 0x9F is row 31 and 0xE0 row 32.
    const Case cases[] = {
        {0, false, {}},
        {31, false, {}},
        {32, true, {0, 0, 8, 16}},
        {'A', true, {16 * 33, 0, 8, 16}},
        {0xB1, true, {16 * 145, 0, 8, 16}},
        {255, true, {16 * 223, 0, 8, 16}},
        {0x8140, true, {0, 16, 16, 16}},
        {0x837E, true, {16 * 62, 48, 16, 16}},
        {0x8380, true, {16 * 63, 48, 16, 16}},
        {0x9FFC, true, {16 * 187, 16 * 31, 16, 16}},
        {0xE040, true, {0, 16 * 32, 16, 16}},
        {0x8040, true, {0, 0, 16, 16}},
        {0x7F40, false, {}},
        {0x813F, false, {}},
        {0xA040, false, {}},
        {0x0140, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SDL_Rect cell{-1, -1, -1, -1};
        ASSERT_EQ(font_glyph(c.code, cell), c.has);
        if (!c.has) continue;
        EXPECT_EQ(cell.x, c.cell.x);
        EXPECT_EQ(cell.y, c.cell.y);
        EXPECT_EQ(cell.w, c.cell.w);
        EXPECT_EQ(cell.h, c.cell.h);
    }
}

TEST_F(FontCodes, MeasureMatchesThePenAdvance)
{
    struct Case {
        const char* text;
        float scale;
        float width;
    };
    // Single-byte codes advance by 8 and two-byte codes by 16, both times the scale. The last
    // entry is (16 + 8) * 0.5 = 12. The tab counts 8 like a letter, and the shadow adds nothing to
    // the width.
    const Case cases[] = {
        {"Ab", 1, 16},     {"Ab\xE3\x80\x80", 1, 32}, {"\t", 1, 8}, {"Ab", 2, 32},
        {"", 1, 0},        {"\xC3\xA9", 1.5f, 12},  // '?' is single-byte
        {"中A", 0.5f, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(measure_text(c.text, c.scale), c.width);
    }
}

TEST(RoundedRect, OutlineRunsFromTheRightEdgeThroughTheFourArcs)
{
    const auto p = rounded_rect_outline(100, 200, 300, 80, 10);
    // Four arcs of nine points each make 36, and both ends of an arc are included. The straight
    // edges have no points of their own: they are the steps from 8 to 9, 17 to 18, 26 to 27 and
    // from 35 back to 0.
    ASSERT_EQ(p.size(), 36u);
    struct Case {
        size_t index;
        float x, y;
    };
    const Case cases[] = {{0, 400, 210},  {8, 390, 200},  {9, 110, 200},  {17, 100, 210},
                          {18, 100, 270}, {26, 110, 280}, {27, 390, 280}, {35, 400, 270}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_NEAR(p[c.index].x, c.x, 1e-3);
        EXPECT_NEAR(p[c.index].y, c.y, 1e-3);
    }
}

//-----------------------------------------------------------------------------
// With a renderer
//-----------------------------------------------------------------------------

using DrawTest = PlayerScreenTest;

TEST_F(DrawTest, ImagesAreCachedAndAFailureIsNeverRetried)
{
    const CachedImage* font = get_image("alpha_font.bmp");
    ASSERT_NE(font, nullptr);
    // 3584 is 224 slots of 16 pixels, one for each code from 32 to 255.
    EXPECT_EQ(font->width, 3584);
    EXPECT_EQ(font->height, 16 * FONT_SHEET_ROWS);
    EXPECT_EQ(get_image("alpha_font.bmp"), font);

    // The name is asked for before the file exists. The failure is stored as an entry of its own,
    // so putting the file in place afterwards changes nothing until the cache is cleared.
    EXPECT_EQ(get_image("late.bmp"), nullptr);
    ASSERT_FALSE(place_player_file(game.game, "kelvo/bmp/late.bmp", encode_bmp(desc_of(1, 1, 24, {1}))).empty());
    EXPECT_EQ(get_image("late.bmp"), nullptr);  // not read again
    EXPECT_EQ(player.image_cache.count("late.bmp"), 1u);

    // A top-down file keeps a positive height.
    ASSERT_FALSE(place_player_file(game.game, "kelvo/bmp/td.bmp", encode_bmp(desc_of(3, -5, 32, {}))).empty());
    const CachedImage* td = get_image("td.bmp");
    ASSERT_NE(td, nullptr);
    EXPECT_EQ(td->height, 5);
}

TEST_F(DrawTest, LanguageFolderReplacesAGameBitmap)
{
    const std::string lang = game.dir() + "/lang/en";
    PlayerGame override_game{"", lang};
    ASSERT_FALSE(place_player_file(override_game, "kelvo/bmp/backpic_B.bmp",
                                   encode_bmp(desc_of(1024, 768, 24, std::vector<uint32_t>(1024 * 768, 0x123456))))
                     .empty());
    // This comes before the test's first use of the picture, since a cached one is not read again
    // when the folder changes. The replacement is found because it lies under the same relative
    // path as in the game folder.
    player.lang_folder = lang;
    draw_image_piece("backpic_B.bmp", {0, 0, 1024, 768}, {0, 0, 1024, 768}, 255);
    EXPECT_EQ(pixel(500, 500), (Rgb{0x12, 0x34, 0x56}));
}

TEST_F(DrawTest, ImagePiecesFlipAndFade)
{
    ASSERT_FALSE(
        place_player_file(game.game, "kelvo/bmp/two.bmp", encode_bmp(desc_of(2, 1, 24, {0xFF0000, 0x0000FF}))).empty());
    clear({0, 0, 0});
    draw_image_piece("two.bmp", {0, 0, 2, 1}, {0, 0, 20, 10}, 255);
    draw_image_piece("two.bmp", {0, 0, 2, 1}, {0, 20, 20, 10}, 255, SDL_FLIP_HORIZONTAL);
    draw_image_piece("two.bmp", {0, 0, 2, 1}, {0, 40, 20, 10}, 128);
    draw_image_piece("missing.bmp", {0, 0, 2, 1}, {0, 60, 20, 10}, 255);
    // Each source pixel is stretched to 10 columns. The samples at 2 and 17 keep away from the
    // seam at 10, where a filtering scaler would mix the two colours.
    EXPECT_EQ(pixel(2, 5), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(17, 5), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel(2, 25), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel(17, 25), (Rgb{255, 0, 0}));
    EXPECT_COLOUR_NEAR(pixel(2, 45), blend({255, 0, 0}, 128, {0, 0, 0}));
    // A picture that is missing draws nothing and does not disturb the pieces around it.
    EXPECT_EQ(pixel(2, 65), (Rgb{0, 0, 0}));
}

TEST_F(DrawTest, TextDrawsItsShadowThenTheColouredGlyphs)
{
    const Rgb grey{100, 100, 100};
    // Black at alpha 178 over grey 100 leaves 100 * (1 - 178 / 255), about 30.
    const Rgb shadow = blend({0, 0, 0}, 178, grey);
    clear(grey);
    // 'A' is cell 33, 'B' cell 34 of row 0; the tab advances 8 and draws nothing.
    draw_text("A\tB", 100, 100, 1, text_colour(255, 255, 255));
    // In this test font the checked glyphs are painted from column 1 to 6 and from row 2 to 13 of
    // their cell. The shadow, moved by 1, therefore shows at (107, 114), and at (102, 103) it lies
    // under the glyph, which proves the order of drawing. 'B' starts at 116, behind 'A' and the
    // tab at 8 each.
    EXPECT_EQ(pixel(101, 102), font_cell_colour(33, 0));
    EXPECT_EQ(pixel(106, 113), font_cell_colour(33, 0));
    EXPECT_COLOUR_NEAR(pixel(107, 114), shadow);  // offset 1
    EXPECT_COLOUR_NEAR(pixel(102, 103), font_cell_colour(33, 0));
    EXPECT_EQ(pixel(112, 108), grey);
    EXPECT_EQ(pixel(117, 102), font_cell_colour(34, 0));
    EXPECT_EQ(pixel(100, 101), grey);

    // Colour modulation: the cell's blue (255) comes out as the text's blue.
    draw_text("A", 100, 300, 1, text_colour(255, 128, 60));
    EXPECT_COLOUR_NEAR(pixel(103, 305), modulate(font_cell_colour(33, 0), {255, 128, 60}));

    // Scale 2: cells 16 x 32, shadow offset 2.
    draw_text("A", 200, 200, 2, text_colour(255, 255, 255));
    // All distances double: column 1 and row 2 start at (202, 204), column 6 and row 13 end at
    // (213, 227), and the shadow reaches 2 further, to (215, 229).
    EXPECT_EQ(pixel(202, 204), font_cell_colour(33, 0));
    EXPECT_EQ(pixel(213, 227), font_cell_colour(33, 0));
    EXPECT_COLOUR_NEAR(pixel(215, 229), shadow);
    EXPECT_EQ(pixel(214, 203), grey);

    // Scale 0.5: the shadow still moves by a whole unit.
    ASSERT_TRUE(place_cp932_map(game.root(), BRAKMAR_SOURCE_DIR));
    // The ideographic space has no code without the map and would be drawn as '?', from row 0 of
    // the sheet.
    load_cp932_map();
    draw_text("\xE3\x80\x80", 400, 400, 0.5f, text_colour(255, 255, 255));  // 16-wide cell, row 1
    EXPECT_EQ(pixel(403, 403), font_cell_colour(0, 1));
    EXPECT_COLOUR_NEAR(pixel(404, 407), shadow);
    EXPECT_EQ(pixel(404, 409), grey);
}

TEST_F(DrawTest, RoundedRectFillsInsideItsArcs)
{
    clear({0, 0, 0});
    fill_rounded_rect(100, 100, 200, 100, 20, {255, 0, 0, 255});
    struct Case {
        int x, y;
        bool inside;
    };
    // The corner arcs have radius 20 around centres such as (120, 120). The point (108, 108) is
    // about 17 away and inside; (102, 102) is about 25.5 away and outside, though within the
    // bounding box. The pair near (300, 200) checks the opposite corner in the same way.
    const Case cases[] = {{200, 150, true}, {108, 108, true}, {102, 102, false}, {298, 150, true}, {301, 150, false},
                          {200, 101, true}, {200, 98, false}, {292, 192, true},  {298, 198, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(pixel(c.x, c.y), (c.inside ? Rgb{255, 0, 0} : Rgb{0, 0, 0}));
    }
    // A half-transparent fill exposes overlapping triangles: blended once, blue comes to about
    // 128, but blended twice it would be about 192.
    fill_rounded_rect(400, 100, 100, 100, 10, {0, 0, 255, 128});
    EXPECT_COLOUR_NEAR(pixel(450, 150), blend({0, 0, 255}, 128, {0, 0, 0}));  // blended once, fan edges included
    EXPECT_COLOUR_NEAR(pixel(450, 110), blend({0, 0, 255}, 128, {0, 0, 0}));
    EXPECT_COLOUR_NEAR(pixel(490, 150), blend({0, 0, 255}, 128, {0, 0, 0}));
}

TEST_F(DrawTest, ButtonHoverIsHalfOpenAndAClickPlaysNext2)
{
    struct Case {
        float x, y;
        bool hovered;
    };
    // The button covers x from 100 up to but not including 300, and y from 100 up to but not
    // including 150. Buttons that touch therefore cannot both be hovered at their shared edge.
    const Case cases[] = {{100, 100, true},  {299.5f, 149.5f, true}, {300, 120, false},
                          {150, 150, false}, {99.9f, 120, false},    {-1, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Both texts are cleared for each case, so that what an earlier hovered case left behind
        // is not taken for this one's.
        player.hovered_id.clear();
        player.tooltip_text.clear();
        move_mouse(c.x, c.y);
        player.mouse_clicked = false;
        EXPECT_FALSE(ui_button("b", "Label", 100, 100, 200, 50, "tip", false));
        EXPECT_EQ(player.hovered_id, c.hovered ? "b" : "");
        EXPECT_EQ(player.tooltip_text, c.hovered ? "tip" : "");
        // Hovering alone makes no sound. The second case expects none here although the first has
        // just played one, so sounds_started has to report just what began since its last call.
        EXPECT_EQ(sounds_started(), Sounds{});
        player.mouse_clicked = true;
        EXPECT_EQ(ui_button("b", "Label", 100, 100, 200, 50, "tip", false), c.hovered);
        EXPECT_EQ(sounds_started(), c.hovered ? Sounds{"next2.wav"} : Sounds{});
    }
}

TEST_F(DrawTest, ButtonSkinShowsItsTint)
{
    struct Case {
        const char* what;
        bool hovered;
        bool active;
        Rgb tint;
    };
    // Hover outranks the active state in the tint: the last case gets plain white like the first,
    // and its active state shows through the inset alone.
    const Case cases[] = {{"hovered", true, false, {255, 255, 255}},
                          {"plain", false, false, {215, 215, 225}},
                          {"active", false, true, {200, 235, 255}},
                          {"hovered active", true, true, {255, 255, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear({0, 0, 0});
        move_mouse(c.hovered ? 150.0f : -1.0f, c.hovered ? 110.0f : -1.0f);
        // The label is empty so that no glyph or shadow covers the sampled pixels.
        ui_button("b", "", 100, 100, 200, 50, "", c.active);
        // Above the active inset (which starts 0.18 h down).
        EXPECT_EQ(pixel(110, 102), modulate(BUTTON_LEFT_COLOUR, c.tint));
        EXPECT_EQ(pixel(200, 102), modulate(BUTTON_MIDDLE_COLOUR, c.tint));
        EXPECT_EQ(pixel(290, 102), modulate(BUTTON_RIGHT_COLOUR, c.tint));
        const Rgb middle = modulate(BUTTON_MIDDLE_COLOUR, c.tint);
        // With a height of 50 the inset starts 9 below the top, at y 109, so this point lies in
        // it. It is a light blue at alpha 60 laid over the skin after that has been tinted.
        EXPECT_COLOUR_NEAR(pixel(200, 125), c.active ? blend({120, 220, 255}, 60, middle) : middle);
    }
}

TEST_F(DrawTest, ButtonCapsKeepTheSkinProportion)
{
    clear({0, 0, 0});
    // 40 x 40: caps of 20, a middle of width 0.
    ui_button("b", "", 400, 400, 40, 40, "", false);
    const Rgb plain{215, 215, 225};
    // Each cap is half as wide as the button is high, so the left one ends at 419 and the right
    // one starts at 420 with nothing between them.
    EXPECT_EQ(pixel(419, 420), modulate(BUTTON_LEFT_COLOUR, plain));
    EXPECT_EQ(pixel(420, 420), modulate(BUTTON_RIGHT_COLOUR, plain));
    // Too narrow for its caps: the negative middle width becomes the piece's own 346.
    ui_button("c", "", 100, 500, 30, 104, "", false);
    // Caps of 52 leave a middle of 30 - 104 = -74. The piece's own width is used instead, from x
    // 152 to 498, far beyond the button's 30: 497 is its last column and 499 is clear of it.
    EXPECT_EQ(pixel(300, 550), modulate(BUTTON_MIDDLE_COLOUR, plain));
    EXPECT_EQ(pixel(497, 550), modulate(BUTTON_MIDDLE_COLOUR, plain));
    EXPECT_EQ(pixel(499, 550), (Rgb{0, 0, 0}));
}

TEST_F(DrawTest, ButtonLabelIsCentredAndYellowWhenHovered)
{
    clear({0, 0, 0});
    // The skin may already be in the cache, and deleting the file would then have no effect. Both
    // steps are needed to see the label on black.
    player.image_cache.clear();
    std::remove((game.root() + "/kelvo/bmp/buttons_A.bmp").c_str());  // label only
    ui_button("b", "AB", 100, 100, 100, 40, "", false);               // scale 1: x 142, y 112
    // The label is 16 wide and 16 high, so it starts at 100 + (100 - 16) / 2 = 142 and 100 + (40 -
    // 16) / 2 = 112. The first painted pixel of the glyph lies 1 further right and 2 down.
    EXPECT_EQ(pixel(143, 114), font_cell_colour(33, 0));
    EXPECT_EQ(pixel(151, 114), font_cell_colour(34, 0));
    EXPECT_EQ(pixel(142, 114), (Rgb{0, 0, 0}));
    move_mouse(101, 301);
    ui_button("b", "AB", 100, 300, 100, 44, "", false);  // scale 1.25: x 140, y 312
    // At scale 1.25 the label measures 20 by 20. The sampled pixel is 3 right and 6 down from its
    // corner, well inside the glyph, and the sheet's colour is multiplied by the yellow text
    // colour.
    EXPECT_EQ(pixel(143, 318), modulate(font_cell_colour(33, 0), {255, 255, 160}));
}

}  // namespace
