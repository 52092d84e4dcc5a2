// studio_writer.h - writes synthetic IDST version 10 studio models for tests,
// byte by byte, with their <stem>T.mdl texture file and <stem>NN.mdl
// sequence-group files. The description record (StudioDesc) doubles as the
// test oracle: it holds the values that were written.
//
// Entry points:
//   build_studio_files(desc)          bytes of every file plus the layout
//   write_studio_files(path, files)   writes them beside `path`
//   write_studio_model(path, desc)    both in one call
//   encode_anim_runs(values)          valid/total run-length stream of a channel
//   mesh_from_triangles(...)          a mesh whose loaded triangles equal its input
//   expected_triangles / expected_rgba / expected_channel_value: oracles
//   make_simple_model_desc / make_quad_model_desc / make_large_model_desc
//
// Index: Description records / Layout and files / Byte helpers / Oracles /
// Ready-made models.
#pragma once

#include "model/studio_model.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Description records
// ---------------------------------------------------------------------------
struct DescBone {
    std::string name;
    int32_t parent = -1;                  // written as is (no fixing)
    float value[6] = {0, 0, 0, 0, 0, 0};  // position x, y, z, angles x, y, z
    float scale[6] = {1, 1, 1, 1, 1, 1};  // delta multipliers
};

// One animation channel of one bone. Empty = not animated (offset 0).
struct DescChannel {
    std::vector<int16_t> frames;  // one delta per frame, encoded with encode_anim_runs
    std::vector<uint16_t> raw;    // when not empty: written as is instead of `frames`
    bool empty() const { return frames.empty() && raw.empty(); }
};

struct DescSequence {
    std::string name;
    float fps           = 30.0f;
    int32_t flags       = 0;
    int32_t activity    = 0;
    uint32_t num_frames = 1;
    int32_t motion_type = 0;
    int32_t motion_bone = 0;
    Float3 linear_movement;
    Float3 bounds_min;
    Float3 bounds_max;
    int32_t group = 0;  // 0 = in the model file; k >= 1 = in <stem>kk.mdl
    // anim[b][c]: bone b, channel c (pos x, y, z, angle x, y, z). Bones past
    // the end of `anim` get offsets 0. Empty `anim` still writes the record block.
    std::vector<std::array<DescChannel, 6>> anim;
    bool no_anim_block = false;  // animation offset 0, no block written (the header bytes act as records)
};

struct DescTexture {
    std::string name;
    int32_t flags  = 0;
    int32_t width  = 0;
    int32_t height = 0;
    std::vector<uint8_t> indices;  // width * height palette indices, row by row
    std::vector<uint8_t> palette;  // 768 bytes R, G, B; shorter is padded with 0
};

struct DescCorner {
    int16_t vertex = 0;
    int16_t normal = 0;
    int16_t s      = 0;
    int16_t t      = 0;
};

enum class DescCommandKind { STRIP, FAN };

struct DescCommand {
    DescCommandKind kind = DescCommandKind::STRIP;
    std::vector<DescCorner> corners;
};

struct DescMesh {
    int32_t skin_ref = 0;
    std::vector<DescCommand> commands;  // the terminating 0 is always written
};

struct DescSubmodel {
    std::string name;
    std::vector<Float3> vertices;
    std::vector<uint8_t> vertex_bones;  // padded with 0 to the vertex count
    std::vector<Float3> normals;
    std::vector<uint8_t> normal_bones;  // padded with 0 to the normal count
    std::vector<DescMesh> meshes;
};

struct DescBodyPart {
    std::string name;
    int32_t base = 1;
    std::vector<DescSubmodel> submodels;
};

struct DescAttachment {
    std::string name;
    int32_t bone = 0;
    Float3 origin;
};

struct DescHitBox {
    int32_t bone  = 0;
    int32_t group = 0;
    Float3 min;
    Float3 max;
};

struct StudioDesc {
    int32_t version = 10;
    Float3 eye_position;
    Float3 hull_min;
    Float3 hull_max;
    std::vector<DescBone> bones;
    std::vector<DescSequence> sequences;
    int32_t sequence_group_count = 0;  // 0 = 1 + the highest group used by a sequence
    std::vector<DescTexture> textures;
    std::vector<std::vector<int16_t>> skin_families;  // rows; all as long as the first
    std::vector<DescBodyPart> body_parts;
    std::vector<DescAttachment> attachments;
    std::vector<DescHitBox> hit_boxes;

    bool textures_in_t_file      = false;  // textures and skin table go into <stem>T.mdl
    int32_t texture_file_version = 10;
    std::string texture_file_name;                // file name in the model's folder; "" = <stem>T.mdl
    std::map<int, std::string> group_file_names;  // group -> file name; default <stem>%02d.mdl
};

// ---------------------------------------------------------------------------
// Layout and files
// ---------------------------------------------------------------------------
// Header field offsets (model file and texture file).
constexpr int HDR_MAGIC             = 0;
constexpr int HDR_VERSION           = 4;
constexpr int HDR_EYE               = 76;
constexpr int HDR_HULL_MIN          = 88;
constexpr int HDR_HULL_MAX          = 100;
constexpr int HDR_BONE_COUNT        = 140;
constexpr int HDR_BONE_OFFSET       = 144;
constexpr int HDR_HITBOX_COUNT      = 156;
constexpr int HDR_HITBOX_OFFSET     = 160;
constexpr int HDR_SEQ_COUNT         = 164;
constexpr int HDR_SEQ_OFFSET        = 168;
constexpr int HDR_SEQ_GROUP_COUNT   = 172;
constexpr int HDR_TEXTURE_COUNT     = 180;
constexpr int HDR_TEXTURE_OFFSET    = 184;
constexpr int HDR_SKIN_REF_COUNT    = 192;
constexpr int HDR_SKIN_FAMILY_COUNT = 196;
constexpr int HDR_SKIN_OFFSET       = 200;
constexpr int HDR_BODYPART_COUNT    = 204;
constexpr int HDR_BODYPART_OFFSET   = 208;
constexpr int HDR_ATTACHMENT_COUNT  = 212;
constexpr int HDR_ATTACHMENT_OFFSET = 216;
constexpr int HEADER_SIZE           = 244;

// Record sizes.
constexpr int BONE_RECORD_SIZE       = 112;
constexpr int SEQUENCE_RECORD_SIZE   = 176;
constexpr int BODYPART_RECORD_SIZE   = 76;
constexpr int SUBMODEL_RECORD_SIZE   = 112;
constexpr int MESH_RECORD_SIZE       = 20;
constexpr int TEXTURE_RECORD_SIZE    = 80;
constexpr int ATTACHMENT_RECORD_SIZE = 88;
constexpr int HITBOX_RECORD_SIZE     = 32;
constexpr int ANIM_RECORD_SIZE       = 12;

// Where things went (offsets into the file that holds them), so tests can
// corrupt single fields.
struct StudioLayout {
    uint32_t bone_offset       = 0;
    uint32_t hitbox_offset     = 0;
    uint32_t sequence_offset   = 0;
    uint32_t attachment_offset = 0;
    uint32_t bodypart_offset   = 0;
    uint32_t texture_offset    = 0;                                   // in the texture file when textures_in_t_file
    uint32_t skin_offset       = 0;                                   // likewise
    std::vector<uint32_t> texture_pixel_offsets;                      // per texture
    std::vector<uint32_t> anim_offsets;                               // per sequence, in its group's buffer
    std::vector<uint32_t> submodel_offsets;                           // per body part: its first submodel record
    std::vector<std::vector<uint32_t>> mesh_offsets;                  // [body part][submodel]: first mesh record
    std::vector<std::vector<std::vector<uint32_t>>> command_offsets;  // [bp][sm][mesh]
};

struct StudioFiles {
    std::vector<uint8_t> model;
    std::vector<uint8_t> texture_file;           // empty unless textures_in_t_file
    std::map<int, std::vector<uint8_t>> groups;  // group number -> bytes
    std::string texture_file_name;               // as written beside the model
    std::map<int, std::string> group_file_names;
    StudioLayout layout;
    std::string error;  // non-empty when the description cannot be written
};

// Bytes of every file. files.error set (and bytes partial) when, e.g., an
// animation stream lies beyond the reach of a 16-bit channel offset.
StudioFiles build_studio_files(const StudioDesc& desc, const std::string& stem = "model");

// Writes files.model to `path` and the companions beside it (texture file,
// group files) under the names in `files`. False when a file cannot be written.
bool write_studio_files(const std::string& path, const StudioFiles& files);

// build_studio_files with the stem of `path`, then write_studio_files.
bool write_studio_model(const std::string& path, const StudioDesc& desc);

// ---------------------------------------------------------------------------
// Byte helpers (little-endian; patching at offsets that exist)
// ---------------------------------------------------------------------------
void put_u8(std::vector<uint8_t>& bytes, size_t offset, uint8_t v);
void put_u16(std::vector<uint8_t>& bytes, size_t offset, uint16_t v);
void put_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v);
void put_f32(std::vector<uint8_t>& bytes, size_t offset, float v);
uint32_t get_u32(const std::vector<uint8_t>& bytes, size_t offset);
bool write_bytes_file(const std::string& path, const std::vector<uint8_t>& bytes);

// Run-length stream for one channel: runs of at most 255 frames, each run's
// repeated tail folded into its last valid value.
std::vector<uint16_t> encode_anim_runs(const std::vector<int16_t>& values);
// One raw run header entry: `valid` in the low byte, `total` in the high byte.
inline uint16_t anim_run_header(uint8_t valid, uint8_t total) { return static_cast<uint16_t>(valid | (total << 8)); }

// A mesh whose loaded triangles are exactly `corners` (three per triangle),
// written as three-corner strips.
DescMesh mesh_from_triangles(int32_t skin_ref, const std::vector<DescCorner>& corners);

// ---------------------------------------------------------------------------
// Oracles
// ---------------------------------------------------------------------------
// The triangle corners the loader makes of a mesh's commands (before the
// index filter, which expected_triangles_filtered applies for a submodel).
std::vector<TriVertex> expected_triangles(const DescMesh& mesh);
std::vector<TriVertex> expected_triangles_filtered(const DescMesh& mesh, size_t vertex_count, size_t normal_count);
// RGBA of a texture as loaded from the studio file (no DDS).
std::vector<uint8_t> expected_rgba(const DescTexture& texture);
// Value of channel c of bone b at frame f of a sequence written from `frames`
// (not `raw`): value + delta * scale, or value for an unanimated channel.
float expected_channel_value(const StudioDesc& desc, size_t sequence, size_t frame, size_t bone, int channel);

// ---------------------------------------------------------------------------
// Ready-made models
// ---------------------------------------------------------------------------
// A textured cube, 10 units wide, from z 0 to 10 (8 vertices, 6 normals,
// 12 triangles from fans and strips, counter-clockwise seen from outside) on
// a 3-bone chain "root" > "spine" > "head" (bottom vertices on root, top ones
// on spine). Textures "cube.bmp" and "cube_alt.bmp" (16x16) and "cap.bmp"
// (8x8); skin table of 2 families x 2 references ({0, 2}, {1, 2}); mesh 0
// (the four sides, skin_ref 0) and mesh 1 (top and bottom, skin_ref 1).
// Sequences "idle" (looping, 10 frames at 10 fps, spine turns about Z) and
// "walk" (8 frames at 8 fps, MOTION_X on bone 0, root moves 4 units a frame
// in X). Attachment "tip" on head, hit boxes on root and spine.
StudioDesc make_simple_model_desc();
// A flat 2-triangle quad on one bone, one 8x8 masked texture "quad.bmp",
// one 1-frame sequence "idle"; no skin table.
StudioDesc make_quad_model_desc();
// About 50k triangles, 128 bones, 100 sequences of 100 frames, 8 textures of
// 1024x1024 (for benchmarks); fewer sequences and textures on request.
StudioDesc make_large_model_desc(int sequences = 100, int textures = 8, int texture_size = 1024);
