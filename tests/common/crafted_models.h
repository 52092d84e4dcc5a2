// crafted_models.h - small studio model files that ask for far more memory
// or time than their size: shared records, shared lists, long command lists.
// Built byte by byte on top of build_studio_files; each returns the files and
// says in its comment what a correct reader and exporter make of them.
//
// Entry points:
//   crafted_command_walk       many meshes pointing into one long command list
//   crafted_shared_triangles   body parts x meshes sharing one triangle list
//   crafted_wide_animation     bones x sequences x frames from a tiny file
//   crafted_shared_pixels      many large textures sharing one pixel block
//   share_submodel_record      one submodel record behind many body parts
//   oversized_glb_model        a small model in memory whose .glb would pass 4 GiB
#pragma once

#include "tests/common/studio_writer.h"

#include <cstdint>
#include <vector>

// One body part whose `submodels` submodels (vertex and normal counts 3,
// 4, ... so that no two read alike) share one table of `meshes` mesh records;
// mesh k points at command k of one list of `commands` one-corner commands
// that ends in a 3-corner strip (vertices 0, 1, 2, normal 0). Every mesh whose
// strip is within 1,000,000 commands of its start loads one triangle.
StudioFiles crafted_command_walk(uint32_t submodels, uint32_t meshes, uint32_t commands);

// `parts` body parts share one submodel of `meshes` mesh records; every mesh
// points at one strip of `corners` corners (vertex and normal 0, within a
// 1-vertex submodel), so each loads corners - 2 triangles.
StudioFiles crafted_shared_triangles(uint32_t parts, uint32_t meshes, uint32_t corners);

// `bones` bones, `sequences` sequence records of `frames` frames sharing one
// record (no animation data: every frame is the bind pose), and one quad mesh
// on bone 0 so that the model exports.
StudioFiles crafted_wide_animation(uint32_t bones, uint32_t sequences, uint32_t frames);

// The quad with `count` textures of side x side pixels whose records all
// point at one pixel block, and one quad mesh per texture (skin reference
// k), so that every texture is drawn and exported.
StudioFiles crafted_shared_pixels(uint32_t count, uint32_t side);

// Appends `subs` copies of the 112-byte submodel `record` and `parts` body
// part records that all point at them; the header then names those parts.
void share_submodel_record(StudioFiles& files, const std::vector<uint8_t>& record, int parts, int subs);

// Not a file: a model built in memory with 512 bones, `sequences` sequences
// of 100000 frames that store no frames (every frame is the bind pose) and
// one quad on bone 0. Its .glb holds 28 bytes of animation data per bone and
// frame, about 1.43 GB per sequence, while the model itself stays small: from
// 3 sequences on the file would pass the GLB size limit.
StudioModel oversized_glb_model(uint32_t sequences);
