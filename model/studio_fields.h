// studio_fields.h - the studio model file's layout: field positions, the
// float3 and name fields, header fields, record sizes and the reader's
// limits. Private to the studio model reader (studio_*.cpp).
//
// Every field goes through the bounds-checked reads of base/little_endian.h:
// a field is read only when all of its bytes lie inside the buffer;
// otherwise it reads as 0. Positions are 64-bit: sign-extended offset + index
// * record size + field offset, so a negative offset puts every record
// outside.
#pragma once

#include "studio_model.h"

#include "base/little_endian.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace studio_file {

typedef std::vector<uint8_t> Buffer;

// Position of a field: sign-extended offset + index * record size + field offset.
inline int64_t field_pos(int32_t offset, int64_t index, int64_t record_size, int64_t field)
{
    return static_cast<int64_t>(offset) + index * record_size + field;
}

inline Float3 read_float3(const Buffer& b, int64_t pos)
{
    Float3 v;
    v.x = read_f32_le(b, pos);
    v.y = read_f32_le(b, pos + 4);
    v.z = read_f32_le(b, pos + 8);
    return v;
}

// Bytes up to a NUL, the end of the buffer or `limit`.
inline std::string read_name(const Buffer& b, int64_t pos, int limit)
{
    std::string s;
    for (int i = 0; i < limit && bytes_inside(b, pos + i, 1); i++) {
        uint8_t c = b[static_cast<size_t>(pos + i)];
        if (c == 0) break;
        s.push_back(static_cast<char>(c));
    }
    return s;
}

// Header fields (model file and texture file).
enum {
    HDR_VERSION           = 4,
    HDR_EYE               = 76,
    HDR_HULL_MIN          = 88,
    HDR_HULL_MAX          = 100,
    HDR_BONES             = 140,
    HDR_BONE_OFFSET       = 144,
    HDR_HITBOXES          = 156,
    HDR_HITBOX_OFFSET     = 160,
    HDR_SEQUENCES         = 164,
    HDR_SEQUENCE_OFFSET   = 168,
    HDR_SEQUENCE_GROUPS   = 172,
    HDR_TEXTURES          = 180,
    HDR_TEXTURE_OFFSET    = 184,
    HDR_SKIN_REFS         = 192,
    HDR_SKIN_FAMILIES     = 196,
    HDR_SKIN_OFFSET       = 200,
    HDR_BODYPARTS         = 204,
    HDR_BODYPART_OFFSET   = 208,
    HDR_ATTACHMENTS       = 212,
    HDR_ATTACHMENT_OFFSET = 216,
    HEADER_SIZE           = 244
};

// Record sizes.
enum {
    BONE_SIZE       = 112,
    SEQUENCE_SIZE   = 176,
    BODYPART_SIZE   = 76,
    SUBMODEL_SIZE   = 112,
    MESH_SIZE       = 20,
    TEXTURE_SIZE    = 80,
    ATTACHMENT_SIZE = 88,
    HITBOX_SIZE     = 32,
    ANIM_SIZE       = 12,
    CORNER_SIZE     = 8,
    PALETTE_SIZE    = 768
};

// Limits.
enum {
    MAX_BONES         = 512,
    MAX_HITBOXES      = 512,
    MAX_SEQUENCES     = 4096,
    MAX_GROUPS        = 99,
    MAX_TEXTURES      = 1024,
    MAX_TEXTURE_SIDE  = 4096,
    MAX_SKIN_REFS     = 1024,
    MAX_SKIN_FAMILIES = 256,
    MAX_BODYPARTS     = 64,
    MAX_SUBMODELS     = 256,
    MAX_ATTACHMENTS   = 256,
    MAX_MESHES        = 4096,
    MAX_VERTICES      = 200000,
    MAX_NORMALS       = 200000,
    MAX_FRAMES        = 100000,
    MAX_COMMANDS      = 1000000,
    MAX_SKIPPED_RUNS  = 100000
};

// A signed header count clamped to 0..limit.
inline int32_t clamp_count(int32_t count, int32_t limit) { return count <= 0 ? 0 : std::min(count, limit); }

}  // namespace studio_file
