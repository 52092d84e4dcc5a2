// png.cpp - PNG encoding with stored (uncompressed) deflate blocks, and
// whole-file writing.
//
// Entry points: encode_png (append_png), png_file_size, append_be32, append_png_chunk,
// zlib_store, write_whole_file.
//
// The only process-wide state is the CRC-32 table, filled on first use.
#include "png.h"

#include <cstdio>
#include <cstring>
#include <mutex>

// ---------------------------------------------------------------------------
// CRC-32 (reflected polynomial 0xEDB88320)
// ---------------------------------------------------------------------------

static uint32_t crc_table[256];

// Filled once; the flag makes concurrent first calls (exports on worker
// threads) wait for the one that fills it.
static void fill_crc_table()
{
    static std::once_flag filled;
    std::call_once(filled, [] {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            crc_table[n] = c;
        }
    });
}

static uint32_t update_crc(uint32_t crc, const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) crc = crc_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// CRC-32 combination: over GF(2), appending n zero bytes to a message is a
// fixed linear map of its (pre-complement) CRC register, a 32 x 32 bit
// matrix kept as 32 columns. With M the map of `n` zero bytes,
// crc(A followed by B) = M crc(A) xor crc(B) when B has n bytes.
static uint32_t gf2_times(const uint32_t* matrix, uint32_t vector)
{
    uint32_t sum = 0;
    for (int i = 0; vector != 0; ++i, vector >>= 1)
        if (vector & 1) sum ^= matrix[i];
    return sum;
}

// out = a after b (out may not alias the inputs).
static void gf2_product(uint32_t* out, const uint32_t* a, const uint32_t* b)
{
    for (int n = 0; n < 32; ++n) out[n] = gf2_times(a, b[n]);
}

// The map of `bytes` zero bytes, by repeated squaring of the one-byte map.
static void zero_bytes_operator(uint32_t* out, uint64_t bytes)
{
    uint32_t base[32], next[32];
    base[0] = 0xEDB88320u;  // one zero bit: shift right, fold the polynomial in
    for (int n = 1; n < 32; ++n) base[n] = 1u << (n - 1);
    for (int k = 0; k < 3; ++k) {  // eight zero bits
        gf2_product(next, base, base);
        std::memcpy(base, next, sizeof base);
    }
    for (int n = 0; n < 32; ++n) out[n] = 1u << n;  // identity
    while (bytes != 0) {
        if (bytes & 1) {
            gf2_product(next, base, out);
            std::memcpy(out, next, sizeof next);
        }
        bytes >>= 1;
        if (bytes != 0) {
            gf2_product(next, base, base);
            std::memcpy(base, next, sizeof base);
        }
    }
}

// The stored CRC-32 of a byte run. A long run is cut into eight equal lanes
// whose byte-by-byte table walks run side by side (eight independent chains
// in eight registers, so the processor overlaps them); the lane CRCs are then
// combined and the few bytes left over run through the table at the end.
static uint32_t chunk_crc(const uint8_t* data, size_t size)
{
    if (size < 4096) return ~update_crc(0xFFFFFFFFu, data, size);
    const size_t lane = size / 8;
    const uint8_t* p0 = data;
    const uint8_t* p1 = p0 + lane;
    const uint8_t* p2 = p1 + lane;
    const uint8_t* p3 = p2 + lane;
    const uint8_t* p4 = p3 + lane;
    const uint8_t* p5 = p4 + lane;
    const uint8_t* p6 = p5 + lane;
    const uint8_t* p7 = p6 + lane;
    uint32_t c0 = 0xFFFFFFFFu, c1 = c0, c2 = c0, c3 = c0, c4 = c0, c5 = c0, c6 = c0, c7 = c0;
    for (size_t i = 0; i < lane; ++i) {
        c0 = crc_table[(c0 ^ p0[i]) & 0xFF] ^ (c0 >> 8);
        c1 = crc_table[(c1 ^ p1[i]) & 0xFF] ^ (c1 >> 8);
        c2 = crc_table[(c2 ^ p2[i]) & 0xFF] ^ (c2 >> 8);
        c3 = crc_table[(c3 ^ p3[i]) & 0xFF] ^ (c3 >> 8);
        c4 = crc_table[(c4 ^ p4[i]) & 0xFF] ^ (c4 >> 8);
        c5 = crc_table[(c5 ^ p5[i]) & 0xFF] ^ (c5 >> 8);
        c6 = crc_table[(c6 ^ p6[i]) & 0xFF] ^ (c6 >> 8);
        c7 = crc_table[(c7 ^ p7[i]) & 0xFF] ^ (c7 >> 8);
    }
    uint32_t shift[32];
    zero_bytes_operator(shift, lane);
    const uint32_t lanes[7] = {~c1, ~c2, ~c3, ~c4, ~c5, ~c6, ~c7};
    uint32_t total = ~c0;
    for (uint32_t c : lanes) total = gf2_times(shift, total) ^ c;
    return ~update_crc(~total, data + 8 * lane, size - 8 * lane);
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

bool append_png(std::vector<uint8_t>& out, const uint8_t* pixels, int32_t width, int32_t height,
                int32_t channels, bool bottom_up)
{
    fill_crc_table();
    const uint64_t file_size = png_file_size(width, height, channels);
    if (pixels == nullptr || file_size == 0) return false;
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
    out.reserve(out.size() + size_t(file_size));  // raw + 5 * blocks + 63
    out.insert(out.end(), SIGNATURE, SIGNATURE + 8);
    append_png_chunk(out, "IHDR", ihdr);

    // IDAT is written in place: the zlib stream goes straight into the file
    // bytes, row by row (filter byte 0, then the row), and its CRC is taken
    // over the chunk type and data where they stand.
    append_be32(out, uint32_t(idat_size));
    const size_t type_at = out.size();
    out.insert(out.end(), {'I', 'D', 'A', 'T'});
    StoredStreamWriter writer(out, raw_size);
    const uint8_t filter_none = 0;
    for (int32_t r = 0; r < height; ++r) {
        const int32_t source_row = bottom_up ? height - 1 - r : r;
        writer.put(&filter_none, 1);
        writer.put(pixels + uint64_t(source_row) * row_bytes, size_t(row_bytes));
    }
    writer.finish();
    append_be32(out, chunk_crc(out.data() + type_at, out.size() - type_at));

    append_png_chunk(out, "IEND", std::vector<uint8_t>());
    return true;
}

std::vector<uint8_t> encode_png(const uint8_t* pixels, int32_t width, int32_t height,
                                int32_t channels, bool bottom_up)
{
    std::vector<uint8_t> png;
    if (!append_png(png, pixels, width, height, channels, bottom_up)) return {};
    return png;
}

// ---------------------------------------------------------------------------
// Whole files
// ---------------------------------------------------------------------------

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return write_whole_file(path, bytes.data(), bytes.size());
}

bool write_whole_file(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = true;
    if (size > 0) ok = std::fwrite(data, 1, size, file) == size;
    if (std::fflush(file) != 0 || std::ferror(file)) ok = false;  // buffered bytes must reach the file too
    if (std::fclose(file) != 0) ok = false;
    return ok;
}
