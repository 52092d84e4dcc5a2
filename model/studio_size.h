// studio_size.h - what a studio model will hold once decoded, worked out
// from its counts before any list grows, against a fixed budget. Private to
// the studio model reader.
#pragma once

#include "budget.h"
#include "studio_fields.h"

namespace studio_file {

// A texture record whose size and pixel offset leave room for its pixels and palette.
bool texture_fits(const Buffer& b, int32_t width, int32_t height, uint32_t pixels);
// Triangles (before the index filter) of the command list at `pos`.
uint64_t count_triangles(const Buffer& b, int64_t pos);
// A submodel whose counts are inside the limits (else it has no geometry).
bool submodel_has_geometry(uint32_t meshes, uint32_t vertices, uint32_t normals);

// Decoded bytes of the model file (bones, sequences, body parts) and of the
// buffer that holds the textures (null: none) into `need`. False as soon as
// the budget is passed; `need` is then at least the budget.
bool decoded_size_within_budget(const Buffer& file, const Buffer* textures, uint32_t bones, uint64_t& need);
// Bytes that one texture, and all of a model's textures, hold now.
uint64_t texture_bytes(const Texture& t);
uint64_t texture_bytes_held(const StudioModel& model);

}  // namespace studio_file
