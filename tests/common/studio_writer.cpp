// studio_writer.cpp - synthetic IDST version 10 studio models for tests.
//
// Index: Byte helpers / Run-length streams / Model file / Texture file /
// Writing / Oracles / Ready-made models.
#include "tests/common/studio_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// Byte helpers
// ---------------------------------------------------------------------------
void put_u8(std::vector<uint8_t>& bytes, size_t offset, uint8_t v)
{
    // Writes past the end are dropped and the vector does not grow. The wider writers go through
    // here, so put_u32 two bytes before the end stores just its two low bytes.
    if (offset < bytes.size()) bytes[offset] = v;
}

void put_u16(std::vector<uint8_t>& bytes, size_t offset, uint16_t v)
{
    put_u8(bytes, offset, static_cast<uint8_t>(v));
    put_u8(bytes, offset + 1, static_cast<uint8_t>(v >> 8));
}

void put_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; i++) put_u8(bytes, offset + i, static_cast<uint8_t>(v >> (8 * i)));
}

void put_f32(std::vector<uint8_t>& bytes, size_t offset, float v)
{
    uint32_t u;
    // Copies the bit pattern instead of converting the number: 1.0f becomes 0x3F800000 and is
    // stored as 00 00 80 3F.
    std::memcpy(&u, &v, 4);
    put_u32(bytes, offset, u);
}

// The counterpart of put_u32: bytes beyond the end read as zero, so a cut file gives a partial
// value instead of a failure.
uint32_t get_u32(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        if (offset + i < bytes.size()) v |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return v;
}

bool write_bytes_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that it runs even after a failed write, and its own result counts
    // because buffered bytes may be written only then.
    return std::fclose(f) == 0 && ok;
}

namespace {

// Appending writer over one file's bytes.
struct Out {
    // Its size doubles as the write position, so pos() is the file offset of the next byte
    // appended.
    std::vector<uint8_t> b;
    uint32_t pos() const { return static_cast<uint32_t>(b.size()); }
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; i++) u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void f3(const Float3& v)
    {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
    void align4()
    {
        while (b.size() % 4) u8(0);
    }
    // A string of len bytes or more fills the field and leaves no NUL at its end.
    void name(const std::string& s, size_t len)
    {  // cut at len, NUL padded
        for (size_t i = 0; i < len; i++) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
};

// Patches bytes that are already there, whereas the Out methods append. The builder uses it for
// counts and offsets that become known only after the header has been laid down.
void set_i32(Out& o, size_t offset, int32_t v) { put_u32(o.b, offset, static_cast<uint32_t>(v)); }
void set_u16(Out& o, size_t offset, uint16_t v) { put_u16(o.b, offset, v); }

void set_f3(Out& o, size_t offset, const Float3& v)
{
    put_f32(o.b, offset, v.x);
    put_f32(o.b, offset + 4, v.y);
    put_f32(o.b, offset + 8, v.z);
}

// Accepts both kinds of slash: "a/b.mdl" gives "b.mdl", and a path ending in a slash gives "".
std::string file_name_of(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the slash, so a file name can be appended directly; a bare file name gives "", which
// leaves the path relative to the current folder.
std::string folder_of(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Cuts at the last dot: "a.b.mdl" becomes "a.b". Pass a bare file name, since a dot in a folder
// name would count too.
std::string without_extension(const std::string& name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Needs an empty Out, because the header fields are patched at fixed offsets from the start of the
// file. Fields that nobody sets later stay zero.
void begin_header(Out& o, int32_t version)
{
    o.zeros(HEADER_SIZE);
    std::memcpy(o.b.data(), "IDST", 4);
    set_i32(o, HDR_VERSION, version);
}

// ---------------------------------------------------------------------------
// Textures and skin table (into whichever file holds them)
// ---------------------------------------------------------------------------
void write_textures(Out& o, const StudioDesc& desc, StudioLayout& layout)
{
    set_i32(o, HDR_TEXTURE_COUNT, static_cast<int32_t>(desc.textures.size()));
    o.align4();
    // An offset of 0 goes with a count of 0 when the model has no textures.
    layout.texture_offset = desc.textures.empty() ? 0 : o.pos();
    set_i32(o, HDR_TEXTURE_OFFSET, static_cast<int32_t>(layout.texture_offset));
    // The records are reserved together here and filled in the loop below, once each pixel offset
    // is known. An offset is kept, not a pointer, because later appends may move the buffer.
    uint32_t records = o.pos();
    o.zeros(desc.textures.size() * TEXTURE_RECORD_SIZE);

    // The first family sets the width of the whole table; shorter rows are filled with 0 and
    // longer ones are cut. {{0, 2}, {1, 2}} gives 2 refs, 2 families and 8 bytes.
    size_t refs = desc.skin_families.empty() ? 0 : desc.skin_families[0].size();
    set_i32(o, HDR_SKIN_REF_COUNT, static_cast<int32_t>(refs));
    set_i32(o, HDR_SKIN_FAMILY_COUNT, static_cast<int32_t>(desc.skin_families.size()));
    layout.skin_offset = o.pos();
    set_i32(o, HDR_SKIN_OFFSET, static_cast<int32_t>(layout.skin_offset));
    for (const auto& row : desc.skin_families)
        for (size_t r = 0; r < refs; r++) o.i16(r < row.size() ? row[r] : 0);

    layout.texture_pixel_offsets.clear();
    for (size_t i = 0; i < desc.textures.size(); i++) {
        const DescTexture& t = desc.textures[i];
        o.align4();
        uint32_t pixels = o.pos();
        layout.texture_pixel_offsets.push_back(pixels);
        // A negative size counts as no pixels here, but the record below still stores the width
        // and height as given, so a test can ask for odd sizes.
        size_t count = static_cast<size_t>(std::max(0, t.width)) * static_cast<size_t>(std::max(0, t.height));
        for (size_t k = 0; k < count; k++) o.u8(k < t.indices.size() ? t.indices[k] : 0);
        // The palette follows its pixels directly with no offset of its own: 256 colours of 3
        // bytes, so a reader finds it at pixels + width * height.
        for (size_t k = 0; k < 768; k++) o.u8(k < t.palette.size() ? t.palette[k] : 0);

        // The fields add up to 64 + 4 * 4 = 80 bytes. The copy takes TEXTURE_RECORD_SIZE bytes
        // from them, so a change to one must be made to the other.
        Out rec;
        rec.name(t.name, 64);
        rec.i32(t.flags);
        rec.i32(t.width);
        rec.i32(t.height);
        rec.u32(pixels);
        std::memcpy(o.b.data() + records + i * TEXTURE_RECORD_SIZE, rec.b.data(), TEXTURE_RECORD_SIZE);
    }
}

// ---------------------------------------------------------------------------
// Animation block of one sequence: one 12-byte record per bone, then the
// channel streams (identical streams shared).
// ---------------------------------------------------------------------------
uint32_t write_anim_block(Out& o, const StudioDesc& desc, const DescSequence& seq, std::string& error)
{
    o.align4();
    uint32_t block    = o.pos();
    size_t bone_count = desc.bones.size();
    o.zeros(bone_count * ANIM_RECORD_SIZE);
    // Maps a stream's entries to the position where it was first written. It lives for one block,
    // so sequences do not share streams with each other.
    std::map<std::vector<uint16_t>, uint32_t> shared;
    for (size_t b = 0; b < bone_count && b < seq.anim.size(); b++) {
        for (int c = 0; c < 6; c++) {
            const DescChannel& ch = seq.anim[b][c];
            // The offset stays 0, which stands for "no stream"; expected_channel_value then gives
            // the bone's base value. Bones beyond the end of seq.anim keep all six offsets at 0 in
            // the same way.
            if (ch.empty()) continue;
            // A raw stream takes precedence and goes out unchecked, which lets a test store
            // entries that the encoder would not produce.
            std::vector<uint16_t> entries = ch.raw.empty() ? encode_anim_runs(ch.frames) : ch.raw;
            uint32_t at;
            auto it = shared.find(entries);
            if (it != shared.end()) {
                at = it->second;
            } else {
                at              = o.pos();
                shared[entries] = at;
                for (uint16_t e : entries) o.u16(e);
            }
            uint32_t record = block + static_cast<uint32_t>(b) * ANIM_RECORD_SIZE;
            // Counted from this bone's own record, not from the block or the file. A stream at
            // block + 36 is stored as 36 for bone 0 and as 24 for bone 1, whose record starts 12
            // bytes later, so a shared stream has different offsets.
            uint32_t offset = at - record;
            // Only the first failure is kept, and writing goes on with the low 16 bits. The caller
            // has to look at error before using the bytes, as write_studio_model does.
            if (offset > 0xFFFF && error.empty())
                error = "animation stream of sequence " + seq.name + " out of 16-bit reach";
            set_u16(o, record + 2 * c, static_cast<uint16_t>(offset));
        }
    }
    return block;
}

// A nonzero count in the description wins, even when sequences name higher groups;
// build_studio_files then puts those blocks into the model file. Otherwise the result is the
// highest group plus 1, so a model without sequences has 1.
int group_count_of(const StudioDesc& desc)
{
    if (desc.sequence_group_count != 0) return desc.sequence_group_count;
    int highest = 0;
    for (const auto& s : desc.sequences) highest = std::max(highest, s.group);
    return highest + 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Run-length streams
// ---------------------------------------------------------------------------
std::vector<uint16_t> encode_anim_runs(const std::vector<int16_t>& values)
{
    std::vector<uint16_t> out;
    size_t i = 0;
    while (i < values.size()) {
        // Both counts in a run header are 8 bits wide, so 300 values become one run of 255 and one
        // of 45.
        size_t total = std::min<size_t>(255, values.size() - i);
        // valid is the number of values stored, total the number of frames covered; the last
        // stored value holds for the rest. {5, 7, 7, 7} shrinks to valid 2 and total 4, so the run
        // is a header, 5 and 7. At least one value is kept, and repeats inside the run are still
        // written out.
        size_t valid = total;
        while (valid > 1 && values[i + valid - 1] == values[i + valid - 2]) valid--;
        out.push_back(anim_run_header(static_cast<uint8_t>(valid), static_cast<uint8_t>(total)));
        for (size_t k = 0; k < valid; k++) out.push_back(static_cast<uint16_t>(values[i + k]));
        i += total;
    }
    return out;
}

// Each group of three corners becomes a strip of its own, and one or two corners left over are
// dropped. The last two corners are swapped so that expected_triangles gives the triangle back in
// the caller's order.
DescMesh mesh_from_triangles(int32_t skin_ref, const std::vector<DescCorner>& corners)
{
    DescMesh mesh;
    mesh.skin_ref = skin_ref;
    for (size_t i = 0; i + 2 < corners.size(); i += 3) {
        DescCommand cmd;  // strip (c0, c1, c2) loads as (c0, c2, c1)
        cmd.kind    = DescCommandKind::STRIP;
        cmd.corners = {corners[i], corners[i + 2], corners[i + 1]};
        mesh.commands.push_back(cmd);
    }
    return mesh;
}

// ---------------------------------------------------------------------------
// Model file
// ---------------------------------------------------------------------------
StudioFiles build_studio_files(const StudioDesc& desc, const std::string& stem)
{
    StudioFiles files;
    StudioLayout& L = files.layout;
    // Sections are appended to o one after another, and each one's position is patched into the
    // header as it is reached. The header must therefore exist before anything else, and o may be
    // moved out only after the last patch.
    Out o;
    begin_header(o, desc.version);
    set_f3(o, HDR_EYE, desc.eye_position);
    set_f3(o, HDR_HULL_MIN, desc.hull_min);
    set_f3(o, HDR_HULL_MAX, desc.hull_max);

    // Bones.
    L.bone_offset = o.pos();
    set_i32(o, HDR_BONE_COUNT, static_cast<int32_t>(desc.bones.size()));
    set_i32(o, HDR_BONE_OFFSET, static_cast<int32_t>(L.bone_offset));
    for (const DescBone& b : desc.bones) {
        o.name(b.name, 32);
        o.i32(b.parent);
        o.zeros(28);
        for (float v : b.value) o.f32(v);
        for (float v : b.scale) o.f32(v);
    }

    // Hit boxes.
    L.hitbox_offset = o.pos();
    set_i32(o, HDR_HITBOX_COUNT, static_cast<int32_t>(desc.hit_boxes.size()));
    set_i32(o, HDR_HITBOX_OFFSET, static_cast<int32_t>(L.hitbox_offset));
    for (const DescHitBox& h : desc.hit_boxes) {
        o.i32(h.bone);
        o.i32(h.group);
        o.f3(h.min);
        o.f3(h.max);
    }

    // Sequence records (animation offsets filled in below).
    L.sequence_offset = o.pos();
    set_i32(o, HDR_SEQ_COUNT, static_cast<int32_t>(desc.sequences.size()));
    set_i32(o, HDR_SEQ_OFFSET, static_cast<int32_t>(L.sequence_offset));
    set_i32(o, HDR_SEQ_GROUP_COUNT, group_count_of(desc));
    // The fields add up to 176 bytes. The animation offset is patched later at index *
    // SEQUENCE_RECORD_SIZE + 124, so a field added or resized before that point would send the
    // patch to the wrong place.
    for (const DescSequence& s : desc.sequences) {
        o.name(s.name, 32);
        o.f32(s.fps);
        o.i32(s.flags);
        o.i32(s.activity);
        o.zeros(12);
        o.u32(s.num_frames);
        o.zeros(8);
        o.i32(s.motion_type);
        o.i32(s.motion_bone);
        o.f3(s.linear_movement);
        o.zeros(8);
        o.f3(s.bounds_min);
        o.f3(s.bounds_max);
        o.zeros(4);
        o.u32(0);  // 124: animation offset
        o.zeros(28);
        o.i32(s.group);  // 156
        o.zeros(16);
    }

    // Attachments.
    L.attachment_offset = o.pos();
    set_i32(o, HDR_ATTACHMENT_COUNT, static_cast<int32_t>(desc.attachments.size()));
    set_i32(o, HDR_ATTACHMENT_OFFSET, static_cast<int32_t>(L.attachment_offset));
    for (const DescAttachment& a : desc.attachments) {
        o.name(a.name, 32);
        o.zeros(4);
        o.i32(a.bone);
        o.f3(a.origin);
        o.zeros(36);
    }

    // Body parts, submodels, meshes, then their data.
    L.bodypart_offset = o.pos();
    set_i32(o, HDR_BODYPART_COUNT, static_cast<int32_t>(desc.body_parts.size()));
    set_i32(o, HDR_BODYPART_OFFSET, static_cast<int32_t>(L.bodypart_offset));
    // All body part records are reserved in one run, since the header gives only their start and
    // count. The submodel records of every part follow, and mesh data comes after those.
    o.zeros(desc.body_parts.size() * BODYPART_RECORD_SIZE);
    L.submodel_offsets.assign(desc.body_parts.size(), 0);
    L.mesh_offsets.assign(desc.body_parts.size(), {});
    L.command_offsets.assign(desc.body_parts.size(), {});
    for (size_t i = 0; i < desc.body_parts.size(); i++) {
        const DescBodyPart& bp = desc.body_parts[i];
        uint32_t rec           = L.bodypart_offset + static_cast<uint32_t>(i) * BODYPART_RECORD_SIZE;
        // A body part without submodels still gets an offset, namely the position where the next
        // data begins, together with a count of 0.
        L.submodel_offsets[i]  = o.pos();
        Out r;
        r.name(bp.name, 64);
        r.i32(static_cast<int32_t>(bp.submodels.size()));
        r.i32(bp.base);
        r.u32(L.submodel_offsets[i]);
        std::memcpy(o.b.data() + rec, r.b.data(), BODYPART_RECORD_SIZE);
        o.zeros(bp.submodels.size() * SUBMODEL_RECORD_SIZE);
        L.mesh_offsets[i].assign(bp.submodels.size(), 0);
        L.command_offsets[i].assign(bp.submodels.size(), {});
    }
    // A second pass is needed because the submodel records of one part must lie side by side;
    // writing mesh data in the first pass would put it between them.
    for (size_t i = 0; i < desc.body_parts.size(); i++) {
        const DescBodyPart& bp = desc.body_parts[i];
        for (size_t j = 0; j < bp.submodels.size(); j++) {
            const DescSubmodel& sm = bp.submodels[j];
            uint32_t rec           = L.submodel_offsets[i] + static_cast<uint32_t>(j) * SUBMODEL_RECORD_SIZE;
            uint32_t meshes        = o.pos();
            L.mesh_offsets[i][j]   = meshes;
            // Mesh records are reserved before the vertex data and filled at the end of this
            // submodel, when the position of each command list is known.
            o.zeros(sm.meshes.size() * MESH_RECORD_SIZE);
            uint32_t vertex_bones = o.pos();
            // One byte per vertex, whatever the length of vertex_bones: missing entries become
            // bone 0 and extra ones are ignored. Six vertices take 6 bytes, and align4 adds 2 so
            // that the floats start on a multiple of 4.
            for (size_t k = 0; k < sm.vertices.size(); k++) o.u8(k < sm.vertex_bones.size() ? sm.vertex_bones[k] : 0);
            o.align4();
            uint32_t vertices = o.pos();
            for (const Float3& v : sm.vertices) o.f3(v);
            uint32_t normal_bones = o.pos();
            for (size_t k = 0; k < sm.normals.size(); k++) o.u8(k < sm.normal_bones.size() ? sm.normal_bones[k] : 0);
            o.align4();
            uint32_t normals = o.pos();
            for (const Float3& v : sm.normals) o.f3(v);

            // The record is put together aside, because it needs offsets of data that has just
            // been appended. Its fields add up to 64 + 8 + 8 * 4 + 8 = 112 bytes, which must match
            // SUBMODEL_RECORD_SIZE.
            Out r;
            r.name(sm.name, 64);
            r.zeros(8);
            r.i32(static_cast<int32_t>(sm.meshes.size()));
            r.u32(meshes);
            r.i32(static_cast<int32_t>(sm.vertices.size()));
            r.u32(vertex_bones);
            r.u32(vertices);
            r.i32(static_cast<int32_t>(sm.normals.size()));
            r.u32(normal_bones);
            r.u32(normals);
            r.zeros(8);
            std::memcpy(o.b.data() + rec, r.b.data(), SUBMODEL_RECORD_SIZE);

            for (size_t k = 0; k < sm.meshes.size(); k++) {
                const DescMesh& m = sm.meshes[k];
                uint32_t commands = o.pos();
                L.command_offsets[i][j].push_back(commands);
                for (const DescCommand& c : m.commands) {
                    int n = static_cast<int>(c.corners.size());
                    // The sign carries the kind: a fan of 4 corners is stored as -4, a strip of 4
                    // as 4. The corners follow at 8 bytes each.
                    o.i16(static_cast<int16_t>(c.kind == DescCommandKind::FAN ? -n : n));
                    for (const DescCorner& v : c.corners) {
                        o.i16(v.vertex);
                        o.i16(v.normal);
                        o.i16(v.s);
                        o.i16(v.t);
                    }
                }
                // A count of 0 ends the list, so a command without corners would also read as the
                // end and hide the commands after it.
                o.i16(0);
                o.align4();
                // Four reserved bytes, the command offset, the skin ref and 8 more bytes make the
                // 20-byte mesh record.
                Out mr;
                mr.zeros(4);
                mr.u32(commands);
                mr.i32(m.skin_ref);
                mr.zeros(8);
                std::memcpy(o.b.data() + meshes + k * MESH_RECORD_SIZE, mr.b.data(), MESH_RECORD_SIZE);
            }
        }
    }

    // Textures and skin table: here, or in the texture file.
    files.texture_file_name = desc.texture_file_name.empty() ? stem + "T.mdl" : desc.texture_file_name;
    // With a separate texture file, the texture and skin fields in the model's own header stay 0,
    // and the texture offsets in the layout count from the start of that other file.
    if (desc.textures_in_t_file) {
        Out t;
        begin_header(t, desc.texture_file_version);
        write_textures(t, desc, L);
        files.texture_file = std::move(t.b);
    } else {
        write_textures(o, desc, L);
    }

    // Animation data, into the model file or a group file.
    int groups = group_count_of(desc);
    // A group gets its file when the first sequence needs it, so a group that is counted but
    // unused produces no entry in files.groups.
    std::map<int, Out> group_out;
    L.anim_offsets.assign(desc.sequences.size(), 0);
    for (size_t i = 0; i < desc.sequences.size(); i++) {
        const DescSequence& s = desc.sequences[i];
        // Both the record and the layout keep offset 0, which marks a sequence without a block.
        if (s.no_anim_block) continue;
        Out* target = &o;
        // Group 0, a negative group or one beyond the count falls back to the model file, while
        // the sequence record keeps the number as given.
        if (s.group >= 1 && s.group < groups) {
            auto it = group_out.find(s.group);
            if (it == group_out.end()) {
                Out g;
                g.zeros(16);  // small header, so no offset is 0
                std::memcpy(g.b.data(), "IDSQ", 4);
                put_u32(g.b, 4, 10);
                it = group_out.emplace(s.group, std::move(g)).first;
            }
            target = &it->second;
        }
        L.anim_offsets[i] = write_anim_block(*target, desc, s, files.error);
        // The patch goes into the model file even when the block was written to a group file; the
        // offset then counts from the start of the group file.
        set_i32(o, L.sequence_offset + i * SEQUENCE_RECORD_SIZE + 124, static_cast<int32_t>(L.anim_offsets[i]));
    }
    for (auto& g : group_out) {
        auto named = desc.group_file_names.find(g.first);
        // Two digits at least: group 1 of stem "cube" becomes "cube01.mdl" unless group_file_names
        // names it.
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02d.mdl", g.first);
        files.group_file_names[g.first] = named != desc.group_file_names.end() ? named->second : stem + suffix;
        files.groups[g.first]           = std::move(g.second.b);
    }
    files.model = std::move(o.b);
    return files;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------
bool write_studio_files(const std::string& path, const StudioFiles& files)
{
    // The texture and group files go beside the model, because their names are stored without a
    // folder.
    std::string folder = folder_of(path);
    if (!write_bytes_file(path, files.model)) return false;
    if (!files.texture_file.empty() && !write_bytes_file(folder + files.texture_file_name, files.texture_file))
        return false;
    for (const auto& g : files.groups) {
        auto name = files.group_file_names.find(g.first);
        // A group without a name stops the writing; files written before it stay on disk.
        if (name == files.group_file_names.end()) return false;
        if (!write_bytes_file(folder + name->second, g.second)) return false;
    }
    return true;
}

bool write_studio_model(const std::string& path, const StudioDesc& desc)
{
    // The companion names come from the target file, so "dir/cube.mdl" leads to "cubeT.mdl" and
    // "cube01.mdl" by default.
    StudioFiles files = build_studio_files(desc, without_extension(file_name_of(path)));
    // Checked before anything is written, so a model whose animation offsets did not fit leaves no
    // files behind.
    if (!files.error.empty()) {
        std::fprintf(stderr, "studio writer: %s\n", files.error.c_str());
        return false;
    }
    return write_studio_files(path, files);
}

// ---------------------------------------------------------------------------
// Oracles
// ---------------------------------------------------------------------------
std::vector<TriVertex> expected_triangles(const DescMesh& mesh)
{
    std::vector<TriVertex> out;
    for (const DescCommand& c : mesh.commands) {
        std::vector<TriVertex> v;
        for (const DescCorner& k : c.corners)
            v.push_back({k.vertex, k.normal, static_cast<float>(k.s), static_cast<float>(k.t)});
        // n corners give n - 2 triangles, and a command with fewer than three gives none.
        for (size_t i = 2; i < v.size(); i++) {
            if (c.kind == DescCommandKind::FAN) {
                out.insert(out.end(), {v[0], v[i], v[i - 1]});
            } else if (i % 2 == 0) {
                // Every second strip triangle swaps its ends to keep one winding. Corners 0, 1, 2,
                // 3 give (0, 2, 1) and then (2, 3, 1): the shared edge runs from 2 to 1 in the
                // first and from 1 to 2 in the second.
                out.insert(out.end(), {v[i - 2], v[i], v[i - 1]});
            } else {
                out.insert(out.end(), {v[i - 1], v[i], v[i - 2]});
            }
        }
    }
    return out;
}

// Drops a whole triangle when one of its corners points outside the vertex or normal list. The
// cast to unsigned turns -1 into 4294967295, so a single comparison rejects negative indices as
// well.
std::vector<TriVertex> expected_triangles_filtered(const DescMesh& mesh, size_t vertex_count, size_t normal_count)
{
    std::vector<TriVertex> all = expected_triangles(mesh), out;
    for (size_t i = 0; i + 2 < all.size(); i += 3) {
        bool ok = true;
        for (size_t k = i; k < i + 3; k++)
            ok = ok && static_cast<uint32_t>(all[k].vertex_index) < vertex_count &&
                 static_cast<uint32_t>(all[k].normal_index) < normal_count;
        if (ok) out.insert(out.end(), all.begin() + i, all.begin() + i + 3);
    }
    return out;
}

// Gives 4 bytes per pixel and fills gaps as write_textures does: a missing index counts as 0 and a
// missing palette byte as 0, so the result matches what the written file holds.
std::vector<uint8_t> expected_rgba(const DescTexture& t)
{
    std::vector<uint8_t> out;
    size_t count = static_cast<size_t>(std::max(0, t.width)) * static_cast<size_t>(std::max(0, t.height));
    for (size_t k = 0; k < count; k++) {
        uint8_t u = k < t.indices.size() ? t.indices[k] : 0;
        for (int c = 0; c < 3; c++)
            out.push_back(static_cast<size_t>(u) * 3 + c < t.palette.size() ? t.palette[u * 3 + c] : 0);
        // Index 255 is transparent only with the masked flag; its colour bytes still come from the
        // palette, so a comparison covers them too.
        out.push_back((t.flags & TEXTURE_FLAG_MASKED) && u == 255 ? 0 : 255);
    }
    return out;
}

// Computes stored value * scale + base value for one bone channel: 30 with scale 0.01 and base 0
// gives 0.3. Frames past the end hold the last value. It reads frames alone, so a raw stream has
// no effect here, and both indices must be in range.
float expected_channel_value(const StudioDesc& desc, size_t sequence, size_t frame, size_t bone, int channel)
{
    const DescBone& b     = desc.bones[bone];
    const DescSequence& s = desc.sequences[sequence];
    if (bone >= s.anim.size() || s.anim[bone][channel].frames.empty()) return b.value[channel];
    const std::vector<int16_t>& f = s.anim[bone][channel].frames;
    int16_t delta                 = f[std::min(frame, f.size() - 1)];
    return static_cast<float>(delta) * b.scale[channel] + b.value[channel];
}

// ---------------------------------------------------------------------------
// Ready-made models
// ---------------------------------------------------------------------------
namespace {

// Draws squares of 4 by 4 pixels that switch between index 0, the given colour, and index 200, a
// light grey.
DescTexture checker_texture(const std::string& name, int size, int flags, uint8_t r, uint8_t g, uint8_t b)
{
    DescTexture t;
    t.name   = name;
    t.flags  = flags;
    t.width  = size;
    t.height = size;
    t.palette.assign(768, 0);
    for (int i = 0; i < 256; i++) {  // index 0: the colour; others: a grey ramp
        t.palette[i * 3 + 0] = static_cast<uint8_t>(i);
        t.palette[i * 3 + 1] = static_cast<uint8_t>(i);
        t.palette[i * 3 + 2] = static_cast<uint8_t>(i);
    }
    // Must follow the loop, which has already set entry 0 to black as part of the ramp.
    t.palette[0] = r;
    t.palette[1] = g;
    t.palette[2] = b;
    // x 4, y 0 gives 1 and so index 200; x 4, y 4 gives 2 and so index 0.
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            t.indices.push_back(((x / 4 + y / 4) % 2) ? static_cast<uint8_t>(200) : static_cast<uint8_t>(0));
    return t;
}

std::array<DescChannel, 6> no_channels() { return {}; }

// The body part "body" holding the one submodel sm.
DescBodyPart body_of(const DescSubmodel& sm)
{
    DescBodyPart body;
    body.name = "body";
    body.submodels.push_back(sm);
    return body;
}

}  // namespace

// A small cube that brings together bones, two skin families, both command kinds, two sequences,
// an attachment and hit boxes. The values are simple enough to work out expected results by hand.
StudioDesc make_simple_model_desc()
{
    StudioDesc desc;
    desc.eye_position = {0, 0, 8};
    desc.hull_min     = {-5, -5, 0};
    desc.hull_max     = {5, 5, 10};

    DescBone root, spine, head;
    root.name      = "root";
    spine.name     = "spine";
    // Each parent index points to an earlier entry of desc.bones. The offsets of 5 add up along
    // the chain, which puts spine at height 5 and head at 10.
    spine.parent   = 0;
    spine.value[2] = 5;
    spine.scale[5] = 0.01f;
    head.name      = "head";
    head.parent    = 1;
    head.value[2]  = 5;
    head.scale[3]  = 0.01f;
    desc.bones     = {root, spine, head};

    desc.textures.push_back(checker_texture("cube.bmp", 16, 0, 220, 40, 40));
    desc.textures.push_back(checker_texture("cube_alt.bmp", 16, 0, 40, 40, 220));
    desc.textures.push_back(checker_texture("cap.bmp", 8, 0, 40, 220, 40));
    // Skin ref 0 is used by the sides and ref 1 by the caps. Changing the family swaps texture 0
    // for 1 on the sides, while the caps keep texture 2 in both.
    desc.skin_families = {{0, 2}, {1, 2}};

    DescSubmodel sm;
    sm.name = "cube";
    // Bottom (z 0) on root, top (z 5 in spine space = 10 in model space) on spine.
    sm.vertices     = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}, {-5, -5, 5}, {5, -5, 5}, {5, 5, 5}, {-5, 5, 5}};
    sm.vertex_bones = {0, 0, 0, 0, 1, 1, 1, 1};
    // One normal per face, in the order that the Face entries below refer to: four sides, then top
    // and bottom.
    sm.normals      = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    sm.normal_bones = {0, 0, 0, 0, 0, 0};
    // Faces, corners counter-clockwise seen from outside: p0..p3 with (s, t).
    struct Face {
        int v[4];
        int normal;
    };
    const Face sides[4]    = {{{0, 1, 5, 4}, 0}, {{1, 2, 6, 5}, 1}, {{2, 3, 7, 6}, 2}, {{3, 0, 4, 7}, 3}};
    const Face caps[2]     = {{{4, 5, 6, 7}, 4}, {{3, 2, 1, 0}, 5}};
    const int16_t st[4][2] = {{0, 16}, {16, 16}, {16, 0}, {0, 0}};
    // The table st is written for a 16-pixel texture and scaled to size: for the 8-pixel cap, 16
    // becomes 16 * 8 / 16 = 8.
    auto corner            = [&](const Face& f, int k, int size) {
        return DescCorner{static_cast<int16_t>(f.v[k]), static_cast<int16_t>(f.normal),
                          static_cast<int16_t>(st[k][0] * size / 16), static_cast<int16_t>(st[k][1] * size / 16)};
    };
    DescMesh sides_mesh, caps_mesh;
    sides_mesh.skin_ref = 0;
    caps_mesh.skin_ref  = 1;
    // Alternates fans and strips, so one mesh exercises both signs of the corner count.
    for (int i = 0; i < 4; i++) {
        DescCommand c;
        if (i % 2 == 0) {  // fan p0, p3, p2, p1 loads as (p0, p2, p3), (p0, p1, p2)
            c.kind    = DescCommandKind::FAN;
            c.corners = {corner(sides[i], 0, 16), corner(sides[i], 3, 16), corner(sides[i], 2, 16),
                         corner(sides[i], 1, 16)};
        } else {  // strip p0, p3, p1, p2 loads as (p0, p1, p3), (p1, p2, p3)
            c.kind    = DescCommandKind::STRIP;
            c.corners = {corner(sides[i], 0, 16), corner(sides[i], 3, 16), corner(sides[i], 1, 16),
                         corner(sides[i], 2, 16)};
        }
        sides_mesh.commands.push_back(c);
    }
    for (int i = 0; i < 2; i++) {
        DescCommand c;
        c.kind    = DescCommandKind::STRIP;
        c.corners = {corner(caps[i], 0, 8), corner(caps[i], 3, 8), corner(caps[i], 1, 8), corner(caps[i], 2, 8)};
        caps_mesh.commands.push_back(c);
    }
    sm.meshes = {sides_mesh, caps_mesh};
    desc.body_parts.push_back(body_of(sm));

    DescSequence idle;
    idle.name       = "idle";
    idle.fps        = 10;
    idle.flags      = SEQUENCE_FLAG_LOOPING;
    idle.num_frames = 10;
    idle.bounds_min = desc.hull_min;
    idle.bounds_max = desc.hull_max;
    // One entry per bone has to exist before the loop below indexes anim[1].
    idle.anim       = {no_channels(), no_channels(), no_channels()};
    // One full sine wave over the 10 frames, rounded to 0, 18, 29, 29, 18, 0 and then the same
    // below zero. The wave would be back at 0 on frame 10, so the loop closes without a jump.
    for (int f = 0; f < 10; f++)
        idle.anim[1][5].frames.push_back(
            static_cast<int16_t>(std::lround(30.0 * std::sin(f * 2 * 3.14159265358979 / 10))));
    DescSequence walk;
    walk.name            = "walk";
    walk.fps             = 8;
    walk.num_frames      = 8;
    walk.motion_type     = MOTION_X;
    walk.motion_bone     = 0;
    // Equals the last stored value of the root channel below, 4 * 7 = 28. The upper x bound is the
    // hull's 5 plus this movement, 33.
    walk.linear_movement = {28, 0, 0};
    walk.bounds_min      = desc.hull_min;
    walk.bounds_max      = {33, 5, 10};
    walk.anim            = {no_channels(), no_channels(), no_channels()};
    for (int f = 0; f < 8; f++) {
        walk.anim[0][0].frames.push_back(static_cast<int16_t>(4 * f));
        // Rises and falls as 0, 10, 20, 30, 40, 30, 20, 10; the peak at frame 4 comes from the
        // second branch.
        walk.anim[2][3].frames.push_back(static_cast<int16_t>(f < 4 ? 10 * f : 10 * (8 - f)));
    }
    desc.sequences = {idle, walk};

    desc.attachments.push_back({"tip", 2, {0, 0, 2}});
    desc.hit_boxes.push_back({0, 1, {-5, -5, 0}, {5, 5, 5}});
    desc.hit_boxes.push_back({1, 2, {-5, -5, 0}, {5, 5, 5}});
    return desc;
}

// A single upright quad with one bone and one masked texture, for checks where geometry and pixels
// should be easy to list. The sequence has no channels, so the bone keeps its base values.
StudioDesc make_quad_model_desc()
{
    StudioDesc desc;
    desc.hull_min = {-4, 0, 0};
    desc.hull_max = {4, 0, 8};
    DescBone root;
    root.name  = "root";
    desc.bones = {root};

    // The masked flag is needed for the diagonal below: expected_rgba gives index 255 an alpha of
    // 0 only when it is set.
    DescTexture t = checker_texture("quad.bmp", 8, TEXTURE_FLAG_MASKED, 250, 200, 30);
    for (int k = 0; k < 8; k++) t.indices[k * 8 + k] = 255;  // transparent diagonal
    desc.textures.push_back(t);

    DescSubmodel sm;
    sm.name     = "quad";
    sm.vertices = {{-4, 0, 0}, {4, 0, 0}, {4, 0, 8}, {-4, 0, 8}};
    sm.normals  = {{0, -1, 0}};
    // Two triangles that share the edge from vertex 0 to vertex 2; each corner lists vertex,
    // normal, s and t.
    sm.meshes.push_back(
        mesh_from_triangles(0, {{0, 0, 0, 8}, {1, 0, 8, 8}, {2, 0, 8, 0}, {0, 0, 0, 8}, {2, 0, 8, 0}, {3, 0, 0, 0}}));
    desc.body_parts.push_back(body_of(sm));

    DescSequence idle;
    idle.name = "idle";
    desc.sequences.push_back(idle);
    return desc;
}

// Scales with its arguments in sequences and texture data, while the grid stays at 160 * 160 * 2 =
// 51200 triangles for one texture or more. With no textures there are no meshes.
StudioDesc make_large_model_desc(int sequences, int textures, int texture_size)
{
    // The grid has 161 * 161 = 25921 vertices, and mesh corners hold 16-bit signed indices. A GRID
    // above 180 would exceed 32767.
    const int BONES = 128, GRID = 160, TEXTURES = textures, SEQUENCES = sequences, FRAMES = 100;
    const int SIZE = texture_size;
    StudioDesc desc;
    desc.hull_min = {0, 0, 0};
    desc.hull_max = {static_cast<float>(GRID), static_cast<float>(GRID), 0};
    for (int b = 0; b < BONES; b++) {
        DescBone bone;
        bone.name     = "bone" + std::to_string(b);
        // Forms a binary tree: bones 1 and 2 hang from 0, bones 3 and 4 from 1, and 127 from 63. A
        // parent thus has a lower number than its children.
        bone.parent   = b == 0 ? -1 : (b - 1) / 2;
        bone.value[0] = b == 0 ? 0.0f : 1.0f;
        bone.scale[0] = 0.1f;
        bone.scale[5] = 0.001f;
        desc.bones.push_back(bone);
    }
    for (int i = 0; i < TEXTURES; i++) {
        DescTexture t;
        t.name   = "large" + std::to_string(i) + ".bmp";
        t.width  = SIZE;
        t.height = SIZE;
        t.indices.resize(static_cast<size_t>(SIZE) * static_cast<size_t>(SIZE));
        // Adding i makes the textures differ from one another; the cast wraps values above 255.
        for (int y = 0; y < SIZE; y++)
            for (int x = 0; x < SIZE; x++)
                t.indices[static_cast<size_t>(y) * static_cast<size_t>(SIZE) + static_cast<size_t>(x)] =
                    static_cast<uint8_t>((x ^ y) + i);
        t.palette.resize(768);
        for (int k = 0; k < 768; k++) t.palette[k] = static_cast<uint8_t>(k * 7 + i);
        desc.textures.push_back(t);
    }
    DescSubmodel sm;
    sm.name = "grid";
    for (int y = 0; y <= GRID; y++)
        for (int x = 0; x <= GRID; x++) {
            sm.vertices.push_back(
                {static_cast<float>(x), static_cast<float>(y), static_cast<float>((x * y) % 7) * 0.1f});
            // Cells of 10 by 10 vertices share a bone: x 25, y 30 gives 2 + 3 * 16 = 50. The
            // remainder keeps the number below the bone count for the upper rows.
            sm.vertex_bones.push_back(static_cast<uint8_t>((x / 10 + y / 10 * 16) % BONES));
            sm.normals.push_back({0, 0, 1});
            sm.normal_bones.push_back(sm.vertex_bones.back());
        }
    for (int m = 0; m < TEXTURES; m++) {
        DescMesh mesh;
        mesh.skin_ref = m;
        // Integer bounds split the rows without gap or overlap: three textures get rows 0-52,
        // 53-105 and 106-159.
        for (int y = m * GRID / TEXTURES; y < (m + 1) * GRID / TEXTURES; y++) {
            DescCommand c;  // one strip a row: 2 x 160 triangles
            // Top and bottom corners alternate, so 161 columns give 322 corners and 320 triangles.
            for (int x = 0; x <= GRID; x++) {
                int16_t top    = static_cast<int16_t>(y * (GRID + 1) + x),
                        bottom = static_cast<int16_t>((y + 1) * (GRID + 1) + x);
                c.corners.push_back({top, top, static_cast<int16_t>(x * 6), static_cast<int16_t>(y * 6)});
                c.corners.push_back({bottom, bottom, static_cast<int16_t>(x * 6), static_cast<int16_t>(y * 6 + 6)});
            }
            mesh.commands.push_back(c);
        }
        sm.meshes.push_back(mesh);
    }
    desc.body_parts.push_back(body_of(sm));

    for (int s = 0; s < SEQUENCES; s++) {
        DescSequence seq;
        seq.name       = "seq" + std::to_string(s);
        seq.num_frames = FRAMES;
        seq.flags      = SEQUENCE_FLAG_LOOPING;
        seq.anim.resize(BONES);
        // Values stay within -200..199. The step depends on b % 13, so the 128 bones have 13
        // different streams in this channel, and write_anim_block stores each once, as a header
        // and 100 values.
        for (int b = 0; b < BONES; b++)
            for (int f = 0; f < FRAMES; f++)
                seq.anim[b][5].frames.push_back(static_cast<int16_t>((f * (b % 13 + 1) + s * 3) % 400 - 200));
        // Moves the root along channel 0 by 0.2 a frame, since the stored step of 2 is scaled by
        // 0.1.
        for (int f = 0; f < FRAMES; f++) seq.anim[0][0].frames.push_back(static_cast<int16_t>(f * 2));
        desc.sequences.push_back(seq);
    }
    return desc;
}
