// draw.cpp - the player's drawing primitives.
//
// Index:
//   [SECTION] BMP decoding
//   [SECTION] Image cache and pieces
//   [SECTION] Bitmap-font text
//   [SECTION] Rounded rectangles
//   [SECTION] Buttons
#include "player/draw.h"

#include "player/audio.h"
#include "player/decode.h"

#include "base/little_endian.h"

#include <cmath>
#include <cstdint>

//-----------------------------------------------------------------------------
// [SECTION] BMP decoding
//-----------------------------------------------------------------------------

static constexpr size_t BMP_MIN_SIZE = 54;
static constexpr uint8_t KEY_R = 255, KEY_G = 0, KEY_B = 246;  // the game's transparent colour

// Works in two stages: every header field is checked against size first, then the pixels go into a
// local buffer that reaches image only at the end. That is why a refused file leaves image as it
// was.
bool decode_bmp(const uint8_t* data, size_t size, DecodedBmp& image)
{
    // The fixed-offset header reads below end at byte 29, so this one size check covers them all.
    if (!data || size < BMP_MIN_SIZE) return false;
    if (data[0] != 'B' || data[1] != 'M') return false;
    const uint64_t pixel_offset   = load_u32_le(data + 10);
    // The palette follows the 14-byte file header and an info header that states its own length: a
    // length of 40 puts it at 54. The sum is done in 64 bits so that a huge length cannot wrap to
    // a small offset.
    const uint64_t palette_offset = 14 + static_cast<uint64_t>(load_u32_le(data + 14));
    const int32_t width           = static_cast<int32_t>(load_u32_le(data + 18));
    const int32_t height          = static_cast<int32_t>(load_u32_le(data + 22));
    const uint32_t bits           = load_u16_le(data + 28);
    // A negative height is valid and means the rows are stored top first. INT32_MIN is refused
    // because its magnitude does not fit the int32_t that image.height holds.
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;
    if (bits != 8 && bits != 24 && bits != 32) return false;
    // The decoded block goes to SDL with an int pitch of 4 x width.
    if (width > INT32_MAX / 4) return false;

    const uint64_t rows =
        height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const uint64_t stride    = (static_cast<uint64_t>(width) * bits / 8 + 3) & ~static_cast<uint64_t>(3);
    const uint64_t file_size = size;
    // The order matters: the first test keeps the subtraction from wrapping, and dividing by
    // stride avoids a product of rows and stride that could overflow. stride is at least 4 here,
    // since width is positive.
    if (pixel_offset > file_size || rows > (file_size - pixel_offset) / stride) return false;

    const uint8_t* palette = nullptr;
    bool grey_ramp         = false;
    if (bits == 8) {
        if (palette_offset > file_size || file_size - palette_offset < 256 * 4) return false;
        palette   = data + palette_offset;
        // The palette counts as a grey ramp only when each entry i holds i in all three colour
        // bytes; the fourth byte is not looked at. One differing entry makes the image an ordinary
        // paletted one.
        grey_ramp = true;
        for (int i = 0; i < 256 && grey_ramp; i++) {
            const uint8_t* e = palette + 4 * i;
            grey_ramp        = e[0] == i && e[1] == i && e[2] == i;
        }
    }

    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(rows);
    // The row check above bounds this allocation: even at 8 bits, where each source byte becomes
    // four, it is at most four times the file size.
    std::vector<uint8_t> rgba(w * h * 4);
    for (size_t r = 0; r < h; r++) {
        // With a positive height the file starts at the bottom row, so output row 0 is read from
        // file row h - 1.
        const size_t source_row = height < 0 ? r : h - 1 - r;
        const uint8_t* src      = data + pixel_offset + source_row * stride;
        uint8_t* out            = rgba.data() + r * w * 4;
        for (size_t x = 0; x < w; x++, out += 4) {
            if (bits == 32) {
                const uint8_t* p = src + 4 * x;
                out[0]           = p[2];
                out[1]           = p[1];
                out[2]           = p[0];
                out[3]           = p[3];
            } else if (bits == 24) {
                const uint8_t* p = src + 3 * x;
                out[0]           = p[2];
                out[1]           = p[1];
                out[2]           = p[0];
                // Only an exact match with the key becomes transparent; a colour one step away
                // stays opaque. The key applies to 24-bit images alone, as 32-bit ones bring their
                // own alpha.
                out[3]           = (p[2] == KEY_R && p[1] == KEY_G && p[0] == KEY_B) ? 0 : 255;
            } else if (grey_ramp) {
                out[0] = out[1] = out[2] = 255;  // white, the index as opacity
                out[3]                   = src[x];
            } else {
                const uint8_t* e = palette + 4 * src[x];
                out[0]           = e[2];
                out[1]           = e[1];
                out[2]           = e[0];
                out[3]           = 255;
            }
        }
    }
    image.width  = width;
    image.height = static_cast<int32_t>(h);
    image.rgba.swap(rgba);
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Image cache and pieces
//-----------------------------------------------------------------------------

const CachedImage* get_image(const std::string& name)
{
    auto found = player.image_cache.find(name);
    // An entry without a texture marks an earlier failure, so a missing image costs one lookup per
    // draw and no further disk access.
    if (found != player.image_cache.end()) return found->second.texture ? &found->second : nullptr;
    CachedImage& entry = player.image_cache[name];  // recorded before the read, so failures stick

    DecodedBmp bmp;
    {
        // The raw file bytes live only in this block, so they are released before the surface and
        // the texture are made.
        std::vector<uint8_t> bytes;
        if (!read_file_bytes(resolve_asset_path("kelvo/bmp/" + name), bytes)) return nullptr;
        if (!decode_bmp(bytes.data(), bytes.size(), bmp)) return nullptr;
    }
    // RGBA32 is the byte order red, green, blue, alpha (ABGR8888 on little-endian).
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(bmp.rgba.data(), bmp.width, bmp.height, 32, 4 * bmp.width,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(player.renderer, surface);
    // The surface borrows the pixels of bmp.rgba while the texture has its own copy, so the
    // surface can go now whether or not the texture was made, and bmp may end with this function.
    SDL_FreeSurface(surface);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    entry.texture = texture;
    entry.width   = bmp.width;
    entry.height  = bmp.height;
    return &entry;
}

void draw_image_piece_tinted(const char* name, const SDL_Rect& source, const SDL_FRect& destination, SDL_Color tint,
                             uint8_t alpha, SDL_RendererFlip flip)
{
    const CachedImage* image = get_image(name);
    if (!image) return;
    // Modulation is state of the cached texture and outlasts the call, so both values are set
    // before every draw. tint.a is not used; opacity comes from alpha.
    SDL_SetTextureColorMod(image->texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(image->texture, alpha);
    SDL_RenderCopyExF(player.renderer, image->texture, &source, &destination, 0.0, nullptr, flip);
}

void draw_image_piece(const char* name, const SDL_Rect& source, const SDL_FRect& destination, uint8_t alpha,
                      SDL_RendererFlip flip)
{
    // White modulation leaves the colours unchanged and also clears a tint that an earlier draw
    // left on the same texture.
    draw_image_piece_tinted(name, source, destination, SDL_Color{255, 255, 255, 255}, alpha, flip);
}

//-----------------------------------------------------------------------------
// [SECTION] Bitmap-font text
//-----------------------------------------------------------------------------

static const char* const FONT_IMAGE = "alpha_font.bmp";

bool font_glyph(uint16_t code, SDL_Rect& source)
{
    if (code < 32) return false;
    if (code < 256) {
        // 'A' (65) gives x = 16 * 33 = 528.
        source = SDL_Rect{16 * (code - 32), 0, 8, 16};  // left half of a row-0 cell
        return true;
    }
    const int lead   = code / 256;
    const int trail  = code % 256;
    // Trail bytes start at 0x40 and skip 0x7F, hence the two offsets: 0x7E gives column 62 and
    // 0x80 column 63. Lead bytes close a gap in the same way: 0x9F gives row 31 and 0xE0 row 32.
    // Code 0x82A0 lands in column 95, row 2, so at (1520, 32).
    const int column = trail < 0x7F ? trail - 64 : trail - 65;
    const int row    = lead < 0xA0 ? lead - 128 : lead - 192;
    if (column < 0 || row < 0) return false;
    source = SDL_Rect{16 * column, 16 * row, 16, 16};
    return true;
}

std::vector<uint16_t> utf8_to_font_codes(const std::string& text)
{
    std::vector<uint16_t> codes;
    // Each code uses up at least one byte of text, so this capacity is never exceeded.
    codes.reserve(text.size());
    const size_t length = text.size();
    size_t p            = 0;
    while (p < length) {
        const uint8_t b = static_cast<uint8_t>(text[p]);
        if (b < 0x80) {
            codes.push_back(b);
            p++;
            continue;
        }
        const size_t n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte. For E3 81 82, n is 3 and the mask
        // 0x0F, so value goes 0x3, 0xC1, 0x3042.
        uint32_t value = b & (0x3Fu >> (n - 1));
        for (size_t k = 1; k < n && p + k < length; k++)
            value = (value << 6) | (static_cast<uint8_t>(text[p + k]) & 0x3Fu);
        // A sequence cut off by the end of the text can move p past length; the bound in the loop
        // above stops the reads and the while test then ends the walk.
        p += n;
        if (value > 127) {
            auto found = player.cp932_map.find(value);
            codes.push_back(found != player.cp932_map.end() ? found->second : static_cast<uint16_t>('?'));
        } else {
            codes.push_back(static_cast<uint16_t>(value));  // an overlong form
        }
    }
    return codes;
}

// One pass of draw_text: walks the codes from pen x, drawing each glyph at
// an offset of d.
static void draw_glyph_pass(SDL_Texture* texture, const std::vector<uint16_t>& codes, float x, float y, float scale,
                            float d)
{
    // The pen leaves out d, so the shadow pass and the colour pass advance alike and each shadow
    // stays under its own glyph.
    float pen = x;
    for (uint16_t code : codes) {
        // Control codes draw nothing but still advance by 8, as measure_text counts them.
        if (code < 32) {
            pen += 8 * scale;
            continue;
        }
        SDL_Rect source;
        // Only double-byte codes can fail here, since those below 32 were handled above; they
        // leave a blank of full width, again in step with measure_text.
        if (!font_glyph(code, source)) {
            pen += 16 * scale;
            continue;
        }
        const SDL_FRect destination{pen + d, y + d, static_cast<float>(source.w) * scale, 16 * scale};
        SDL_RenderCopyF(player.renderer, texture, &source, &destination);
        pen += static_cast<float>(source.w) * scale;
    }
}

void draw_text(const std::string& text, float x, float y, float scale, int32_t colour)
{
    const CachedImage* image = get_image(FONT_IMAGE);
    if (!image) return;
    const std::vector<uint16_t> codes = utf8_to_font_codes(text);
    // The shadow pass runs over the whole text before any coloured glyph, so no shadow falls on
    // top of a neighbouring letter.
    SDL_SetTextureColorMod(image->texture, 0, 0, 0);
    SDL_SetTextureAlphaMod(image->texture, 178);
    draw_glyph_pass(image->texture, codes, x, y, scale, scale > 1 ? scale : 1);
    SDL_SetTextureColorMod(image->texture, static_cast<Uint8>(colour & 0xFF), static_cast<Uint8>((colour >> 8) & 0xFF),
                           static_cast<Uint8>((colour >> 16) & 0xFF));
    // Without this the coloured glyphs would keep the shadow's alpha of 178.
    SDL_SetTextureAlphaMod(image->texture, 255);
    draw_glyph_pass(image->texture, codes, x, y, scale, 0);
}

float measure_text(const std::string& text, float scale)
{
    float width = 0;
    // Two ASCII letters and one double-byte character give 8 + 8 + 16 = 32, or 40 at scale 1.25.
    for (uint16_t code : utf8_to_font_codes(text)) width += code < 256 ? 8.0f : 16.0f;
    return width * scale;
}

//-----------------------------------------------------------------------------
// [SECTION] Rounded rectangles
//-----------------------------------------------------------------------------

std::vector<SDL_FPoint> rounded_rect_outline(float x, float y, float w, float h, float radius)
{
    const float r               = radius;
    // The centres run top right, top left, bottom left, bottom right, so that corner i covers the
    // angles from i to i + 1 quarter turns.
    const SDL_FPoint centres[4] = {{x + w - r, y + r}, {x + r, y + r}, {x + r, y + h - r}, {x + w - r, y + h - r}};
    const float half_pi         = 3.14159265358979323846f / 2;
    std::vector<SDL_FPoint> points;
    points.reserve(36);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 9; j++) {
            // Steps of an eighth of a quarter turn, 11.25 degrees, with both ends included. Each
            // corner ends at the angle where the next begins, so joining the two points gives the
            // straight side.
            const float a = (static_cast<float>(j) * 0.125f + static_cast<float>(i)) * half_pi;
            points.push_back(SDL_FPoint{centres[i].x + r * std::cos(a), centres[i].y - r * std::sin(a)});
        }
    }
    return points;
}

void fill_rounded_rect(float x, float y, float w, float h, float radius, SDL_Color colour)
{
    const std::vector<SDL_FPoint> outline = rounded_rect_outline(x, y, w, h, radius);
    const SDL_FPoint centre{x + w / 2, y + h / 2};
    // Room for 36 triangles of three vertices. The size, like the 108 passed to SDL below, must
    // change together with the number of points in rounded_rect_outline.
    SDL_Vertex vertices[108];
    const size_t count = outline.size();
    for (size_t k = 0; k < count; k++) {
        const SDL_FPoint& a = outline[(k + count - 1) % count];  // k = 0 closes the fan: (M, 35, 0)
        const SDL_FPoint& b = outline[k];
        // Triangle k - 1 of the fan (the closing one goes last).
        const size_t t      = k == 0 ? count - 1 : k - 1;
        vertices[3 * t + 0] = SDL_Vertex{centre, colour, SDL_FPoint{0, 0}};
        vertices[3 * t + 1] = SDL_Vertex{a, colour, SDL_FPoint{0, 0}};
        vertices[3 * t + 2] = SDL_Vertex{b, colour, SDL_FPoint{0, 0}};
    }
    SDL_RenderGeometry(player.renderer, nullptr, vertices, 108, nullptr, 0);
}

//-----------------------------------------------------------------------------
// [SECTION] Buttons
//-----------------------------------------------------------------------------

static const char* const BUTTON_IMAGE = "buttons_A.bmp";

// A destination size below 0 falls back to the source piece's own size.
static SDL_FRect skin_destination(float x, float y, float w, float h, const SDL_Rect& source)
{
    return SDL_FRect{x, y, w < 0 ? static_cast<float>(source.w) : w, h < 0 ? static_cast<float>(source.h) : h};
}

bool ui_button(const char* id, const std::string& label, float x, float y, float w, float h, const std::string& tooltip,
               bool active)
{
    // Left and top edges count as inside, right and bottom ones do not, so two buttons that share
    // an edge are never hovered together.
    const bool hovered = x <= player.mouse_x && player.mouse_x < x + w && y <= player.mouse_y && player.mouse_y < y + h;
    SDL_Color tint;
    if (hovered) {
        // Written only on hover and not cleared here; when buttons overlap, the one called last
        // wins.
        player.hovered_id   = id;
        player.tooltip_text = tooltip;
        tint                = SDL_Color{255, 255, 255, 255};
    } else {
        tint = active ? SDL_Color{200, 235, 255, 255} : SDL_Color{215, 215, 225, 255};
    }

    // The end caps keep the 52:104 shape of their source pieces at any height, and only the middle
    // stretches: w = 200 and h = 44 give caps of 22 and a middle of 156.
    const float cap = h / 104 * 52;
    const SDL_Rect left{450, 312, 52, 104}, middle{502, 312, 346, 104}, right{848, 312, 52, 104};
    draw_image_piece_tinted(BUTTON_IMAGE, left, skin_destination(x, y, cap, h, left), tint, 255);
    draw_image_piece_tinted(BUTTON_IMAGE, middle, skin_destination(x + cap, y, w - 2 * cap, h, middle), tint, 255);
    draw_image_piece_tinted(BUTTON_IMAGE, right, skin_destination(x + w - cap, y, cap, h, right), tint, 255);

    // The highlight is 0.64 h tall with a radius of 0.3 h, just under half its height, so the
    // corner centres do not cross vertically. It is drawn over the skin but before the label,
    // which stays on top.
    if (active)
        fill_rounded_rect(x + 0.12f * h, y + 0.18f * h, w - 0.24f * h, 0.64f * h, 0.3f * h, {120, 220, 255, 60});

    const float scale = h >= 44 ? 1.25f : 1.0f;
    // Glyphs are 16 * scale tall, so 8 * scale is half a line: at h = 44 the text starts 22 - 10 =
    // 12 below y.
    draw_text(label, x + w / 2 - measure_text(label, scale) / 2, y + h / 2 - 8 * scale, scale,
              hovered ? text_colour(255, 255, 160) : text_colour(255, 255, 255));

    const bool clicked = hovered && player.mouse_clicked;
    if (clicked) play_menu_sound("next2.wav");
    return clicked;
}
