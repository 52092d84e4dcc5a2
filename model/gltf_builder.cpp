// gltf_builder.cpp - the binary buffer of a .glb export with its bufferView
// and accessor lists, and the rules for numbers, names and separators in the
// JSON text.
//
// Entry points: add_buffer_view, add_accessor, begin_view_data, put_floats,
// append_json_number, append_json_int, append_separator, quote_json_string.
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
    // JSON has no token for NaN or infinity, so printing one would make the whole document
    // unparseable.
    if (!std::isfinite(value)) {
        text += '0';
        return;
    }
    char buffer[40];
    // Nine significant digits are enough for a 32-bit float to read back as the same value.
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    text += buffer;
}

void append_json_int(std::string& text, int64_t value)
{
    char digits[24];
    int n              = 0;
    // Negating in unsigned arithmetic keeps the lowest int64_t defined: it gives 2^63, which the
    // signed type cannot hold.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The body runs at least once, so 0 still yields a digit. Digits come out lowest first: -120
    // is stored as 0, 2, 1, then written as the sign and the digits in reverse.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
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
    // Bytes are read as unsigned; with a signed char, those from 0x80 up would be negative and
    // fall into the control character branch.
    for (unsigned char c : text) {
        if (c < 32) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            out += buffer;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x80) {
            out += '?';  // keeps the document 7-bit whatever the name's code page
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

// ---------------------------------------------------------------------------
// Buffer views and accessors
// ---------------------------------------------------------------------------

int32_t add_buffer_view(GlbBuilder& builder, uint64_t size, int32_t target)
{
    // Rounds up to a multiple of 4: after 10 planned bytes the view starts at 12. The gap belongs
    // to no view, and begin_view_data must write the same number of zeros or later offsets miss
    // their data.
    builder.bin_size      = (builder.bin_size + 3) / 4 * 4;
    const uint64_t offset = builder.bin_size;
    builder.bin_size += size;
    const char* target_piece = target == VIEW_TARGET_VERTICES  ? ",\"target\":34962"
                               : target == VIEW_TARGET_INDICES ? ",\"target\":34963"
                                                               : "";
    std::string& text        = builder.buffer_views_json;  // {"buffer":0,"byteOffset":%zu,"byteLength":%zu%s}
    append_separator(text, static_cast<size_t>(builder.buffer_view_count));
    text += "{\"buffer\":0,\"byteOffset\":";
    append_json_int(text, static_cast<int64_t>(offset));
    text += ",\"byteLength\":";
    append_json_int(text, static_cast<int64_t>(size));
    text += target_piece;
    text += '}';
    // The count before the increment is the new view's index, matching its position in the list.
    return builder.buffer_view_count++;
}

void begin_view_data(ByteSink& sink)
{
    static const uint8_t ZEROS[4] = {0, 0, 0, 0};
    // With total at 10 this writes 2 zeros; the test keeps an aligned sink from getting 4 needless
    // ones.
    if (sink.total % 4 != 0) sink_put(sink, ZEROS, static_cast<size_t>(4 - sink.total % 4));
}

void put_floats(ByteSink& sink, const float* values, size_t count)
{
    static_assert(sizeof(float) == 4, "32-bit floats");
    sink_put(sink, values, count * 4);
}

int32_t add_accessor(GlbBuilder& builder, int32_t view, int32_t component_type, size_t count, const char* type,
                     const std::string& extra)
{
    std::string& text = builder.accessors_json;  // {"bufferView":%d,"componentType":%d,"count":%zu,"type":"%s"
    append_separator(text, static_cast<size_t>(builder.accessor_count));
    // No byteOffset is written, so the accessor starts at the first byte of its view.
    text += "{\"bufferView\":";
    append_json_int(text, view);
    text += ",\"componentType\":";
    append_json_int(text, component_type);
    text += ",\"count\":";
    append_json_int(text, static_cast<int64_t>(count));
    text += ",\"type\":\"";
    text += type;
    text += '"';
    // Must be empty or start with its own comma, as the min and max bounds of the key times do.
    text += extra;
    text += '}';
    return builder.accessor_count++;
}
