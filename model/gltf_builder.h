// gltf_builder.h - the pieces that export_glb is built from: the binary
// buffer with its bufferView and accessor lists, the JSON text rules, and the
// mesh, skin and animation builders.
//
// gltf_builder.cpp: GlbBuilder operations and text rules.
// gltf_mesh.cpp:    chosen meshes, vertices, primitives and the skin.
// gltf_animation.cpp: one animation per sequence.
#pragma once

#include "studio_model.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// `bin` holds the file being built: `bin_start` bytes kept free for the GLB
// header and the JSON chunk (written in front of the data at the end, so the
// data is never copied), then the BIN chunk's data.
struct GlbBuilder {
    std::vector<uint8_t> bin;           // every view starts at a multiple of 4 from bin_start
    size_t bin_start = 0;               // a multiple of 4
    std::string buffer_views_json;      // entries without the enclosing brackets
    std::string accessors_json;
    int32_t buffer_view_count = 0;
    int32_t accessor_count = 0;
};

// View targets of add_buffer_view.
constexpr int32_t VIEW_TARGET_NONE     = 0;
constexpr int32_t VIEW_TARGET_VERTICES = 1;  // ARRAY_BUFFER
constexpr int32_t VIEW_TARGET_INDICES  = 2;  // ELEMENT_ARRAY_BUFFER

// Accessor component types.
constexpr int32_t COMPONENT_FLOAT  = 5126;
constexpr int32_t COMPONENT_UINT32 = 5125;
constexpr int32_t COMPONENT_UINT16 = 5123;

// ---------------------------------------------------------------------------
// Builder and text rules (gltf_builder.cpp)
// ---------------------------------------------------------------------------
int32_t add_buffer_view(GlbBuilder& builder, const void* data, size_t size, int32_t target);
// The same in two steps, for data appended to builder.bin in between: the
// first pads and returns the view's offset, the second adds the view of
// everything appended since.
size_t begin_buffer_view(GlbBuilder& builder);
int32_t finish_buffer_view(GlbBuilder& builder, size_t offset, int32_t target);
size_t bin_length(const GlbBuilder& builder);
// Room for `bytes` more bytes at the end of builder.bin; the pointer is valid
// until the next growth.
uint8_t* grow_bin(GlbBuilder& builder, size_t bytes);
// Appends 32-bit floats in the host's byte order (little-endian on every
// target platform, as glTF requires).
void append_floats(GlbBuilder& builder, const float* values, size_t count);
// Appends one accessor of the given view; extra is appended inside the entry.
int32_t add_accessor(GlbBuilder& builder, int32_t view, int32_t component_type, size_t count,
                     const char* type, const std::string& extra);
void pad_to_4(std::vector<uint8_t>& bytes, uint8_t fill);

// Model numbers in the JSON: "%.9g" of the value widened to double; a value
// that is infinite or NaN is written as 0.
void append_json_number(std::string& text, float value);
void append_json_int(std::string& text, int64_t value);
// A comma before every entry but the first of a list.
void append_separator(std::string& text, size_t entries_before);

// The values the binary data carries: a non-finite float becomes 0 (the value
// its JSON text would show), a quaternion with a non-finite component the
// identity, so accessors never hold NaN or infinity.
inline float finite_or_zero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}
inline Quaternion finite_rotation(const Quaternion& q)
{
    if (std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)) return q;
    return Quaternion();
}

// ---------------------------------------------------------------------------
// Mesh and skin (gltf_mesh.cpp)
// ---------------------------------------------------------------------------
struct ExportVertex {
    float position[3];   // model space, bind pose
    float normal[3];     // unit length
    float uv[2];
    uint16_t joints[4];  // the vertex's bone, 0, 0, 0
    float weights[4];    // 1, 0, 0, 0
};

// Identity of a vertex within one material; compared field by field.
struct ExportVertexKey {
    int32_t part_and_submodel;  // body part * 2^16 + chosen submodel
    int32_t vertex_index;
    int32_t normal_index;
    int32_t s;                  // truncated toward zero
    int32_t t;
};
bool operator<(const ExportVertexKey& a, const ExportVertexKey& b);

struct ExportPrimitive {
    std::vector<ExportVertex> vertices;               // in order of first use
    std::vector<uint32_t> indices;                    // three per triangle
    std::map<ExportVertexKey, uint32_t> vertex_map;   // key -> index in vertices
};

// Primitives by material, -1 (no material) first.
using ExportPrimitives = std::map<int32_t, ExportPrimitive>;

// The submodel that body part `part` exports, or null when it is left out;
// *choice receives the chosen submodel index.
const Submodel* chosen_submodel(const StudioModel& model, const std::vector<int32_t>& body_choices,
                                size_t part, int32_t* choice);
// One bit per texture: some chosen mesh resolves to it.
std::vector<bool> mark_used_textures(const StudioModel& model, const std::vector<int32_t>& body_choices,
                                     int32_t skin);
// The bind-pose vertices and indices of the chosen meshes, per material.
void collect_primitives(const StudioModel& model, const std::vector<Matrix4>& bind,
                        const std::vector<int32_t>& body_choices, int32_t skin,
                        const std::vector<int32_t>& material_of_texture, ExportPrimitives& primitives);
// Bytes the primitives will add to the BIN chunk.
uint64_t primitives_bin_size(const ExportPrimitives& primitives);
// Adds the views and accessors of every primitive with indices (freeing each
// one's data as it goes); fills the primitive list text and returns the
// number of primitives written.
int32_t write_primitives(ExportPrimitives& primitives, GlbBuilder& builder, std::string& primitives_json);
// Adds the inverse bind matrices; fills the joints list, returns the accessor.
int32_t build_skin(const std::vector<Matrix4>& bind, GlbBuilder& builder, std::string& joints_json);

// ---------------------------------------------------------------------------
// Animations (gltf_animation.cpp)
// ---------------------------------------------------------------------------
void build_animations(const StudioModel& model, bool in_place, GlbBuilder& builder,
                      std::string& animations_json);
// Bytes the animations will add to the BIN chunk.
uint64_t animations_bin_size(const StudioModel& model);
