// png.cpp - PNG encoding with stored (uncompressed) deflate blocks.
//
// Entry points: encode_png (put_png), png_file_size, append_be32, append_png_chunk,
// zlib_store.
//
// No process-wide state: the CRC-32 tables are constants (checksums.cpp), so
// any number of encodes may run at once.
#include "png.h"

#include "checksums.h"

#include <cstdio>
#include <cstring>
#include <utility>

// ---------------------------------------------------------------------------
// Byte and chunk helpers
// ---------------------------------------------------------------------------

static void put_be32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

void append_be32(std::vector<uint8_t>& bytes, uint32_t value)
{
    uint8_t be[4];
    put_be32(be, value);
    bytes.insert(bytes.end(), be, be + 4);
}

// The stored CRC-32 of a chunk's type and data.
static uint32_t chunk_crc(const char type[4], const uint8_t* data, size_t size)
{
    const uint32_t crc = crc32_update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(type), 4);
    return ~crc32_update(crc, data, size);
}

static void put_chunk(ByteSink& sink, const char type[4], const uint8_t* data, size_t size)
{
    uint8_t* head = sink_room(sink, 8);
    put_be32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    sink_put(sink, data, size);
    put_be32(sink_room(sink, 4), chunk_crc(type, data, size));
}

void append_png_chunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& data)
{
    append_be32(png, static_cast<uint32_t>(data.size()));
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    append_be32(png, chunk_crc(type, data.data(), data.size()));
}

// ---------------------------------------------------------------------------
// Stored deflate blocks
// ---------------------------------------------------------------------------

static uint64_t stored_block_count(uint64_t size) { return size == 0 ? 1 : (size + 65534) / 65535; }

static uint64_t stored_stream_size(uint64_t size) { return 2 + 5 * stored_block_count(size) + size + 4; }

// The 5-byte header of a stored block of `len` bytes.
static void put_stored_header(uint8_t* at, uint32_t len, bool last)
{
    at[0] = last ? 1 : 0;  // BFINAL, block type 00 (stored)
    at[1] = static_cast<uint8_t>(len);
    at[2] = static_cast<uint8_t>(len >> 8);
    at[3] = static_cast<uint8_t>(~len);
    at[4] = static_cast<uint8_t>(~len >> 8);
}

std::vector<uint8_t> zlib_store(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> z;
    z.reserve(static_cast<size_t>(stored_stream_size(size)));
    z.push_back(0x78);  // deflate, 32 KiB window
    z.push_back(0x01);  // fastest level; the pair is a multiple of 31
    size_t at = 0;
    do {
        const size_t len = size - at < 65535 ? size - at : 65535;
        uint8_t header[5];
        put_stored_header(header, static_cast<uint32_t>(len), at + len >= size);
        z.insert(z.end(), header, header + 5);
        z.insert(z.end(), data + at, data + at + len);
        at += len;
    } while (at < size);
    append_be32(z, adler32_update(1, data, size));
    return z;
}

// ---------------------------------------------------------------------------
// PNG
// ---------------------------------------------------------------------------

uint64_t png_file_size(int32_t width, int32_t height, int32_t channels)
{
    // A PNG needs at least one pixel; IDAT must fit a chunk length (2^31 - 1).
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return 0;
    const uint64_t raw_size =
        (static_cast<uint64_t>(width) * static_cast<uint64_t>(channels) + 1) * static_cast<uint64_t>(height);
    const uint64_t idat_size = stored_stream_size(raw_size);
    if (idat_size > 0x7FFFFFFFull) return 0;
    return idat_size + 57;  // signature 8, IHDR 25, IDAT 12 + data, IEND 12
}

// The image data stream (filter byte 0, then the row, for every row), read
// piece by piece.
struct ImageRows {
    const uint8_t* pixels;
    uint64_t row_bytes;
    int32_t height;
    bool bottom_up;
    int32_t row     = 0;  // output row being read
    uint64_t column = 0;  // bytes of it read, the filter byte included
};

static void read_image_data(ImageRows& rows, uint8_t* out, size_t size)
{
    while (size > 0) {
        if (rows.column == 0) {
            *out++ = 0;  // filter type: none
            --size;
            rows.column = 1;
            continue;
        }
        const int32_t source = rows.bottom_up ? rows.height - 1 - rows.row : rows.row;
        const uint64_t left  = rows.row_bytes + 1 - rows.column;
        const size_t n       = left < size ? static_cast<size_t>(left) : size;
        std::memcpy(out, rows.pixels + static_cast<uint64_t>(source) * rows.row_bytes + (rows.column - 1), n);
        out += n;
        size -= n;
        rows.column += n;
        if (rows.column == rows.row_bytes + 1) {
            rows.column = 0;
            ++rows.row;
        }
    }
}

bool put_png(ByteSink& sink, const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, bool bottom_up)
{
    if (pixels == nullptr || png_file_size(width, height, channels) == 0) return false;
    const uint64_t row_bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(channels);
    const uint64_t raw_size  = (row_bytes + 1) * static_cast<uint64_t>(height);
    const uint64_t idat_size = stored_stream_size(raw_size);

    static const uint8_t SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    sink_put(sink, SIGNATURE, 8);
    uint8_t ihdr[13];
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr + 4, static_cast<uint32_t>(height));
    ihdr[8]  = 8;                      // bit depth
    ihdr[9]  = channels == 4 ? 6 : 2;  // truecolour with alpha / truecolour
    ihdr[10] = 0;                      // compression method
    ihdr[11] = 0;                      // filter method
    ihdr[12] = 0;                      // no interlace
    put_chunk(sink, "IHDR", ihdr, 13);

    // IDAT: the zlib stream one stored block at a time, each block's image
    // data gathered straight into the output and summed where it stands.
    uint8_t* head = sink_room(sink, 10);
    put_be32(head, static_cast<uint32_t>(idat_size));
    std::memcpy(head + 4, "IDAT", 4);
    head[8]        = 0x78;  // deflate, 32 KiB window
    head[9]        = 0x01;  // fastest level; the pair is a multiple of 31
    uint32_t crc   = crc32_update(0xFFFFFFFFu, head + 4, 6);
    uint32_t adler = 1;
    ImageRows rows{pixels, row_bytes, height, bottom_up};
    uint64_t done = 0;
    do {
        const uint64_t left = raw_size - done;
        const uint32_t len  = static_cast<uint32_t>(left < 65535 ? left : 65535);
        uint8_t* block      = sink_room(sink, 5 + static_cast<size_t>(len));
        put_stored_header(block, len, done + len >= raw_size);
        read_image_data(rows, block + 5, len);
        adler = adler32_update(adler, block + 5, len);
        crc   = crc32_update(crc, block, 5 + static_cast<size_t>(len));
        done += len;
    } while (done < raw_size);
    uint8_t* tail = sink_room(sink, 8);
    put_be32(tail, adler);
    put_be32(tail + 4, ~crc32_update(crc, tail, 4));

    put_chunk(sink, "IEND", nullptr, 0);
    return true;
}

std::vector<uint8_t> encode_png(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, bool bottom_up)
{
    ByteSink sink;
    sink.bytes.reserve(static_cast<size_t>(png_file_size(width, height, channels)));
    if (!put_png(sink, pixels, width, height, channels, bottom_up)) return {};
    return std::move(sink.bytes);
}
