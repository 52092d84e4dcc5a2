// png.cpp - PNG encoding with stored (uncompressed) deflate blocks, and
// whole-file writing.
//
// Entry points: encode_png, append_be32, append_png_chunk, zlib_store,
// write_whole_file.
//
// The only process-wide state is the CRC-32 table, filled on first use.
#include "png.h"

#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// CRC-32 (reflected polynomial 0xEDB88320)
// ---------------------------------------------------------------------------

static uint32_t crc_table[256];
static bool crc_table_filled = false;

static void fill_crc_table()
{
    if (crc_table_filled) return;
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
    crc_table_filled = true;
}

static uint32_t update_crc(uint32_t crc, const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) crc = crc_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// ---------------------------------------------------------------------------
// Byte and chunk helpers
// ---------------------------------------------------------------------------

void append_be32(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.push_back(uint8_t(value >> 24));
    bytes.push_back(uint8_t(value >> 16));
    bytes.push_back(uint8_t(value >> 8));
    bytes.push_back(uint8_t(value));
}

void append_png_chunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& data)
{
    fill_crc_table();
    append_be32(png, uint32_t(data.size()));
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    uint32_t crc = update_crc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(type), 4);
    crc = update_crc(crc, data.data(), data.size());
    append_be32(png, ~crc);
}

// Adler-32; the modulo is taken every 5552 bytes (the largest run that cannot
// overflow), which gives the same value as taking it after every byte.
static uint32_t adler32(const uint8_t* data, size_t size)
{
    uint32_t a = 1, b = 0;
    while (size > 0) {
        const size_t run = size < 5552 ? size : 5552;
        for (size_t i = 0; i < run; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521u;
        b %= 65521u;
        data += run;
        size -= run;
    }
    return (b << 16) | a;
}

static void append_le16(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

std::vector<uint8_t> zlib_store(const uint8_t* data, size_t size)
{
    const size_t blocks = size == 0 ? 1 : (size + 65534) / 65535;
    std::vector<uint8_t> z;
    z.reserve(size + 5 * blocks + 6);
    z.push_back(0x78);  // deflate, 32 KiB window
    z.push_back(0x01);  // fastest level; the pair is a multiple of 31
    size_t pos = 0;
    do {
        const size_t left = size - pos;
        const uint32_t len = uint32_t(left < 65535 ? left : 65535);
        const bool last = pos + len >= size;
        z.push_back(last ? 1 : 0);  // BFINAL, block type 00 (stored)
        append_le16(z, len);
        append_le16(z, ~len & 0xFFFFu);
        z.insert(z.end(), data + pos, data + pos + len);
        pos += len;
        if (last) break;
    } while (true);
    append_be32(z, adler32(data, size));
    return z;
}

// ---------------------------------------------------------------------------
// PNG
// ---------------------------------------------------------------------------

std::vector<uint8_t> encode_png(const uint8_t* pixels, int32_t width, int32_t height,
                                int32_t channels, bool bottom_up)
{
    fill_crc_table();
    // A PNG needs at least one pixel; IDAT must fit a chunk length (2^31 - 1).
    if (pixels == nullptr || width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return {};
    const uint64_t row_bytes = uint64_t(width) * uint64_t(channels);
    const uint64_t raw_size = (row_bytes + 1) * uint64_t(height);
    const uint64_t blocks = (raw_size + 65534) / 65535;
    if (raw_size + 5 * blocks + 6 > 0x7FFFFFFFull) return {};

    std::vector<uint8_t> raw;
    raw.reserve(size_t(raw_size));
    for (int32_t r = 0; r < height; ++r) {
        const int32_t source_row = bottom_up ? height - 1 - r : r;
        const uint8_t* row = pixels + uint64_t(source_row) * row_bytes;
        raw.push_back(0);  // filter type: none
        raw.insert(raw.end(), row, row + row_bytes);
    }
    std::vector<uint8_t> idat = zlib_store(raw.data(), raw.size());
    std::vector<uint8_t>().swap(raw);

    std::vector<uint8_t> ihdr;
    append_be32(ihdr, uint32_t(width));
    append_be32(ihdr, uint32_t(height));
    ihdr.push_back(8);                       // bit depth
    ihdr.push_back(channels == 4 ? 6 : 2);  // truecolour with alpha / truecolour
    ihdr.push_back(0);                       // compression method
    ihdr.push_back(0);                       // filter method
    ihdr.push_back(0);                       // no interlace

    static const uint8_t SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> png;
    png.reserve(idat.size() + 57);
    png.insert(png.end(), SIGNATURE, SIGNATURE + 8);
    append_png_chunk(png, "IHDR", ihdr);
    append_png_chunk(png, "IDAT", idat);
    append_png_chunk(png, "IEND", std::vector<uint8_t>());
    return png;
}

// ---------------------------------------------------------------------------
// Whole files
// ---------------------------------------------------------------------------

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = true;
    if (!bytes.empty()) ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fflush(file) != 0 || std::ferror(file)) ok = false;  // buffered bytes must reach the file too
    if (std::fclose(file) != 0) ok = false;
    return ok;
}
