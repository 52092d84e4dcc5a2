// png.cpp - PNG encoding with stored (uncompressed) deflate blocks, and
// whole-file writing.
//
// Entry points: encode_png, png_file_size, append_be32, append_png_chunk,
// zlib_store, write_whole_file.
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

// CRC-32 combination (as in zlib's crc32_combine): the CRC of A followed by B
// from crc(A), crc(B) and the length of B, by applying len(B) zero bytes to
// crc(A) through repeated squaring of the one-bit shift operator over GF(2).
static uint32_t gf2_times(const uint32_t* matrix, uint32_t vector)
{
    uint32_t sum = 0;
    for (int i = 0; vector != 0; ++i, vector >>= 1)
        if (vector & 1) sum ^= matrix[i];
    return sum;
}

static void gf2_square(uint32_t* square, const uint32_t* matrix)
{
    for (int n = 0; n < 32; ++n) square[n] = gf2_times(matrix, matrix[n]);
}

static uint32_t combine_crc(uint32_t crc_a, uint32_t crc_b, uint64_t length_b)
{
    if (length_b == 0) return crc_a;
    uint32_t even[32], odd[32];
    odd[0] = 0xEDB88320u;  // the operator of one zero bit
    for (int n = 1; n < 32; ++n) odd[n] = 1u << (n - 1);
    gf2_square(even, odd);  // two zero bits
    gf2_square(odd, even);  // four zero bits
    do {  // one zero byte first, then doubling
        gf2_square(even, odd);
        if (length_b & 1) crc_a = gf2_times(even, crc_a);
        length_b >>= 1;
        if (length_b == 0) break;
        gf2_square(odd, even);
        if (length_b & 1) crc_a = gf2_times(odd, crc_a);
        length_b >>= 1;
    } while (length_b != 0);
    return crc_a ^ crc_b;
}

// The stored CRC-32 of a byte run. A long run is cut into eight lanes whose
// byte-by-byte table walks run side by side (independent chains, so the
// processor overlaps them); the lane CRCs are then combined.
static uint32_t chunk_crc(const uint8_t* data, size_t size)
{
    constexpr size_t LANES = 8;
    if (size < 4096) return ~update_crc(0xFFFFFFFFu, data, size);
    const size_t lane = size / LANES;
    uint32_t crc[LANES];
    for (size_t k = 0; k < LANES; ++k) crc[k] = 0xFFFFFFFFu;
    for (size_t i = 0; i < lane; ++i)
        for (size_t k = 0; k < LANES; ++k) crc[k] = crc_table[(crc[k] ^ data[k * lane + i]) & 0xFF] ^ (crc[k] >> 8);
    const size_t tail = size - LANES * lane;  // the last lane also takes the remainder
    crc[LANES - 1] = update_crc(crc[LANES - 1], data + LANES * lane, tail);
    uint32_t total = ~crc[0];
    for (size_t k = 1; k < LANES; ++k) total = combine_crc(total, ~crc[k], k + 1 < LANES ? lane : lane + tail);
    return total;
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
    const size_t type_at = png.size() - 4;
    png.insert(png.end(), data.begin(), data.end());
    append_be32(png, chunk_crc(png.data() + type_at, 4 + data.size()));
}

// Writes a zlib stream of stored deflate blocks piece by piece straight into
// `out`: the 2 header bytes, blocks of 65535 bytes (the last one shorter, or
// one empty last block for no data), then the Adler-32. The total size must
// be known up front to mark the last block.
struct StoredStreamWriter {
    std::vector<uint8_t>& out;
    uint64_t total;          // bytes of data the stream will carry
    uint64_t written = 0;
    uint32_t block_left = 0;
    uint32_t a = 1, b = 0;   // Adler-32 sums
    uint32_t unreduced = 0;  // bytes summed since the last modulo

    StoredStreamWriter(std::vector<uint8_t>& o, uint64_t size) : out(o), total(size)
    {
        out.push_back(0x78);  // deflate, 32 KiB window
        out.push_back(0x01);  // fastest level; the pair is a multiple of 31
        if (total == 0) start_block();
    }

    void start_block()
    {
        const uint64_t left = total - written;
        const uint32_t len = uint32_t(left < 65535 ? left : 65535);
        out.push_back(written + len >= total ? 1 : 0);  // BFINAL, block type 00 (stored)
        out.push_back(uint8_t(len));
        out.push_back(uint8_t(len >> 8));
        out.push_back(uint8_t(~len));
        out.push_back(uint8_t(~len >> 8));
        block_left = len;
    }

    // Adler-32 with the modulo taken every 5552 bytes (the longest run that
    // cannot overflow): the same value as taking it after every byte.
    void sum(const uint8_t* data, size_t size)
    {
        while (size > 0) {
            size_t run = 5552 - unreduced;
            if (run > size) run = size;
            for (size_t i = 0; i < run; ++i) {
                a += data[i];
                b += a;
            }
            unreduced += uint32_t(run);
            if (unreduced == 5552) {
                a %= 65521u;
                b %= 65521u;
                unreduced = 0;
            }
            data += run;
            size -= run;
        }
    }

    void put(const uint8_t* data, size_t size)
    {
        sum(data, size);
        while (size > 0) {
            if (block_left == 0) start_block();
            const size_t n = size < block_left ? size : block_left;
            out.insert(out.end(), data, data + n);
            block_left -= uint32_t(n);
            written += n;
            data += n;
            size -= n;
        }
    }

    void finish()
    {
        a %= 65521u;
        b %= 65521u;
        append_be32(out, (b << 16) | a);
    }
};

static uint64_t stored_stream_size(uint64_t size)
{
    const uint64_t blocks = size == 0 ? 1 : (size + 65534) / 65535;
    return 2 + 5 * blocks + size + 4;
}

std::vector<uint8_t> zlib_store(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> z;
    z.reserve(size_t(stored_stream_size(size)));
    StoredStreamWriter writer(z, size);
    if (size > 0) writer.put(data, size);
    writer.finish();
    return z;
}

// ---------------------------------------------------------------------------
// PNG
// ---------------------------------------------------------------------------

uint64_t png_file_size(int32_t width, int32_t height, int32_t channels)
{
    // A PNG needs at least one pixel; IDAT must fit a chunk length (2^31 - 1).
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return 0;
    const uint64_t raw_size = (uint64_t(width) * uint64_t(channels) + 1) * uint64_t(height);
    const uint64_t idat_size = stored_stream_size(raw_size);
    if (idat_size > 0x7FFFFFFFull) return 0;
    return idat_size + 57;  // signature 8, IHDR 25, IDAT 12 + data, IEND 12
}

std::vector<uint8_t> encode_png(const uint8_t* pixels, int32_t width, int32_t height,
                                int32_t channels, bool bottom_up)
{
    fill_crc_table();
    const uint64_t file_size = png_file_size(width, height, channels);
    if (pixels == nullptr || file_size == 0) return {};
    const uint64_t row_bytes = uint64_t(width) * uint64_t(channels);
    const uint64_t raw_size = (row_bytes + 1) * uint64_t(height);  // the image data stream
    const uint64_t idat_size = stored_stream_size(raw_size);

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
    png.reserve(size_t(file_size));  // raw + 5 * blocks + 63
    png.insert(png.end(), SIGNATURE, SIGNATURE + 8);
    append_png_chunk(png, "IHDR", ihdr);

    // IDAT is written in place: the zlib stream goes straight into the file
    // bytes, row by row (filter byte 0, then the row), and its CRC is taken
    // over the chunk type and data where they stand.
    append_be32(png, uint32_t(idat_size));
    const size_t type_at = png.size();
    png.insert(png.end(), {'I', 'D', 'A', 'T'});
    StoredStreamWriter writer(png, raw_size);
    const uint8_t filter_none = 0;
    for (int32_t r = 0; r < height; ++r) {
        const int32_t source_row = bottom_up ? height - 1 - r : r;
        writer.put(&filter_none, 1);
        writer.put(pixels + uint64_t(source_row) * row_bytes, size_t(row_bytes));
    }
    writer.finish();
    append_be32(png, chunk_crc(png.data() + type_at, png.size() - type_at));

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
