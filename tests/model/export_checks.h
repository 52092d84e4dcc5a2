// export_checks.h - test helpers around exported files: scratch folders,
// running the outside checkers (glTF validator, glb_check.py, pngcheck,
// Python scripts) and small record builders for export tests.
#pragma once

#include "model/studio_model.h"
#include "tests/common/command.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace export_checks {

using ::CommandResult;
using ::run_command;
using ::shell_quote;

// A fresh, empty folder under the build tree.
inline std::string scratch_dir(const std::string& name)
{
    // Tests that pass the same name share one folder, and the later call wipes what the earlier
    // one wrote, so a test picks a name of its own.
    const std::filesystem::path dir = std::filesystem::path(BRAKMAR_BINARY_DIR) / "test_output" / name;
    std::error_code ec;
    // Old output goes first so that a file left by an earlier run cannot pass for one the current
    // run should have written. Errors land in ec instead of being thrown.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

inline std::string tool_path(const std::string& name)
{
    return std::string(BRAKMAR_SOURCE_DIR) + "/tests/tools/" + name;
}

// A file that cannot be opened gives an empty vector, which parse_glb then answers with ok ==
// false.
inline std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void write_text(const std::string& path, const std::string& text)
{
    write_bytes(path, text.data(), text.size());
}

// Infos that the export produces on purpose: images of any size, and the
// texture coordinates of the primitive without material.
constexpr const char* DESIGN_INFOS =
    "IMAGE_NPOT_DIMENSIONS,UNUSED_OBJECT@^/meshes/0/primitives/[0-9]+/attributes/TEXCOORD_0$";
// A material whose meshes have no triangles (no primitive refers to it).
constexpr const char* UNUSED_MATERIAL_INFO = "UNUSED_OBJECT@^/materials/[0-9]+$";

// The Khronos validator on one or more files: status 0 = no errors, no
// warnings, no infos beyond `allowed_infos` (comma-separated codes, or
// CODE@REGEX for infos at matching JSON pointers).
inline CommandResult validate_glb(const std::string& files, const std::string& allowed_infos = DESIGN_INFOS)
{
    // `files` goes in unquoted because it may hold several paths split by spaces, so the caller
    // quotes each path with shell_quote first. The info list is quoted here, since its patterns
    // hold characters such as ^, * and $ that the shell would act on.
    return run_command("node " + shell_quote(tool_path("validate_glb.js")) + " --allow-info " +
                       shell_quote(allowed_infos) + " " + files);
}

// The two chunks of a GLB file, read by the tests (not by the exporter).
struct GlbParts {
    // Set last, after every check. The other fields are filled along the way, so after a failure
    // they may hold part of the file.
    bool ok        = false;
    uint32_t total = 0;
    std::string json;
    std::vector<uint8_t> bin;
};

// Needs at + 4 <= b.size(). The casts come before the shifts so that a top byte of 0x80 or more
// does not reach the sign bit of an int.
inline uint32_t read_le32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

inline GlbParts parse_glb(const std::vector<uint8_t>& b)
{
    GlbParts parts;
    // 28 bytes are the 12-byte header plus two 8-byte chunk headers, so the fixed offsets read
    // below are in range once this check passes.
    if (b.size() < 28 || std::memcmp(b.data(), "glTF", 4) != 0 || read_le32(b, 4) != 2) return parts;
    parts.total             = read_le32(b, 8);
    // Held in 64 bits so that the sum on the next line cannot wrap: a length of 0xFFFFFFF0 gives a
    // huge total and is rejected.
    const uint64_t json_len = read_le32(b, 12);
    if (std::memcmp(&b[16], "JSON", 4) != 0 || 20 + json_len + 8 > b.size()) return parts;
    parts.json.assign(reinterpret_cast<const char*>(&b[20]), static_cast<size_t>(json_len));
    // The second chunk header starts right after the JSON text: 100 bytes of JSON put it at 120
    // and its data at 128. The check above already left room for these 8 bytes.
    const size_t at        = 20 + static_cast<size_t>(json_len);
    const uint64_t bin_len = read_le32(b, at);
    // The BIN chunk must end exactly at the end of the file, so trailing bytes or a third chunk
    // count as a failure.
    if (std::memcmp(&b[at + 4], "BIN\0", 4) != 0 || at + 8 + bin_len != b.size()) return parts;
    parts.bin.assign(b.begin() + static_cast<long>(at + 8), b.end());
    parts.ok = parts.total == b.size();
    return parts;
}

// Names go into the JSON as hex so that quotes, backslashes or bytes that are not UTF-8 need no
// escaping. The loop takes unsigned char because a negative value would index before DIGITS; byte
// 0xE9 becomes "e9".
inline std::string hex_of(const std::string& bytes)
{
    static const char* DIGITS = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += DIGITS[c >> 4];
        out += DIGITS[c & 15];
    }
    return out;
}

// Nine significant digits are enough to read back the same float: 0.1f prints as 0.100000001. The
// value must be finite, as JSON has no form for infinity or NaN.
inline std::string json_float(float v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
}

// The expectations file of glb_check.py for a model exported with the given
// in-place switch; image raw files are written beside it.
inline std::string write_glb_expectations(const StudioModel& model, const std::vector<int>& exported_textures,
                                          bool in_place, const std::string& dir)
{
    std::string j = "{\"model_name_hex\":\"" + hex_of(model.name) + "\",\"bones\":[";
    for (size_t b = 0; b < model.bones.size(); ++b) {
        if (b) j += ',';
        int parent = model.bones[b].parent;
        // A parent has to come before its child, so bone 3 with parent 3 or 5 is expected as a
        // root, -1.
        if (parent >= static_cast<int>(b)) parent = -1;
        j += "{\"name_hex\":\"" + hex_of(model.bones[b].name) + "\",\"parent\":" + std::to_string(parent) + "}";
    }
    j += "],\"sequences\":[";
    const size_t n = model.bones.size();
    for (size_t s = 0; s < model.sequences.size(); ++s) {
        const Sequence& seq = model.sequences[s];
        if (s) j += ',';
        j += "{\"name_hex\":\"" + hex_of(seq.name) + "\",\"frames\":" + std::to_string(seq.num_frames) +
             ",\"fps\":" + json_float(seq.fps);
        const int b = seq.motion_bone;
        // Without a valid motion bone, or with too few positions for all frames, the record stops
        // at name, frames and fps.
        if (b >= 0 && static_cast<size_t>(b) < n && seq.positions.size() >= static_cast<size_t>(seq.num_frames) * n) {
            const bool hold = in_place && model.bones[static_cast<size_t>(b)].parent < 0;
            j += ",\"bone\":" + std::to_string(b) + ",\"held_axes\":[";
            bool first = true;
            // Bits 0, 1 and 2 of motion_type select x, y and z: with hold set, a value of 5 gives
            // held_axes [0,2].
            for (int axis = 0; axis < 3; ++axis) {
                if (hold && (seq.motion_type & (1 << axis))) {
                    j += first ? "" : ",";
                    j += std::to_string(axis);
                    first = false;
                }
            }
            const Float3& f0     = seq.positions[static_cast<size_t>(b)];
            // Positions lie frame after frame with n bones in each, so with 4 bones, 10 frames and
            // bone 1 this is index 9 * 4 + 1 = 37.
            const Float3& last   = seq.positions[static_cast<size_t>(seq.num_frames - 1) * n + static_cast<size_t>(b)];
            // Held axes take their first-frame value and the others keep the last one: first
            // (0,0,36), last (120,5,36) and motion_type 1 expect (0,5,36).
            float want[3]        = {last.x, last.y, last.z};
            const float start[3] = {f0.x, f0.y, f0.z};
            for (int axis = 0; axis < 3; ++axis)
                if (hold && (seq.motion_type & (1 << axis))) want[axis] = start[axis];
            j += "],\"frame0\":[" + json_float(f0.x) + "," + json_float(f0.y) + "," + json_float(f0.z) + "]";
            j += ",\"last\":[" + json_float(want[0]) + "," + json_float(want[1]) + "," + json_float(want[2]) + "]";
        }
        j += "}";
    }
    j += "],\"images\":[";
    for (size_t i = 0; i < exported_textures.size(); ++i) {
        const Texture& t      = model.textures[static_cast<size_t>(exported_textures[i])];
        // Numbered by position in exported_textures, not by texture index: for {4, 1}, texture 4
        // goes to image0.rgba and texture 1 to image1.rgba. The path enters the JSON unescaped, so
        // dir must hold no quotes or backslashes.
        const std::string raw = dir + "/image" + std::to_string(i) + ".rgba";
        write_bytes(raw, t.rgba.data(), t.rgba.size());
        if (i) j += ',';
        j += "{\"raw\":\"" + raw + "\",\"width\":" + std::to_string(t.width) +
             ",\"height\":" + std::to_string(t.height) + "}";
    }
    j += "]}";
    const std::string path = dir + "/expect.json";
    write_text(path, j);
    return path;
}

inline CommandResult glb_check(const std::string& glb, const std::string& expectations)
{
    return run_command("/usr/bin/python3 " + shell_quote(tool_path("glb_check.py")) + " " + shell_quote(glb) + " " +
                       shell_quote(expectations));
}

}  // namespace export_checks
