// qvx_patch.cpp - keeps the studio model's own pixels where a material's DDS
// image differs strongly from them (a few 32 x 32 blocks with painted details
// that the newer texture lacks).
//
// Entry points:
//   patch_with_mdl_pixels  resamples the .mdl pixels and builds the keep mask
//   apply_keep_mdl_mask    copies the kept pixels' R, G, B into rgba

#include "materials.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Decides, block by block, where a DDS image should show the studio model's pixels instead of its
// own. The first step scales the .mdl pixels to the DDS size, measures the colour difference per
// block and, if the images agree broadly, stores the scaled pixels and a per-pixel mask in the DDS
// texture. The second step reads those two lists and overwrites the marked colours, so it has an
// effect only after the first has stored them and while rgba keeps its size.
static const int32_t PATCH_MIN_SIDE = 128;
static const int32_t PATCH_BLOCK    = 32;
static const float PATCH_STRONG     = 40.0f;  // block differs: keep the .mdl pixels
static const float PATCH_WIDEN      = 15.0f;  // neighbour of a kept block that differs somewhat
static const float PATCH_MEDIAN_MAX = 8.0f;   // the images must agree elsewhere

// Nearest-pixel resample of the .mdl texture to the DDS size.
static std::vector<uint8_t> resample_nearest(const Texture& src, int32_t width, int32_t height)
{
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (int32_t y = 0; y < height; y++) {
        // Rounding down keeps the source row in range: for 64 rows scaled to 256, y = 255 gives 64
        // * 255 / 256 = 63. The product is 64-bit so that large sides cannot overflow it.
        const int64_t sy = static_cast<int64_t>(src.height) * y / height;
        for (int32_t x = 0; x < width; x++) {
            const int64_t sx    = static_cast<int64_t>(x) * src.width / width;
            const uint8_t* from = src.rgba.data() + (static_cast<size_t>(sy) * src.width + sx) * 4;
            uint8_t* to         = out.data() + (static_cast<size_t>(y) * width + x) * 4;
            to[0]               = from[0];
            to[1]               = from[1];
            to[2]               = from[2];
            to[3]               = from[3];
        }
    }
    return out;
}

// Mean colour difference over every second pixel of every second row.
static float block_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t width, int32_t c,
                              int32_t r)
{
    double sum = 0.0;
    for (int32_t y = r * PATCH_BLOCK; y < r * PATCH_BLOCK + PATCH_BLOCK; y += 2) {
        for (int32_t x = c * PATCH_BLOCK; x < c * PATCH_BLOCK + PATCH_BLOCK; x += 2) {
            const size_t at = (static_cast<size_t>(y) * width + x) * 4;
            const int dr    = std::abs(static_cast<int>(a[at + 0]) - static_cast<int>(b[at + 0]));
            const int dg    = std::abs(static_cast<int>(a[at + 1]) - static_cast<int>(b[at + 1]));
            const int db    = std::abs(static_cast<int>(a[at + 2]) - static_cast<int>(b[at + 2]));
            sum += static_cast<double>(dr + dg + db) / 3.0;
        }
    }
    // A step of 2 over a 32-pixel block gives 16 x 16 = 256 samples, so this factor must change
    // with PATCH_BLOCK or the step. Channel differences of 30, 60 and 45 at every sample give 45,
    // which is above PATCH_STRONG.
    return static_cast<float>(sum * (1.0 / 256.0));
}

// One widening pass: unset blocks above PATCH_WIDEN join a set neighbour.
static std::vector<uint8_t> widen_mask(const std::vector<uint8_t>& mask, const std::vector<float>& diff, int32_t bx,
                                       int32_t by)
{
    // Neighbours are looked up in mask while new blocks go to out, so a block added in this pass
    // cannot pull in others and the scan order does not matter.
    std::vector<uint8_t> out = mask;
    for (int32_t r = 0; r < by; r++) {
        for (int32_t c = 0; c < bx; c++) {
            const size_t at = static_cast<size_t>(r) * bx + c;
            if (mask[at] || !(diff[at] > PATCH_WIDEN)) continue;
            bool near_set = false;
            for (int32_t dr = -1; dr <= 1 && !near_set; dr++)
                for (int32_t dc = -1; dc <= 1 && !near_set; dc++) {
                    const int32_t nr = r + dr, nc = c + dc;
                    if ((dr || dc) && nr >= 0 && nr < by && nc >= 0 && nc < bx &&
                        mask[static_cast<size_t>(nr) * bx + nc])
                        near_set = true;
                }
            if (near_set) out[at] = 1;
        }
    }
    return out;
}

void patch_with_mdl_pixels(const Texture& mdl, Texture& dds)
{
    // Cleared before the checks, so an early return leaves no patch from a former call.
    dds.mdl_pixels.clear();
    dds.keep_mdl_mask.clear();
    if (mdl.width <= 0 || mdl.height <= 0 || mdl.rgba.empty()) return;
    if (dds.width < PATCH_MIN_SIDE || dds.height < PATCH_MIN_SIDE) return;
    // Both pixel lists must hold their sizes before any read.
    if (static_cast<uint64_t>(mdl.rgba.size()) < static_cast<uint64_t>(mdl.width) * mdl.height * 4 ||
        static_cast<uint64_t>(dds.rgba.size()) != static_cast<uint64_t>(dds.width) * dds.height * 4)
        return;

    const int32_t width = dds.width, height = dds.height;
    std::vector<uint8_t> resampled = resample_nearest(mdl, width, height);

    // Whole blocks only: a width of 200 gives 6 blocks, and the last 8 columns are neither
    // compared nor kept. The minimum side ensures at least 4 x 4 blocks, so n is never 0 below.
    const int32_t bx = width / PATCH_BLOCK, by = height / PATCH_BLOCK;
    const size_t n = static_cast<size_t>(bx) * by;
    std::vector<float> diff(n);
    for (int32_t r = 0; r < by; r++)
        for (int32_t c = 0; c < bx; c++)
            diff[static_cast<size_t>(r) * bx + c] = block_difference(dds.rgba, resampled, width, c, r);

    // Sorted as a copy because diff must stay in block order for the mask.
    std::vector<float> sorted = diff;
    std::sort(sorted.begin(), sorted.end());
    const float median = sorted[n / 2];
    size_t strong      = 0;
    for (float d : diff) strong += d > PATCH_STRONG;
    // With 64 blocks, 8 to 21 strong ones pass. Fewer than 24 blocks can never pass, since 3 * 8
    // is already more than n.
    if (!(median <= PATCH_MEDIAN_MAX) || strong < 8 || 3 * strong > n) return;

    std::vector<uint8_t> mask(n);
    for (size_t k = 0; k < n; k++) mask[k] = diff[k] > PATCH_STRONG;
    // The second pass also grows from blocks added by the first. An isolated row with differences
    // 50, 20, 18, 16 keeps the first three.
    mask = widen_mask(mask, diff, bx, by);
    mask = widen_mask(mask, diff, bx, by);

    std::vector<uint8_t> keep(static_cast<size_t>(width) * height, 0);
    for (int32_t y = 0; y < by * PATCH_BLOCK; y++) {
        const uint8_t* row_mask = mask.data() + static_cast<size_t>(y / PATCH_BLOCK) * bx;
        uint8_t* row            = keep.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < bx * PATCH_BLOCK; x++) row[x] = row_mask[x / PATCH_BLOCK];
    }
    // Both lists are stored together, only once every test has passed.
    dds.mdl_pixels.swap(resampled);
    dds.keep_mdl_mask.swap(keep);

    if (std::getenv("QVX_LOG"))
        std::fprintf(stderr, "[qvx] patch %s: %zu of %zu blocks keep the .mdl pixels\n", dds.name.c_str(), strong, n);
}

void apply_keep_mdl_mask(Texture& texture)
{
    const uint64_t pixels = static_cast<uint64_t>(texture.keep_mdl_mask.size());
    if (pixels == 0 || texture.width <= 0 || texture.height <= 0) return;
    // All three lists must match the current size, or the loop would read or write past an end; on
    // a mismatch rgba stays as it is.
    if (pixels != static_cast<uint64_t>(texture.width) * texture.height ||
        texture.rgba.size() != texture.mdl_pixels.size() || texture.mdl_pixels.size() != pixels * 4)
        return;
    for (size_t i = 0; i < pixels; i++) {
        if (!texture.keep_mdl_mask[i]) continue;
        // Alpha stays that of rgba. The sources are not changed, so a repeated call gives the same
        // pixels.
        texture.rgba[i * 4 + 0] = texture.mdl_pixels[i * 4 + 0];
        texture.rgba[i * 4 + 1] = texture.mdl_pixels[i * 4 + 1];
        texture.rgba[i * 4 + 2] = texture.mdl_pixels[i * 4 + 2];
    }
}
