// fuzz_bmp.cpp - libFuzzer target for the player's BMP decoder (decode_bmp)
// on the input bytes.
//
// A failed decode must leave the image as it was. A successful one must give
// a positive size whose rows the bytes hold, width x height x 4 bytes of
// pixels, and, for 24-bit files, alpha 0 exactly on the colour key
// (255, 0, 246) and 255 elsewhere.
#include "fuzz_common.h"

#include "player/draw.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodedBmp image;
    image.width = 3;
    image.height = 5;
    image.rgba.assign(60, 9);
    const DecodedBmp before = image;
    if (!decode_bmp(data, size, image)) {
        fuzz::check(image.width == before.width && image.height == before.height && image.rgba == before.rgba,
                    "a failed decode leaves the image alone");
        return 0;
    }
    fuzz::check(size >= 54 && image.width > 0 && image.height > 0, "size");
    fuzz::check(image.rgba.size() == size_t(image.width) * size_t(image.height) * 4, "pixels of the size");
    const unsigned bits = unsigned(data[28]) | unsigned(data[29]) << 8;
    fuzz::check(bits == 8 || bits == 24 || bits == 32, "bit depth");
    const uint64_t stride = (uint64_t(image.width) * bits / 8 + 3) / 4 * 4;
    fuzz::check(stride * uint64_t(image.height) <= size, "the bytes hold the rows");
    if (bits == 24)
        for (size_t i = 0; i < image.rgba.size(); i += 4) {
            const uint8_t* p = &image.rgba[i];
            const bool key = p[0] == 255 && p[1] == 0 && p[2] == 246;
            fuzz::check(p[3] == (key ? 0 : 255), "colour key");
        }
    return 0;
}
