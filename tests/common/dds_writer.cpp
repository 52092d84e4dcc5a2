// dds_writer.cpp - synthetic DDS files for tests and benchmarks.
#include "tests/common/dds_writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

// Builds DDS files in memory and saves byte vectors to disk. The file makers start from the same
// 128-byte header and append their payload as given, without comparing its length to the width and
// height, so the caller must keep them in step. The two block makers return 8-byte pieces for a
// caller to join into a compressed payload. Integers are split into bytes, lowest first, so the
// result does not depend on the host's byte order; the helper overwrites in place and needs at + 4
// bytes to exist already.
static void put_le32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    bytes[at + 0] = static_cast<uint8_t>(v & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    bytes[at + 2] = static_cast<uint8_t>((v >> 16) & 0xFF);
    bytes[at + 3] = static_cast<uint8_t>((v >> 24) & 0xFF);
}

std::vector<uint8_t> make_dds_header(uint32_t width, uint32_t height, uint32_t pf_flags, const char fourcc[4],
                                     uint32_t bits, const uint32_t masks[4])
{
    // The zero fill is the value of each field not set below. Offsets count from the start of the
    // file, so they include the 4 magic bytes.
    std::vector<uint8_t> bytes(128, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    put_le32(bytes, 4, 124);     // header size
    put_le32(bytes, 8, 0x1007);  // caps, height, width, pixel format
    put_le32(bytes, 12, height);
    put_le32(bytes, 16, width);
    put_le32(bytes, 76, 32);  // pixel-format size
    put_le32(bytes, 80, pf_flags);
    // Copies exactly four characters, so the code needs no terminator; null leaves the field zero.
    if (fourcc) std::memcpy(bytes.data() + 84, fourcc, 4);
    put_le32(bytes, 88, bits);
    if (masks)
        for (int k = 0; k < 4; k++) put_le32(bytes, 92 + 4 * k, masks[k]);
    put_le32(bytes, 108, 0x1000);  // caps: texture
    return bytes;
}

std::vector<uint8_t> make_dds_compressed(const char fourcc[4], uint32_t width, uint32_t height,
                                         const std::vector<uint8_t>& blocks)
{
    std::vector<uint8_t> bytes = make_dds_header(width, height, 0x4, fourcc, 0, nullptr);
    bytes.insert(bytes.end(), blocks.begin(), blocks.end());
    return bytes;
}

std::vector<uint8_t> make_dds_uncompressed(uint32_t width, uint32_t height, uint32_t bits, const uint32_t masks[4],
                                           bool alpha_flag, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> bytes = make_dds_header(width, height, 0x40 | (alpha_flag ? 0x1u : 0u), nullptr, bits, masks);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

std::vector<uint8_t> make_dds_rgba32(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba)
{
    // Red sits in bits 16 to 23, which is byte 2 of a little-endian pixel; that is why the loop
    // swaps bytes 0 and 2.
    static const uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    std::vector<uint8_t> pixels(rgba.size());
    // The bound skips an incomplete last pixel, whose bytes stay zero in the output.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        pixels[i + 0] = rgba[i + 2];
        pixels[i + 1] = rgba[i + 1];
        pixels[i + 2] = rgba[i + 0];
        pixels[i + 3] = rgba[i + 3];
    }
    return make_dds_uncompressed(width, height, 32, masks, true, pixels);
}

std::vector<uint8_t> solid_rgba(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Widening before the multiplication keeps the product from wrapping at 32 bits where size_t
    // is wider.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i + 0] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return rgba;
}

std::vector<uint8_t> make_dds_solid(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return make_dds_rgba32(width, height, solid_rgba(width, height, r, g, b, a));
}

std::vector<uint8_t> make_dxt1_block(uint16_t c0, uint16_t c1, uint32_t indices)
{
    std::vector<uint8_t> bytes(8, 0);
    bytes[0] = static_cast<uint8_t>(c0 & 0xFF);
    bytes[1] = static_cast<uint8_t>(c0 >> 8);
    bytes[2] = static_cast<uint8_t>(c1 & 0xFF);
    bytes[3] = static_cast<uint8_t>(c1 >> 8);
    put_le32(bytes, 4, indices);
    return bytes;
}

std::vector<uint8_t> make_dxt5_alpha(uint8_t a0, uint8_t a1, const uint8_t indices[16])
{
    std::vector<uint8_t> bytes(8, 0);
    bytes[0]       = a0;
    bytes[1]       = a1;
    uint64_t field = 0;
    // Index i takes bits 3i to 3i + 2, so index 2 covers bits 6 to 8 and straddles two bytes.
    // Packing into one 48-bit number first avoids handling those splits; the mask stops a large
    // index from spilling into its neighbour.
    for (int i = 0; i < 16; i++) field |= static_cast<uint64_t>(indices[i] & 7) << (3 * i);
    for (int k = 0; k < 6; k++) bytes[2 + k] = static_cast<uint8_t>((field >> (8 * k)) & 0xFF);
    return bytes;
}

bool write_fixture_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // An error here is not tested, because opening the file then fails and reports it.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector may have a null data pointer, so fwrite is skipped; the result is an empty
    // file and success.
    size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    bool ok        = written == bytes.size();
    // The close comes first in the expression so that it runs even after a short write. It also
    // flushes, so a late write error still returns false.
    ok             = (std::fclose(f) == 0) && ok;
    return ok;
}
