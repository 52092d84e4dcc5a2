// Placeholder: replaced by the .qvx material step.
#include "materials.h"
void apply_game_materials(StudioModel&, const std::string&) {}
void patch_with_mdl_pixels(const Texture&, Texture&) {}
void apply_keep_mdl_mask(Texture&) {}
size_t count_colour_sets(const StudioModel&) { return 1; }
void apply_colour_set(StudioModel&, int32_t) {}
