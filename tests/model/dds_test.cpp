// dds_test.cpp - the DDS decoder and the tex-folder search.
//
// Decoder cases are checked against hand-worked values and, for random
// images, against PIL's independent DDS reader.
#include "model/dds.h"
#include "tests/common/command.h"
#include "tests/common/dds_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Empties and recreates a folder under the build tree, so files left by an earlier run cannot
// affect a result. Each test passes its own name, which also matters for the search tests: the tex
// folder found for a model folder is remembered for the life of the process, so a shared folder
// would let one test see another's answer.
fs::path fresh_dir(const std::string& name)
{
    fs::path dir = fs::path(BRAKMAR_BINARY_DIR) / "test_tmp" / "dds" / name;
    std::error_code ec;
    // The error_code form does not throw, and a folder that is not there yet is no error; a folder
    // that cannot be created still throws on the next line.
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

// Three bytes are no valid DDS file, but the search tests look only at which names exist.
// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only, not the
// test that called it.
void touch(const fs::path& p) { ASSERT_TRUE(write_fixture_bytes(p.string(), {1, 2, 3})); }

// Compares field by field so that the reject tests notice any partial change. A field added to
// Texture has to be added here and to sample_texture, or a change to it goes unseen.
bool same_texture(const Texture& a, const Texture& b)
{
    return a.name == b.name && a.flags == b.flags && a.width == b.width && a.height == b.height &&
           a.base_width == b.base_width && a.base_height == b.base_height && a.colour_set_paths == b.colour_set_paths &&
           a.mdl_pixels == b.mdl_pixels && a.keep_mdl_mask == b.keep_mdl_mask && a.rgba == b.rgba;
}

// Gives each field that same_texture compares a recognisable value, so that clearing or
// overwriting one shows up. The sizes agree with each other: 2 x 1 pixels make 8 rgba bytes, and
// the mask has one byte for every four of mdl_pixels.
Texture sample_texture()
{
    Texture t;
    t.name             = "skin.bmp";
    t.flags            = 0x40;
    t.width            = 2;
    t.height           = 1;
    t.base_width       = 2;
    t.base_height      = 1;
    t.colour_set_paths = {"a.dds", "b.dds"};
    t.mdl_pixels       = {1, 2, 3, 4, 5, 6, 7, 8};
    t.keep_mdl_mask    = {1, 0};
    t.rgba             = {9, 9, 9, 9, 8, 8, 8, 8};
    return t;
}

// The four RGBA bytes at column x, row y. Rows are packed without padding, so pixel (3, 3) of a
// 4-wide image starts at (3 * 4 + 3) * 4 = 60. x and y must lie inside the image, as nothing here
// tests them.
std::vector<uint8_t> pixel(const Texture& t, int x, int y)
{
    size_t at = (static_cast<size_t>(y) * t.width + x) * 4;
    return std::vector<uint8_t>(t.rgba.begin() + at, t.rgba.begin() + at + 4);
}

// Deterministic bytes for the cross-checks.
std::vector<uint8_t> noise(size_t count, uint32_t seed)
{
    std::vector<uint8_t> out(count);
    uint32_t s = seed;
    for (auto& b : out) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on each platform.
        // The byte is taken from the top because the low bits of such a generator repeat after
        // very short periods.
        s = s * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(s >> 24);
    }
    return out;
}

}  // namespace

//-----------------------------------------------------------------------------
// Tex-folder search
//-----------------------------------------------------------------------------

TEST(FindDds, SearchesUpwardsAndFallsBackToLowerCase)
{
    fs::path root = fresh_dir("upwards");
    fs::path tex  = root / "quellmark" / "tex";
    fs::create_directories(tex);
    // The tex folder hangs off root, four levels above the folder of this model, so a hit proves
    // that the search climbs.
    fs::path model = root / "tarnhold" / "models" / "player" / "x" / "x.mdl";
    fs::create_directories(model.parent_path());
    touch(tex / "Skin.dds");
    touch(tex / "other.dds");

    EXPECT_EQ(find_dds_for_texture(model.string(), "dir/Skin.BMP"), (tex / "Skin.dds").string());
    // Folders are cut at backslashes as well as slashes. There is no Other.dds, so the lower-case
    // name is tried next; this relies on a file system that tells case apart.
    EXPECT_EQ(find_dds_for_texture(model.string(), "dir\\sub\\Other.bmp"), (tex / "other.dds").string());
    EXPECT_EQ(find_dds_for_texture(model.string(), "missing.bmp"), "");
    EXPECT_EQ(find_dds_for_texture(model.string(), ""), "");
    // Without its folder and extension this name is empty, so there is nothing to look for.
    EXPECT_EQ(find_dds_for_texture(model.string(), "dir/.bmp"), "");

    // With the exact spelling gone, the same request has to fall back to skin.dds. The cached
    // folder does not get in the way, because only the folder is remembered and not the files in
    // it.
    fs::remove(tex / "Skin.dds");
    touch(tex / "skin.dds");
    EXPECT_EQ(find_dds_for_texture(model.string(), "dir/Skin.BMP"), (tex / "skin.dds").string());
}

TEST(FindDds, CachesTheTexFolderPerModelFolder)
{
    fs::path root = fresh_dir("cache");
    fs::path tex  = root / "quellmark" / "tex";
    fs::create_directories(tex);
    touch(tex / "a.dds");
    fs::path folder = root / "tarnhold" / "models" / "m";
    fs::create_directories(folder);
    // This first call runs the search and fills the cache for the folder.
    EXPECT_EQ(find_dds_for_texture((folder / "one.mdl").string(), "a.bmp"), (tex / "a.dds").string());

    // A nearer tex folder made later is not seen: the search ran once.
    fs::path nearer = folder / "quellmark" / "tex";
    fs::create_directories(nearer);
    touch(nearer / "a.dds");
    // A different model in the same folder gets the remembered answer, which shows that the cache
    // goes by folder and not by model file.
    EXPECT_EQ(find_dds_for_texture((folder / "two.mdl").string(), "a.bmp"), (tex / "a.dds").string());

    // Which DDS files exist is asked again on every call.
    touch(tex / "b.dds");
    EXPECT_EQ(find_dds_for_texture((folder / "one.mdl").string(), "b.bmp"), (tex / "b.dds").string());
}

TEST(FindDds, CachesAMissingTexFolderToo)
{
    fs::path root   = fresh_dir("none");
    fs::path folder = root / "lonely";
    fs::create_directories(folder);
    // The build tree has no quellmark/tex above it.
    EXPECT_EQ(find_dds_for_texture((folder / "x.mdl").string(), "a.bmp"), "");
    fs::create_directories(root / "quellmark" / "tex");
    touch(root / "quellmark" / "tex" / "a.dds");
    // The tex folder now exists one level above the model, yet the answer stays empty: a search
    // that found nothing is remembered like one that succeeded.
    EXPECT_EQ(find_dds_for_texture((folder / "x.mdl").string(), "a.bmp"), "");
}

TEST(FindDds, NamesThatCouldLeaveTheTexFolderAreNotUsed)
{
    fs::path root = fresh_dir("unsafe");
    fs::path tex  = root / "quellmark" / "tex";
    fs::create_directories(tex);
    fs::path model = root / "m" / "x.mdl";
    fs::create_directories(model.parent_path());
    // These files carry exactly the names that careless handling would ask for. "...bmp" without
    // its extension is "..", and adding .dds gives "...dds". As the files exist, an empty answer
    // can only mean that the name was refused.
    touch(tex / "C:skin.dds");
    touch(tex / "...dds");
    touch(tex / "skin.dds");

    struct Case {
        const char* name;
        const char* expect;
    };
    const Case cases[] = {
        {"C:skin.bmp", ""},  // drive prefix
        {"...bmp", ""},      // ".." once the extension goes
        {"..", ""},
        {"../../skin.bmp", "skin.dds"},  // folders dropped: a file name only
        {"..\\..\\skin.bmp", "skin.dds"},
    };
    for (const Case& c : cases) {
        // An empty expectation stands for no result; joining it to tex would give the folder's
        // path instead.
        std::string expect = *c.expect ? (tex / c.expect).string() : std::string();
        EXPECT_EQ(find_dds_for_texture(model.string(), c.name), expect) << c.name;
    }
}

//-----------------------------------------------------------------------------
// Block decoding
//-----------------------------------------------------------------------------

TEST(DecodeDds, Dxt1FourAndThreeColourModes)
{
    // indices: pixel i takes colour i % 4
    const uint32_t idx = 0xE4E4E4E4u;
    struct Case {
        uint16_t c0, c1;
        uint8_t expect[4][4];
    };
    // A larger first colour selects four colours, with thirds between the ends: 255 gives 170 and
    // 85. Otherwise, equal ends included, the third colour is the average and the fourth is
    // transparent black. In the last row 0x0841 holds 1, 2 and 1, and 255 / 31 and 2 * 255 / 63
    // both truncate to 8; the thirds then truncate to 5 and 2.
    const Case cases[] = {
        {0xFFFF, 0x0000, {{255, 255, 255, 255}, {0, 0, 0, 255}, {170, 170, 170, 255}, {85, 85, 85, 255}}},
        {0x0000, 0xFFFF, {{0, 0, 0, 255}, {255, 255, 255, 255}, {127, 127, 127, 255}, {0, 0, 0, 0}}},
        {0xF800, 0xF800, {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 0, 0}}},
        {0x07E0, 0x001F, {{0, 255, 0, 255}, {0, 0, 255, 255}, {0, 170, 85, 255}, {0, 85, 170, 255}}},
        {0x0841, 0x0000, {{8, 8, 8, 255}, {0, 0, 0, 255}, {5, 5, 5, 255}, {2, 2, 2, 255}}},
    };
    for (const Case& c : cases) {
        Texture t;
        ASSERT_TRUE(decode_dds_into_texture(make_dds_compressed("DXT1", 4, 4, make_dxt1_block(c.c0, c.c1, idx)), t));
        ASSERT_EQ(t.rgba.size(), 64u);
        for (int i = 0; i < 16; i++) {
            std::vector<uint8_t> want(c.expect[i % 4], c.expect[i % 4] + 4);
            // Pixels run left to right, then down, so pixel 6 is column 2 of row 1 and takes
            // colour 2.
            EXPECT_EQ(pixel(t, i % 4, i / 4), want) << std::hex << c.c0 << " " << c.c1 << " pixel " << i;
        }
    }
}

TEST(DecodeDds, Dxt5AlphaLists)
{
    struct Case {
        uint8_t a0, a1;
        uint8_t expect[8];
    };
    // With a0 above a1 the six values between are sevenths: (6 * 255 + 0) / 7 gives 218. Otherwise
    // four values are fifths, in steps of 51 here, and indices 6 and 7 are fixed at 0 and 255.
    // Equal ends belong to the second mode, as the last row shows.
    const Case cases[] = {
        {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
    };
    for (const Case& c : cases) {
        uint8_t indices[16];
        // Sixteen pixels walk through the eight indices twice, so each entry of the list is read
        // in both halves of the block.
        for (int i = 0; i < 16; i++) indices[i] = static_cast<uint8_t>(i % 8);
        std::vector<uint8_t> block  = make_dxt5_alpha(c.a0, c.a1, indices);
        std::vector<uint8_t> colour = make_dxt1_block(0x0000, 0xFFFF, 0);  // colour 0 everywhere
        // The alpha half comes first in a DXT5 block and the colour half second.
        block.insert(block.end(), colour.begin(), colour.end());
        Texture t;
        ASSERT_TRUE(decode_dds_into_texture(make_dds_compressed("DXT5", 4, 4, block), t));
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(t.rgba[i * 4 + 3], c.expect[i % 8])
                << static_cast<int>(c.a0) << "/" << static_cast<int>(c.a1) << " pixel " << i;
            EXPECT_EQ(t.rgba[i * 4 + 0], 0);  // four-colour mode even with c0 <= c1: no transparent black
        }
    }
}

TEST(DecodeDds, Dxt3AlphaNibbles)
{
    std::vector<uint8_t> block;
    // The low nibble belongs to the earlier pixel: for k = 3 the byte is 0x76, giving pixel 6 the
    // value 6 and pixel 7 the value 7.
    for (int k = 0; k < 8; k++)
        block.push_back(static_cast<uint8_t>(((2 * k + 1) << 4) | (2 * k)));     // pixel i gets nibble i
    std::vector<uint8_t> colour = make_dxt1_block(0x0000, 0xFFFF, 0x55555555u);  // colour 1
    block.insert(block.end(), colour.begin(), colour.end());
    Texture t;
    ASSERT_TRUE(decode_dds_into_texture(make_dds_compressed("DXT3", 4, 4, block), t));
    for (int i = 0; i < 16; i++) {
        // Four bits widen to eight by a factor of 17, so 0 stays 0 and 15 becomes 255.
        EXPECT_EQ(t.rgba[i * 4 + 3], i * 17) << i;
        EXPECT_EQ(t.rgba[i * 4 + 0], 255) << i;
    }
}

TEST(DecodeDds, EdgeBlocksAreCropped)
{
    // 5 x 3: two blocks; left one colour 0 (white), right one colour 1 (black).
    std::vector<uint8_t> data  = make_dxt1_block(0xFFFF, 0x0000, 0x00000000u);
    std::vector<uint8_t> right = make_dxt1_block(0xFFFF, 0x0000, 0x55555555u);
    data.insert(data.end(), right.begin(), right.end());
    ASSERT_EQ(data.size(), 16u);
    Texture t;
    ASSERT_TRUE(decode_dds_into_texture(make_dds_compressed("DXT1", 5, 3, data), t));
    ASSERT_EQ(t.width, 5);
    ASSERT_EQ(t.height, 3);
    ASSERT_EQ(t.rgba.size(), 5u * 3u * 4u);
    // Columns 0 to 3 come from the left block and column 4 from the right one. The fourth row of
    // both blocks and the last three columns of the right block fall outside the image and must
    // not spill into the next row.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) EXPECT_EQ(t.rgba[(y * 5 + x) * 4], x < 4 ? 255 : 0) << x << "," << y;
}

//-----------------------------------------------------------------------------
// Uncompressed pixels
//-----------------------------------------------------------------------------

TEST(DecodeDds, UncompressedMasks)
{
    // Masks are listed as red, green, blue, alpha and apply to the pixel read low byte first. The
    // bytes 10, 20, 30, 40 form 0x281E140A, whose red mask picks 0x1E, or 30; the expected output
    // therefore starts 30, 20, 10, 40.
    const uint32_t bgra[4]                = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    const std::vector<uint8_t> file_bytes = {10, 20, 30, 40, 50, 60, 70, 80};  // B, G, R, A twice

    Texture with_alpha;
    ASSERT_TRUE(decode_dds_into_texture(make_dds_uncompressed(2, 1, 32, bgra, true, file_bytes), with_alpha));
    EXPECT_EQ(with_alpha.rgba, (std::vector<uint8_t>{30, 20, 10, 40, 70, 60, 50, 80}));

    Texture without_flag;
    // The alpha mask is still set here, but without the alpha flag it is ignored and the pixels
    // come out opaque.
    ASSERT_TRUE(decode_dds_into_texture(make_dds_uncompressed(2, 1, 32, bgra, false, file_bytes), without_flag));
    EXPECT_EQ(without_flag.rgba, (std::vector<uint8_t>{30, 20, 10, 255, 70, 60, 50, 255}));

    // 24 bits, 5:6:5 masks: each channel scaled to 0..255; a zero mask reads 255.
    const uint32_t rgb565[4]      = {0xF800u, 0x07E0u, 0x001Fu, 0};
    // Three pixels of three bytes: 0x00FFFF fills all masks, 0x000800 has a red field of 1, which
    // scales to 255 / 31 = 8, and 0x000841 has fields 1, 2 and 1, which all come to 8.
    const std::vector<uint8_t> px = {0xFF, 0xFF, 0x00, 0x00, 0x08, 0x00, 0x41, 0x08, 0x00};
    Texture t565;
    ASSERT_TRUE(decode_dds_into_texture(make_dds_uncompressed(3, 1, 24, rgb565, false, px), t565));
    EXPECT_EQ(t565.rgba, (std::vector<uint8_t>{255, 255, 255, 255, 8, 0, 0, 255, 8, 8, 8, 255}));

    // A blue mask of 0 and a 24-bit wide red mask.
    const uint32_t odd[4]          = {0x00FFFFFFu, 0, 0, 0};
    const std::vector<uint8_t> px2 = {0xFF, 0xFF, 0x7F};  // 0x7FFFFF * 255 / 0xFFFFFF = 127
    Texture todd;
    // The alpha flag is set although the alpha mask is 0; the zero mask decides, and alpha reads
    // 255 just like green and blue.
    ASSERT_TRUE(decode_dds_into_texture(make_dds_uncompressed(1, 1, 24, odd, true, px2), todd));
    EXPECT_EQ(todd.rgba, (std::vector<uint8_t>{127, 255, 255, 255}));
}

//-----------------------------------------------------------------------------
// Rejects and the stored size
//-----------------------------------------------------------------------------

TEST(DecodeDds, RejectsLeaveTheTextureUnchanged)
{
    const uint32_t bgra[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    const std::vector<uint8_t> block(8, 0);
    // The valid file from which several bad ones are made by a single change each. The last lines
    // of the test decode it, which shows that those rejections come from the change and not from
    // the base.
    std::vector<uint8_t> good = make_dds_compressed("DXT1", 4, 4, block);

    // A DDS header is 128 bytes with its magic, so this is one byte short of it.
    std::vector<uint8_t> short_header(good.begin(), good.begin() + 127);
    std::vector<uint8_t> bad_magic = good;
    bad_magic[3]                   = 'X';
    std::vector<uint8_t> one_short(good.begin(), good.end() - 1);
    // 2 x 2 pixels of 4 bytes need 16 bytes; this has 15.
    std::vector<uint8_t> rgb_one_short = make_dds_uncompressed(2, 2, 32, bgra, true, std::vector<uint8_t>(15, 0));
    std::vector<uint8_t> no_rgb_flag   = make_dds_uncompressed(1, 1, 32, bgra, true, std::vector<uint8_t>(4, 0));
    // Byte 80 is the low byte of the pixel format flags. The value 1 keeps the alpha bit and
    // clears the RGB bit, while the masks and the data stay valid.
    no_rgb_flag[80]                    = 0x1;

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Rows about a size or format carry at least as much data as the size calls for, so short data
    // cannot be the cause of the rejection. Width 8193, for example, rounds up to 2049 blocks of 8
    // bytes.
    const Case cases[] = {
        {"empty", {}},
        {"127 bytes", short_header},
        {"no magic", bad_magic},
        {"DX10", make_dds_compressed("DX10", 4, 4, std::vector<uint8_t>(64, 0))},
        {"DXT2", make_dds_compressed("DXT2", 4, 4, std::vector<uint8_t>(64, 0))},
        {"width 0", make_dds_compressed("DXT1", 0, 4, block)},
        {"height 0", make_dds_compressed("DXT1", 4, 0, block)},
        {"width 8193", make_dds_compressed("DXT1", 8193, 4, std::vector<uint8_t>(2049 * 8, 0))},
        {"height 8193", make_dds_uncompressed(1, 8193, 32, bgra, true, std::vector<uint8_t>(8193 * 4, 0))},
        {"blocks one short", one_short},
        {"pixels one short", rgb_one_short},
        {"16 bits", make_dds_uncompressed(1, 1, 16, bgra, true, std::vector<uint8_t>(4, 0))},
        {"no RGB flag", no_rgb_flag},
    };
    for (const Case& c : cases) {
        Texture t = sample_texture();
        EXPECT_FALSE(decode_dds_into_texture(c.bytes, t)) << c.what;
        // Being refused is not enough: a caller keeps using the texture it passed in, so each
        // field must still hold its old value.
        EXPECT_TRUE(same_texture(t, sample_texture())) << c.what;
    }
    Texture t = sample_texture();
    EXPECT_TRUE(decode_dds_into_texture(good, t));
}

TEST(DecodeDds, BaseSizeIsKeptOrFilled)
{
    struct Case {
        int w, h, bw, bh;
        int expect_bw, expect_bh;
    };
    // Columns are the old size, the old base size and the expected base size; the DDS is 8 x 4
    // throughout. A base side already set wins, then the old side, then the DDS side. In the last
    // row the width is 0 and becomes 8, while the height keeps 12.
    const Case cases[] = {
        {256, 256, 256, 256, 256, 256},  // the .mdl size stays
        {0, 0, 0, 0, 8, 4},              // nothing yet: the DDS size
        {16, 32, 0, 0, 16, 32},          // unset base: the old size
        {0, 12, 0, 0, 8, 12},            // each side on its own
    };
    for (const Case& c : cases) {
        Texture t;
        t.width       = c.w;
        t.height      = c.h;
        t.base_width  = c.bw;
        t.base_height = c.bh;
        // Old pixels of the old size, so the rgba check below shows that they are replaced and not
        // appended to.
        t.rgba.assign(static_cast<size_t>(c.w) * c.h * 4, 7);
        t.name  = "keep";
        t.flags = 0x20;
        // 8 x 4 pixels are two blocks, hence 16 bytes.
        ASSERT_TRUE(decode_dds_into_texture(make_dds_compressed("DXT1", 8, 4, std::vector<uint8_t>(16, 0)), t));
        EXPECT_EQ(t.width, 8);
        EXPECT_EQ(t.height, 4);
        EXPECT_EQ(t.rgba.size(), 8u * 4u * 4u);
        EXPECT_EQ(t.base_width, c.expect_bw);
        EXPECT_EQ(t.base_height, c.expect_bh);
        EXPECT_EQ(t.name, "keep");
        EXPECT_EQ(t.flags, 0x20);
    }
}

TEST(LoadDds, ReadsTheFileAndRejectsMissingOnes)
{
    fs::path dir               = fresh_dir("load");
    std::vector<uint8_t> bytes = make_dds_compressed("DXT1", 4, 4, make_dxt1_block(0xFFFF, 0, 0));
    ASSERT_TRUE(write_fixture_bytes((dir / "w.dds").string(), bytes));
    // This file exists but has no bytes, so the loop below covers a read that yields nothing as
    // well as a file that cannot be opened.
    ASSERT_TRUE(write_fixture_bytes((dir / "empty.dds").string(), {}));

    Texture t;
    ASSERT_TRUE(load_dds_into_texture((dir / "w.dds").string(), t));
    EXPECT_EQ(t.width, 4);
    EXPECT_EQ(pixel(t, 3, 3), (std::vector<uint8_t>{255, 255, 255, 255}));

    for (const char* name : {"missing.dds", "empty.dds"}) {
        Texture u = sample_texture();
        EXPECT_FALSE(load_dds_into_texture((dir / name).string(), u)) << name;
        EXPECT_TRUE(same_texture(u, sample_texture())) << name;
    }
}

//-----------------------------------------------------------------------------
// Independent decoder: PIL
//-----------------------------------------------------------------------------

// PIL expands 5:6:5 by bit replication; the truncating 255/31 and 255/63
// scaling here differs from that by at most 1, and so do the colours
// interpolated from them. Alpha and uncompressed pixels match exactly.
TEST(DecodeDds, MatchesPilOnRandomImages)
{
    fs::path dir           = fresh_dir("pil");
    const uint32_t bgra[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    const uint32_t bgr[4]  = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
    // bytes_per_unit is the size of a block when code is set and of a pixel when it is empty. An
    // empty code selects the uncompressed writer.
    struct Case {
        const char* name;
        const char* code;
        uint32_t w, h;
        int bytes_per_unit;
        int tolerance;
    };
    const Case cases[] = {
        {"dxt1_64", "DXT1", 64, 64, 8, 1},  {"dxt1_13x7", "DXT1", 13, 7, 8, 1},  {"dxt3_24x20", "DXT3", 24, 20, 16, 1},
        {"dxt5_64", "DXT5", 64, 64, 16, 1}, {"dxt5_9x17", "DXT5", 9, 17, 16, 1}, {"rgba32_7x5", "", 7, 5, 4, 0},
        {"rgb24_6x3", "", 6, 3, 3, 0},
    };
    std::string script  = "import sys\nfrom PIL import Image\n"
                          "for p in sys.argv[1:]:\n"
                          "    im = Image.open(p + '.dds'); im.load()\n"
                          "    open(p + '.rgba', 'wb').write(im.convert('RGBA').tobytes())\n";
    // The shell receives the script inside double quotes, so its Python must keep to single quotes
    // and avoid $ and backquotes.
    std::string command = "/usr/bin/python3 -c \"" + script + "\"";
    std::vector<Texture> ours;
    uint32_t seed = 1;
    for (const Case& c : cases) {
        std::vector<uint8_t> file;
        if (*c.code) {
            // Partial blocks count as whole ones: 13 x 7 gives 4 x 2 = 8 blocks, or 64 bytes of
            // DXT1. The seed goes up with each case, so no two images start from the same noise.
            size_t units = static_cast<size_t>((c.w + 3) / 4) * ((c.h + 3) / 4);
            file         = make_dds_compressed(c.code, c.w, c.h, noise(units * c.bytes_per_unit, seed++));
        } else {
            file = make_dds_uncompressed(c.w, c.h, c.bytes_per_unit * 8, c.bytes_per_unit == 4 ? bgra : bgr,
                                         c.bytes_per_unit == 4,
                                         noise(static_cast<size_t>(c.w) * c.h * c.bytes_per_unit, seed++));
        }
        ASSERT_TRUE(write_fixture_bytes((dir / (std::string(c.name) + ".dds")).string(), file));
        Texture t;
        ASSERT_TRUE(decode_dds_into_texture(file, t)) << c.name;
        // Kept in the order of cases, because the comparison loop pairs the two lists by index.
        ours.push_back(t);
        command += " " + shell_quote((dir / c.name).string());
    }
    // One Python run converts all the images, and each result lands beside its input as a .rgba
    // file. The test needs /usr/bin/python3 with PIL; a missing module or an unreadable image
    // makes the exit code non-zero and stops the test here.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (size_t k = 0; k < ours.size(); k++) {
        const Case& c = cases[k];
        std::ifstream in(dir / (std::string(c.name) + ".rgba"), std::ios::binary);
        std::vector<uint8_t> pil((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Must hold before the loop below, which uses one index for both buffers.
        ASSERT_EQ(pil.size(), ours[k].rgba.size()) << c.name;
        int worst               = 0;
        size_t alpha_mismatches = 0;
        for (size_t i = 0; i < pil.size(); i++) {
            int d = std::abs(static_cast<int>(pil[i]) - static_cast<int>(ours[k].rgba[i]));
            // Every fourth byte is alpha and is counted on any difference, so the colour tolerance
            // of 1 cannot hide an alpha error. For the other bytes only the largest difference in
            // the image is kept.
            if (i % 4 == 3) alpha_mismatches += d != 0;
            else worst = std::max(worst, d);
        }
        EXPECT_EQ(alpha_mismatches, 0u) << c.name;
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
}
