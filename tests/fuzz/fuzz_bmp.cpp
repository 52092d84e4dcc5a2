// fuzz_bmp.cpp - libFuzzer target for the player's BMP decoder (decode_bmp)
// on the input bytes.
//
// A failed decode must leave the image as it was. A successful one must give
// a positive size whose rows the bytes hold, width x height x 4 bytes of
// pixels, and, for 24-bit files, alpha 0 exactly on the colour key
// (255, 0, 246) and 255 elsewhere. A plain reference decoder, written
// straight from the format's rules, must accept the same files and give the
// same pixels.
#include "fuzz_common.h"

#include "player/draw.h"

#include <cstdlib>
#include <vector>

namespace {

// Needs four readable bytes at `p`; callers check the size first. The widening to unsigned keeps a
// top byte of 128 or more from being shifted into the sign bit of an int.
uint32_t le32_at(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Every rejection comes before the first write to `out`, so a false return leaves `out` untouched.
bool reference_decode(const uint8_t* d, size_t size, DecodedBmp& out)
{
    // The highest fixed offset read below is byte 29, so this one size test covers all the header
    // reads.
    if (size < 54 || d[0] != 'B' || d[1] != 'M') return false;
    const uint64_t pixels  = le32_at(d + 10);
    // The palette follows an info header that stores its own length at byte 14: a length of 40
    // puts it at 54. The 64-bit sum cannot wrap for a huge length.
    const uint64_t palette = 14 + static_cast<uint64_t>(le32_at(d + 14));
    const int64_t width    = static_cast<int32_t>(le32_at(d + 18));
    // A negative height marks rows stored top to bottom. In 64 bits even the lowest int32 value
    // has a valid absolute value.
    const int64_t height   = static_cast<int32_t>(le32_at(d + 22));
    const uint32_t bits    = d[28] | d[29] << 8;
    if (width <= 0 || height == 0 || (bits != 8 && bits != 24 && bits != 32)) return false;
    const uint64_t rows   = static_cast<uint64_t>(std::llabs(height));
    // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits take 9 bytes and give 12.
    // With width at least 1 the stride is at least 4, so the division below never divides by zero.
    const uint64_t stride = (static_cast<uint64_t>(width) * bits / 8 + 3) / 4 * 4;
    if (pixels > size || rows > (size - pixels) / stride) return false;  // no wrap-around
    bool grey = false;
    if (bits == 8) {
        if (palette + 1024 > size) return false;
        // True only if all 256 entries hold their own index in the three colour bytes; the fourth
        // byte is ignored.
        grey = true;
        for (int i = 0; i < 256; i++)
            grey = grey && d[palette + 4 * i] == i && d[palette + 4 * i + 1] == i && d[palette + 4 * i + 2] == i;
    }
    out.width  = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(rows);
    out.rgba.assign(static_cast<size_t>(width) * rows * 4, 0);
    for (uint64_t r = 0; r < rows; r++) {
        // With a positive height the bottom row is stored first: of 3 rows, output row 0 reads
        // stored row 2.
        const uint8_t* row = d + pixels + (height < 0 ? r : rows - 1 - r) * stride;
        for (uint64_t x = 0; x < static_cast<uint64_t>(width); x++) {
            uint8_t* o = &out.rgba[static_cast<size_t>((r * static_cast<uint64_t>(width) + x) * 4)];
            if (bits == 32) {
                o[0] = row[4 * x + 2], o[1] = row[4 * x + 1], o[2] = row[4 * x], o[3] = row[4 * x + 3];
            } else if (bits == 24) {
                o[0] = row[3 * x + 2], o[1] = row[3 * x + 1], o[2] = row[3 * x];
                // The key is compared after the swap to R, G, B, so it matches stored bytes 246,
                // 0, 255.
                o[3] = o[0] == 255 && o[1] == 0 && o[2] == 246 ? 0 : 255;
            } else if (grey) {
                // With a grey ramp the index becomes the alpha of a white pixel, not a grey level.
                o[0] = o[1] = o[2] = 255, o[3] = row[x];
            } else {
                // The largest index, 255, ends at palette byte 1023, within the 1024 checked
                // above.
                const uint8_t* e = d + palette + 4 * row[x];
                o[0] = e[2], o[1] = e[1], o[2] = e[0], o[3] = 255;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodedBmp image;
    image.width  = 3;
    image.height = 5;
    // 3 x 5 x 4 is 60 bytes, a consistent image with recognisable values, so a stray write by a
    // failing decode shows up.
    image.rgba.assign(60, 9);
    const DecodedBmp before = image;
    DecodedBmp reference;
    const bool reference_ok = reference_decode(data, size, reference);
    const bool ok           = decode_bmp(data, size, image);
    // Must come before the comparison below: it guarantees that `reference` was filled whenever
    // `ok` is true.
    fuzz::check(ok == reference_ok, "the reference accepts the same files");
    if (ok)
        fuzz::check(image.width == reference.width && image.height == reference.height && image.rgba == reference.rgba,
                    "the reference gives the same pixels");
    if (!ok) {
        fuzz::check(image.width == before.width && image.height == before.height && image.rgba == before.rgba,
                    "a failed decode leaves the image alone");
        return 0;
    }
    fuzz::check(size >= 54 && image.width > 0 && image.height > 0, "size");
    fuzz::check(image.rgba.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4,
                "pixels of the size");
    const unsigned bits = static_cast<unsigned>(data[28]) | static_cast<unsigned>(data[29]) << 8;
    fuzz::check(bits == 8 || bits == 24 || bits == 32, "bit depth");
    const uint64_t stride = (static_cast<uint64_t>(image.width) * bits / 8 + 3) / 4 * 4;
    fuzz::check(stride * static_cast<uint64_t>(image.height) <= size, "the bytes hold the rows");
    if (bits == 24)
        for (size_t i = 0; i < image.rgba.size(); i += 4) {
            const uint8_t* p = &image.rgba[i];
            const bool key   = p[0] == 255 && p[1] == 0 && p[2] == 246;
            fuzz::check(p[3] == (key ? 0 : 255), "colour key");
        }
    return 0;
}
