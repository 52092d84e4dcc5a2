// draw.h - the player's drawing primitives: the BMP decoder and image cache,
// image pieces, bitmap-font text (UTF-8 to CP932 font codes, with a drop
// shadow), rounded rectangles and the skinned push button.
//
// Entry points: decode_bmp, get_image, draw_image_piece, font_glyph,
// utf8_to_font_codes, draw_text, measure_text, fill_rounded_rect, ui_button.
// Main thread only; everything draws on player.renderer in the 1024 x 768
// logical space.
#pragma once

#include "player/player_globals.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A decoded BMP: width x height pixels, bytes red, green, blue, alpha, top
// row first.
struct DecodedBmp {
    int32_t width  = 0;
    int32_t height = 0;  // always positive
    std::vector<uint8_t> rgba;
};

// Decodes an 8-, 24- or 32-bit BMP held in memory. False (image untouched)
// when a header field is out of range or the palette or rows run past the
// end; every size is checked in 64 bits before anything is read.
bool decode_bmp(const uint8_t* data, size_t size, DecodedBmp& image);

// The cached texture of kelvo/bmp/<name>; null when it could not be loaded,
// now or earlier (each name is read from disk at most once per run).
const CachedImage* get_image(const std::string& name);

// Draws a rectangle of a cached image at full colour; nothing when missing.
void draw_image_piece(const char* name, const SDL_Rect& source, const SDL_FRect& destination, uint8_t alpha,
                      SDL_RendererFlip flip = SDL_FLIP_NONE);

// The same with a colour modulation (the button skin's tint).
void draw_image_piece_tinted(const char* name, const SDL_Rect& source, const SDL_FRect& destination, SDL_Color tint,
                             uint8_t alpha, SDL_RendererFlip flip = SDL_FLIP_NONE);

// Text colours are packed: red in bits 0-7, green 8-15, blue 16-23.
constexpr int32_t text_colour(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// The cell of font code `code` in alpha_font.bmp. False for control codes
// (0 to 31) and for double-byte codes outside the sheet's layout.
bool font_glyph(uint16_t code, SDL_Rect& source);

// The font codes of a UTF-8 text: ASCII as is, other code points through
// cp932_map, '?' (63) for those it lacks.
std::vector<uint16_t> utf8_to_font_codes(const std::string& text);

// Draws the text with its top-left corner at (x, y): first the whole shadow
// (black, alpha 178, offset max(scale, 1)), then the coloured glyphs.
void draw_text(const std::string& text, float x, float y, float scale, int32_t colour);

// The pen advance of draw_text: 8 per code below 256, 16 per other, x scale.
float measure_text(const std::string& text, float scale);

// A filled rectangle with corners rounded to `radius`: one geometry call of
// 36 triangles fanned from the centre.
void fill_rounded_rect(float x, float y, float w, float h, float radius, SDL_Color colour);

// The outline of fill_rounded_rect: 36 points, nine per corner, starting at
// (x + w, y + r) and running anticlockwise on screen.
std::vector<SDL_FPoint> rounded_rect_outline(float x, float y, float w, float h, float radius);

// An immediate-mode button: draws it (three-slice skin of buttons_A.bmp,
// tinted by hover and `active`, the label centred), sets hovered_id and
// tooltip_text when the mouse is over it, and returns true when it was
// clicked this frame (then plays "next2.wav").
bool ui_button(const char* id, const std::string& label, float x, float y, float w, float h, const std::string& tooltip,
               bool active);
