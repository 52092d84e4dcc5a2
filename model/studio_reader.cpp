// studio_reader.cpp - reads an IDST version 10 studio model with its texture
// file (<name>T.mdl) and sequence-group files (<name>NN.mdl) into a
// StudioModel, decoding every frame of every sequence at load time.
//
// Entry points:
//   load_studio_model      the whole model (then the DDS and material steps)
//   studio_model_load_cost what a load will hold, from its first steps alone
//   load_planned_studio_model  a load that goes on from those steps
//   strip_extension        a path without its last extension
//   resolve_skin_texture   texture index of a mesh's skin reference
//   looks_like_sphere      spherical test-part detection
//
// Every field read is bounds-checked (studio_fields.h: a field outside its
// buffer reads 0), and bad counts are clamped or skip their part, so a load
// fails only on a file it cannot use at all: one that cannot be read or is
// empty, is shorter than the header or lacks the magic, has another version
// or more than 512 bones. A model whose decoded size would not fit the
// memory budget (budget.h) also fails, before anything is allocated.
//
// Index:
//   [SECTION] Files and paths
//   [SECTION] Companion files
//   [SECTION] Textures and skin table
//   [SECTION] Sequences and animation
//   [SECTION] Body parts, submodels and meshes
//   [SECTION] Loader
//   [SECTION] Queries

#include "studio_reader.h"

#include "base/files.h"
#include "base/text.h"
#include "dds.h"
#include "materials.h"
#include "pose.h"
#include "studio_fields.h"
#include "studio_size.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <tuple>

namespace fs = std::filesystem;

bool use_game_materials = true;

using namespace studio_file;

//-----------------------------------------------------------------------------
// [SECTION] Files and paths
//-----------------------------------------------------------------------------

static size_t last_separator(const std::string& path) { return path.find_last_of("/\\"); }

std::string strip_extension(const std::string& path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return path;
    size_t sep = last_separator(path);
    if (sep != std::string::npos && dot < sep) return path;
    return path.substr(0, dot);
}

//-----------------------------------------------------------------------------
// [SECTION] Companion files
//-----------------------------------------------------------------------------

// The model's folder, listed on the first companion that is missing under its
// exact name: lower-cased file name -> file name as stored.
struct CompanionFolder {
    std::string prefix;  // folder text with its separator, or ""
    bool listed = false;
    std::map<std::string, std::string> by_lower;
};

static void list_companion_folder(CompanionFolder& folder)
{
    folder.listed = true;
    std::error_code ec;
    fs::path dir = folder.prefix.empty() ? fs::path(".") : path_from_narrow(folder.prefix);
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec) || type_ec) continue;
        std::string name = it->path().filename().string();
        std::string key  = lower_copy(name);
        auto found       = folder.by_lower.find(key);
        if (found == folder.by_lower.end() || name < found->second) folder.by_lower[key] = name;
    }
}

// Reads folder prefix + name; when no file has that exact name, a file whose
// name differs only in letter case (the data was made on a case-insensitive
// system). False as read_whole_file.
static bool read_companion(CompanionFolder& folder, const std::string& name, Buffer& bytes)
{
    std::string exact = folder.prefix + name;
    std::error_code ec;
    if (fs::exists(fs::status(path_from_narrow(exact), ec)) && !ec) return read_whole_file(exact, bytes);
    if (!folder.listed) list_companion_folder(folder);
    auto found = folder.by_lower.find(lower_copy(name));
    if (found == folder.by_lower.end()) return false;
    return read_whole_file(folder.prefix + found->second, bytes);
}

//-----------------------------------------------------------------------------
// [SECTION] Textures and skin table
//-----------------------------------------------------------------------------

static void read_textures(StudioModel& model, const Buffer& b)
{
    int32_t count  = clamp_count(read_i32_le(b, HDR_TEXTURES), MAX_TEXTURES);
    int32_t offset = read_i32_le(b, HDR_TEXTURE_OFFSET);
    for (int32_t i = 0; i < count; i++) {
        Texture t;
        t.name          = read_name(b, field_pos(offset, i, TEXTURE_SIZE, 0), 64);
        t.flags         = read_i32_le(b, field_pos(offset, i, TEXTURE_SIZE, 64));
        int32_t w       = read_i32_le(b, field_pos(offset, i, TEXTURE_SIZE, 68));
        int32_t h       = read_i32_le(b, field_pos(offset, i, TEXTURE_SIZE, 72));
        uint32_t pixels = read_u32_le(b, field_pos(offset, i, TEXTURE_SIZE, 76));
        if (texture_fits(b, w, h, pixels)) {
            t.width                = w;
            t.height               = h;
            size_t n               = static_cast<size_t>(w) * static_cast<size_t>(h);
            const uint8_t* index   = b.data() + pixels;
            const uint8_t* palette = index + n;
            bool masked            = (t.flags & TEXTURE_FLAG_MASKED) != 0;
            uint8_t colours[256 * 4];  // the palette as RGBA: one 4-byte copy per pixel
            for (int u = 0; u < 256; u++) {
                colours[u * 4 + 0] = palette[u * 3 + 0];
                colours[u * 4 + 1] = palette[u * 3 + 1];
                colours[u * 4 + 2] = palette[u * 3 + 2];
                colours[u * 4 + 3] = (masked && u == 255) ? 0 : 255;
            }
            t.rgba.resize(n * 4);
            uint8_t* out = t.rgba.data();
            for (size_t k = 0; k < n; k++) std::memcpy(out + k * 4, colours + static_cast<size_t>(index[k]) * 4, 4);
        }
        model.textures.push_back(std::move(t));  // failed ones keep their index, size 0
    }
    for (Texture& t : model.textures) {
        t.base_width  = t.width;
        t.base_height = t.height;
    }

    int32_t refs = read_i32_le(b, HDR_SKIN_REFS), families = read_i32_le(b, HDR_SKIN_FAMILIES);
    if (refs < 0 || refs > MAX_SKIN_REFS || families < 0 || families > MAX_SKIN_FAMILIES) return;
    int32_t skin_offset = read_i32_le(b, HDR_SKIN_OFFSET);
    for (int32_t f = 0; f < families; f++) {
        SkinFamily row(static_cast<size_t>(refs), 0);
        for (int32_t r = 0; r < refs; r++)
            row[r] = read_i16_le(b, field_pos(skin_offset, static_cast<int64_t>(f) * refs + r, 2, 0));
        model.skin_families.push_back(std::move(row));
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Sequences and animation
//-----------------------------------------------------------------------------

// One channel's run-length stream, walked once as the frames advance: the
// same deltas as restarting from the first run for every frame, in linear time.
struct ChannelWalk {
    int64_t run   = 0;      // position of the current run's header
    int64_t first = 0;      // frame at which the current run starts
    int skipped   = 0;      // runs skipped so far
    bool ended    = false;  // every later frame has delta 0
};

// The deltas of frames f .. end - 1 (following the frames already walked),
// frame f at out[0], the next at out[stride], and so on. Once the stream ends
// (a header outside the buffer, a run of 0 frames, too many runs skipped)
// every later frame has delta 0; a value entry outside the buffer reads 0.
static void decode_channel(const Buffer& b, ChannelWalk& w, size_t f, size_t end, int16_t* out, size_t stride)
{
    while (f < end && !w.ended) {
        int valid = read_u8(b, w.run);
        if (!bytes_inside(b, w.run + 1, 1)) break;
        int total = b[static_cast<size_t>(w.run + 1)];
        if (total == 0) break;
        for (; f < end && static_cast<int64_t>(f) - w.first < total; f++, out += stride) {
            int64_t k     = static_cast<int64_t>(f) - w.first;
            int64_t entry = k < valid ? k + 1 : valid;
            *out          = read_i16_le(b, w.run + 2 * entry);
        }
        if (f == end) return;  // the run may go on in the next block of frames
        w.run += 2 * (static_cast<int64_t>(valid) + 1);
        w.first += total;
        w.skipped++;
        if (!bytes_inside(b, w.run, 2) || w.skipped >= MAX_SKIPPED_RUNS) break;
    }
    w.ended = true;
    for (; f < end; f++, out += stride) *out = 0;
}

// Rotations already converted, by the bits of their three angles: most
// bone-frames repeat angles met before (a held pose, a channel without
// data, a cycle), and the conversion gives the same bits for the same bits.
struct RotationCacheEntry {
    uint32_t angles[3];
    bool filled = false;
    Quaternion rotation;
};
static const int ROTATION_CACHE_BITS    = 10;
static const size_t ROTATION_CACHE_SIZE = static_cast<size_t>(1) << ROTATION_CACHE_BITS;
typedef std::vector<RotationCacheEntry> RotationCache;

static Quaternion cached_rotation(RotationCache& cache, float x, float y, float z)
{
    uint32_t bits[3];
    std::memcpy(&bits[0], &x, 4);
    std::memcpy(&bits[1], &y, 4);
    std::memcpy(&bits[2], &z, 4);
    uint32_t h = (bits[0] * 0x85EBCA77u ^ bits[1]) * 0xC2B2AE3Du ^ bits[2];
    h *= 0x9E3779B1u;  // the top bits mix every bit of the three angles
    RotationCacheEntry& entry = cache[h >> (32 - ROTATION_CACHE_BITS)];
    if (entry.filled && entry.angles[0] == bits[0] && entry.angles[1] == bits[1] && entry.angles[2] == bits[2])
        return entry.rotation;
    angles_to_quaternion(entry.rotation, Float3{x, y, z});
    std::memcpy(entry.angles, bits, sizeof bits);
    entry.filled = true;
    return entry.rotation;
}

// What one bone's channels need while its frames are decoded.
struct BoneChannels {
    ChannelWalk walks[6];
    bool animated[6] = {};
    bool turns       = false;  // an angle channel is animated
    Quaternion still;          // the rotation of every frame when none is
};

static const size_t DECODE_BLOCK_FRAMES = 32;

// Frames are decoded a block at a time: first every animated channel of
// every bone into `deltas` (scratch kept between sequences), then the values
// frame by frame, bone by bone, in the order in which they are stored.
static void decode_animation(Sequence& seq, const std::vector<Bone>& bones, const Buffer& b, int32_t anim_offset,
                             RotationCache& cache, std::vector<int16_t>& deltas)
{
    size_t bone_count = bones.size();
    size_t frames     = static_cast<size_t>(seq.num_frames);
    std::vector<BoneChannels> channels(bone_count);
    for (size_t bone = 0; bone < bone_count; bone++) {
        BoneChannels& ch = channels[bone];
        for (int c = 0; c < 6; c++) {
            int64_t field   = field_pos(anim_offset, static_cast<int64_t>(bone), ANIM_SIZE, 2 * c);
            uint16_t offset = read_u16_le(b, field);
            if (!b.empty() && bytes_inside(b, field, 2) && offset != 0) {
                ch.animated[c]  = true;
                ch.walks[c].run = field_pos(anim_offset, static_cast<int64_t>(bone), ANIM_SIZE, offset);
            }
        }
        ch.turns       = ch.animated[3] || ch.animated[4] || ch.animated[5];
        const Bone& bn = bones[bone];
        angles_to_quaternion(ch.still, Float3{bn.value[3], bn.value[4], bn.value[5]});
    }
    seq.positions.reserve(frames * bone_count);  // filled in order below, each entry written once
    seq.rotations.reserve(frames * bone_count);
    const size_t stride = bone_count * 6;  // deltas: frame in the block, bone, channel
    if (deltas.size() < DECODE_BLOCK_FRAMES * stride) deltas.resize(DECODE_BLOCK_FRAMES * stride);
    for (size_t block = 0; block < frames; block += DECODE_BLOCK_FRAMES) {
        const size_t end = std::min(frames, block + DECODE_BLOCK_FRAMES);
        for (size_t bone = 0; bone < bone_count; bone++)
            for (int c = 0; c < 6; c++)
                if (channels[bone].animated[c])
                    decode_channel(b, channels[bone].walks[c], block, end,
                                   deltas.data() + bone * 6 + static_cast<size_t>(c), stride);
        for (size_t f = block; f < end; f++) {
            const int16_t* frame_deltas = deltas.data() + (f - block) * stride;
            for (size_t bone = 0; bone < bone_count; bone++) {
                const Bone& bn         = bones[bone];
                const BoneChannels& ch = channels[bone];
                float v[6];
                for (int c = 0; c < 6; c++) {
                    v[c] = bn.value[c];
                    if (ch.animated[c]) {
                        float delta  = static_cast<float>(frame_deltas[bone * 6 + static_cast<size_t>(c)]);
                        float scaled = delta * bn.scale[c];
                        v[c]         = scaled + bn.value[c];
                    }
                }
                seq.positions.push_back(Float3{v[0], v[1], v[2]});  // entry f x bone count + bone
                seq.rotations.push_back(ch.turns ? cached_rotation(cache, v[3], v[4], v[5]) : ch.still);
            }
        }
    }
}

static void read_sequences(StudioModel& model, const Buffer& b, const std::vector<Buffer>& groups, int32_t group_count)
{
    int32_t count  = clamp_count(read_i32_le(b, HDR_SEQUENCES), MAX_SEQUENCES);
    int32_t offset = read_i32_le(b, HDR_SEQUENCE_OFFSET);
    RotationCache cache(count > 0 ? ROTATION_CACHE_SIZE : 0);
    std::vector<int16_t> deltas;
    for (int32_t i = 0; i < count; i++) {
        auto at = [&](int field) { return field_pos(offset, i, SEQUENCE_SIZE, field); };
        Sequence s;
        s.name          = read_name(b, at(0), 32);
        s.fps           = read_f32_le(b, at(32));
        s.flags         = read_i32_le(b, at(36));
        s.activity      = read_i32_le(b, at(40));
        uint32_t frames = read_u32_le(b, at(56));
        s.num_frames    = (frames < 1 || frames > MAX_FRAMES) ? 1 : static_cast<int32_t>(frames);
        // The last key time, as the exporter works it out, must be finite.
        if (!(s.fps > 0.0f) || s.fps > 1000.0f || !std::isfinite(static_cast<float>(s.num_frames - 1) / s.fps))
            s.fps = 30.0f;
        s.motion_type       = read_i32_le(b, at(68));
        s.motion_bone       = read_i32_le(b, at(72));
        s.linear_movement   = read_float3(b, at(76));
        s.bounds_min        = read_float3(b, at(96));
        s.bounds_max        = read_float3(b, at(108));
        int32_t anim_offset = read_i32_le(b, at(124));
        s.sequence_group    = read_i32_le(b, at(156));
        const Buffer& anim  = (s.sequence_group < 1 || s.sequence_group >= group_count)
                                  ? b
                                  : groups[static_cast<size_t>(s.sequence_group)];
        decode_animation(s, model.bones, anim, anim_offset, cache, deltas);
        model.sequences.push_back(std::move(s));
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Body parts, submodels and meshes
//-----------------------------------------------------------------------------

static TriVertex read_corner(const Buffer& b, int64_t pos)
{
    TriVertex v;
    v.vertex_index = read_i16_le(b, pos);
    v.normal_index = read_i16_le(b, pos + 2);
    v.s            = static_cast<float>(read_i16_le(b, pos + 4));
    v.t            = static_cast<float>(read_i16_le(b, pos + 6));
    return v;
}

// Triangles of one command (a strip or a fan) in drawing order.
template <typename Emit>
static void expand_command(const Buffer& b, int64_t pos, Emit emit)
{
    int32_t n       = read_i16_le(b, pos);
    bool fan        = n < 0;
    int64_t corners = fan ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
    int64_t first   = pos + 2;
    auto corner     = [&](int64_t i) { return read_corner(b, first + i * CORNER_SIZE); };
    for (int64_t i = 2; i < corners; i++) {
        if (fan) {
            emit(corner(0), corner(i), corner(i - 1));
        } else if (i % 2 == 0) {
            emit(corner(i - 2), corner(i), corner(i - 1));
        } else {
            emit(corner(i - 1), corner(i), corner(i - 2));
        }
    }
}

// Expands strips and fans; keeps the triangles whose corners all index
// existing vertices and normals. Counts first, so the list is sized once.
static void read_triangles(Mesh& mesh, const Buffer& b, const CommandIndex& commands, int64_t pos,
                           uint32_t vertex_count, uint32_t normal_count)
{
    auto found = commands.at.find(pos);
    if (found == commands.at.end()) return;  // an empty list
    auto good = [&](const TriVertex& v) {
        return static_cast<uint32_t>(v.vertex_index) < vertex_count &&
               static_cast<uint32_t>(v.normal_index) < normal_count;
    };
    size_t kept = 0;
    walk_commands(commands, found->second, [&](const CommandNode& node) {
        expand_command(b, node.pos, [&](const TriVertex& a, const TriVertex& c, const TriVertex& d) {
            if (good(a) && good(c) && good(d)) kept += 3;
        });
        return true;
    });
    std::vector<TriVertex>& out = mesh.triangles;
    out.reserve(kept);
    walk_commands(commands, found->second, [&](const CommandNode& node) {
        expand_command(b, node.pos, [&](const TriVertex& a, const TriVertex& c, const TriVertex& d) {
            if (!(good(a) && good(c) && good(d))) return;
            out.push_back(a);
            out.push_back(c);
            out.push_back(d);
        });
        return true;
    });
}

// Meshes already read, by command position and the submodel's vertex and
// normal counts: records that share a command list (crafted files) copy it
// instead of walking it again.
typedef std::map<std::tuple<int64_t, uint32_t, uint32_t>, const Mesh*> MeshesRead;

static void read_submodel(Submodel& sm, const Buffer& b, const CommandIndex& commands, int32_t offset, int64_t j,
                          MeshesRead& read)
{
    auto at                    = [&](int field) { return field_pos(offset, j, SUBMODEL_SIZE, field); };
    sm.name                    = read_name(b, at(0), 64);
    uint32_t meshes            = read_u32_le(b, at(72));
    int32_t mesh_offset        = read_i32_le(b, at(76));
    uint32_t verts             = read_u32_le(b, at(80));
    int32_t vertex_bone_offset = read_i32_le(b, at(84));
    int32_t vertex_offset      = read_i32_le(b, at(88));
    uint32_t norms             = read_u32_le(b, at(92));
    int32_t normal_bone_offset = read_i32_le(b, at(96));
    int32_t normal_offset      = read_i32_le(b, at(100));
    if (!submodel_has_geometry(meshes, verts, norms)) return;

    sm.vertices.resize(verts);
    sm.vertex_bones.resize(verts);
    for (uint32_t k = 0; k < verts; k++) {
        sm.vertices[k]     = read_float3(b, field_pos(vertex_offset, k, 12, 0));
        sm.vertex_bones[k] = read_u8(b, field_pos(vertex_bone_offset, k, 1, 0));
    }
    sm.normals.resize(norms);
    sm.normal_bones.resize(norms);
    for (uint32_t k = 0; k < norms; k++) {
        sm.normals[k]      = read_float3(b, field_pos(normal_offset, k, 12, 0));
        sm.normal_bones[k] = read_u8(b, field_pos(normal_bone_offset, k, 1, 0));
    }
    sm.meshes.resize(meshes);
    for (uint32_t k = 0; k < meshes; k++) {
        Mesh& mesh    = sm.meshes[k];
        int64_t list  = read_i32_le(b, field_pos(mesh_offset, k, MESH_SIZE, 4));
        mesh.skin_ref = read_i32_le(b, field_pos(mesh_offset, k, MESH_SIZE, 8));
        auto key      = std::make_tuple(list, verts, norms);
        auto found    = read.find(key);
        if (found != read.end()) {
            mesh.triangles = found->second->triangles;
        } else {
            read_triangles(mesh, b, commands, list, verts, norms);
            read.emplace(key, &mesh);  // stays put: the mesh lists are sized before reading
        }
    }
}

static void read_body_parts(StudioModel& model, const Buffer& b, const CommandIndex& commands)
{
    int32_t parts     = clamp_count(read_i32_le(b, HDR_BODYPARTS), MAX_BODYPARTS);
    int32_t offset    = read_i32_le(b, HDR_BODYPART_OFFSET);
    size_t bone_count = model.bones.size();
    MeshesRead read;
    for (int32_t i = 0; i < parts; i++) {
        BodyPart bp;
        bp.name            = read_name(b, field_pos(offset, i, BODYPART_SIZE, 0), 64);
        int32_t subs       = clamp_count(read_i32_le(b, field_pos(offset, i, BODYPART_SIZE, 64)), MAX_SUBMODELS);
        bp.base            = read_i32_le(b, field_pos(offset, i, BODYPART_SIZE, 68));
        int32_t sub_offset = read_i32_le(b, field_pos(offset, i, BODYPART_SIZE, 72));
        bp.submodels.resize(static_cast<size_t>(subs));
        for (int32_t j = 0; j < subs; j++) {
            Submodel& sm = bp.submodels[static_cast<size_t>(j)];
            read_submodel(sm, b, commands, sub_offset, j, read);
            for (uint8_t& bone : sm.vertex_bones)
                if (bone >= bone_count) bone = 0;
            for (uint8_t& bone : sm.normal_bones)
                if (bone >= bone_count) bone = 0;
        }
        model.body_parts.push_back(std::move(bp));
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Loader
//-----------------------------------------------------------------------------

static void read_bones(StudioModel& model, const Buffer& b, uint32_t count)
{
    int32_t offset = read_i32_le(b, HDR_BONE_OFFSET);
    model.bones.resize(count);
    for (uint32_t i = 0; i < count; i++) {
        Bone& bone  = model.bones[i];
        bone.name   = read_name(b, field_pos(offset, i, BONE_SIZE, 0), 32);
        bone.parent = read_i32_le(b, field_pos(offset, i, BONE_SIZE, 32));
        if (bone.parent >= static_cast<int32_t>(i)) bone.parent = -1;
        for (int c = 0; c < 6; c++) {
            bone.value[c] = read_f32_le(b, field_pos(offset, i, BONE_SIZE, 64 + 4 * c));
            bone.scale[c] = read_f32_le(b, field_pos(offset, i, BONE_SIZE, 88 + 4 * c));
        }
    }
}

static void read_attachments_and_hit_boxes(StudioModel& model, const Buffer& b)
{
    uint32_t bone_count = static_cast<uint32_t>(model.bones.size());
    int32_t count       = clamp_count(read_i32_le(b, HDR_ATTACHMENTS), MAX_ATTACHMENTS);
    int32_t offset      = read_i32_le(b, HDR_ATTACHMENT_OFFSET);
    for (int32_t i = 0; i < count; i++) {
        Attachment a;
        a.name = read_name(b, field_pos(offset, i, ATTACHMENT_SIZE, 0), 32);
        a.bone = read_i32_le(b, field_pos(offset, i, ATTACHMENT_SIZE, 36));
        if (static_cast<uint32_t>(a.bone) >= bone_count) a.bone = 0;
        a.origin = read_float3(b, field_pos(offset, i, ATTACHMENT_SIZE, 40));
        model.attachments.push_back(a);
    }
    count  = clamp_count(read_i32_le(b, HDR_HITBOXES), MAX_HITBOXES);
    offset = read_i32_le(b, HDR_HITBOX_OFFSET);
    for (int32_t i = 0; i < count; i++) {
        HitBox h;
        h.bone  = read_i32_le(b, field_pos(offset, i, HITBOX_SIZE, 0));
        h.group = read_i32_le(b, field_pos(offset, i, HITBOX_SIZE, 4));
        h.min   = read_float3(b, field_pos(offset, i, HITBOX_SIZE, 8));
        h.max   = read_float3(b, field_pos(offset, i, HITBOX_SIZE, 20));
        if (static_cast<uint32_t>(h.bone) < bone_count) model.hit_boxes.push_back(h);
    }
}

static bool fail_too_large(StudioModel& model, uint64_t bytes)
{
    StudioModel empty;
    empty.path         = model.path;
    empty.name         = model.name;
    empty.eye_position = model.eye_position;
    empty.hull_min     = model.hull_min;
    empty.hull_max     = model.hull_max;
    model              = std::move(empty);
    model.error        = "model too large to decode (" + std::to_string(whole_mib(bytes)) + " MiB)";
    return false;
}

static bool has_studio_magic(const Buffer& b)
{
    return b.size() >= HEADER_SIZE && std::memcmp(b.data(), "IDST", 4) == 0;
}

// The first steps of a load, which decide before anything is decoded: the
// model file and its header checks, the buffer that holds the textures (the
// model file's own, else the texture file) and the decoded size.
struct LoadPlan {
    CompanionFolder folder;
    std::string stem;
    Buffer file;
    Buffer texture_file;
    const Buffer* textures = nullptr;  // &file, &texture_file or null
    bool header_read       = false;    // magic and version passed: the header fields are valid
    uint32_t bone_count    = 0;
    CommandIndex commands;  // the meshes' command lists, indexed by the size check
    uint64_t need  = 0;     // decoded bytes; at least the budget when too large
    bool too_large = false;
};

// False with `error` set when the load fails in these steps (a model too
// large sets too_large and leaves the text to fail_too_large). The plan is
// filled in place: `textures` points into it.
static bool plan_load(const std::string& path, bool with_textures, LoadPlan& plan, std::string& error)
{
    size_t sep = last_separator(path);
    if (!read_whole_file(path, plan.file)) {
        error = "cannot read " + path;
        return false;
    }
    if (!has_studio_magic(plan.file)) {
        error = "not a studio model (IDST)";
        return false;
    }
    int32_t version = read_i32_le(plan.file, HDR_VERSION);
    if (version != 10) {
        error = "studio model version " + std::to_string(version) + " (expected 10)";
        return false;
    }
    plan.header_read = true;
    plan.bone_count  = read_u32_le(plan.file, HDR_BONES);
    if (plan.bone_count > MAX_BONES) {
        error = "bad bone count";
        return false;
    }

    // The texture file only when the model file has no textures.
    plan.folder.prefix = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    plan.stem          = strip_extension(path).substr(plan.folder.prefix.size());
    if (with_textures) {
        if (read_i32_le(plan.file, HDR_TEXTURES) >= 1) {
            plan.textures = &plan.file;
        } else if (read_companion(plan.folder, plan.stem + "T.mdl", plan.texture_file) &&
                   has_studio_magic(plan.texture_file)) {
            plan.textures = &plan.texture_file;
        }
    }
    if (!decoded_size_within_budget(plan.file, plan.textures, plan.bone_count, plan.commands, plan.need)) {
        plan.too_large = true;
        return false;
    }
    return true;
}

bool studio_model_load_cost(const std::string& path, bool with_textures, uint64_t& bytes, StudioLoadPlan* keep)
{
    std::shared_ptr<LoadPlan> plan = std::make_shared<LoadPlan>();
    std::string error;
    const bool ok = plan_load(path, with_textures, *plan, error);
    bytes         = plan->file.size() + plan->texture_file.size() + plan->need;
    if (keep) {
        keep->path          = path;
        keep->with_textures = with_textures;
        keep->steps         = ok ? std::move(plan) : nullptr;  // a failed plan is not loaded again
    }
    return ok;
}

// The rest of a load after its first steps (`planned`: they passed).
static bool finish_load(StudioModel& model, const std::string& path, bool with_textures, LoadPlan& plan, bool planned)
{
    model.path = path;
    size_t sep = last_separator(path);
    model.name = strip_extension(sep == std::string::npos ? path : path.substr(sep + 1));

    if (plan.header_read) {
        model.eye_position = read_float3(plan.file, HDR_EYE);
        model.hull_min     = read_float3(plan.file, HDR_HULL_MIN);
        model.hull_max     = read_float3(plan.file, HDR_HULL_MAX);
    }
    if (plan.too_large) return fail_too_large(model, plan.need);
    if (!planned) return false;
    const Buffer& file        = plan.file;
    const Buffer* textures    = plan.textures;
    const uint32_t bone_count = plan.bone_count;
    const uint64_t need       = plan.need;

    // The sequence-group files 1..count-1.
    int32_t group_count = read_i32_le(file, HDR_SEQUENCE_GROUPS);
    if (group_count < 1 || group_count > MAX_GROUPS) group_count = 1;
    std::vector<Buffer> groups(static_cast<size_t>(group_count));
    for (int32_t k = 1; k < group_count; k++) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02d.mdl", static_cast<int>(k));
        read_companion(plan.folder, plan.stem + suffix, groups[static_cast<size_t>(k)]);  // a missing one stays empty
    }

    read_bones(model, file, bone_count);
    if (textures) {
        read_textures(model, *textures);
        // DDS replacements may be larger than the studio pixels: keep the
        // whole model inside the budget.
        uint64_t before = texture_bytes_held(model);
        for (Texture& t : model.textures) {
            std::string dds = find_dds_for_texture(path, t.name);
            if (dds.empty()) continue;
            load_dds_into_texture(dds, t);
            uint64_t total = need - before + texture_bytes_held(model);
            if (!fits_budget(total, 0)) return fail_too_large(model, total);
        }
    }
    plan.texture_file = Buffer();
    read_sequences(model, file, groups, group_count);
    groups.clear();
    read_body_parts(model, file, plan.commands);
    plan.commands = CommandIndex();
    read_attachments_and_hit_boxes(model, file);
    if (with_textures && use_game_materials) apply_game_materials(model, path);
    return true;
}

bool load_studio_model(StudioModel& model, const std::string& path, bool with_textures)
{
    LoadPlan plan;
    const bool planned = plan_load(path, with_textures, plan, model.error);
    return finish_load(model, path, with_textures, plan, planned);
}

bool load_planned_studio_model(StudioModel& model, StudioLoadPlan& plan)
{
    if (!plan.steps) return load_studio_model(model, plan.path, plan.with_textures);
    const std::shared_ptr<LoadPlan> steps = std::move(plan.steps);  // the bytes go with the load
    return finish_load(model, plan.path, plan.with_textures, *steps, true);
}

//-----------------------------------------------------------------------------
// [SECTION] Queries
//-----------------------------------------------------------------------------

int resolve_skin_texture(const StudioModel& model, int skin_ref, int skin)
{
    int index = skin_ref;
    if (!model.skin_families.empty()) {
        if (skin < 0 || skin >= static_cast<int>(model.skin_families.size())) skin = 0;
        const SkinFamily& row = model.skin_families[static_cast<size_t>(skin)];
        if (skin_ref < 0 || skin_ref >= static_cast<int>(row.size())) return -1;
        index = row[static_cast<size_t>(skin_ref)];
        if (index < 0) return -1;
    }
    if (index >= static_cast<int>(model.textures.size())) return -1;
    return index;
}

bool looks_like_sphere(const StudioModel& model)
{
    double count = 0, sx = 0, sy = 0, sz = 0;
    for (const BodyPart& bp : model.body_parts)
        for (const Submodel& sm : bp.submodels)
            for (const Float3& v : sm.vertices) {
                count += 1;
                sx += v.x;
                sy += v.y;
                sz += v.z;
            }
    if (count < 50) return false;
    double cx = sx / count, cy = sy / count, cz = sz / count;
    double total = 0, squares = 0;
    for (const BodyPart& bp : model.body_parts)
        for (const Submodel& sm : bp.submodels)
            for (const Float3& v : sm.vertices) {
                double dx = v.x - cx, dy = v.y - cy, dz = v.z - cz;
                double d = std::sqrt(dz * dz + (dx * dx + dy * dy));
                total += d;
                squares += d * d;
            }
    double mean     = total / count;
    double variance = squares / count - mean * mean;
    if (variance < 0) variance = 0;
    return mean > 0 && std::sqrt(variance) / mean < 0.02;
}
