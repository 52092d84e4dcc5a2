// studio_model.h - in-memory records of one studio model and the maths records
// shared by the reader, the pose code, the exporter and the viewer.
//
// Plain values only: copies are deep and member-wise. The operations on these
// records live in studio_reader.h, pose.h, dds.h, materials.h, merge.h, gltf.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;  // default is the identity rotation
};

// Column-major: element i is column i / 4, row i % 4; translation in 12..14.
// Value-initialised (as a vector grows) it is all zeros, not the identity.
struct Matrix4 {
    float m[16];
    Matrix4() : m{} {}
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
};

// ---------------------------------------------------------------------------
// Named constants
// ---------------------------------------------------------------------------
constexpr int32_t TEXTURE_FLAG_CHROME     = 0x02;
constexpr int32_t TEXTURE_FLAG_FULLBRIGHT = 0x04;
constexpr int32_t TEXTURE_FLAG_ADDITIVE   = 0x20;
constexpr int32_t TEXTURE_FLAG_MASKED     = 0x40;
constexpr int32_t SEQUENCE_FLAG_LOOPING   = 0x1;
constexpr int32_t MOTION_X                = 0x1;
constexpr int32_t MOTION_Y                = 0x2;
constexpr int32_t MOTION_Z                = 0x4;

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------
struct Bone {
    std::string name;     // at most 32 bytes
    int32_t parent = -1;  // negative = root; always below the bone's own index
    float value[6] = {};  // default position x, y, z and Euler angles x, y, z
    float scale[6] = {};  // multiplier of the animation deltas per channel
};

struct Sequence {
    std::string name;                // at most 32 bytes
    float fps              = 30.0f;  // (0, 1000]
    int32_t num_frames     = 1;      // 1..100000
    int32_t flags          = 0;
    int32_t activity       = 0;
    int32_t motion_type    = 0;
    int32_t motion_bone    = 0;
    int32_t sequence_group = 0;
    Float3 linear_movement;
    Float3 bounds_min;
    Float3 bounds_max;
    std::vector<Float3> positions;      // frame * bone count + bone
    std::vector<Quaternion> rotations;  // same indexing
};

struct Texture {
    std::string name;  // at most 64 bytes
    int32_t flags       = 0;
    int32_t width       = 0;  // width of rgba; 0 = no pixels
    int32_t height      = 0;
    int32_t base_width  = 0;  // divisor of s coordinates; 0 = unset
    int32_t base_height = 0;  // divisor of t coordinates
    std::vector<std::string> colour_set_paths;
    std::vector<uint8_t> mdl_pixels;     // width * height * 4, RGBA
    std::vector<uint8_t> keep_mdl_mask;  // width * height
    std::vector<uint8_t> rgba;           // width * height * 4, rows top to bottom
};

using SkinFamily = std::vector<int32_t>;

struct TriVertex {
    int32_t vertex_index = 0;
    int32_t normal_index = 0;
    float s              = 0.0f;
    float t              = 0.0f;
};

struct Mesh {
    int32_t skin_ref = 0;
    std::vector<TriVertex> triangles;  // three corners per triangle
};

struct Submodel {
    std::string name;  // at most 64 bytes
    std::vector<Float3> vertices;
    std::vector<Float3> normals;
    std::vector<uint8_t> vertex_bones;
    std::vector<uint8_t> normal_bones;
    std::vector<Mesh> meshes;
};

struct BodyPart {
    std::string name;  // at most 64 bytes
    int32_t base = 0;
    std::vector<Submodel> submodels;
};

struct Attachment {
    std::string name;  // at most 32 bytes
    int32_t bone = 0;
    Float3 origin;
};

struct HitBox {
    int32_t bone  = 0;
    int32_t group = 0;
    Float3 min;
    Float3 max;
};

struct StudioModel {
    std::string path;
    std::string name;
    std::string error;
    Float3 eye_position;
    Float3 hull_min;
    Float3 hull_max;
    std::vector<Bone> bones;
    std::vector<Sequence> sequences;
    std::vector<Texture> textures;
    std::vector<SkinFamily> skin_families;
    std::vector<BodyPart> body_parts;
    std::vector<Attachment> attachments;
    std::vector<HitBox> hit_boxes;
};
