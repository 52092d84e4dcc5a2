// png_test.cpp - encode_png byte layout, stored blocks and CRCs, checked
// against pngcheck and an independent decoder (PIL and zlib in Python), and
// write_whole_file.
#include "base/files.h"
#include "model/png.h"

#include "export_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace export_checks;

namespace {

// Checks the PNG writer at byte level and through outside tools, then the file writer it is paired
// with. pattern makes repeatable pixel data, encode_png turns it into a file image in memory, and
// the tests walk that image at fixed offsets: the signature at 0, IHDR at 8, IDAT at 33 and its
// data at 41. expected_png_size and bitwise_crc work out sizes and checksums separately from the
// encoder, so an error there is not repeated here. The decoder test writes its cases to a scratch
// folder and passes only if pngcheck and the Python script both exit with 0.
uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | static_cast<uint32_t>(b[at + 3]);
}

// A xorshift generator: the same size and seed give the same bytes on each run. The + 1 gives seed
// 0 a non-zero start, since a xorshift state of 0 would stay 0 and fill the buffer with zeros.
std::vector<uint8_t> pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

// Each row has one filter byte before its pixels, and each stored block adds a 5-byte header. The
// fixed 63 bytes are the signature 8, IHDR 25, the IDAT frame 12, the zlib header 2, Adler-32 4
// and IEND 12. One RGBA pixel: raw 5, one block, 5 + 5 + 63 = 73.
uint64_t expected_png_size(int w, int h, int channels)
{
    const uint64_t raw    = (static_cast<uint64_t>(w) * static_cast<uint64_t>(channels) + 1) * static_cast<uint64_t>(h);
    // Rounds up to whole blocks of 65535 bytes. Empty data still needs one block, because a
    // deflate stream must contain a last block.
    const uint64_t blocks = raw == 0 ? 1 : (raw + 65534) / 65535;
    return raw + 5 * blocks + 63;
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

TEST(EncodePng, OnePixelRgbaIsSeventyThreeBytes)
{
    const uint8_t pixel[4]         = {10, 20, 30, 40};
    const std::vector<uint8_t> png = encode_png(pixel, 1, 1, 4, false);
    ASSERT_EQ(png.size(), 73u);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_TRUE(std::equal(signature, signature + 8, png.begin()));
    // IHDR: length 13, width 1, height 1, depth 8, colour type 6, 0, 0, 0.
    EXPECT_EQ(be32(png, 8), 13u);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(be32(png, 16), 1u);
    EXPECT_EQ(be32(png, 20), 1u);
    const uint8_t ihdr_tail[5] = {8, 6, 0, 0, 0};
    EXPECT_TRUE(std::equal(ihdr_tail, ihdr_tail + 5, png.begin() + 24));
    // IDAT: 78 01, last stored block of LEN 5, the row, Adler-32.
    EXPECT_EQ(be32(png, 33), 2u + 5 + 5 + 4);
    EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
    // After 78 01 come the last-block flag, LEN 5 and its complement FFFA, both low byte first,
    // then filter byte 0 and the pixel. Adler-32 sums the bytes from 1: 1 + 0 + 10 + 20 + 30 + 40
    // = 101 = 0x65, and the running sums 1, 12, 43, 104, 205 end at 0xCD.
    const uint8_t idat[16] = {0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 0, 10, 20, 30, 40, 0x00, 0xCD, 0x00, 0x65};
    EXPECT_TRUE(std::equal(idat, idat + 16, png.begin() + 41));
    // IEND with its well-known CRC.
    const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_TRUE(std::equal(iend, iend + 12, png.end() - 12));
}

TEST(EncodePng, StoredBlocksSplitAt65535Bytes)
{
    // Image data is (width * channels + 1) * height bytes.
    const struct {
        int width, height, channels;
        size_t raw;
        std::vector<size_t> block_lengths;
    } table[] = {
        {21844, 1, 3, 65533, {65533}},
        {28, 771, 3, 65535, {65535}},
        {1, 13107, 4, 65535, {65535}},
        {1, 16384, 3, 65536, {65535, 1}},
        {300, 250, 4, 300250, {65535, 65535, 65535, 65535, 38110}},
    };
    for (const auto& c : table) {
        const std::vector<uint8_t> pixels =
            pattern(static_cast<size_t>(c.width) * static_cast<size_t>(c.channels) * static_cast<size_t>(c.height),
                    static_cast<uint32_t>(c.width));
        const std::vector<uint8_t> png = encode_png(pixels.data(), c.width, c.height, c.channels, false);
        // Checks the table row itself, so a mistyped size is not mistaken for an encoder error.
        ASSERT_EQ((static_cast<size_t>(c.width) * static_cast<size_t>(c.channels) + 1) * static_cast<size_t>(c.height),
                  c.raw);
        ASSERT_EQ(png.size(), expected_png_size(c.width, c.height, c.channels)) << c.width << "x" << c.height;
        std::vector<size_t> lengths;
        size_t at = 41 + 2;  // first block header, after 78 01
        // Follows the chain of block headers as a decoder would: flag byte, length, complement,
        // then a jump over the data. A wrong length would land on a pixel byte, which the
        // assertion on the flag stops in most cases.
        while (true) {
            const size_t len  = static_cast<size_t>(png[at + 1]) | static_cast<size_t>(png[at + 2]) << 8;
            const size_t nlen = static_cast<size_t>(png[at + 3]) | static_cast<size_t>(png[at + 4]) << 8;
            EXPECT_EQ(len ^ 0xFFFF, nlen);
            ASSERT_TRUE(png[at] == 0 || png[at] == 1);
            lengths.push_back(len);
            const bool last = png[at] == 1;
            at += 5 + len;
            if (last) break;
        }
        EXPECT_EQ(lengths, c.block_lengths) << c.width << "x" << c.height;
        EXPECT_EQ(at + 4 + 4, png.size() - 12);  // Adler-32 and the IDAT CRC, then IEND
    }
}

// CRC-32 bit by bit, without a table.
uint32_t bitwise_crc(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

TEST(EncodePng, ChunkCrcOfEveryLength)
{
    std::vector<size_t> sizes = {0, 1, 2, 3, 100, 4091, 65539, 100003, 1 << 20};
    for (size_t n = 4088; n < 4112; ++n) sizes.push_back(n);  // around the lane split, every remainder
    for (size_t n : sizes) {
        const std::vector<uint8_t> data = pattern(n, static_cast<uint32_t>(n));
        std::vector<uint8_t> chunk;
        append_png_chunk(chunk, "tEXt", data);
        ASSERT_EQ(chunk.size(), n + 12);
        EXPECT_EQ(be32(chunk, 0), static_cast<uint32_t>(n));
        // The CRC covers the chunk type and the data but not the length field, so the first 4
        // bytes and the CRC itself are left out.
        std::vector<uint8_t> covered(chunk.begin() + 4, chunk.end() - 4);
        EXPECT_EQ(be32(chunk, n + 8), bitwise_crc(covered)) << n;
    }
}

TEST(EncodePng, EmptyImageDataIsOneEmptyLastBlock)
{
    // A null pointer is valid here because the size is 0. The Adler-32 of no bytes is 1, hence the
    // final 00 00 00 01.
    const std::vector<uint8_t> z    = zlib_store(nullptr, 0);
    const std::vector<uint8_t> want = {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(z, want);
}

TEST(EncodePng, InvalidSizesGiveNoFile)
{
    const uint8_t pixel[4] = {};
    // Each row breaks one rule: a zero or negative side, a channel count other than 3 or 4, or no
    // pixels. The answer is an empty vector, which callers can tell from a real file because that
    // has at least a signature.
    const struct {
        const uint8_t* pixels;
        int w, h, channels;
    } cases[] = {
        {pixel, 0, 0, 4},  {pixel, 0, 5, 4}, {pixel, 5, 0, 3}, {pixel, -1, 1, 4},
        {pixel, 1, -1, 4}, {pixel, 1, 1, 2}, {pixel, 1, 1, 5}, {nullptr, 1, 1, 4},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(encode_png(c.pixels, c.w, c.h, c.channels, false).empty())
            << c.w << "x" << c.h << "x" << c.channels;
}

TEST(EncodePng, ColourTypeAndRowOrder)
{
    const std::vector<uint8_t> rgb    = pattern(4 * 3 * 3, 5);
    const std::vector<uint8_t> top    = encode_png(rgb.data(), 4, 3, 3, false);
    const std::vector<uint8_t> bottom = encode_png(rgb.data(), 4, 3, 3, true);
    EXPECT_EQ(top[25], 2);  // colour type of 3 channels
    EXPECT_EQ(top[24], 8);  // bit depth
    EXPECT_NE(top, bottom);
    // Bottom-up: the image's first row is the buffer's last.
    const size_t data = 41 + 2 + 5;
    // Rows are 4 * 3 = 12 bytes, so the last of the three is bytes 24 to 35.
    EXPECT_TRUE(std::equal(rgb.begin() + 24, rgb.begin() + 36, bottom.begin() + static_cast<long>(data) + 1));
    // One row: both orders give the same file.
    EXPECT_EQ(encode_png(rgb.data(), 12, 1, 3, false), encode_png(rgb.data(), 12, 1, 3, true));
}

// ---------------------------------------------------------------------------
// Independent decoders
// ---------------------------------------------------------------------------

TEST(EncodePng, PngcheckAndPythonDecodeTheExactPixels)
{
    const std::string dir = scratch_dir("png_decode");
    const struct {
        int w, h, channels;
        bool bottom_up;
    } cases[] = {
        {1, 1, 4, false},     {1, 1, 3, true}, {3, 5, 3, false},
        {3, 5, 3, true},      {7, 2, 4, true}, {300, 250, 4, false},  // several stored blocks
        {21845, 1, 3, false},                                         // image data of 65536 bytes: two blocks
        {640, 103, 3, true},
    };
    std::string files;
    std::string list;
    int i = 0;
    for (const auto& c : cases) {
        // The case number is the seed, so the images differ and a mix-up between files would show.
        const std::vector<uint8_t> pixels =
            pattern(static_cast<size_t>(c.w) * static_cast<size_t>(c.h) * static_cast<size_t>(c.channels),
                    static_cast<uint32_t>(i));
        const std::vector<uint8_t> png = encode_png(pixels.data(), c.w, c.h, c.channels, c.bottom_up);
        ASSERT_EQ(png.size(), expected_png_size(c.w, c.h, c.channels));
        const std::string base = dir + "/case" + std::to_string(i);
        ASSERT_TRUE(write_whole_file(base + ".png", png));
        // The raw file keeps the rows in buffer order. For bottom-up cases that is the reverse of
        // the image, which is why the flag goes into the list.
        write_bytes(base + ".raw", pixels.data(), pixels.size());
        files += " " + shell_quote(base + ".png");
        list += base + " " + std::to_string(c.w) + " " + std::to_string(c.h) + " " + std::to_string(c.channels) + " " +
                (c.bottom_up ? "1" : "0") + "\n";
        ++i;
    }
    // One run takes all the files, so a single bad one makes the status non-zero; the output tells
    // which.
    const CommandResult pngcheck = run_command("pngcheck" + files);
    EXPECT_EQ(pngcheck.status, 0) << pngcheck.output;
    write_text(dir + "/cases.txt", list);
    const CommandResult decode = run_command("/usr/bin/python3 " + shell_quote(tool_path("png_check.py")) + " " +
                                             shell_quote(dir + "/cases.txt"));
    EXPECT_EQ(decode.status, 0) << decode.output;
}

// ---------------------------------------------------------------------------
// write_whole_file
// ---------------------------------------------------------------------------

TEST(WriteWholeFile, WritesReplacesAndReportsFailure)
{
    const std::string dir            = scratch_dir("write_whole_file");
    const std::vector<uint8_t> bytes = pattern(100000, 3);
    ASSERT_TRUE(write_whole_file(dir + "/a.bin", bytes));
    EXPECT_EQ(read_bytes(dir + "/a.bin"), bytes);
    // Three bytes over 100000: reading back exactly three shows that no tail of the old file
    // remains.
    ASSERT_TRUE(write_whole_file(dir + "/a.bin", {1, 2, 3}));  // truncates
    EXPECT_EQ(read_bytes(dir + "/a.bin"), std::vector<uint8_t>({1, 2, 3}));
    // No bytes to write is still a success and must leave a file of size 0.
    ASSERT_TRUE(write_whole_file(dir + "/empty.bin", {}));
    EXPECT_TRUE(std::filesystem::exists(dir + "/empty.bin"));
    EXPECT_EQ(std::filesystem::file_size(dir + "/empty.bin"), 0u);

    // The parent folder does not exist. The call must report failure and not create it.
    EXPECT_FALSE(write_whole_file(dir + "/missing/a.bin", bytes));
    EXPECT_FALSE(write_whole_file(dir, bytes));  // a folder
    // A full device: the bytes cannot all reach the file, even when the
    // write call itself only buffers them.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(write_whole_file("/dev/full", {1, 2, 3}));
        // The larger buffer may fail during the write itself, where the three bytes above may fail
        // only on flush or close.
        EXPECT_FALSE(write_whole_file("/dev/full", bytes));
    }
}

}  // namespace
