// crafted_models.cpp - hostile studio model files (crafted_models.h).
#include "tests/common/crafted_models.h"

#include <algorithm>
#include <string>

namespace {

// Stores the low byte first, as the file format wants: 0x0102 becomes 02 01.
void append_u16(std::vector<uint8_t>& bytes, uint16_t v)
{
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
}

// A corner takes 8 bytes: vertex, normal and two zero values of 16 bits each. With its 16-bit
// count in front, a one-corner command is 10 bytes, the step crafted_command_walk uses to aim its
// meshes.
void append_corner(std::vector<uint8_t>& bytes, int16_t vertex, int16_t normal)
{
    append_u16(bytes, static_cast<uint16_t>(vertex));
    append_u16(bytes, static_cast<uint16_t>(normal));
    append_u16(bytes, 0);
    append_u16(bytes, 0);
}

// A 1-bone model with one body part, one submodel of `vertices` vertices
// and one normal, and one mesh (to be pointed elsewhere).
StudioFiles one_mesh_files(size_t vertices)
{
    StudioDesc desc;
    desc.bones.resize(1);
    desc.bones[0].name = "root";
    DescSubmodel sm;
    sm.vertices.resize(vertices);
    sm.normals.resize(1);
    sm.meshes.resize(1);
    desc.body_parts = {DescBodyPart{"bp", 0, {sm}}};
    return build_studio_files(desc, "model");
}

// Appends `count` copies of mesh record 0; returns where they start.
uint32_t repeat_mesh_record(StudioFiles& files, uint32_t count)
{
    uint32_t mesh = files.layout.mesh_offsets[0][0];
    // The record is copied out first, because inserting a vector's own range into itself is not
    // allowed and growth would invalidate the iterators.
    std::vector<uint8_t> record(files.model.begin() + mesh, files.model.begin() + mesh + MESH_RECORD_SIZE);
    uint32_t table = static_cast<uint32_t>(files.model.size());
    for (uint32_t k = 0; k < count; k++) files.model.insert(files.model.end(), record.begin(), record.end());
    return table;
}

}  // namespace

// The submodel copies go first and the body part records after them, each part naming the same
// count and table. A reader thus meets parts * subs submodels while the file stores only subs of
// them. The records built earlier stay in the file, but the header no longer points at them.
void share_submodel_record(StudioFiles& files, const std::vector<uint8_t>& record, int parts, int subs)
{
    uint32_t table = static_cast<uint32_t>(files.model.size());
    for (int j = 0; j < subs; j++) files.model.insert(files.model.end(), record.begin(), record.end());
    uint32_t first = static_cast<uint32_t>(files.model.size());
    // The new bytes are zero, so the fields not written below stay 0.
    files.model.resize(first + BODYPART_RECORD_SIZE * static_cast<size_t>(parts));
    for (int i = 0; i < parts; i++) {
        put_u32(files.model, first + BODYPART_RECORD_SIZE * i + 64, static_cast<uint32_t>(subs));
        put_u32(files.model, first + BODYPART_RECORD_SIZE * i + 72, table);
    }
    put_u32(files.model, HDR_BODYPART_COUNT, static_cast<uint32_t>(parts));
    put_u32(files.model, HDR_BODYPART_OFFSET, first);
}

// The order of the appends matters: each offset is the file size just before its block is added,
// so the mesh table, the command list and the submodel table must be finished one after another.
StudioFiles crafted_command_walk(uint32_t submodels, uint32_t meshes, uint32_t commands)
{
    StudioFiles files = one_mesh_files(3);
    uint32_t table    = repeat_mesh_record(files, meshes);
    uint32_t list     = static_cast<uint32_t>(files.model.size());
    for (uint32_t c = 0; c < commands; c++) {
        append_u16(files.model, 1);
        append_corner(files.model, 0, 0);
    }
    // The closing strip is the only command with enough corners for a triangle; the 0 after it
    // ends the list.
    append_u16(files.model, 3);
    for (int16_t v = 0; v < 3; v++) append_corner(files.model, v, 0);
    append_u16(files.model, 0);
    // Each mesh starts on a command boundary. With 2 commands and 4 meshes the offsets from the
    // list are 0, 10, 20 and 20, so meshes past the last one-corner command start at the strip
    // itself.
    for (uint32_t k = 0; k < meshes; k++)
        put_u32(files.model, table + MESH_RECORD_SIZE * k + 4, list + 10 * std::min(k, commands));
    uint32_t sub = files.layout.submodel_offsets[0];
    std::vector<uint8_t> record(files.model.begin() + sub, files.model.begin() + sub + SUBMODEL_RECORD_SIZE);
    put_u32(record, 72, meshes);
    put_u32(record, 76, table);
    // Must be read right before share_submodel_record, which puts its submodel table at the
    // current end of the file.
    uint32_t first = static_cast<uint32_t>(files.model.size());
    share_submodel_record(files, record, 1, static_cast<int>(submodels));
    // The counts grow past the 3 vertices and 1 normal that were built, but the strip uses only
    // vertices 0 to 2 and normal 0, which exist in each submodel.
    for (uint32_t j = 0; j < submodels; j++) {
        put_u32(files.model, first + SUBMODEL_RECORD_SIZE * j + 80, 3 + j);  // vertices
        put_u32(files.model, first + SUBMODEL_RECORD_SIZE * j + 92, 1 + j);  // normals
    }
    return files;
}

// Every mesh of every part leads to the same list, so the triangles multiply: 100 parts, 100
// meshes and 1002 corners give 100 * 100 * 1000 = 10,000,000 triangles from a list of 8020 bytes.
StudioFiles crafted_shared_triangles(uint32_t parts, uint32_t meshes, uint32_t corners)
{
    StudioFiles files = one_mesh_files(1);
    uint32_t table    = repeat_mesh_record(files, meshes);
    uint32_t list     = static_cast<uint32_t>(files.model.size());
    // The count is stored in 16 bits, so a larger number of corners would lose its high bits.
    append_u16(files.model, static_cast<uint16_t>(corners));
    for (uint32_t c = 0; c < corners; c++) append_corner(files.model, 0, 0);
    append_u16(files.model, 0);
    for (uint32_t k = 0; k < meshes; k++) put_u32(files.model, table + MESH_RECORD_SIZE * k + 4, list);
    uint32_t sub = files.layout.submodel_offsets[0];
    std::vector<uint8_t> record(files.model.begin() + sub, files.model.begin() + sub + SUBMODEL_RECORD_SIZE);
    put_u32(record, 72, meshes);
    put_u32(record, 76, table);
    share_submodel_record(files, record, static_cast<int>(parts), 1);
    return files;
}

StudioFiles crafted_wide_animation(uint32_t bones, uint32_t sequences, uint32_t frames)
{
    StudioDesc desc = make_quad_model_desc();
    desc.bones.resize(bones);
    // Starts at 1 to keep the quad's own bone 0, so bones must be at least 1. Each further bone
    // hangs on the one before it, which makes a single chain of full depth.
    for (uint32_t b = 1; b < bones; b++) {
        desc.bones[b].name   = "b" + std::to_string(b);
        desc.bones[b].parent = static_cast<int32_t>(b - 1);
    }
    desc.sequences.resize(1);
    desc.sequences[0].num_frames = frames;
    desc.sequences[0].anim.clear();
    // With no animation data stored, the frame count adds nothing to the file size.
    desc.sequences[0].no_anim_block = true;
    StudioFiles files               = build_studio_files(desc, "model");
    // Every sequence record is a copy of the first.
    uint32_t seq = files.layout.sequence_offset;
    std::vector<uint8_t> record(files.model.begin() + seq, files.model.begin() + seq + SEQUENCE_RECORD_SIZE);
    uint32_t table = static_cast<uint32_t>(files.model.size());
    for (uint32_t s = 0; s < sequences; s++) files.model.insert(files.model.end(), record.begin(), record.end());
    put_u32(files.model, HDR_SEQ_COUNT, sequences);
    put_u32(files.model, HDR_SEQ_OFFSET, table);
    return files;
}

StudioFiles crafted_shared_pixels(uint32_t count, uint32_t side)
{
    StudioDesc desc = make_quad_model_desc();
    DescTexture& t  = desc.textures[0];
    t.width = t.height = static_cast<int32_t>(side);
    t.indices.assign(static_cast<size_t>(side) * side, 1);
    // Copied before the clear below, which destroys the original mesh.
    DescMesh mesh = desc.body_parts[0].submodels[0].meshes[0];
    desc.body_parts[0].submodels[0].meshes.clear();
    for (uint32_t k = 0; k < count; k++) {
        // The description still has one texture here; skin references above 0 become valid only
        // when the header is pointed at the longer table below.
        mesh.skin_ref = static_cast<int32_t>(k);
        desc.body_parts[0].submodels[0].meshes.push_back(mesh);
    }
    StudioFiles files = build_studio_files(desc, "model");
    uint32_t first    = files.layout.texture_offset;
    std::vector<uint8_t> record(files.model.begin() + first, files.model.begin() + first + TEXTURE_RECORD_SIZE);
    uint32_t table = static_cast<uint32_t>(files.model.size());
    for (uint32_t k = 0; k < count; k++) {
        // Only the first two letters change: k = 0 gives "aa" and k = 27 gives "bb". The pairs
        // repeat from k = 676, so names stay distinct for counts up to 676.
        record[0] = static_cast<uint8_t>('a' + k % 26);  // names differ: nothing is shared by name
        record[1] = static_cast<uint8_t>('a' + k / 26 % 26);
        files.model.insert(files.model.end(), record.begin(), record.end());
    }
    put_u32(files.model, HDR_TEXTURE_COUNT, count);
    put_u32(files.model, HDR_TEXTURE_OFFSET, table);
    return files;
}

StudioModel oversized_glb_model(uint32_t sequences)
{
    StudioModel m;
    m.name = "oversized";
    for (int b = 0; b < 512; ++b) {
        Bone bone;
        bone.name   = "b" + std::to_string(b);
        // Bone 0 gets parent -1 and is the root; the others form one chain.
        bone.parent = b - 1;
        m.bones.push_back(bone);
    }
    Submodel quad;
    quad.name         = "quad";
    quad.vertices     = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    quad.vertex_bones = {0, 0, 0, 0};
    quad.normals      = {{0, 0, 1}};
    quad.normal_bones = {0};
    Mesh mesh;
    // Each corner is vertex, normal and two texture coordinates. The six corners make two
    // triangles, 0-1-2 and 0-2-3, that share the diagonal.
    mesh.triangles = {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 1, 1}, {0, 0, 0, 0}, {2, 0, 1, 1}, {3, 0, 0, 1}};
    quad.meshes.push_back(mesh);
    BodyPart part;
    part.name = "body";
    part.submodels.push_back(quad);
    m.body_parts.push_back(part);
    for (uint32_t i = 0; i < sequences; ++i) {
        Sequence seq;
        seq.name       = "long" + std::to_string(i);
        // One sequence comes to 512 * 100000 * 28 = 1,433,600,000 bytes, so three make
        // 4,300,800,000, just above 4 GiB (4,294,967,296). Fewer bones or frames would bring three
        // sequences back under the limit.
        seq.num_frames = 100000;
        m.sequences.push_back(seq);
    }
    return m;
}
