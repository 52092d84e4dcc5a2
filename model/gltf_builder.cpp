// gltf_builder.cpp - the binary buffer of a .glb export with its bufferView
// and accessor lists, and the rules for numbers, names and separators in the
// JSON text.
//
// Entry points: add_buffer_view (begin_buffer_view, finish_buffer_view),
// grow_bin, append_floats, bin_length, add_accessor, pad_to_4, append_json_number,
// append_json_int, append_separator, quote_json_string.
#include "gltf.h"
#include "gltf_builder.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// Text rules
// ---------------------------------------------------------------------------

void append_json_number(std::string& text, float value)
{
    if (!std::isfinite(value)) {
        text += '0';
        return;
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.9g", double(value));
    text += buffer;
}

void append_json_int(std::string& text, int64_t value)
{
    char digits[24];
    int n = 0;
    uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) text += '-';
    while (n > 0) text += digits[--n];
}

void append_separator(std::string& text, size_t entries_before)
{
    if (entries_before != 0) text += ',';
}

std::string quote_json_string(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (unsigned char c : text) {
        if (c < 32) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
            out += buffer;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x80) {
            out += '?';  // keeps the document 7-bit whatever the name's code page
        } else {
            out += char(c);
        }
    }
    out += '"';
    return out;
}

// ---------------------------------------------------------------------------
// Buffer views and accessors
// ---------------------------------------------------------------------------

void pad_to_4(std::vector<uint8_t>& bytes, uint8_t fill)
{
    while (bytes.size() % 4 != 0) bytes.push_back(fill);
}

size_t bin_length(const GlbBuilder& builder)
{
    return builder.bin.size() - builder.bin_start;
}

size_t begin_buffer_view(GlbBuilder& builder)
{
    pad_to_4(builder.bin, 0);  // bin_start is a multiple of 4
    return bin_length(builder);
}

int32_t finish_buffer_view(GlbBuilder& builder, size_t offset, int32_t target)
{
    const size_t size = bin_length(builder) - offset;
    const char* target_piece = target == VIEW_TARGET_VERTICES  ? ",\"target\":34962"
                               : target == VIEW_TARGET_INDICES ? ",\"target\":34963"
                                                               : "";
    std::string& text = builder.buffer_views_json;  // {"buffer":0,"byteOffset":%zu,"byteLength":%zu%s}
    append_separator(text, size_t(builder.buffer_view_count));
    text += "{\"buffer\":0,\"byteOffset\":";
    append_json_int(text, int64_t(offset));
    text += ",\"byteLength\":";
    append_json_int(text, int64_t(size));
    text += target_piece;
    text += '}';
    return builder.buffer_view_count++;
}

int32_t add_buffer_view(GlbBuilder& builder, const void* data, size_t size, int32_t target)
{
    const size_t offset = begin_buffer_view(builder);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (size > 0) builder.bin.insert(builder.bin.end(), bytes, bytes + size);
    return finish_buffer_view(builder, offset, target);
}

uint8_t* grow_bin(GlbBuilder& builder, size_t bytes)
{
    const size_t at = builder.bin.size();
    builder.bin.resize(at + bytes);
    return builder.bin.data() + at;
}

void append_floats(GlbBuilder& builder, const float* values, size_t count)
{
    static_assert(sizeof(float) == 4, "32-bit floats");
    if (count > 0) std::memcpy(grow_bin(builder, count * 4), values, count * 4);  // little-endian hosts
}

int32_t add_accessor(GlbBuilder& builder, int32_t view, int32_t component_type, size_t count,
                     const char* type, const std::string& extra)
{
    std::string& text = builder.accessors_json;  // {"bufferView":%d,"componentType":%d,"count":%zu,"type":"%s"
    append_separator(text, size_t(builder.accessor_count));
    text += "{\"bufferView\":";
    append_json_int(text, view);
    text += ",\"componentType\":";
    append_json_int(text, component_type);
    text += ",\"count\":";
    append_json_int(text, int64_t(count));
    text += ",\"type\":\"";
    text += type;
    text += '"';
    text += extra;
    text += '}';
    return builder.accessor_count++;
}
