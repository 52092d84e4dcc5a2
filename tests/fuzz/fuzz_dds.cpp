// fuzz_dds.cpp - libFuzzer target for the DDS decoder
// (decode_dds_into_texture) on the input bytes.
//
// The input is decoded into a fresh texture and into one that already holds
// pixels. A failed decode must leave the texture exactly as it was; a
// successful one must give a size within 1..8192 that the bytes can hold,
// width x height x 4 bytes of pixels and the base-size rule; decoding the
// same bytes again into the decoded texture (its storage reused) must give
// the same pixels.
#include "fuzz_common.h"

#include "model/dds.h"

#include <vector>

namespace {

bool same_texture(const Texture& a, const Texture& b)
{
    return a.name == b.name && a.flags == b.flags && a.width == b.width && a.height == b.height &&
           a.base_width == b.base_width && a.base_height == b.base_height && a.rgba == b.rgba;
}

Texture held_texture()
{
    Texture t;
    t.name = "held.bmp";
    t.flags = 3;
    t.width = 4;
    t.height = 2;
    t.base_width = 64;
    t.base_height = 32;
    t.rgba.assign(4 * 2 * 4, 7);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    for (Texture before : {Texture(), held_texture()}) {
        Texture t = before;
        if (!decode_dds_into_texture(bytes, t)) {
            fuzz::check(same_texture(t, before), "a failed decode leaves the texture alone");
            continue;
        }
        fuzz::check(t.width >= 1 && t.width <= 8192 && t.height >= 1 && t.height <= 8192, "size in range");
        fuzz::check(t.rgba.size() == size_t(t.width) * size_t(t.height) * 4, "pixels of the size");
        fuzz::check(size >= 128 + (size_t(t.width) * size_t(t.height) + 15) / 16 * 8 ||
                    size >= 128 + size_t(t.width) * size_t(t.height) * 3, "the bytes hold the pixels");
        if (before.base_width == 0)
            fuzz::check(t.base_width == t.width && t.base_height == t.height, "a fresh texture takes the DDS size");
        else
            fuzz::check(t.base_width == before.base_width && t.base_height == before.base_height, "base size stays");
        fuzz::check(t.name == before.name && t.flags == before.flags, "name and flags stay");
        Texture again = t;
        fuzz::check(decode_dds_into_texture(bytes, again) && again.rgba == t.rgba, "the same bytes decode the same");
    }
    return 0;
}
