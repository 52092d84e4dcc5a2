// merge.cpp - merging gear part models into a character model.
//
// Entry points: merge_part_models, merged_model_bytes. The base model is copied whole; each part
// adds the bones the base lacks (matched by name), its textures (shared
// between parts when equal), its skin references and its body parts, with
// bone and skin references renumbered into the merged model. Afterwards the
// skeleton is cut to what a vertex byte can name and the base's sequences
// are widened to the new bone count with the added bones at rest.

#include "merge.h"

#include "budget.h"
#include "pose.h"
#include "studio_reader.h"
#include "studio_size.h"

#include <algorithm>
#include <string>
#include <unordered_set>

static const size_t MERGE_MAX_BONES = 255;  // a vertex or normal names its bone with one byte

static int32_t find_bone_by_name(const std::vector<Bone>& bones, const std::string& name)
{
    for (size_t k = 0; k < bones.size(); k++)
        if (bones[k].name == name) return static_cast<int32_t>(k);
    return -1;
}

// Equal for sharing: base_height, mdl_pixels and keep_mdl_mask do not count.
static bool textures_match(const Texture& a, const Texture& b)
{
    return a.name == b.name && a.flags == b.flags && a.width == b.width && a.height == b.height &&
           a.base_width == b.base_width && a.colour_set_paths == b.colour_set_paths && a.rgba == b.rgba;
}

static std::vector<int32_t> merge_bones(StudioModel& out, const StudioModel& part)
{
    std::vector<int32_t> bone_map(part.bones.size(), -1);
    for (size_t k = 0; k < part.bones.size(); k++) {
        const Bone& bone = part.bones[k];
        int32_t found    = find_bone_by_name(out.bones, bone.name);
        if (found >= 0) {
            bone_map[k] = found;
            continue;
        }
        Bone added = bone;
        // Parents precede their children; a parent that does not is a root.
        added.parent = (bone.parent < 0 || static_cast<size_t>(bone.parent) >= k)
                           ? -1
                           : bone_map[static_cast<size_t>(bone.parent)];
        out.bones.push_back(added);
        bone_map[k] = static_cast<int32_t>(out.bones.size()) - 1;
    }
    return bone_map;
}

// FNV-1a of the pixels: textures whose pixels differ are told apart without
// comparing them, so many large look-alike textures cost one pass each.
static uint64_t pixel_hash(const std::vector<uint8_t>& rgba)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : rgba) h = (h ^ b) * 1099511628211ull;
    return h;
}

// `added_hashes` holds pixel_hash of every texture that parts added so far.
static std::vector<int32_t> merge_textures(StudioModel& out, const StudioModel& part, size_t base_textures,
                                           std::vector<uint64_t>& added_hashes)
{
    std::vector<int32_t> texture_map(part.textures.size(), -1);
    for (size_t k = 0; k < part.textures.size(); k++) {
        const Texture& texture = part.textures[k];
        const uint64_t hash    = pixel_hash(texture.rgba);
        int32_t found          = -1;
        for (size_t t = base_textures; t < out.textures.size() && found < 0; t++)
            if (added_hashes[t - base_textures] == hash && textures_match(out.textures[t], texture))
                found = static_cast<int32_t>(t);
        if (found < 0) {
            out.textures.push_back(texture);
            added_hashes.push_back(hash);
            found = static_cast<int32_t>(out.textures.size()) - 1;
        }
        texture_map[k] = found;
    }
    return texture_map;
}

// Appends the part's R skin references to every family; returns R.
static int32_t merge_skin_references(StudioModel& out, const StudioModel& part, const std::vector<int32_t>& texture_map)
{
    std::vector<int32_t> entries;
    if (part.skin_families.empty()) {
        entries = texture_map;
    } else {
        for (int32_t t : part.skin_families[0])
            entries.push_back(
                (t < 0 || static_cast<size_t>(t) >= part.textures.size()) ? -1 : texture_map[static_cast<size_t>(t)]);
    }
    for (SkinFamily& family : out.skin_families) family.insert(family.end(), entries.begin(), entries.end());
    return static_cast<int32_t>(entries.size());
}

static uint8_t map_bone_byte(uint8_t b, const std::vector<int32_t>& bone_map)
{
    if (b >= bone_map.size()) return 0;
    int32_t mapped = bone_map[b];
    return (mapped >= 0 && static_cast<size_t>(mapped) < MERGE_MAX_BONES) ? static_cast<uint8_t>(mapped) : 0;
}

static void merge_body_parts(StudioModel& out, const StudioModel& part, const std::vector<int32_t>& bone_map,
                             int32_t skin_offset, int32_t skin_count)
{
    for (const BodyPart& source : part.body_parts) {
        BodyPart body = source;
        body.name     = (source.name.empty() || source.name == "studio") ? part.name : part.name + "/" + source.name;
        for (Submodel& sub : body.submodels) {
            for (uint8_t& b : sub.vertex_bones) b = map_bone_byte(b, bone_map);
            for (uint8_t& b : sub.normal_bones) b = map_bone_byte(b, bone_map);
            for (Mesh& mesh : sub.meshes) {
                // A reference that named no texture of the part must name none
                // in the merged model either (not a neighbour's entry).
                if (mesh.skin_ref < 0 || mesh.skin_ref >= skin_count) mesh.skin_ref = -1;
                else mesh.skin_ref += skin_offset;
            }
        }
        out.body_parts.push_back(std::move(body));
    }
}

// Keeps the first 255 bones; bytes, attachments and hit boxes that named a
// dropped bone are remapped as the reader does (bone 0, hit box dropped).
static void cut_bones(StudioModel& out)
{
    if (out.bones.size() <= MERGE_MAX_BONES) return;
    out.bones.resize(MERGE_MAX_BONES);
    for (BodyPart& body : out.body_parts)
        for (Submodel& sub : body.submodels) {
            for (uint8_t& b : sub.vertex_bones)
                if (b >= MERGE_MAX_BONES) b = 0;
            for (uint8_t& b : sub.normal_bones)
                if (b >= MERGE_MAX_BONES) b = 0;
        }
    for (Attachment& a : out.attachments)
        if (a.bone < 0 || static_cast<size_t>(a.bone) >= MERGE_MAX_BONES) a.bone = 0;
    std::vector<HitBox> kept;
    for (const HitBox& h : out.hit_boxes)
        if (h.bone >= 0 && static_cast<size_t>(h.bone) < MERGE_MAX_BONES) kept.push_back(h);
    out.hit_boxes.swap(kept);
}

static void bind_values(const Bone& bone, Float3& position, Quaternion& rotation)
{
    position = Float3{bone.value[0], bone.value[1], bone.value[2]};
    angles_to_quaternion(rotation, Float3{bone.value[3], bone.value[4], bone.value[5]});
}

static void widen_sequences(StudioModel& out, size_t old_count)
{
    const size_t n = out.bones.size();
    std::vector<Float3> bind_positions(n);
    std::vector<Quaternion> bind_rotations(n);
    for (size_t j = 0; j < n; j++) bind_values(out.bones[j], bind_positions[j], bind_rotations[j]);
    for (Sequence& seq : out.sequences) {
        const size_t frames = seq.num_frames > 0 ? static_cast<size_t>(seq.num_frames) : 0;
        std::vector<Float3> positions(frames * n);
        std::vector<Quaternion> rotations(frames * n);
        for (size_t f = 0; f < frames; f++) {
            for (size_t j = 0; j < n; j++) {
                const size_t old_at  = f * old_count + j;
                const bool copy      = j < old_count && old_at < seq.positions.size() && old_at < seq.rotations.size();
                positions[f * n + j] = copy ? seq.positions[old_at] : bind_positions[j];
                rotations[f * n + j] = copy ? seq.rotations[old_at] : bind_rotations[j];
            }
        }
        seq.positions.swap(positions);
        seq.rotations.swap(rotations);
    }
}

uint64_t merged_model_bytes(const StudioModel& base, const std::vector<const StudioModel*>& parts)
{
    uint64_t total = studio_model_bytes(base) + base.name.size() + 8;  // + "_custom"
    std::unordered_set<std::string> names;
    for (const Bone& b : base.bones) names.insert(b.name);
    uint64_t added_bones = 0;
    uint64_t families    = std::max<uint64_t>(base.skin_families.size(), 1);
    uint64_t references  = base.skin_families.empty() ? base.textures.size() : base.skin_families[0].size();
    total += base.skin_families.empty() ? sizeof(SkinFamily) + references * sizeof(int32_t) : 0;
    for (const StudioModel* part : parts) {
        if (!part) continue;
        for (const Bone& b : part->bones)
            if (names.insert(b.name).second) {
                total += sizeof(Bone);
                added_bones++;
            }
        total += studio_file::texture_bytes_held(*part);
        uint64_t r = part->skin_families.empty() ? part->textures.size() : part->skin_families[0].size();
        total += families * r * sizeof(int32_t);
        references += r;
        for (const BodyPart& bp : part->body_parts) {
            total += sizeof(BodyPart) + part->name.size() + 1 + bp.name.size();
            for (const Submodel& sm : bp.submodels) total += studio_file::submodel_bytes(sm);
        }
    }
    // The sequences widened to the new bone count, the added bones at rest;
    // one sequence's old lists live on while its new ones fill.
    const uint64_t base_bones  = base.bones.size();
    const uint64_t bones       = std::min<uint64_t>(base_bones + added_bones, MERGE_MAX_BONES);
    const uint64_t frame_bytes = sizeof(Float3) + sizeof(Quaternion);
    if (bones > base_bones) {
        uint64_t largest = 0;
        for (const Sequence& seq : base.sequences) {
            const uint64_t frames = static_cast<uint64_t>(std::max(seq.num_frames, 0));
            total += frames * (bones - base_bones) * frame_bytes;
            largest = std::max(largest, frames * base_bones * frame_bytes);
        }
        total += largest;
    }
    return total;
}

bool merge_part_models(StudioModel& out, const StudioModel& base, const std::vector<const StudioModel*>& parts,
                       uint64_t held)
{
    if (!fits_budget(held, merged_model_bytes(base, parts))) return false;
    StudioModel merged         = base;  // built apart, so out may alias base or a part
    const size_t base_bones    = base.bones.size();
    const size_t base_textures = base.textures.size();
    if (merged.skin_families.empty()) {
        SkinFamily identity(base_textures);
        for (size_t k = 0; k < base_textures; k++) identity[k] = static_cast<int32_t>(k);
        merged.skin_families.push_back(identity);
    }
    std::vector<uint64_t> added_hashes;
    for (const StudioModel* part : parts) {
        if (!part) continue;
        std::vector<int32_t> bone_map    = merge_bones(merged, *part);
        std::vector<int32_t> texture_map = merge_textures(merged, *part, base_textures, added_hashes);
        const int32_t skin_offset        = static_cast<int32_t>(merged.skin_families[0].size());
        const int32_t skin_count         = merge_skin_references(merged, *part, texture_map);
        merge_body_parts(merged, *part, bone_map, skin_offset, skin_count);
    }
    cut_bones(merged);
    if (merged.bones.size() != base_bones) widen_sequences(merged, base_bones);
    merged.name = base.name + "_custom";
    out         = std::move(merged);
    return true;
}
