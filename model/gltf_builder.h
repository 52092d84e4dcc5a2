// gltf_builder.h - the pieces that export_glb is built from: the binary
// buffer with its bufferView and accessor lists, the JSON text rules, and the
// mesh, skin and animation builders.
//
// gltf_builder.cpp: GlbBuilder operations and text rules.
// gltf_mesh.cpp:    chosen meshes, vertices, primitives and the skin.
// gltf_animation.cpp: one animation per sequence.
#pragma once

#include "byte_sink.h"
#include "studio_model.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The export runs in two passes over the same order of work. The plan adds
// every bufferView and accessor from sizes alone, so the whole JSON text is
// known before the first byte is written; the data pass then streams the BIN
// chunk's bytes to the file in the same order (see ByteSink).
struct GlbBuilder {
    uint64_t bin_size = 0;          // BIN bytes planned so far; every view starts at a multiple of 4
    std::string buffer_views_json;  // entries without the enclosing brackets
    std::string accessors_json;
    int32_t buffer_view_count = 0;
    int32_t accessor_count    = 0;
};

// View targets of add_buffer_view.
constexpr int32_t VIEW_TARGET_NONE     = 0;
constexpr int32_t VIEW_TARGET_VERTICES = 1;  // ARRAY_BUFFER
constexpr int32_t VIEW_TARGET_INDICES  = 2;  // ELEMENT_ARRAY_BUFFER

// Accessor component types.
constexpr int32_t COMPONENT_FLOAT  = 5126;
constexpr int32_t COMPONENT_UINT32 = 5125;
constexpr int32_t COMPONENT_UINT16 = 5123;

// Staging buffer of the data pass.
constexpr size_t GLB_STAGING_BYTES = static_cast<size_t>(1) << 20;

// ---------------------------------------------------------------------------
// Builder and text rules (gltf_builder.cpp)
// ---------------------------------------------------------------------------
// Plans one view of `size` bytes after padding to 4; returns its index.
int32_t add_buffer_view(GlbBuilder& builder, uint64_t size, int32_t target);
// Appends one accessor of the given view; extra is appended inside the entry.
int32_t add_accessor(GlbBuilder& builder, int32_t view, int32_t component_type, size_t count, const char* type,
                     const std::string& extra);
// Data pass: zero bytes up to the next multiple of 4 (the BIN chunk starts at
// one), where the next view's data begins.
void begin_view_data(ByteSink& sink);
void put_floats(ByteSink& sink, const float* values, size_t count);  // little-endian hosts

// Model numbers in the JSON: "%.9g" of the value widened to double; a value
// that is infinite or NaN is written as 0.
void append_json_number(std::string& text, float value);
void append_json_int(std::string& text, int64_t value);
// A comma before every entry but the first of a list.
void append_separator(std::string& text, size_t entries_before);

// The values the binary data carries: a non-finite float becomes 0 (the value
// its JSON text would show), a quaternion with a non-finite component the
// identity, so accessors never hold NaN or infinity.
inline float finite_or_zero(float value) { return std::isfinite(value) ? value : 0.0f; }
inline Quaternion finite_rotation(const Quaternion& q)
{
    if (std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)) return q;
    return Quaternion();
}

// ---------------------------------------------------------------------------
// Mesh and skin (gltf_mesh.cpp)
// ---------------------------------------------------------------------------
struct ExportVertex {
    float position[3];  // model space, bind pose
    float normal[3];    // unit length
    float uv[2];
    uint16_t joints[4];  // the vertex's bone, 0, 0, 0
    float weights[4];    // 1, 0, 0, 0
};

// Identity of a vertex within one material; compared field by field.
struct ExportVertexKey {
    int32_t part_and_submodel;  // body part * 2^16 + chosen submodel
    int32_t vertex_index;
    int32_t normal_index;
    int32_t s;  // truncated toward zero
    int32_t t;
};
bool operator==(const ExportVertexKey& a, const ExportVertexKey& b);

// The vertices of one material met so far: key -> index in the primitive's
// vertices (the file depends only on key equality). The meshes are walked
// submodel by submodel and a key never matches one of another submodel, so
// only the current submodel's vertices are looked up: by vertex index, then
// along the few vertices that share it.
struct VertexTable {
    int32_t part_and_submodel = -1;     // the submodel that `first` belongs to
    std::vector<uint32_t> first;        // vertex index -> first vertex with it + 1, 0 = none
    std::vector<ExportVertexKey> keys;  // by vertex
    std::vector<uint32_t> next;         // by vertex: the next one with the same vertex index + 1
};

// The index of `key`, or, when it is new, `keys.size()` after adding it
// (*added set). `vertex_count` is the submodel's number of vertices, above
// every key's vertex index.
uint32_t find_or_add_vertex(VertexTable& table, const ExportVertexKey& key, size_t vertex_count, bool* added);

struct ExportPrimitive {
    std::vector<ExportVertex> vertices;  // in order of first use
    std::vector<uint32_t> indices;       // three per triangle
    VertexTable vertex_table;
};

// Primitives by material, -1 (no material) first.
using ExportPrimitives = std::map<int32_t, ExportPrimitive>;

// The submodel that body part `part` exports, or null when it is left out;
// *choice receives the chosen submodel index.
const Submodel* chosen_submodel(const StudioModel& model, const std::vector<int32_t>& body_choices, size_t part,
                                int32_t* choice);
// One bit per texture: some chosen mesh resolves to it.
std::vector<bool> mark_used_textures(const StudioModel& model, const std::vector<int32_t>& body_choices, int32_t skin);
// The bind-pose vertices and indices of the chosen meshes, per material.
void collect_primitives(const StudioModel& model, const std::vector<Matrix4>& bind,
                        const std::vector<int32_t>& body_choices, int32_t skin,
                        const std::vector<int32_t>& material_of_texture, ExportPrimitives& primitives);
// Plans the views and accessors of every primitive with indices; fills the
// primitive list text and returns the number of primitives planned.
int32_t plan_primitives(const ExportPrimitives& primitives, GlbBuilder& builder, std::string& primitives_json);
// Data pass of the same primitives, freeing each one's vertices once written.
void put_primitives(ExportPrimitives& primitives, ByteSink& sink);
// Plans the inverse bind matrices; fills the joints list, returns the accessor.
int32_t plan_skin(size_t bone_count, GlbBuilder& builder, std::string& joints_json);
void put_skin(const std::vector<Matrix4>& bind, ByteSink& sink);

// ---------------------------------------------------------------------------
// Animations (gltf_animation.cpp)
// ---------------------------------------------------------------------------
// Plans one animation per sequence; fills the animations list text.
void plan_animations(const StudioModel& model, GlbBuilder& builder, std::string& animations_json);
// Data pass: key times, then each bone's translations and rotations.
void put_animations(const StudioModel& model, bool in_place, ByteSink& sink);

// ---------------------------------------------------------------------------
// export_glb with a chosen staging size (gltf.cpp; at least MIN_SINK_STAGING)
// ---------------------------------------------------------------------------
bool export_glb_staged(const StudioModel& model, const std::vector<int32_t>& body_choices, int32_t skin,
                       const std::string& path, std::string* error, bool in_place, uint64_t held, size_t staging,
                       std::string* detail = nullptr);
