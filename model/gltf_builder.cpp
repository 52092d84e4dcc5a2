// gltf_builder.cpp - the binary buffer of a .glb export with its bufferView
// and accessor lists, and the rules for numbers, names and separators in the
// JSON text.
//
// Entry points: add_buffer_view, add_accessor, pad_to_4, append_json_number,
// append_json_int, append_separator, quote_json_string, finite_or_zero,
// finite_rotation.
#include "gltf.h"
#include "gltf_builder.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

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
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
    text += buffer;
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

float finite_or_zero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

Quaternion finite_rotation(const Quaternion& q)
{
    if (std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)) return q;
    return Quaternion();
}

// ---------------------------------------------------------------------------
// Buffer views and accessors
// ---------------------------------------------------------------------------

void pad_to_4(std::vector<uint8_t>& bytes, uint8_t fill)
{
    while (bytes.size() % 4 != 0) bytes.push_back(fill);
}

int32_t add_buffer_view(GlbBuilder& builder, const void* data, size_t size, int32_t target)
{
    pad_to_4(builder.bin, 0);
    const size_t offset = builder.bin.size();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (size > 0) builder.bin.insert(builder.bin.end(), bytes, bytes + size);

    const char* target_piece = target == VIEW_TARGET_VERTICES  ? ",\"target\":34962"
                               : target == VIEW_TARGET_INDICES ? ",\"target\":34963"
                                                               : "";
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s{\"buffer\":0,\"byteOffset\":%zu,\"byteLength\":%zu%s}",
                  builder.buffer_view_count != 0 ? "," : "", offset, size, target_piece);
    builder.buffer_views_json += buffer;
    return builder.buffer_view_count++;
}

int32_t add_accessor(GlbBuilder& builder, int32_t view, int32_t component_type, size_t count,
                     const char* type, const std::string& extra)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s{\"bufferView\":%d,\"componentType\":%d,\"count\":%zu,\"type\":\"%s\"",
                  builder.accessor_count != 0 ? "," : "", view, component_type, count, type);
    builder.accessors_json += buffer;
    builder.accessors_json += extra;
    builder.accessors_json += '}';
    return builder.accessor_count++;
}
