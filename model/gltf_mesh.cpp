// gltf_mesh.cpp - the geometry of a .glb export: the chosen meshes, their
// bind-pose vertices shared within each material, one primitive per material,
// rigid skinning and the skin's inverse bind matrices.
//
// Entry points: chosen_submodel, mark_used_textures, collect_primitives,
// plan_primitives, put_primitives, plan_skin, put_skin, find_or_add_vertex.
#include "gltf_builder.h"

#include "pose.h"
#include "studio_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

// ---------------------------------------------------------------------------
// Chosen meshes
// ---------------------------------------------------------------------------

const Submodel* chosen_submodel(const StudioModel& model, const std::vector<int32_t>& body_choices, size_t part,
                                int32_t* choice)
{
    // `part` must be a valid index into body_parts, since it is not checked here. A part with no
    // entry in body_choices uses submodel 0, so a short or empty list still selects something for
    // each part.
    const BodyPart& body_part = model.body_parts[part];
    const int32_t c           = part < body_choices.size() ? body_choices[part] : 0;
    if (c < 0 || static_cast<size_t>(c) >= body_part.submodels.size()) return nullptr;
    const Submodel& submodel = body_part.submodels[static_cast<size_t>(c)];
    // A submodel without meshes counts as nothing chosen, so callers need only the null test.
    // `choice` is written only on success and keeps the caller's value otherwise.
    if (submodel.meshes.empty()) return nullptr;
    if (choice) *choice = c;
    return &submodel;
}

// Walks the same chosen submodels and resolves textures with the same call as mesh_material, so
// the flags match the textures collect_primitives will look up for the same choices and skin. The
// result has one flag per texture, in texture order.
std::vector<bool> mark_used_textures(const StudioModel& model, const std::vector<int32_t>& body_choices, int32_t skin)
{
    std::vector<bool> used(model.textures.size(), false);
    for (size_t part = 0; part < model.body_parts.size(); ++part) {
        const Submodel* submodel = chosen_submodel(model, body_choices, part, nullptr);
        if (!submodel) continue;
        for (const Mesh& mesh : submodel->meshes) {
            const int t = resolve_skin_texture(model, mesh.skin_ref, skin);
            // A mesh whose reference resolves to no texture marks nothing; mesh_material gives
            // such a mesh material -1.
            if (t >= 0 && static_cast<size_t>(t) < used.size()) used[static_cast<size_t>(t)] = true;
        }
    }
    return used;
}

// ---------------------------------------------------------------------------
// Vertices
// ---------------------------------------------------------------------------

bool operator==(const ExportVertexKey& a, const ExportVertexKey& b)
{
    // Texture coordinates take part as the whole numbers add_mesh truncated them to, so 10.2 and
    // 10.9 compare equal. The normal index counts too, which keeps hard edges as separate
    // vertices.
    return a.part_and_submodel == b.part_and_submodel && a.vertex_index == b.vertex_index &&
           a.normal_index == b.normal_index && a.s == b.s && a.t == b.t;
}

// Finds a key through chains held in arrays: `first` has one chain head per vertex index of the
// current submodel, and `next` runs parallel to `keys`. Links are stored as index + 1 so that 0
// can end a chain. For example, the first key for vertex 5 gets index 0 and sets first[5] to 1; a
// second key with another normal gets index 1 and sets next[0] to 2. key.vertex_index must lie
// within 0 to vertex_count - 1.
uint32_t find_or_add_vertex(VertexTable& table, const ExportVertexKey& key, size_t vertex_count, bool* added)
{
    // Only the heads are reset; keys and next keep growing, so indices already handed out stay
    // valid. This relies on all meshes of one submodel being added in a row, because its older
    // vertices can't be found again after a switch. The size test also sets up a table with too
    // few heads when the id happens to match.
    if (table.part_and_submodel != key.part_and_submodel || table.first.size() < vertex_count) {
        table.part_and_submodel = key.part_and_submodel;  // a new submodel: its own vertices only
        table.first.assign(vertex_count, 0);
    }
    uint32_t link = table.first[static_cast<size_t>(key.vertex_index)];
    uint32_t last = 0;  // the last vertex with this vertex index + 1, 0 = none
    while (link != 0) {
        const uint32_t index = link - 1;
        if (table.keys[index] == key) {
            *added = false;
            return index;
        }
        last = link;
        link = table.next[index];
    }
    // The new index is the key's position in `keys`. It is also the position in the primitive's
    // vertex list, but only while the caller appends exactly one vertex whenever `added` is true.
    const uint32_t index = static_cast<uint32_t>(table.keys.size());
    table.keys.push_back(key);
    table.next.push_back(0);
    // The new entry goes at the tail: it becomes the head if the chain was empty, otherwise the
    // last entry visited links to it.
    if (last == 0) table.first[static_cast<size_t>(key.vertex_index)] = index + 1;
    else table.next[last - 1] = index + 1;
    *added = true;
    return index;
}

// Truncation toward zero that is defined for every float (NaN gives 0,
// values beyond the int32 range saturate).
static int32_t truncate_to_int32(float v)
{
    if (!(v == v)) return 0;
    // The limit is 2^31 because a float can't hold INT32_MAX exactly. The largest float below it,
    // 2147483520, still fits the cast.
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Unit normal; (0, 0, 1) for a zero-length or non-finite one.
static Float3 unit_normal(const Float3& n)
{
    const float sum = n.x * n.x + n.y * n.y + n.z * n.z;
    // Components so small that their squares underflow to 0, such as 1e-30, fail this test and end
    // at the default normal below.
    if (sum > 0.0f && std::isfinite(sum)) {
        const float len = std::sqrt(sum);
        return Float3{n.x / len, n.y / len, n.z / len};
    }
    // With a positive sum and finite components, only an infinite sum gets this far. A component
    // of 1e20 squares to 1e40, too large for a float but not for a double.
    if (std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) && sum > 0.0f) {
        // The squares overflowed: normalise in double.
        const double len =
            std::sqrt(static_cast<double>(n.x) * n.x + static_cast<double>(n.y) * n.y + static_cast<double>(n.z) * n.z);
        return Float3{static_cast<float>(n.x / len), static_cast<float>(n.y / len), static_cast<float>(n.z / len)};
    }
    return Float3{0.0f, 0.0f, 1.0f};
}

// A missing entry or a bone number outside the skeleton falls back to bone 0. The result is used
// to index the bind matrices directly, so there must be at least one bone.
static size_t bone_of(const std::vector<uint8_t>& bones, size_t index, size_t bone_count)
{
    const size_t b = index < bones.size() ? bones[index] : 0;
    return b < bone_count ? b : 0;
}

// add_mesh runs this on each corner before find_or_add_vertex and make_vertex, which both index by
// these values without a check of their own.
static bool corner_in_range(const Submodel& submodel, const TriVertex& corner)
{
    return corner.vertex_index >= 0 && static_cast<size_t>(corner.vertex_index) < submodel.vertices.size() &&
           corner.normal_index >= 0 && static_cast<size_t>(corner.normal_index) < submodel.normals.size();
}

// Bakes the bind pose into a vertex: the position and the normal are each moved by their own
// bone's matrix, and the two bones may differ. Only the vertex bone is stored as the joint. The
// divisors must not be zero, which mesh_material ensures.
static ExportVertex make_vertex(const Submodel& submodel, const std::vector<Matrix4>& bind, const TriVertex& corner,
                                float du, float dv)
{
    const size_t vi          = static_cast<size_t>(corner.vertex_index);
    const size_t ni          = static_cast<size_t>(corner.normal_index);
    const size_t vertex_bone = bone_of(submodel.vertex_bones, vi, bind.size());
    const size_t normal_bone = bone_of(submodel.normal_bones, ni, bind.size());
    Float3 p, n;
    transform_point(p, bind[vertex_bone], submodel.vertices[vi]);
    transform_direction(n, bind[normal_bone], submodel.normals[ni]);
    // Normalising comes after the transform and also replaces non-finite results, so the normal
    // needs no finite_or_zero below.
    n = unit_normal(n);
    ExportVertex v;
    v.position[0] = finite_or_zero(p.x);
    v.position[1] = finite_or_zero(p.y);
    v.position[2] = finite_or_zero(p.z);
    v.normal[0]   = n.x;
    v.normal[1]   = n.y;
    v.normal[2]   = n.z;
    // Texture coordinates arrive in texels and leave as fractions of the base size: s = 32 on a
    // base width of 64 gives 0.5.
    v.uv[0]       = finite_or_zero(corner.s / du);
    v.uv[1]       = finite_or_zero(corner.t / dv);
    // The joint number is a position in the skin's joint list, which plan_skin writes in bone
    // order, so the bone index can be used as it is. Full weight on one joint makes the skinning
    // rigid.
    v.joints[0]   = static_cast<uint16_t>(vertex_bone);
    v.joints[1] = v.joints[2] = v.joints[3] = 0;
    v.weights[0]                            = 1.0f;
    v.weights[1] = v.weights[2] = v.weights[3] = 0.0f;
    return v;
}

// The material of a mesh (-1: none) and the divisors of its texture coordinates.
struct MeshMaterial {
    int32_t material = -1;
    float du = 1.0f, dv = 1.0f;
};

// Used by both passes of collect_primitives, so the room reserved and the vertices added go to the
// same material. material_of_texture needs an entry for each texture of the model.
static MeshMaterial mesh_material(const StudioModel& model, const Mesh& mesh, int32_t skin,
                                  const std::vector<int32_t>& material_of_texture)
{
    MeshMaterial m;
    const int t = resolve_skin_texture(model, mesh.skin_ref, skin);
    if (t >= 0 && static_cast<size_t>(t) < model.textures.size()) {
        const Texture& texture = model.textures[static_cast<size_t>(t)];
        m.material             = material_of_texture[static_cast<size_t>(t)];
        // A zero base size leaves the divisor at 1, which avoids a division by zero in
        // make_vertex.
        if (texture.base_width != 0) m.du = static_cast<float>(texture.base_width);
        if (texture.base_height != 0) m.dv = static_cast<float>(texture.base_height);
    }
    return m;
}

// Appends a mesh to the primitive of its material. Meshes of several submodels can share that
// primitive, which is why the key carries part_and_submodel: equal vertex indices in two submodels
// are different points.
static void add_mesh(const StudioModel& model, const Submodel& submodel, int32_t part_and_submodel, const Mesh& mesh,
                     const std::vector<Matrix4>& bind, int32_t skin, const std::vector<int32_t>& material_of_texture,
                     ExportPrimitives& primitives)
{
    const MeshMaterial mm  = mesh_material(model, mesh, skin, material_of_texture);
    const int32_t material = mm.material;
    const float du = mm.du, dv = mm.dv;
    ExportPrimitive& primitive = primitives[material];  // created even for a mesh without triangles

    // Rounds down to whole triangles: 8 corners give 6, and the last 2 are ignored.
    const size_t corners = mesh.triangles.size() / 3 * 3;
    for (size_t first = 0; first < corners; first += 3) {
        const TriVertex* tri = &mesh.triangles[first];
        // All three corners are tested before any is added, so the index list stays a multiple of
        // three.
        if (!corner_in_range(submodel, tri[0]) || !corner_in_range(submodel, tri[1]) ||
            !corner_in_range(submodel, tri[2]))
            continue;  // a broken triangle is dropped whole
        for (int k = 0; k < 3; ++k) {
            const TriVertex& corner = tri[k];
            const ExportVertexKey key{part_and_submodel, corner.vertex_index, corner.normal_index,
                                      truncate_to_int32(corner.s), truncate_to_int32(corner.t)};
            bool added           = false;
            const uint32_t index = find_or_add_vertex(primitive.vertex_table, key, submodel.vertices.size(), &added);
            // Must follow each added key at once to keep `vertices` in step with `keys`. The
            // vertex takes the untruncated coordinates of the first corner that produced the key.
            if (added) primitive.vertices.push_back(make_vertex(submodel, bind, corner, du, dv));
            primitive.indices.push_back(index);
        }
    }
}

// ---------------------------------------------------------------------------
// Primitives
// ---------------------------------------------------------------------------

static void append_bounds_piece(std::string& text, const float mins[3], const float maxs[3])
{
    // The piece opens with a comma because it continues a JSON object that already has a member.
    text += ",\"min\":[";
    for (int a = 0; a < 3; ++a) {
        if (a) text += ',';
        append_json_number(text, mins[a]);
    }
    text += "],\"max\":[";
    for (int a = 0; a < 3; ++a) {
        if (a) text += ',';
        append_json_number(text, maxs[a]);
    }
    text += ']';
}

// Plans the six views and accessors of one primitive; returns its text entry.
static std::string plan_primitive(const ExportPrimitive& primitive, int32_t material, GlbBuilder& builder)
{
    // The views are reserved in the order position, normal, texture coordinates, joints, weights,
    // indices. put_primitive must write its data in the same order and sizes, or the accessors
    // would point at the wrong bytes.
    const size_t count = primitive.vertices.size();
    // Bounds start from the first vertex, so they always equal the data.
    float mins[3] = {1e30f, 1e30f, 1e30f};
    float maxs[3] = {-1e30f, -1e30f, -1e30f};
    if (count > 0)
        for (int a = 0; a < 3; ++a) mins[a] = maxs[a] = primitive.vertices[0].position[a];
    for (const ExportVertex& v : primitive.vertices)
        for (int a = 0; a < 3; ++a) {
            const float c = v.position[a];
            // Comparisons with NaN are false, so without the isnan test a NaN taken from the first
            // vertex would stay as the bound.
            if (std::isnan(mins[a]) || c < mins[a]) mins[a] = c;
            if (std::isnan(maxs[a]) || c > maxs[a]) maxs[a] = c;
        }
    std::string bounds;
    // glTF requires min and max on the POSITION accessor; the other accessors pass an empty
    // string.
    append_bounds_piece(bounds, mins, maxs);

    const uint64_t n                = count;
    // Sizes per vertex are 12 bytes for three floats, 8 for two floats or four 16-bit joints, and
    // 16 for four weights, 56 in total. 100 vertices thus plan 5600 bytes before the indices.
    int32_t view                    = add_buffer_view(builder, n * 12, VIEW_TARGET_VERTICES);
    const int32_t position_accessor = add_accessor(builder, view, COMPONENT_FLOAT, count, "VEC3", bounds);
    view                            = add_buffer_view(builder, n * 12, VIEW_TARGET_VERTICES);
    const int32_t normal_accessor   = add_accessor(builder, view, COMPONENT_FLOAT, count, "VEC3", "");
    view                            = add_buffer_view(builder, n * 8, VIEW_TARGET_VERTICES);
    const int32_t uv_accessor       = add_accessor(builder, view, COMPONENT_FLOAT, count, "VEC2", "");
    view                            = add_buffer_view(builder, n * 8, VIEW_TARGET_VERTICES);
    const int32_t joint_accessor    = add_accessor(builder, view, COMPONENT_UINT16, count, "VEC4", "");
    view                            = add_buffer_view(builder, n * 16, VIEW_TARGET_VERTICES);
    const int32_t weight_accessor   = add_accessor(builder, view, COMPONENT_FLOAT, count, "VEC4", "");
    view = add_buffer_view(builder, static_cast<uint64_t>(primitive.indices.size()) * 4, VIEW_TARGET_INDICES);
    const int32_t index_accessor =
        add_accessor(builder, view, COMPONENT_UINT32, primitive.indices.size(), "SCALAR", "");

    std::string entry = "{\"attributes\":{\"POSITION\":";
    append_json_int(entry, position_accessor);
    entry += ",\"NORMAL\":";
    append_json_int(entry, normal_accessor);
    entry += ",\"TEXCOORD_0\":";
    append_json_int(entry, uv_accessor);
    entry += ",\"JOINTS_0\":";
    append_json_int(entry, joint_accessor);
    entry += ",\"WEIGHTS_0\":";
    append_json_int(entry, weight_accessor);
    entry += "},\"indices\":";
    append_json_int(entry, index_accessor);
    // For -1 the member is left out, and glTF then applies its default material.
    if (material >= 0) {
        entry += ",\"material\":";
        append_json_int(entry, material);
    }
    entry += '}';
    return entry;
}

// One attribute of every vertex, `Size` bytes each, gathered into rooms of
// the sink a batch of vertices at a time.
template <size_t Size, typename Copy>
static void put_attribute(ByteSink& sink, const std::vector<ExportVertex>& vertices, Copy copy)
{
    // With a file, a batch fills at most half the sink: a capacity of 65536 and 12-byte items give
    // 2730 vertices. The capacity must be at least twice Size, since a batch of 0 would never
    // advance the loop. Without a file, all vertices go in one batch.
    const size_t batch = sink.file ? sink.capacity / Size / 2 : vertices.size();
    begin_view_data(sink);
    for (size_t first = 0; first < vertices.size(); first += batch) {
        const size_t n = std::min(batch, vertices.size() - first);
        uint8_t* out   = sink_room(sink, n * Size);
        for (size_t i = 0; i < n; ++i) copy(out + i * Size, vertices[first + i]);
    }
}

// Turns the per-vertex structs into one tightly packed run per attribute, in the view order set by
// plan_primitive. Each run starts with begin_view_data, as each has its own view.
static void put_primitive(const ExportPrimitive& primitive, ByteSink& sink)
{
    const std::vector<ExportVertex>& v = primitive.vertices;
    put_attribute<12>(sink, v, [](uint8_t* out, const ExportVertex& x) { std::memcpy(out, x.position, 12); });
    put_attribute<12>(sink, v, [](uint8_t* out, const ExportVertex& x) { std::memcpy(out, x.normal, 12); });
    put_attribute<8>(sink, v, [](uint8_t* out, const ExportVertex& x) { std::memcpy(out, x.uv, 8); });
    put_attribute<8>(sink, v, [](uint8_t* out, const ExportVertex& x) { std::memcpy(out, x.joints, 8); });
    put_attribute<16>(sink, v, [](uint8_t* out, const ExportVertex& x) { std::memcpy(out, x.weights, 16); });
    begin_view_data(sink);
    sink_put(sink, primitive.indices.data(), primitive.indices.size() * sizeof(uint32_t));  // little-endian hosts
}

// Makes two passes over the chosen submodels: the first counts corners per material, the second
// builds the vertices and indices.
void collect_primitives(const StudioModel& model, const std::vector<Matrix4>& bind,
                        const std::vector<int32_t>& body_choices, int32_t skin,
                        const std::vector<int32_t>& material_of_texture, ExportPrimitives& primitives)
{
    // Room for every corner of each material first, so no list grows (and
    // copies itself) during the walk; room never used is never touched.
    std::map<int32_t, size_t> corners;
    for (size_t part = 0; part < model.body_parts.size(); ++part) {
        const Submodel* submodel = chosen_submodel(model, body_choices, part, nullptr);
        if (!submodel) continue;
        for (const Mesh& mesh : submodel->meshes)
            corners[mesh_material(model, mesh, skin, material_of_texture).material] += mesh.triangles.size();
    }
    // The corner count is an upper limit for each list, because a corner adds one index and at
    // most one vertex, key and link.
    for (const auto& entry : corners) {
        ExportPrimitive& primitive = primitives[entry.first];
        primitive.vertices.reserve(entry.second);
        primitive.indices.reserve(entry.second);
        primitive.vertex_table.keys.reserve(entry.second);
        primitive.vertex_table.next.reserve(entry.second);
    }
    for (size_t part = 0; part < model.body_parts.size(); ++part) {
        int32_t choice           = 0;
        const Submodel* submodel = chosen_submodel(model, body_choices, part, &choice);
        if (!submodel) continue;
        // Packs part and choice into one id, so part 2 with choice 1 gives 131073. The arithmetic
        // is unsigned because signed overflow would be undefined.
        const int32_t part_and_submodel =
            static_cast<int32_t>(static_cast<uint32_t>(part) * 65536u + static_cast<uint32_t>(choice));
        for (const Mesh& mesh : submodel->meshes)
            add_mesh(model, *submodel, part_and_submodel, mesh, bind, skin, material_of_texture, primitives);
    }
}

// Returns how many primitives were planned, which can be fewer than the entries held. It must run
// before put_primitives, which empties them.
int32_t plan_primitives(const ExportPrimitives& primitives, GlbBuilder& builder, std::string& primitives_json)
{
    int32_t planned = 0;
    for (const auto& entry : primitives) {
        if (entry.second.indices.empty()) continue;
        // Passes the number already planned rather than the position in the container, so skipped
        // entries don't affect the separators.
        append_separator(primitives_json, static_cast<size_t>(planned));
        primitives_json += plan_primitive(entry.second, entry.first, builder);
        ++planned;
    }
    return planned;
}

// Skips the same empty primitives and walks in the same order as plan_primitives, which keeps data
// and views matched. The primitives are consumed: a second call would write nothing.
void put_primitives(ExportPrimitives& primitives, ByteSink& sink)
{
    for (auto& entry : primitives) {
        ExportPrimitive& primitive = entry.second;
        if (primitive.indices.empty()) continue;
        // The lookup table serves only while vertices are being added, so its memory is released
        // before the writing starts.
        primitive.vertex_table = VertexTable();
        put_primitive(primitive, sink);
        primitive = ExportPrimitive();  // written: free it
    }
}

// ---------------------------------------------------------------------------
// Skin
// ---------------------------------------------------------------------------

int32_t plan_skin(size_t bone_count, GlbBuilder& builder, std::string& joints_json)
{
    // Each matrix takes 64 bytes, 16 floats. The view has no target because it holds neither
    // vertex nor index data.
    const int32_t view     = add_buffer_view(builder, static_cast<uint64_t>(bone_count) * 64, VIEW_TARGET_NONE);
    const int32_t accessor = add_accessor(builder, view, COMPONENT_FLOAT, bone_count, "MAT4", "");
    for (size_t b = 0; b < bone_count; ++b) {
        append_separator(joints_json, b);
        // Joint b refers to node b + 1, so three bones give 1, 2, 3. The bone nodes must therefore
        // follow node 0 in bone order.
        append_json_int(joints_json, static_cast<int64_t>(b) + 1);
    }
    return accessor;
}

// Writes one matrix per bind entry in joint order, so `bind` must have as many entries as the
// bone_count given to plan_skin.
void put_skin(const std::vector<Matrix4>& bind, ByteSink& sink)
{
    begin_view_data(sink);
    for (const Matrix4& m : bind) {
        Matrix4 inverse;
        // The inverse takes a bind-pose vertex back into its bone's space, undoing the transform
        // that make_vertex baked in; the joint's current pose is then applied on top.
        invert_rigid_matrix(inverse, m);
        float values[16];
        for (int i = 0; i < 16; ++i) values[i] = finite_or_zero(inverse[i]);
        put_floats(sink, values, 16);
    }
}
