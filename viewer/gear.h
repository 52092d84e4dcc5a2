// gear.h - character gear slots, part lists and outfits.
#pragma once

#include "viewer_state.h"

#include <string>

constexpr int GEAR_SLOT_COUNT = 6;
// "01_head" .. "06_leg", in slot order (labels: GEAR_SLOT_LABELS in panels.h).
extern const char* const GEAR_SLOT_FOLDERS[GEAR_SLOT_COUNT];
// ECMAScript pattern of a part's coded suffix: body letters, body code, revision.
extern const char* const PART_SUFFIX_PATTERN;

void build_gear_lists(ViewerState& state);
bool part_fits_body(const ViewerState& state, const std::string& part_path);
const StudioModel* get_part_model(ViewerState& state, const std::string& part_path);
void pick_random_outfit(ViewerState& state);
bool select_parts_by_name(ViewerState& state, const std::string& names);
void rebuild_display_model(ViewerState& state);
