// gltf.cpp - export of a studio model as one glTF 2.0 binary file (.glb):
// the order of work, images, textures and materials, the node tree, the JSON
// document and the GLB container.
//
// Entry points: export_glb, export_glb_staged, glb_size_limit_detail. Two
// passes: a plan from sizes alone builds the whole JSON text, then the
// header, the JSON and the BIN data stream to the file through a fixed
// staging buffer (ByteSink), so the file is never held in memory. The
// builder and the text rules are in gltf_builder.cpp, the mesh and skin in
// gltf_mesh.cpp, the animations in gltf_animation.cpp.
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
#include <deque>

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
    if (texture.flags & TEXTURE_FLAG_MASKED) text += ",\"alphaMode\":\"MASK\",\"alphaCutoff\":0.5";
    else if (texture.flags & TEXTURE_FLAG_ADDITIVE) text += ",\"alphaMode\":\"BLEND\"";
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
    const uint64_t need = static_cast<uint64_t>(static_cast<uint32_t>(texture.width)) *
                          static_cast<uint64_t>(static_cast<uint32_t>(texture.height)) * 4;
    if (texture.rgba.size() < need) return 0;
    return png_file_size(texture.width, texture.height, 4);
}

// Plans every exported texture's PNG image view with its texture and material.
static void plan_images(const StudioModel& model, const std::vector<int32_t>& material_of_texture, GlbBuilder& builder,
                        MaterialLists& lists)
{
    for (size_t i = 0; i < model.textures.size(); ++i) {
        const int32_t k = material_of_texture[i];
        if (k < 0) continue;
        const Texture& texture = model.textures[i];
        const int32_t view     = add_buffer_view(builder, texture_png_size(texture), VIEW_TARGET_NONE);
        const char* separator  = k != 0 ? "," : "";
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%s{\"bufferView\":%d,\"mimeType\":\"image/png\",\"name\":", separator,
                      view);
        lists.images += buffer;
        lists.images += quote_json_string(texture.name);
        lists.images += '}';
        std::snprintf(buffer, sizeof buffer, "%s{\"source\":%d,\"sampler\":0}", separator, k);
        lists.textures += buffer;
        append_separator(lists.materials, static_cast<size_t>(k));
        append_material(lists.materials, texture, k);
        lists.count = k + 1;
    }
}

// Data pass of the images: each PNG encoded straight into the file.
static void put_images(const StudioModel& model, const std::vector<int32_t>& material_of_texture, ByteSink& sink)
{
    for (size_t i = 0; i < model.textures.size(); ++i) {
        if (material_of_texture[i] < 0) continue;
        const Texture& texture = model.textures[i];
        begin_view_data(sink);
        put_png(sink, texture.rgba.data(), texture.width, texture.height, 4, false);  // sizes checked by the plan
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
        if (parent < 0) roots.push_back(static_cast<int32_t>(b) + 1);
        else children[static_cast<size_t>(parent)].push_back(static_cast<int32_t>(b) + 1);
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

// The JSON text as the pieces that follow one another in the file: the long
// lists stay where they were built and are referenced, the short text between
// them is held here, so the document is never copied into one string.
struct DocumentText {
    std::deque<std::string> short_text;      // stable places for the pieces to point at
    std::vector<const std::string*> pieces;  // in file order
    std::string pending;                     // short text not yet a piece
    size_t size = 0;
};

static void add_short(DocumentText& doc, const std::string& text) { doc.pending += text; }

static void add_long(DocumentText& doc, const std::string& text)
{
    if (!doc.pending.empty()) {
        doc.short_text.push_back(std::move(doc.pending));
        doc.pending.clear();
        doc.pieces.push_back(&doc.short_text.back());
        doc.size += doc.short_text.back().size();
    }
    doc.pieces.push_back(&text);
    doc.size += text.size();
}

static std::string json_int(int64_t value)
{
    std::string text;
    append_json_int(text, value);
    return text;
}

static void build_document(DocumentText& doc, const StudioModel& model, const DocumentParts& parts,
                           const GlbBuilder& builder)
{
    add_short(doc, "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Brakmar recomp model viewer\"},\"scene\":0,"
                   "\"scenes\":[{\"nodes\":[0,");
    add_short(doc, json_int(static_cast<int64_t>(model.bones.size()) + 1));
    add_short(doc, "]}],\"nodes\":[");
    add_long(doc, parts.nodes);
    add_short(doc, "],\"meshes\":[{\"name\":");
    add_short(doc, quote_json_string(model.name));
    add_short(doc, ",\"primitives\":[");
    add_long(doc, parts.primitives);
    add_short(doc, "]}],\"skins\":[{\"inverseBindMatrices\":");
    add_short(doc, json_int(parts.inverse_bind_accessor));
    add_short(doc, ",\"joints\":[");
    add_long(doc, parts.joints);
    add_short(doc, "],\"skeleton\":0}]");
    if (parts.materials.count > 0) {
        add_short(doc, ",\"materials\":[");
        add_long(doc, parts.materials.materials);
        add_short(doc, "],\"textures\":[");
        add_long(doc, parts.materials.textures);
        add_short(doc, "],\"images\":[");
        add_long(doc, parts.materials.images);
        add_short(doc, "],\"samplers\":[{\"magFilter\":9729,\"minFilter\":9987,\"wrapS\":10497,\"wrapT\":10497}]");
    }
    if (!model.sequences.empty()) {
        add_short(doc, ",\"animations\":[");
        add_long(doc, parts.animations);
        add_short(doc, "]");
    }
    add_short(doc, ",\"accessors\":[");
    add_long(doc, builder.accessors_json);
    add_short(doc, "],\"bufferViews\":[");
    add_long(doc, builder.buffer_views_json);
    add_short(doc, "],\"buffers\":[{\"byteLength\":");
    add_short(doc, json_int(static_cast<int64_t>(builder.bin_size)));
    add_short(doc, "}]}");
    const size_t size = doc.size + doc.pending.size();
    add_short(doc, std::string((4 - size % 4) % 4, ' '));
    static const std::string NOTHING;
    add_long(doc, NOTHING);  // the last short text becomes a piece
}

static void put_le32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

// The 20-byte GLB header with the JSON chunk header, the JSON, and the BIN
// chunk header: the 28 + J bytes in front of the BIN data.
static void put_glb_front(ByteSink& sink, const DocumentText& json, uint32_t bin_size)
{
    const uint32_t json_size = static_cast<uint32_t>(json.size);
    uint8_t head[20];
    std::memcpy(head, "glTF", 4);
    put_le32(head + 4, 2);
    put_le32(head + 8, 28 + json_size + bin_size);
    put_le32(head + 12, json_size);
    std::memcpy(head + 16, "JSON", 4);
    sink_put(sink, head, 20);
    for (const std::string* piece : json.pieces) sink_put(sink, piece->data(), piece->size());
    uint8_t bin_head[8];
    put_le32(bin_head, bin_size);
    std::memcpy(bin_head + 4, "BIN\0", 4);
    sink_put(sink, bin_head, 8);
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

// An upper bound of what the export holds at once, from the counts before
// anything is built: the primitives (vertices, indices and vertex keys, room
// for every corner), the vertex tables, the staging buffer, the bones' copy
// and bind pose, and the JSON text twice (its lists, then the document).
static uint64_t export_bytes_bound(const StudioModel& model, const std::vector<int32_t>& body_choices,
                                   const std::vector<int32_t>& material_of_texture, size_t staging)
{
    uint64_t corners = 0, table_entries = 0, primitives = 1;  // one per material, and one without
    for (int32_t k : material_of_texture) primitives += k >= 0 ? 1 : 0;
    for (size_t part = 0; part < model.body_parts.size(); ++part)
        if (const Submodel* submodel = chosen_submodel(model, body_choices, part, nullptr)) {
            for (const Mesh& mesh : submodel->meshes) corners += mesh.triangles.size();
            table_entries += primitives * submodel->vertices.size();
        }
    const uint64_t per_corner = sizeof(ExportVertex) + sizeof(uint32_t) + sizeof(ExportVertexKey) + sizeof(uint32_t);
    const uint64_t bones      = model.bones.size();
    uint64_t views            = 64 + model.textures.size() + 6 * primitives + 1,
             json             = 4096 + 6 * static_cast<uint64_t>(model.name.size());
    for (const Sequence& seq : model.sequences) {
        views += 1 + 2 * bones;
        json += 64 + 6 * static_cast<uint64_t>(seq.name.size()) + bones * 2 * 160;
    }
    for (const Bone& bone : model.bones) json += 64 + 6 * static_cast<uint64_t>(bone.name.size()) + 8 * 24;
    for (const Texture& texture : model.textures) json += 400 + 18 * static_cast<uint64_t>(texture.name.size());
    json += views * (72 + 96) + primitives * (200 + 6 * 24);
    return corners * per_corner + table_entries * sizeof(uint32_t) + staging +
           bones * (2 * sizeof(Bone) + sizeof(Matrix4)) + 2 * json;
}

// Room for the long lists of the JSON text from their entry counts, so they
// are not copied as they grow (room that stays unused is never touched).
static void reserve_json_lists(const StudioModel& model, GlbBuilder& builder, DocumentParts& parts)
{
    const size_t bones = model.bones.size();
    size_t views = 64 + model.textures.size() + 1, name_bytes = 0;
    for (const Sequence& seq : model.sequences) {
        views += 1 + 2 * bones;
        name_bytes += 6 * seq.name.size() + 2;
    }
    builder.buffer_views_json.reserve(views * 72);
    builder.accessors_json.reserve(views * 96);
    parts.animations.reserve(model.sequences.size() * (64 + bones * 2 * 160) + name_bytes);
}

// The whole export; `staging` is the size of the buffer through which the
// BIN data goes to the file.
bool export_glb_staged(const StudioModel& model, const std::vector<int32_t>& body_choices, int32_t skin,
                       const std::string& path, std::string* error, bool in_place, uint64_t held, size_t staging,
                       std::string* detail)
{
    if (model.bones.empty()) return fail(error, "model has no bones");

    const StudioModel skeleton = finite_skeleton(model);
    std::vector<Matrix4> bind;
    compute_bind_pose(skeleton, bind);

    const std::vector<int32_t> material_of_texture =
        plan_materials(model, mark_used_textures(model, body_choices, skin));
    for (size_t i = 0; i < model.textures.size(); ++i)
        if (material_of_texture[i] >= 0 && texture_png_size(model.textures[i]) == 0)
            return fail(error, "cannot encode texture " + model.textures[i].name);
    const uint64_t need = export_bytes_bound(model, body_choices, material_of_texture, staging);
    if (!fits_budget(held, studio_model_bytes(model)) || !fits_budget(held + studio_model_bytes(model), need))
        return fail(error, "model too large to export (" + std::to_string(whole_mib(need)) + " MiB)");

    ExportPrimitives primitives;
    collect_primitives(model, bind, body_choices, skin, material_of_texture, primitives);

    // The plan: every view, accessor and list entry, so the JSON is complete.
    GlbBuilder builder;
    DocumentParts parts;
    reserve_json_lists(model, builder, parts);
    plan_images(model, material_of_texture, builder, parts.materials);
    if (plan_primitives(primitives, builder, parts.primitives) == 0)
        return fail(error, "nothing to export (no triangles)");
    parts.inverse_bind_accessor = plan_skin(bind.size(), builder, parts.joints);
    parts.nodes                 = build_nodes(model, skeleton);
    plan_animations(model, builder, parts.animations);
    builder.bin_size = (builder.bin_size + 3) / 4 * 4;
    DocumentText json;
    build_document(json, model, parts, builder);
    const uint64_t total = 28 + static_cast<uint64_t>(json.size) + builder.bin_size;
    if (total > GLB_MAX_FILE_BYTES) {
        if (detail) *detail = glb_size_limit_detail(total);
        return fail(error, "cannot write " + path);
    }

    // The data, in the order of the plan, through the staging buffer.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail(error, "cannot write " + path);
    std::setvbuf(file, nullptr, _IONBF, 0);  // the sink stages the bytes
    ByteSink sink;
    open_file_sink(sink, file, staging);
    put_glb_front(sink, json, static_cast<uint32_t>(builder.bin_size));
    put_images(model, material_of_texture, sink);
    put_primitives(primitives, sink);
    put_skin(bind, sink);
    put_animations(model, in_place, sink);
    begin_view_data(sink);
    bool written = sink_flush(sink) && sink.total == total;
    if (std::fclose(file) != 0) written = false;
    if (!written) return fail(error, "cannot write " + path);
    return true;
}

bool export_glb(const StudioModel& model, const std::vector<int32_t>& body_choices, int32_t skin,
                const std::string& path, std::string* error, bool in_place, uint64_t held)
{
    return export_glb_staged(model, body_choices, skin, path, error, in_place, held, GLB_STAGING_BYTES);
}

bool export_glb(const StudioModel& model, const ExportOptions& options, const std::string& path, std::string* error,
                std::string* detail)
{
    return export_glb_staged(model, options.body_choices, options.skin, path, error, options.in_place, options.held,
                             GLB_STAGING_BYTES, detail);
}

std::string glb_size_limit_detail(uint64_t file_bytes)
{
    if (file_bytes <= GLB_MAX_FILE_BYTES) return std::string();
    return "the .glb file would be " + std::to_string(file_bytes) + " bytes, over the GLB size limit of " +
           std::to_string(GLB_MAX_FILE_BYTES) + " bytes";
}
