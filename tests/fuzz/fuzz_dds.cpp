// fuzz_dds.cpp - libFuzzer target for the DDS decoder
// (decode_dds_into_texture) on the input bytes.
//
// The input is decoded into a fresh texture and into one that already holds
// pixels. A failed decode must leave the texture exactly as it was; a
// successful one must give a size within 1..8192 that the bytes can hold,
// width x height x 4 bytes of pixels and the base-size rule; decoding the
// same bytes again into the decoded texture (its storage reused) must give
// the same pixels. A plain reference decoder, written straight from the
// format's rules, must accept the same files and give the same pixels.
#include "fuzz_common.h"

#include "model/dds.h"

#include <cstring>
#include <vector>

namespace {

// Does no bounds check. The highest offset passed is 104, which stays inside the 128 bytes that
// reference_decode requires first.
uint32_t le32_at(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A 5:6:5 colour as R, G, B, A.
void expand_565(uint32_t c, uint32_t out[4])
{
    // `c` comes from two bytes, so the top field needs no mask. Division truncates: a red field of
    // 16 gives 4080 / 31 = 131, and 31 gives 255.
    out[0] = (c >> 11) * 255 / 31;
    out[1] = ((c >> 5) & 63) * 255 / 63;
    out[2] = (c & 31) * 255 / 31;
    out[3] = 255;
}

// One channel of an uncompressed pixel by its mask (unsigned 32-bit
// arithmetic, low 8 bits kept).
uint8_t masked_channel(uint32_t pixel, uint32_t mask)
{
    // A channel without a mask reads as full, which makes pixels without alpha opaque. It also
    // protects the loop below, which would find no set bit to stop at.
    if (mask == 0) return 255;
    int s = 0;
    while (!((mask >> s) & 1)) s++;
    // Scales the field by its own maximum: mask 0xF800 has s = 11 and maximum 31, so a field of 16
    // becomes 131. An 8-bit mask returns the field unchanged.
    return static_cast<uint8_t>(((pixel & mask) >> s) * 255u / (mask >> s));
}

// The reference: slow, one pixel at a time, no shared helpers.
bool reference_decode(const std::vector<uint8_t>& b, uint32_t& w, uint32_t& h, std::vector<uint8_t>& rgba)
{
    // `w` and `h` are set before the later checks, so they mean something only when the result is
    // true.
    if (b.size() < 128 || std::memcmp(b.data(), "DDS ", 4) != 0) return false;
    h = le32_at(b, 12);
    w = le32_at(b, 16);
    if (w < 1 || w > 8192 || h < 1 || h > 8192) return false;
    const uint32_t flags = le32_at(b, 80);
    // The compressed flag is tested before 0x40, so it wins when both are set, and an unknown
    // four-letter code is rejected instead of being tried as plain pixels.
    if (flags & 0x4) {
        int kind;
        if (std::memcmp(&b[84], "DXT1", 4) == 0) kind = 1;
        else if (std::memcmp(&b[84], "DXT3", 4) == 0) kind = 3;
        else if (std::memcmp(&b[84], "DXT5", 4) == 0) kind = 5;
        else return false;
        const uint64_t block_size = kind == 1 ? 8 : 16;
        // Rounds up, so a partial block at the right or bottom edge still takes a full block: a
        // width of 5 needs 2.
        const uint64_t bx_count = (w + 3) / 4, by_count = (h + 3) / 4;
        // Only a shortage is refused; bytes after the first image are ignored.
        if (b.size() < 128 + bx_count * by_count * block_size) return false;
        rgba.assign(static_cast<size_t>(w) * h * 4, 0);
        for (uint64_t by = 0; by < by_count; by++)
            for (uint64_t bx = 0; bx < bx_count; bx++) {
                const uint8_t* block = &b[static_cast<size_t>(128 + (by * bx_count + bx) * block_size)];
                // DXT3 and DXT5 blocks put 8 bytes of alpha in front of the colour half; DXT1 has
                // the colour half alone.
                const uint8_t* c     = kind == 1 ? block : block + 8;
                const uint32_t c0 = c[0] | c[1] << 8, c1 = c[2] | c[3] << 8;
                const uint32_t indices = static_cast<uint32_t>(c[4]) | static_cast<uint32_t>(c[5]) << 8 |
                                         static_cast<uint32_t>(c[6]) << 16 | static_cast<uint32_t>(c[7]) << 24;
                uint32_t colour[4][4];
                expand_565(c0, colour[0]);
                expand_565(c1, colour[1]);
                for (int ch = 0; ch < 3; ch++) {
                    // The order of the raw 16-bit colours selects the DXT1 mode, so c0 and c1 must
                    // be compared before expansion. The other two kinds use four colours whatever
                    // the order.
                    if (kind != 1 || c0 > c1) {
                        // Endpoints 255 and 0 give 170 and 85 here; the three-colour mode below
                        // gives 127 and then black.
                        colour[2][ch] = (2 * colour[0][ch] + colour[1][ch]) / 3;
                        colour[3][ch] = (colour[0][ch] + 2 * colour[1][ch]) / 3;
                    } else {
                        colour[2][ch] = (colour[0][ch] + colour[1][ch]) / 2;
                        colour[3][ch] = 0;
                    }
                }
                colour[2][3]       = 255;
                // Only the fourth entry of the three-colour DXT1 mode is transparent.
                colour[3][3]       = kind != 1 || c0 > c1 ? 255 : 0;
                uint32_t alphas[8] = {};
                uint64_t field     = 0;
                if (kind == 5) {
                    const uint32_t a0 = block[0], a1 = block[1];
                    alphas[0] = a0;
                    alphas[1] = a1;
                    if (a0 > a1) {
                        // Fills entries 2 to 7 between the endpoints: with 255 and 0, k = 1 gives
                        // 1530 / 7 = 218.
                        for (int k = 1; k <= 6; k++) alphas[k + 1] = ((7 - k) * a0 + k * a1) / 7;
                    } else {
                        // Fills only entries 2 to 5, since 6 and 7 are fixed at 0 and 255.
                        // Endpoints 0 and 255 give 51, 102, 153 and 204.
                        for (int k = 1; k <= 4; k++) alphas[k + 1] = ((5 - k) * a0 + k * a1) / 5;
                        alphas[6] = 0;
                        alphas[7] = 255;
                    }
                    // Six bytes make 48 bits, three for each of the 16 pixels. Joining them first
                    // lets an index cross a byte boundary.
                    for (int k = 0; k < 6; k++) field |= static_cast<uint64_t>(block[2 + k]) << (8 * k);
                }
                for (int i = 0; i < 16; i++) {
                    const uint64_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // Skips the padding pixels of edge blocks, which would otherwise land in the
                    // next row or past the buffer. At width 5 the second block keeps only its
                    // first column.
                    if (x >= w || y >= h) continue;
                    uint8_t* out        = &rgba[static_cast<size_t>((y * w + x) * 4)];
                    const uint32_t* col = colour[(indices >> (2 * i)) & 3];
                    out[0]              = static_cast<uint8_t>(col[0]);
                    out[1]              = static_cast<uint8_t>(col[1]);
                    out[2]              = static_cast<uint8_t>(col[2]);
                    // Four-bit alpha times 17 maps 15 to 255 exactly; even pixels take the low
                    // half of the byte.
                    if (kind == 1) out[3] = static_cast<uint8_t>(col[3]);
                    else if (kind == 3) out[3] = static_cast<uint8_t>(((block[i / 2] >> (i % 2 ? 4 : 0)) & 15) * 17);
                    else out[3] = static_cast<uint8_t>(alphas[(field >> (3 * i)) & 7]);
                }
            }
        return true;
    }
    if (!(flags & 0x40)) return false;
    const uint32_t bits = le32_at(b, 88);
    if (bits != 24 && bits != 32) return false;
    const uint64_t bpp = bits / 8;
    // Rows are taken as tightly packed, with no padding between them.
    if (b.size() < 128 + static_cast<uint64_t>(w) * h * bpp) return false;
    // Without flag 0x1 the stored alpha mask is ignored and 0 is passed, so masked_channel returns
    // 255.
    const uint32_t masks[4] = {le32_at(b, 92), le32_at(b, 96), le32_at(b, 100), flags & 0x1 ? le32_at(b, 104) : 0};
    rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    for (uint64_t p = 0; p < static_cast<uint64_t>(w) * h; p++) {
        uint32_t value = 0;
        // Builds the pixel lowest byte first; for 24-bit pixels the top 8 bits stay zero.
        for (uint64_t k = 0; k < bpp; k++)
            value |= static_cast<uint32_t>(b[static_cast<size_t>(128 + p * bpp + k)]) << (8 * k);
        for (int ch = 0; ch < 4; ch++) rgba[static_cast<size_t>(p * 4 + ch)] = masked_channel(value, masks[ch]);
    }
    return true;
}

bool same_texture(const Texture& a, const Texture& b)
{
    return a.name == b.name && a.flags == b.flags && a.width == b.width && a.height == b.height &&
           a.base_width == b.base_width && a.base_height == b.base_height && a.rgba == b.rgba;
}

// The base size, 64 x 32, differs from the held 4 x 2 pixels, so a decoder that overwrites it is
// caught in the base-size check.
Texture held_texture()
{
    Texture t;
    t.name        = "held.bmp";
    t.flags       = 3;
    t.width       = 4;
    t.height      = 2;
    t.base_width  = 64;
    t.base_height = 32;
    t.rgba.assign(4 * 2 * 4, 7);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    uint32_t ref_w = 0, ref_h = 0;
    std::vector<uint8_t> ref_rgba;
    const bool ref_ok = reference_decode(bytes, ref_w, ref_h, ref_rgba);
    // The reference runs once, while the decoder starts from each state; `before` stays unchanged
    // for the comparisons.
    for (Texture before : {Texture(), held_texture()}) {
        Texture t     = before;
        const bool ok = decode_dds_into_texture(bytes, t);
        fuzz::check(ok == ref_ok, "the reference accepts the same files");
        if (!ok) {
            fuzz::check(same_texture(t, before), "a failed decode leaves the texture alone");
            continue;
        }
        fuzz::check(static_cast<uint32_t>(t.width) == ref_w && static_cast<uint32_t>(t.height) == ref_h &&
                        t.rgba == ref_rgba,
                    "the reference gives the same pixels");
        fuzz::check(t.width >= 1 && t.width <= 8192 && t.height >= 1 && t.height <= 8192, "size in range");
        fuzz::check(t.rgba.size() == static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4,
                    "pixels of the size");
        // A lower bound that does not look at the format: either 8 bytes per 16 pixels or 3 bytes
        // per pixel must fit. A 1 x 1 image needs 136 bytes by the first test and 131 by the
        // second.
        fuzz::check(size >= 128 + (static_cast<size_t>(t.width) * static_cast<size_t>(t.height) + 15) / 16 * 8 ||
                        size >= 128 + static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 3,
                    "the bytes hold the pixels");
        // A base width of 0 stands for no base size yet; otherwise the earlier base size must
        // survive the decode.
        if (before.base_width == 0)
            fuzz::check(t.base_width == t.width && t.base_height == t.height, "a fresh texture takes the DDS size");
        else fuzz::check(t.base_width == before.base_width && t.base_height == before.base_height, "base size stays");
        fuzz::check(t.name == before.name && t.flags == before.flags, "name and flags stay");
        // Decodes into a copy so that `t` keeps the first result to compare with.
        Texture again = t;
        fuzz::check(decode_dds_into_texture(bytes, again) && again.rgba == t.rgba, "the same bytes decode the same");
    }
    return 0;
}
