// materials.h - the game's .qvx material files and colour sets.
#pragma once

#include "studio_model.h"

#include <cstddef>
#include <cstdint>
#include <string>

void apply_game_materials(StudioModel& model, const std::string& model_path);
void patch_with_mdl_pixels(const Texture& mdl_texture, Texture& dds_texture);
void apply_keep_mdl_mask(Texture& texture);
size_t count_colour_sets(const StudioModel& model);
// Textures whose colour set would take the model past the memory budget
// (on top of `held` bytes that the caller keeps meanwhile) keep their pixels.
void apply_colour_set(StudioModel& model, int32_t index, uint64_t held = 0);
