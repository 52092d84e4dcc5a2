// dds.cpp - same-named DDS textures: the tex-folder search and the decoder.
//
// Entry points:
//   find_dds_for_texture   path of <tex>/<name>.dds for a texture name, or ""
//   load_dds_into_texture  top mip level of a DDS file into a Texture
//   decode_dds_into_texture  the same from bytes already in memory
//
// Index:
//   [SECTION] Tex-folder search
//   [SECTION] Block decoding (DXT1, DXT3, DXT5)
//   [SECTION] Uncompressed pixels
//   [SECTION] Decoder entry points

#include "dds.h"

#include "base/files.h"
#include "base/little_endian.h"
#include "base/text.h"
#include "studio_reader.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

//-----------------------------------------------------------------------------
// [SECTION] Tex-folder search
//-----------------------------------------------------------------------------

// Model folder (narrow text) -> its quellmark/tex folder, "" when none.
// Created on the first call (function-local static: safe against concurrent
// first calls), never cleared; looked up and filled under its lock, as
// exports may run on several threads.
struct TexFolderCache {
    // Held across the lookup, a folder search and the insert in find_dds_for_texture, so two
    // threads never search for the same key at once.
    std::mutex lock;
    // An empty string is a stored answer too, so a model folder without a tex folder is searched
    // for only once.
    std::map<std::string, std::string> folders;
};

static TexFolderCache& tex_folder_cache()
{
    static TexFolderCache cache;
    return cache;
}

// The error_code overload reports a failed query through ec instead of throwing, so an unreadable
// path counts as "not a directory" and the search goes on.
static bool is_directory_quiet(const fs::path& p)
{
    std::error_code ec;
    bool result = fs::is_directory(p, ec);
    return !ec && result;
}

static bool is_regular_file_quiet(const fs::path& p)
{
    std::error_code ec;
    bool result = fs::is_regular_file(p, ec);
    return !ec && result;
}

// Walks from the model's folder towards the root and returns the first match, so the nearest tex
// folder wins. From /a/b/models it tries /a/b/models/quellmark/tex, then /a/b/quellmark/tex, and
// so on. A relative path ends when its parent becomes empty, an absolute one at the root, whose
// parent is itself; without that second test the loop would not end.
static std::string search_tex_folder(const fs::path& model_folder)
{
    fs::path folder = model_folder;
    while (!folder.empty()) {
        fs::path candidate = folder / "quellmark" / "tex";
        if (is_directory_quiet(candidate)) return candidate.string();
        fs::path parent = folder.parent_path();
        if (parent == folder) break;  // a root
        folder = parent;
    }
    return std::string();
}

// A texture name from a file must stay a plain file name inside the tex
// folder: no "." or "..", no drive prefix or stream name (':').
static bool is_safe_file_name(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    return true;
}

std::string find_dds_for_texture(const std::string& model_path, const std::string& texture_name)
{
    // Any folder part is dropped, with either slash, so "skins\wall" looks for "wall". The check
    // that follows then rejects what cutting cannot cure, such as ".." or a name with a colon.
    std::string name = strip_extension(texture_name);
    size_t slash     = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.empty() || !is_safe_file_name(name)) return std::string();

    TexFolderCache& cache = tex_folder_cache();
    fs::path model_folder = path_from_narrow(model_path).parent_path();
    std::string key       = model_folder.string();
    std::string tex_folder;
    {
        // The result is copied out under the lock, and the file checks below run without it, so
        // other threads wait only for the map and for a first search.
        std::lock_guard<std::mutex> hold(cache.lock);
        auto it = cache.folders.find(key);
        if (it == cache.folders.end()) it = cache.folders.emplace(key, search_tex_folder(model_folder)).first;
        tex_folder = it->second;
    }
    if (tex_folder.empty()) return std::string();

    // The name is tried as spelled first, then in lower case, which matters on file systems that
    // tell the cases apart.
    fs::path exact = path_from_narrow(tex_folder) / path_from_narrow(name + ".dds");
    if (is_regular_file_quiet(exact)) return exact.string();
    fs::path lower = path_from_narrow(tex_folder) / path_from_narrow(lower_copy(name) + ".dds");
    if (is_regular_file_quiet(lower)) return lower.string();
    return std::string();
}

//-----------------------------------------------------------------------------
// [SECTION] Block decoding (DXT1, DXT3, DXT5)
//-----------------------------------------------------------------------------

static const uint64_t DDS_HEADER_SIZE  = 128;
// Limits each side, so the RGBA size is at most 8192 * 8192 * 4 = 268435456 bytes and the sides
// fit the texture's int32_t fields.
static const uint32_t DDS_MAX_SIDE     = 8192;
static const uint32_t DDPF_ALPHAPIXELS = 0x1;
static const uint32_t DDPF_FOURCC      = 0x4;
static const uint32_t DDPF_RGB         = 0x40;

// Also used as a template argument below, so the format tests inside the block loops are settled
// at compile time.
enum DdsFormat { DDS_DXT1, DDS_DXT3, DDS_DXT5 };

// Scales the 5, 6 and 5 bit fields to 0..255, rounding down: a red field of 31 gives 255, and 16
// gives 16 * 255 / 31 = 131. The caller passes a 16-bit value, so c >> 11 needs no mask.
static void expand_565(uint32_t c, uint32_t rgb[3])
{
    rgb[0] = (c >> 11) * 255 / 31;
    rgb[1] = ((c >> 5) & 63) * 255 / 63;
    rgb[2] = (c & 31) * 255 / 31;
}

static void set_colour(uint8_t out[4], uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    out[0] = static_cast<uint8_t>(r);
    out[1] = static_cast<uint8_t>(g);
    out[2] = static_cast<uint8_t>(b);
    out[3] = static_cast<uint8_t>(a);
}

// The four colours (R, G, B, A) of an 8-byte colour part.
static void block_palette(const uint8_t* part, bool dxt1, uint8_t palette[4][4])
{
    const uint32_t c0 = load_u16_le(part);
    const uint32_t c1 = load_u16_le(part + 2);
    uint32_t a[3], b[3];
    expand_565(c0, a);
    expand_565(c1, b);
    set_colour(palette[0], a[0], a[1], a[2], 255);
    set_colour(palette[1], b[0], b[1], b[2], 255);
    // In DXT1 the order of the two stored colours selects the mode; DXT3 and DXT5 use four opaque
    // colours whatever the order. The comparison is on the raw 16-bit values, not the expanded
    // ones. For channel ends 255 and 0 the blends are 170 and 85 here, and a single 127 in the
    // other mode.
    if (!dxt1 || c0 > c1) {
        set_colour(palette[2], (2 * a[0] + b[0]) / 3, (2 * a[1] + b[1]) / 3, (2 * a[2] + b[2]) / 3, 255);
        set_colour(palette[3], (a[0] + 2 * b[0]) / 3, (a[1] + 2 * b[1]) / 3, (a[2] + 2 * b[2]) / 3, 255);
    } else {
        set_colour(palette[2], (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, 255);
        set_colour(palette[3], 0, 0, 0, 0);  // transparent black
    }
}

static void dxt3_alphas(const uint8_t* block, uint8_t alpha[16])
{
    for (int i = 0; i < 16; i++) {
        const uint32_t byte   = block[i / 2];
        const uint32_t nibble = (i & 1) ? (byte >> 4) : (byte & 15);
        alpha[i]              = static_cast<uint8_t>(nibble * 17);
    }
}

static void dxt5_alphas(const uint8_t* block, uint8_t alpha[16])
{
    const uint32_t a0 = block[0], a1 = block[1];
    uint8_t list[8];
    list[0] = static_cast<uint8_t>(a0);
    list[1] = static_cast<uint8_t>(a1);
    // The order of the two end values selects the list. With 200 and 100 there are six blends, the
    // first (6 * 200 + 100) / 7 = 185. With 100 and 200 there are four, 120, 140, 160 and 180, and
    // the last two entries become fixed 0 and 255. Equal ends take the second form.
    if (a0 > a1) {
        for (uint32_t k = 1; k <= 6; k++) list[1 + k] = static_cast<uint8_t>(((7 - k) * a0 + k * a1) / 7);
    } else {
        for (uint32_t k = 1; k <= 4; k++) list[1 + k] = static_cast<uint8_t>(((5 - k) * a0 + k * a1) / 5);
        list[6] = 0;
        list[7] = 255;
    }
    // The six bytes after the ends form one 48-bit little-endian number with a 3-bit index per
    // pixel. It needs 64 bits because indices cross byte borders and the last one starts at bit
    // 45.
    uint64_t field = 0;
    for (int k = 0; k < 6; k++) field |= static_cast<uint64_t>(block[2 + k]) << (8 * k);
    for (int i = 0; i < 16; i++) alpha[i] = list[(field >> (3 * i)) & 7];
}

// Decodes one block straight into the image; rows and cols crop edge blocks.
// FULL blocks (4 x 4) get fixed loop bounds.
template <DdsFormat FORMAT, bool FULL>
static void decode_block(const uint8_t* block, uint8_t* dst, size_t row_bytes, uint32_t rows, uint32_t cols)
{
    uint8_t palette[4][4];
    // DXT3 and DXT5 blocks hold 8 bytes of alpha first, then the colour part; a DXT1 block is the
    // colour part alone.
    const uint8_t* colour = (FORMAT == DDS_DXT1) ? block : block + 8;
    block_palette(colour, FORMAT == DDS_DXT1, palette);
    const uint32_t indices = load_u32_le(colour + 4);
    uint8_t alpha[16];
    if (FORMAT == DDS_DXT3) dxt3_alphas(block, alpha);
    if (FORMAT == DDS_DXT5) dxt5_alphas(block, alpha);
    // The 16 pixels are put together here first, then copied out a row at a time.
    uint8_t pixels[16][4];
    // Pixel i takes bits 2i and 2i + 1, row by row from the top left. The copy includes the
    // palette's alpha, so DXT1 keeps its transparent entry, while the other formats overwrite it
    // with their own list.
    for (uint32_t i = 0; i < 16; i++) {
        std::memcpy(pixels[i], palette[(indices >> (2 * i)) & 3], 4);
        if (FORMAT != DDS_DXT1) pixels[i][3] = alpha[i];
    }
    const uint32_t row_count = FULL ? 4 : rows;
    const size_t row_size    = (FULL ? 4 : cols) * 4;
    // Only rows and cols that lie in the image are written; a full 4 x 4 copy at the right or
    // bottom edge would spill into the next row or past the buffer.
    for (uint32_t r = 0; r < row_count; r++) std::memcpy(dst + r * row_bytes, pixels[r * 4], row_size);
}

template <DdsFormat FORMAT>
static void decode_blocks_of(const uint8_t* data, uint32_t width, uint32_t height, uint8_t* rgba)
{
    const uint32_t block_size = (FORMAT == DDS_DXT1) ? 8 : 16;
    // Rounded up, as a partly covered block is stored whole: a width of 10 gives 3 blocks, the
    // last with 2 columns in use.
    const uint32_t blocks_x   = (width + 3) / 4;
    const uint32_t blocks_y   = (height + 3) / 4;
    const size_t row_bytes    = static_cast<size_t>(width) * 4;
    for (uint32_t by = 0; by < blocks_y; by++) {
        const uint32_t rows = (height - by * 4 < 4) ? height - by * 4 : 4;
        for (uint32_t bx = 0; bx < blocks_x; bx++) {
            const uint8_t* block = data + (static_cast<size_t>(by) * blocks_x + bx) * block_size;
            const uint32_t cols  = (width - bx * 4 < 4) ? width - bx * 4 : 4;
            // Each block row covers four pixel rows and each block column 16 bytes. At width 10,
            // block (2, 1) starts at 1 * 4 * 40 + 2 * 16 = 192.
            uint8_t* dst         = rgba + static_cast<size_t>(by) * 4 * row_bytes + static_cast<size_t>(bx) * 16;
            if (rows == 4 && cols == 4) decode_block<FORMAT, true>(block, dst, row_bytes, 4, 4);
            else decode_block<FORMAT, false>(block, dst, row_bytes, rows, cols);  // edge blocks are cropped
        }
    }
}

static void decode_blocks(const uint8_t* data, uint32_t width, uint32_t height, DdsFormat format, uint8_t* rgba)
{
    switch (format) {
    case DDS_DXT1: decode_blocks_of<DDS_DXT1>(data, width, height, rgba); break;
    case DDS_DXT3: decode_blocks_of<DDS_DXT3>(data, width, height, rgba); break;
    case DDS_DXT5: decode_blocks_of<DDS_DXT5>(data, width, height, rgba); break;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Uncompressed pixels
//-----------------------------------------------------------------------------

struct MaskChannel {
    // Zero means the channel is absent; mask_value then returns 255 before it can divide by max.
    uint32_t mask;
    // Position of the lowest set bit, so a mask of 0xFF00 gives shift 8 and max 255.
    uint32_t shift;
    uint32_t max;  // mask >> shift
};

static MaskChannel make_mask_channel(uint32_t mask)
{
    // The test for zero is needed because the loop below looks for a set bit and would find none.
    MaskChannel ch{mask, 0, 0};
    if (mask != 0) {
        while (((mask >> ch.shift) & 1) == 0) ch.shift++;
        ch.max = mask >> ch.shift;
    }
    return ch;
}

// Unsigned 32-bit arithmetic as the format defines it; the low 8 bits are kept.
static uint8_t mask_value(const MaskChannel& ch, uint32_t pixel)
{
    if (ch.mask == 0) return 255;
    // Scales the channel to 0..255 by its own maximum: with mask 0xF800, shift is 11 and max 31,
    // so a field of 31 gives 255.
    uint32_t v = ((pixel & ch.mask) >> ch.shift) * 255u / ch.max;
    return static_cast<uint8_t>(v & 0xFF);
}

// Expects rows packed without padding and enough data for every pixel, which read_dds_layout has
// checked. The masks come in the order R, G, B, A, which is also the output order.
static void decode_uncompressed(const uint8_t* data, uint32_t width, uint32_t height, uint32_t bytes_per_pixel,
                                const uint32_t masks[4], uint8_t* rgba)
{
    MaskChannel ch[4];
    for (int k = 0; k < 4; k++) ch[k] = make_mask_channel(masks[k]);
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t p = 0; p < count; p++) {
        const uint8_t* src = data + p * bytes_per_pixel;
        // Built byte by byte, so a 24-bit pixel never reads a fourth byte, which for the last
        // pixel could lie past the end of the data.
        uint32_t pixel     = static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
                         (static_cast<uint32_t>(src[2]) << 16);
        if (bytes_per_pixel == 4) pixel |= static_cast<uint32_t>(src[3]) << 24;
        for (int k = 0; k < 4; k++) rgba[p * 4 + k] = mask_value(ch[k], pixel);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Decoder entry points
//-----------------------------------------------------------------------------

// What the header says, once every check has passed.
struct DdsLayout {
    uint32_t width           = 0;
    uint32_t height          = 0;
    bool compressed          = false;
    // Read only when compressed is true; bytes_per_pixel and masks are filled only for
    // uncompressed files.
    DdsFormat format         = DDS_DXT1;
    uint32_t bytes_per_pixel = 0;
    uint32_t masks[4]        = {0, 0, 0, 0};
};

// Fills the layout while it checks, so the layout may be half filled when the result is false and
// must then be ignored.
static bool read_dds_layout(const std::vector<uint8_t>& bytes, DdsLayout& layout)
{
    const uint64_t size = bytes.size();
    // The size test comes first: it covers the signature and every fixed header offset read below.
    if (size < DDS_HEADER_SIZE || std::memcmp(bytes.data(), "DDS ", 4) != 0) return false;
    const uint8_t* file = bytes.data();
    layout.height       = load_u32_le(file + 12);
    layout.width        = load_u32_le(file + 16);
    if (layout.width < 1 || layout.width > DDS_MAX_SIDE || layout.height < 1 || layout.height > DDS_MAX_SIDE)
        return false;
    const uint64_t pixels   = static_cast<uint64_t>(layout.width) * layout.height;
    const uint32_t pf_flags = load_u32_le(file + 80);
    // The four-character code takes precedence: when this flag is set, the RGB flag and masks are
    // not looked at.
    if (pf_flags & DDPF_FOURCC) {
        layout.compressed = true;
        if (std::memcmp(file + 84, "DXT1", 4) == 0) layout.format = DDS_DXT1;
        else if (std::memcmp(file + 84, "DXT3", 4) == 0) layout.format = DDS_DXT3;
        else if (std::memcmp(file + 84, "DXT5", 4) == 0) layout.format = DDS_DXT5;
        else return false;
        const uint64_t block_size = (layout.format == DDS_DXT1) ? 8 : 16;
        const uint64_t blocks     = static_cast<uint64_t>((layout.width + 3) / 4) * ((layout.height + 3) / 4);
        // A 10 x 6 DXT1 image has 3 * 2 blocks of 8 bytes and needs 128 + 48 = 176 bytes. Extra
        // bytes, such as smaller mip levels, are accepted and ignored.
        return size >= DDS_HEADER_SIZE + blocks * block_size;
    }
    if (!(pf_flags & DDPF_RGB)) return false;
    const uint32_t bits = load_u32_le(file + 88);
    if (bits != 24 && bits != 32) return false;
    layout.bytes_per_pixel = bits / 8;
    if (size < DDS_HEADER_SIZE + pixels * layout.bytes_per_pixel) return false;
    layout.masks[0] = load_u32_le(file + 92);
    layout.masks[1] = load_u32_le(file + 96);
    layout.masks[2] = load_u32_le(file + 100);
    // Without the alpha flag the mask is 0, which mask_value turns into opaque 255.
    layout.masks[3] = (pf_flags & DDPF_ALPHAPIXELS) ? load_u32_le(file + 104) : 0;
    return true;
}

bool decode_dds_into_texture(const std::vector<uint8_t>& bytes, Texture& texture)
{
    DdsLayout layout;
    if (!read_dds_layout(bytes, layout)) return false;  // nothing touched
    // From here nothing can fail. The pixel list keeps its storage when the
    // size is unchanged (a colour set replacing another of the same size).
    if (texture.base_width == 0) {
        // Set only while base_width is 0, so the size from before the first replacement survives
        // later ones. A texture with no size yet takes the DDS size.
        texture.base_width  = texture.width != 0 ? texture.width : static_cast<int32_t>(layout.width);
        texture.base_height = texture.height != 0 ? texture.height : static_cast<int32_t>(layout.height);
    }
    texture.width          = static_cast<int32_t>(layout.width);
    texture.height         = static_cast<int32_t>(layout.height);
    const size_t rgba_size = static_cast<size_t>(layout.width) * layout.height * 4;
    if (texture.rgba.size() != rgba_size) {
        std::vector<uint8_t> fresh(rgba_size);  // allocated once, old pixels not copied
        texture.rgba.swap(fresh);
    }
    const uint8_t* data = bytes.data() + DDS_HEADER_SIZE;
    if (layout.compressed) decode_blocks(data, layout.width, layout.height, layout.format, texture.rgba.data());
    else
        decode_uncompressed(data, layout.width, layout.height, layout.bytes_per_pixel, layout.masks,
                            texture.rgba.data());
    return true;
}

// Runs the same checks as the decoder, so the two agree on which files fail. Accepted sides are at
// least 1, so 0 can only mean failure.
uint64_t dds_rgba_bytes(const std::vector<uint8_t>& bytes)
{
    DdsLayout layout;
    if (!read_dds_layout(bytes, layout)) return 0;
    return static_cast<uint64_t>(layout.width) * layout.height * 4;
}

// Both the read and the header check finish before the texture is changed, so a failure in either
// leaves it as it was.
bool load_dds_into_texture(const std::string& path, Texture& texture)
{
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes)) return false;
    return decode_dds_into_texture(bytes, texture);
}
