// studio_size.cpp - decoded size of a studio model before it is read.
//
// Entry points: decoded_size_within_budget, texture_bytes_held,
// studio_model_bytes (budget.h), and the
// shared pieces texture_fits, index_commands, count_triangles,
// submodel_has_geometry.
//
// Triangles are counted before the index filter (an upper bound). Every
// command is walked once, however many mesh records point into its list.
#include "studio_size.h"

#include <algorithm>
#include <unordered_map>

namespace studio_file {

// What the model will hold, in bytes, worked out from the counts before any
// list grows. Triangles are counted before the index filter (an upper bound).

bool texture_fits(const Buffer& b, int32_t width, int32_t height, uint32_t pixels)
{
    // Limiting both sides first keeps the product on the next line small, and turns away zero and
    // negative sizes.
    if (width < 1 || width > MAX_TEXTURE_SIDE || height < 1 || height > MAX_TEXTURE_SIDE) return false;
    uint64_t need = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) + PALETTE_SIZE;
    // The offset is compared with the buffer size before the subtraction, which is unsigned: an
    // offset past the end would otherwise wrap to a huge remainder and pass.
    return static_cast<uint64_t>(pixels) <= b.size() && b.size() - static_cast<uint64_t>(pixels) >= need;
}

// Predicts the cost from the header and texture records of a raw buffer; the overload taking a
// Texture measures one already in memory. A record that fails texture_fits still costs its Texture
// entry, but no pixels.
static uint64_t texture_bytes(const Buffer& b)
{
    int32_t count  = clamp_count(read_i32_le(b, HDR_TEXTURES), MAX_TEXTURES);
    int32_t offset = read_i32_le(b, HDR_TEXTURE_OFFSET);
    uint64_t total = static_cast<uint64_t>(count) * sizeof(Texture);
    for (int32_t i = 0; i < count; i++) {
        int32_t w       = read_i32_le(b, field_pos(offset, i, TEXTURE_SIZE, 68));
        int32_t h       = read_i32_le(b, field_pos(offset, i, TEXTURE_SIZE, 72));
        uint32_t pixels = read_u32_le(b, field_pos(offset, i, TEXTURE_SIZE, 76));
        // Four bytes per pixel once decoded: a 64 x 32 texture adds 64 * 32 * 4 = 8192 bytes.
        if (texture_fits(b, w, h, pixels)) total += static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
    }
    // A skin table with either count out of range adds nothing. Otherwise 2 families of 10
    // references add two SkinFamily records and 20 int32 values.
    int32_t refs = read_i32_le(b, HDR_SKIN_REFS), families = read_i32_le(b, HDR_SKIN_FAMILIES);
    if (refs >= 0 && refs <= MAX_SKIN_REFS && families >= 0 && families <= MAX_SKIN_FAMILIES)
        total += static_cast<uint64_t>(families) * (sizeof(SkinFamily) + static_cast<uint64_t>(refs) * sizeof(int32_t));
    return total;
}

// Walks the commands from `pos` until the list ends or joins commands
// already indexed, then links the new nodes back to front.
bool index_commands(CommandIndex& index, const Buffer& b, int64_t pos, int32_t& node, uint64_t& held)
{
    // Marks where this call's nodes begin, so the linking pass below leaves nodes from earlier
    // lists untouched.
    const size_t first_new = index.nodes.size();
    int32_t joined         = -1;  // indexed node the new ones lead into
    for (;;) {
        // Running out of buffer ends the list just as a zero count does; it is not a failure.
        if (!bytes_inside(b, pos, 4)) break;
        int32_t n = read_i16_le(b, pos);
        if (n == 0) break;
        // A command's position fixes everything that follows it, so on reaching a known position
        // the rest of the list can be shared instead of walked again.
        auto found = index.at.find(pos);
        if (found != index.at.end()) {
            joined = found->second;
            break;
        }
        // Tested before the node is added, so the index never grows past the budget, and node
        // numbers stay within int32. On this early return the new nodes are not linked yet, so the
        // index must not be walked afterwards.
        if (!fits_budget(held, COMMAND_NODE_BYTES) || index.nodes.size() >= static_cast<size_t>(INT32_MAX))
            return false;
        held += COMMAND_NODE_BYTES;
        // The sign does not change the size: counts of -5 and 5 both mean 5 corners and 3
        // triangles.
        int64_t corners = n < 0 ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
        CommandNode c;
        c.pos       = pos;
        c.triangles = corners >= 3 ? static_cast<uint32_t>(corners - 2) : 0;
        index.at.emplace(pos, static_cast<int32_t>(index.nodes.size()));
        index.nodes.push_back(c);
        pos += 2 + corners * CORNER_SIZE;  // at least 10 bytes on: no loops
    }
    int32_t next = joined;
    // Runs backwards because each link is derived from the finished link of the command after it.
    // The decrement inside the test lets the unsigned counter stop at first_new, even when that is
    // 0.
    for (size_t i = index.nodes.size(); i-- > first_new;) {
        CommandNode& c = index.nodes[i];
        if (next < 0) {
            c.skip = -1;
        } else if (index.nodes[static_cast<size_t>(next)].triangles > 0) {
            c.skip          = next;
            c.skip_commands = 1;
        } else {
            // The next command makes no triangles, so take over its link and count one more step.
            // For triangle counts 2, 0, 0, 4 the third node skips 1 command to the fourth, the
            // second skips 2 and the first skips 3.
            const CommandNode& after = index.nodes[static_cast<size_t>(next)];
            c.skip                   = after.skip;
            c.skip_commands          = after.skip < 0 ? 0
                                                      : static_cast<uint32_t>(std::min<uint64_t>(
                                                   static_cast<uint64_t>(after.skip_commands) + 1, UINT32_MAX));
        }
        next = static_cast<int32_t>(i);
    }
    // New nodes are stored in list order, so the first one is the head. With none added, the head
    // is the node already known at `pos`, or -1 for an empty list.
    if (index.nodes.size() > first_new) {
        node = static_cast<int32_t>(first_new);
    } else {
        node = joined;
    }
    return true;
}

// Gives 0 for node -1. Commands without triangles still use up the walk's command limit through
// skip_commands, so triangles past that limit are not counted.
uint64_t count_triangles(const CommandIndex& index, int32_t node)
{
    uint64_t triangles = 0;
    walk_commands(index, node, [&](const CommandNode& n) {
        triangles += n.triangles;
        return true;
    });
    return triangles;
}

// The counts are unsigned, so a negative value in the file reads as a very large one and is
// rejected here.
bool submodel_has_geometry(uint32_t meshes, uint32_t vertices, uint32_t normals)
{
    return meshes <= MAX_MESHES && vertices <= MAX_VERTICES && normals <= MAX_NORMALS;
}

// This map and the reader's cache of meshes read, per command list.
const uint64_t MESH_CACHE_ENTRY_BYTES = 2 * 8 * sizeof(int64_t);

// Adds the body parts' size to `total`; stops early (returning false) once
// the budget is passed, so a crafted file costs no more time than a real one.
static bool add_geometry_bytes(const Buffer& b, CommandIndex& commands, uint64_t& total)
{
    int32_t parts       = clamp_count(read_i32_le(b, HDR_BODYPARTS), MAX_BODYPARTS);
    int32_t part_offset = read_i32_le(b, HDR_BODYPART_OFFSET);
    total += static_cast<uint64_t>(parts) * sizeof(BodyPart);
    // Record overhead first: cheap, and bounds the mesh walk below.
    for (int32_t i = 0; i < parts; i++) {
        int32_t subs       = clamp_count(read_i32_le(b, field_pos(part_offset, i, BODYPART_SIZE, 64)), MAX_SUBMODELS);
        int32_t sub_offset = read_i32_le(b, field_pos(part_offset, i, BODYPART_SIZE, 72));
        total += static_cast<uint64_t>(subs) * sizeof(Submodel);
        for (int32_t j = 0; j < subs; j++) {
            uint32_t meshes = read_u32_le(b, field_pos(sub_offset, j, SUBMODEL_SIZE, 72));
            uint32_t verts  = read_u32_le(b, field_pos(sub_offset, j, SUBMODEL_SIZE, 80));
            uint32_t norms  = read_u32_le(b, field_pos(sub_offset, j, SUBMODEL_SIZE, 92));
            // Such a submodel costs only its record. The mesh walk below applies the same test, so
            // both passes agree on which submodels count.
            if (!submodel_has_geometry(meshes, verts, norms)) continue;
            total += static_cast<uint64_t>(meshes) * sizeof(Mesh);
            // The extra byte per vertex and per normal is its bone index, held in vertex_bones and
            // normal_bones.
            total += static_cast<uint64_t>(verts) * (sizeof(Float3) + 1) +
                     static_cast<uint64_t>(norms) * (sizeof(Float3) + 1);
        }
        if (!fits_budget(total, 0)) return false;
    }
    // Meshes sharing a list position reuse its count, but each still pays for its own triangles
    // below.
    std::unordered_map<int64_t, uint64_t> triangles_at;  // command list position -> triangles
    for (int32_t i = 0; i < parts; i++) {
        int32_t subs       = clamp_count(read_i32_le(b, field_pos(part_offset, i, BODYPART_SIZE, 64)), MAX_SUBMODELS);
        int32_t sub_offset = read_i32_le(b, field_pos(part_offset, i, BODYPART_SIZE, 72));
        for (int32_t j = 0; j < subs; j++) {
            uint32_t meshes     = read_u32_le(b, field_pos(sub_offset, j, SUBMODEL_SIZE, 72));
            int32_t mesh_offset = read_i32_le(b, field_pos(sub_offset, j, SUBMODEL_SIZE, 76));
            uint32_t verts      = read_u32_le(b, field_pos(sub_offset, j, SUBMODEL_SIZE, 80));
            uint32_t norms      = read_u32_le(b, field_pos(sub_offset, j, SUBMODEL_SIZE, 92));
            if (!submodel_has_geometry(meshes, verts, norms)) continue;
            for (uint32_t k = 0; k < meshes; k++) {
                int64_t pos = read_i32_le(b, field_pos(mesh_offset, k, MESH_SIZE, 4));
                auto found  = triangles_at.find(pos);
                if (found == triangles_at.end()) {
                    int32_t node = -1;
                    // `total` is passed as the held size, so the index's own nodes are charged to
                    // the same budget.
                    if (!index_commands(commands, b, pos, node, total)) return false;
                    total += MESH_CACHE_ENTRY_BYTES;
                    found = triangles_at.emplace(pos, count_triangles(commands, node)).first;
                }
                // Three corners per triangle: a list of 10 triangles used by two meshes adds 60
                // TriVertex in all.
                total += found->second * 3 * sizeof(TriVertex);
                if (!fits_budget(total, 0)) return false;
            }
        }
    }
    return true;
}

static uint64_t sequence_bytes(const Buffer& b, uint32_t bones)
{
    int32_t count  = clamp_count(read_i32_le(b, HDR_SEQUENCES), MAX_SEQUENCES);
    int32_t offset = read_i32_le(b, HDR_SEQUENCE_OFFSET);
    uint64_t total = static_cast<uint64_t>(count) * sizeof(Sequence);
    for (int32_t i = 0; i < count; i++) {
        uint32_t frames = read_u32_le(b, field_pos(offset, i, SEQUENCE_SIZE, 56));
        // A frame count out of range is charged as a single frame, so the sequence still costs one
        // pose.
        if (frames < 1 || frames > MAX_FRAMES) frames = 1;
        // Each bone has a position and a rotation in every frame: 30 frames of 20 bones make 600
        // pairs.
        total += static_cast<uint64_t>(frames) * bones * (sizeof(Float3) + sizeof(Quaternion));
    }
    return total;
}

uint64_t texture_bytes(const Texture& t)
{
    return sizeof(Texture) + t.rgba.size() + t.mdl_pixels.size() + t.keep_mdl_mask.size();
}

uint64_t submodel_bytes(const Submodel& sm)
{
    uint64_t total = sizeof(Submodel) + sm.name.size();
    total +=
        (sm.vertices.size() + sm.normals.size()) * sizeof(Float3) + sm.vertex_bones.size() + sm.normal_bones.size();
    for (const Mesh& mesh : sm.meshes) total += sizeof(Mesh) + mesh.triangles.size() * sizeof(TriVertex);
    return total;
}

uint64_t texture_bytes_held(const StudioModel& model)
{
    uint64_t total = 0;
    for (const Texture& t : model.textures) total += texture_bytes(t);
    return total;
}

// Overwrites `need`, then adds the parts that come straight from counts before the costlier mesh
// walk.
bool decoded_size_within_budget(const Buffer& file, const Buffer* textures, uint32_t bones, CommandIndex& commands,
                                uint64_t& need)
{
    need = static_cast<uint64_t>(bones) * sizeof(Bone) + sequence_bytes(file, bones);
    if (textures) need += texture_bytes(*textures);
    // Charged at their upper limits instead of the file's counts, so this part is the same for
    // every model.
    need += static_cast<uint64_t>(MAX_ATTACHMENTS) * sizeof(Attachment) +
            static_cast<uint64_t>(MAX_HITBOXES) * sizeof(HitBox);
    // The short circuit skips the mesh walk when the sum is already over budget.
    return fits_budget(need, 0) && add_geometry_bytes(file, commands, need);
}

}  // namespace studio_file

// Measures a model in memory from its actual list sizes, whereas decoded_size_within_budget
// estimates from file counts; the two need not match, since the estimate also includes the command
// index and unfiltered triangles.
uint64_t studio_model_bytes(const StudioModel& model)
{
    uint64_t total = sizeof(StudioModel) + model.path.size() + model.name.size() + model.error.size();
    total += model.bones.size() * sizeof(Bone);
    for (const Sequence& s : model.sequences)
        total += sizeof(Sequence) + s.positions.size() * sizeof(Float3) + s.rotations.size() * sizeof(Quaternion);
    total += studio_file::texture_bytes_held(model);
    for (const SkinFamily& f : model.skin_families) total += sizeof(SkinFamily) + f.size() * sizeof(int32_t);
    for (const BodyPart& bp : model.body_parts) {
        total += sizeof(BodyPart) + bp.name.size();
        for (const Submodel& sm : bp.submodels) total += studio_file::submodel_bytes(sm);
    }
    total += model.attachments.size() * sizeof(Attachment) + model.hit_boxes.size() * sizeof(HitBox);
    return total;
}
