// gltf.cpp - export of a studio model as one glTF 2.0 binary file (.glb):
// the order of work, images, textures and materials, the node tree, the JSON
// document and the GLB container.
//
// Entry point: export_glb. The builder and the text rules are in
// gltf_builder.cpp, the mesh and skin in gltf_mesh.cpp, the animations in
// gltf_animation.cpp.
//
// Index
// - Images, textures and materials
// - Nodes
// - Document and container
// - export_glb
#include "gltf.h"

#include "budget.h"
#include "gltf_builder.h"
#include "png.h"
#include "pose.h"
#include "studio_reader.h"

#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// Images, textures and materials
// ---------------------------------------------------------------------------

struct MaterialLists {
    std::string images;
    std::string textures;
    std::string materials;
    int32_t count = 0;
};

static void append_material(std::string& text, const Texture& texture, int32_t k)
{
    text += "{\"name\":";
    text += quote_json_string(texture.name);
    text += ",\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":";
    append_json_int(text, k);
    text += "},\"metallicFactor\":0,\"roughnessFactor\":1}";
    if (texture.flags & TEXTURE_FLAG_MASKED)
        text += ",\"alphaMode\":\"MASK\",\"alphaCutoff\":0.5";
    else if (texture.flags & TEXTURE_FLAG_ADDITIVE)
        text += ",\"alphaMode\":\"BLEND\"";
    if (texture.flags & TEXTURE_FLAG_FULLBRIGHT) {
        text += ",\"emissiveFactor\":[1,1,1],\"emissiveTexture\":{\"index\":";
        append_json_int(text, k);
        text += '}';
    }
    text += '}';
}

// The exported textures: every used one with pixels, in texture order; its
// index k is its image, texture and material. -1 for the others.
static std::vector<int32_t> plan_materials(const StudioModel& model, const std::vector<bool>& used)
{
    std::vector<int32_t> material_of_texture(model.textures.size(), -1);
    int32_t k = 0;
    for (size_t i = 0; i < model.textures.size(); ++i)
        if (model.textures[i].width != 0 && used[i]) material_of_texture[i] = k++;
    return material_of_texture;
}

// Size of the PNG of an exported texture; 0 when its pixels cannot make one
// (no rows, or fewer bytes than width x height x 4).
static uint64_t texture_png_size(const Texture& texture)
{
    const uint64_t need = uint64_t(uint32_t(texture.width)) * uint64_t(uint32_t(texture.height)) * 4;
    if (texture.rgba.size() < need) return 0;
    return png_file_size(texture.width, texture.height, 4);
}

// Embeds every exported texture as a PNG image with its texture and material.
static void write_materials(const StudioModel& model, const std::vector<int32_t>& material_of_texture,
                            GlbBuilder& builder, MaterialLists& lists)
{
    for (size_t i = 0; i < model.textures.size(); ++i) {
        const int32_t k = material_of_texture[i];
        if (k < 0) continue;
        const Texture& texture = model.textures[i];
        const size_t offset = begin_buffer_view(builder);
        ByteSink sink;
        sink.bytes.swap(builder.bin);
        put_png(sink, texture.rgba.data(), texture.width, texture.height, 4, false);  // checked by the plan
        sink.bytes.swap(builder.bin);
        const int32_t view = finish_buffer_view(builder, offset, VIEW_TARGET_NONE);
        const char* separator = k != 0 ? "," : "";
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%s{\"bufferView\":%d,\"mimeType\":\"image/png\",\"name\":", separator,
                      view);
        lists.images += buffer;
        lists.images += quote_json_string(texture.name);
        lists.images += '}';
        std::snprintf(buffer, sizeof buffer, "%s{\"source\":%d,\"sampler\":0}", separator, k);
        lists.textures += buffer;
        append_separator(lists.materials, size_t(k));
        append_material(lists.materials, texture, k);
        lists.count = k + 1;
    }
}

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

static void append_index_list(std::string& text, const std::vector<int32_t>& indices)
{
    for (size_t i = 0; i < indices.size(); ++i) {
        append_separator(text, i);
        append_json_int(text, indices[i]);
    }
}

// Node 0 the root, node b + 1 bone b, node bone count + 1 the mesh. `skeleton`
// holds the model's bones with finite values.
static std::string build_nodes(const StudioModel& model, const StudioModel& skeleton)
{
    const size_t bone_count = skeleton.bones.size();
    std::vector<int32_t> roots;
    std::vector<std::vector<int32_t>> children(bone_count);  // node indices, ascending
    for (size_t b = 0; b < bone_count; ++b) {
        const int32_t parent = bone_parent(skeleton, b);
        if (parent < 0)
            roots.push_back(int32_t(b) + 1);
        else
            children[size_t(parent)].push_back(int32_t(b) + 1);
    }

    std::string text = "{\"name\":";
    text += quote_json_string(model.name);
    text += ",\"rotation\":[-0.70710678,0,0,0.70710678],\"scale\":[0.0254,0.0254,0.0254],\"children\":[";
    append_index_list(text, roots);
    text += "]}";

    for (size_t b = 0; b < bone_count; ++b) {
        const Bone& bone = skeleton.bones[b];
        text += ",{\"name\":";
        text += quote_json_string(bone.name);
        text += ",\"translation\":[";
        for (int a = 0; a < 3; ++a) {
            if (a) text += ',';
            append_json_number(text, bone.value[a]);
        }
        Quaternion q;
        angles_to_quaternion(q, Float3{bone.value[3], bone.value[4], bone.value[5]});
        text += "],\"rotation\":[";
        append_json_number(text, q.x);
        text += ',';
        append_json_number(text, q.y);
        text += ',';
        append_json_number(text, q.z);
        text += ',';
        append_json_number(text, q.w);
        text += ']';
        if (!children[b].empty()) {
            text += ",\"children\":[";
            append_index_list(text, children[b]);
            text += ']';
        }
        text += '}';
    }

    text += ",{\"name\":";
    text += quote_json_string(model.name + "_mesh");
    text += ",\"mesh\":0,\"skin\":0}";
    return text;
}

// ---------------------------------------------------------------------------
// Document and container
// ---------------------------------------------------------------------------

struct DocumentParts {
    std::string nodes;
    std::string primitives;
    int32_t inverse_bind_accessor = 0;
    std::string joints;
    MaterialLists materials;
    std::string animations;
};

static std::string build_document(const StudioModel& model, const DocumentParts& parts, const GlbBuilder& builder)
{
    std::string json;
    json.reserve(parts.nodes.size() + parts.primitives.size() + parts.animations.size() +
                 builder.accessors_json.size() + builder.buffer_views_json.size() + parts.materials.images.size() +
                 parts.materials.textures.size() + parts.materials.materials.size() + 1024);
    json += "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Brakmar recomp model viewer\"},\"scene\":0,"
            "\"scenes\":[{\"nodes\":[0,";
    append_json_int(json, int64_t(model.bones.size()) + 1);
    json += "]}],\"nodes\":[";
    json += parts.nodes;
    json += "],\"meshes\":[{\"name\":";
    json += quote_json_string(model.name);
    json += ",\"primitives\":[";
    json += parts.primitives;
    json += "]}],\"skins\":[{\"inverseBindMatrices\":";
    append_json_int(json, parts.inverse_bind_accessor);
    json += ",\"joints\":[";
    json += parts.joints;
    json += "],\"skeleton\":0}]";
    if (parts.materials.count > 0) {
        json += ",\"materials\":[";
        json += parts.materials.materials;
        json += "],\"textures\":[";
        json += parts.materials.textures;
        json += "],\"images\":[";
        json += parts.materials.images;
        json += "],\"samplers\":[{\"magFilter\":9729,\"minFilter\":9987,\"wrapS\":10497,\"wrapT\":10497}]";
    }
    if (!model.sequences.empty()) {
        json += ",\"animations\":[";
        json += parts.animations;
        json += ']';
    }
    json += ",\"accessors\":[";
    json += builder.accessors_json;
    json += "],\"bufferViews\":[";
    json += builder.buffer_views_json;
    json += "],\"buffers\":[{\"byteLength\":";
    append_json_int(json, int64_t(bin_length(builder)));
    json += "}]}";
    while (json.size() % 4 != 0) json += ' ';
    return json;
}

static void put_le32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

// The 20-byte GLB header with the JSON chunk header, the JSON, and the BIN
// chunk header: the 28 + J bytes in front of the BIN data.
static void write_glb_front(uint8_t* at, const std::string& json, uint32_t bin_size)
{
    const uint32_t json_size = uint32_t(json.size());
    std::memcpy(at, "glTF", 4);
    put_le32(at + 4, 2);
    put_le32(at + 8, 28 + json_size + bin_size);
    put_le32(at + 12, json_size);
    std::memcpy(at + 16, "JSON", 4);
    std::memcpy(at + 20, json.data(), json.size());
    put_le32(at + 20 + json_size, bin_size);
    std::memcpy(at + 24 + json_size, "BIN\0", 4);
}

// An upper bound of the JSON text's length, from the counts of its entries,
// so the front of the file can be kept free while the BIN data is written.
static uint64_t quoted_bound(const std::string& name) { return 6 * uint64_t(name.size()) + 2; }

static uint64_t json_size_bound(const StudioModel& model, const std::vector<int32_t>& material_of_texture,
                                const ExportPrimitives& primitives)
{
    const uint64_t bones = model.bones.size();
    const uint64_t NUMBER = 24, INDEX = 12, VIEW = 100, ACCESSOR = 140;
    uint64_t size = 1024 + 3 * quoted_bound(model.name) + 5 + bones * INDEX;  // fixed pieces, root, joints
    uint64_t views = 1, accessors = 1;                                       // inverse bind matrices
    for (const Bone& bone : model.bones) size += 64 + quoted_bound(bone.name) + 7 * NUMBER + INDEX;
    for (size_t i = 0; i < model.textures.size(); ++i) {
        if (material_of_texture[i] < 0) continue;
        size += 400 + 3 * quoted_bound(model.textures[i].name);
        ++views;
    }
    for (const auto& entry : primitives) {
        if (entry.second.indices.empty()) continue;
        size += 200 + 6 * NUMBER + 20;  // entry and position bounds
        views += 6;
        accessors += 6;
    }
    for (const Sequence& seq : model.sequences) {
        size += 64 + quoted_bound(seq.name) + NUMBER + 20 + bones * (2 * 80 + 2 * 80);  // samplers, channels
        views += 1 + 2 * bones;
        accessors += 1 + 2 * bones;
    }
    return size + views * VIEW + accessors * ACCESSOR;
}

// An upper bound of what the export holds at once, from the counts before
// anything is built: the primitives (vertices, indices and vertex keys, with
// the slack of lists that grow), the BIN data, the bones' copy and the JSON
// text with its pieces (the views and accessors, the parts, the document).
static uint64_t export_bytes_bound(const StudioModel& model, const std::vector<int32_t>& body_choices,
                                   const std::vector<int32_t>& material_of_texture, uint64_t image_bytes)
{
    uint64_t corners = 0;
    for (size_t part = 0; part < model.body_parts.size(); ++part)
        if (const Submodel* submodel = chosen_submodel(model, body_choices, part, nullptr))
            for (const Mesh& mesh : submodel->meshes) corners += mesh.triangles.size();
    const uint64_t MAP_NODE = 64 + sizeof(ExportVertexKey);
    const uint64_t per_corner = 2 * sizeof(ExportVertex) + 2 * sizeof(uint32_t) + MAP_NODE;
    uint64_t primitives = 1;   // one per material, and one without
    for (int32_t k : material_of_texture) primitives += k >= 0 ? 1 : 0;
    const uint64_t json = json_size_bound(model, material_of_texture, ExportPrimitives()) +
                          primitives * (200 + 6 * 24 + 20 + 6 * 100 + 6 * 140);
    const uint64_t bones = model.bones.size();
    const uint64_t bin = image_bytes + corners * (12 + 12 + 8 + 8 + 16 + 4) + bones * 64 + animations_bin_size(model);
    return corners * per_corner + bin + bones * (sizeof(Bone) + sizeof(Matrix4)) + 3 * json;
}

// ---------------------------------------------------------------------------
// export_glb
// ---------------------------------------------------------------------------

// The bones with every non-finite default value taken as 0, the value the
// JSON text shows, so the bind pose, the vertices, the inverse bind matrices
// and the bone nodes all describe the same skeleton.
static StudioModel finite_skeleton(const StudioModel& model)
{
    StudioModel skeleton;
    skeleton.bones = model.bones;
    for (Bone& bone : skeleton.bones)
        for (float& v : bone.value) v = finite_or_zero(v);
    return skeleton;
}

static bool fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

bool export_glb(const StudioModel& model, const std::vector<int32_t>& body_choices, int32_t skin,
                const std::string& path, std::string* error, bool in_place, uint64_t held)
{
    if (model.bones.empty()) return fail(error, "model has no bones");

    const StudioModel skeleton = finite_skeleton(model);
    std::vector<Matrix4> bind;
    compute_bind_pose(skeleton, bind);

    GlbBuilder builder;
    DocumentParts parts;
    const std::vector<int32_t> material_of_texture =
        plan_materials(model, mark_used_textures(model, body_choices, skin));
    uint64_t bin_size = 0;  // the final BIN size, so it is allocated once
    for (size_t i = 0; i < model.textures.size(); ++i) {
        if (material_of_texture[i] < 0) continue;
        const uint64_t png_size = texture_png_size(model.textures[i]);
        if (png_size == 0) return fail(error, "cannot encode texture " + model.textures[i].name);
        bin_size += (png_size + 3) / 4 * 4;
    }
    const uint64_t need = export_bytes_bound(model, body_choices, material_of_texture, bin_size);
    if (!fits_budget(held, studio_model_bytes(model)) || !fits_budget(held + studio_model_bytes(model), need))
        return fail(error, "model too large to export (" + std::to_string(whole_mib(need)) + " MiB)");

    ExportPrimitives primitives;
    collect_primitives(model, bind, body_choices, skin, material_of_texture, primitives);
    const uint64_t primitive_bytes = primitives_bin_size(primitives);
    if (primitive_bytes == 0) return fail(error, "nothing to export (no triangles)");  // no primitive has indices
    bin_size += primitive_bytes + uint64_t(bind.size()) * 64 + animations_bin_size(model);
    const uint64_t front = (json_size_bound(model, material_of_texture, primitives) + 28 + 3) / 4 * 4;
    if (front + bin_size > 0xFFFFFFFFull) return fail(error, "cannot write " + path);  // beyond the GLB format
    builder.bin.reserve(size_t(front + bin_size));
    builder.bin.resize(size_t(front));
    builder.bin_start = size_t(front);

    write_materials(model, material_of_texture, builder, parts.materials);
    write_primitives(primitives, builder, parts.primitives);
    parts.inverse_bind_accessor = build_skin(bind, builder, parts.joints);
    parts.nodes = build_nodes(model, skeleton);
    build_animations(model, in_place, builder, parts.animations);
    pad_to_4(builder.bin, 0);

    // The header and the JSON go in front of the BIN data, which stays where
    // it was written. Should the text outgrow the room kept for it, the room
    // is widened first (one move of the data).
    const std::string json = build_document(model, parts, builder);
    parts = DocumentParts();
    builder.accessors_json = std::string();
    builder.buffer_views_json = std::string();
    const uint64_t bin_bytes = bin_length(builder);
    const uint64_t total = 28 + uint64_t(json.size()) + bin_bytes;
    if (total > 0xFFFFFFFFull) return fail(error, "cannot write " + path);
    if (28 + json.size() > builder.bin_start) {
        const size_t more = 28 + json.size() - builder.bin_start;
        builder.bin.insert(builder.bin.begin(), more, uint8_t(0));
        builder.bin_start += more;
    }
    uint8_t* start = builder.bin.data() + (builder.bin_start - 28 - json.size());
    write_glb_front(start, json, uint32_t(bin_bytes));
    const bool written = write_whole_file(path, start, size_t(total));
    if (!written) return fail(error, "cannot write " + path);
    return true;
}
