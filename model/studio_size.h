// studio_size.h - what a studio model will hold once decoded, worked out
// from its counts before any list grows, against a fixed budget. Private to
// the studio model reader.
#pragma once

#include "budget.h"
#include "studio_fields.h"

#include <unordered_map>
#include <vector>

namespace studio_file {

// A texture record whose size and pixel offset leave room for its pixels and palette.
bool texture_fits(const Buffer& b, int32_t width, int32_t height, uint32_t pixels);
// The triangle commands that the meshes of a file point at, each walked
// once: lists that share commands (one list, or the tail of another) share
// nodes. A node links to the next command that makes triangles, so a walk
// costs the triangles it finds, not the commands it passes.
struct CommandNode {
    int64_t pos            = 0;   // the command's int16 count
    uint32_t triangles     = 0;   // |n| - 2, or 0
    int32_t skip           = -1;  // next node that makes triangles; -1 = none
    uint32_t skip_commands = 0;   // commands from this node to `skip`
};
struct CommandIndex {
    std::vector<CommandNode> nodes;
    std::unordered_map<int64_t, int32_t> at;  // command position -> node
};
// Memory that one indexed command costs.
const uint64_t COMMAND_NODE_BYTES = sizeof(CommandNode) + 4 * sizeof(int64_t);

// Node of the list at `pos`, indexing what is new (-1: an empty list);
// `held` grows by the new nodes' bytes. False when they do not fit the budget.
bool index_commands(CommandIndex& index, const Buffer& b, int64_t pos, int32_t& node, uint64_t& held);
// Visits the nodes that make triangles of the list at `node`, in order,
// up to the per-mesh command limit; stops when visit returns false.
template <typename Visit>
void walk_commands(const CommandIndex& index, int32_t node, Visit visit)
{
    if (node < 0) return;
    uint64_t command = 0;
    if (index.nodes[static_cast<size_t>(node)].triangles == 0) {
        command += index.nodes[static_cast<size_t>(node)].skip_commands;
        node = index.nodes[static_cast<size_t>(node)].skip;
    }
    while (node >= 0 && command < MAX_COMMANDS) {
        const CommandNode& n = index.nodes[static_cast<size_t>(node)];
        if (!visit(n)) return;
        command += n.skip_commands;
        node = n.skip;
    }
}
// Triangles (before the index filter) of the list at `node`.
uint64_t count_triangles(const CommandIndex& index, int32_t node);
// A submodel whose counts are inside the limits (else it has no geometry).
bool submodel_has_geometry(uint32_t meshes, uint32_t vertices, uint32_t normals);

// Decoded bytes of the model file (bones, sequences, body parts) and of the
// buffer that holds the textures (null: none) into `need`. False as soon as
// the budget is passed; `need` is then at least the budget.
// `commands` gets the command lists of every mesh; its own size counts.
bool decoded_size_within_budget(const Buffer& file, const Buffer* textures, uint32_t bones, CommandIndex& commands,
                                uint64_t& need);
// Bytes that one texture, and all of a model's textures, hold now.
uint64_t texture_bytes(const Texture& t);
uint64_t texture_bytes_held(const StudioModel& model);
// Bytes that one submodel holds, its record included.
uint64_t submodel_bytes(const Submodel& sm);

}  // namespace studio_file
