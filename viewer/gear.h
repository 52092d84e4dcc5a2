// gear.h - character gear slots, part lists and outfits.
#pragma once

#include "viewer_state.h"

#include <string>

void build_gear_lists(ViewerState& state);
bool part_fits_body(const ViewerState& state, const std::string& part_path);
const StudioModel* get_part_model(ViewerState& state, const std::string& part_path);
void pick_random_outfit(ViewerState& state);
bool select_parts_by_name(ViewerState& state, const std::string& names);
void rebuild_display_model(ViewerState& state);
