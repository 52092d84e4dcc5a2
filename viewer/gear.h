// gear.h - character gear slots, part lists and outfits.
#pragma once

#include "viewer_state.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int GEAR_SLOT_COUNT = 6;
// "01_head" .. "06_leg", in slot order (labels: GEAR_SLOT_LABELS in panels.h).
extern const char* const GEAR_SLOT_FOLDERS[GEAR_SLOT_COUNT];
// ECMAScript pattern of a part's coded suffix: body letters, body code, revision.
extern const char* const PART_SUFFIX_PATTERN;

// A part path's file name without folders and its last extension, as stored.
std::string part_stem(const std::string& part_path);
// The names of a comma-separated list, lower-cased, in order: the list ends
// at its end or at a "," with nothing after it, and empty names (two commas
// in a row, a leading comma) are left out, since they match no part.
std::vector<std::string> split_part_names(const std::string& names);
// Indices into slot's list, in list order, of the parts that fit the body.
std::vector<int32_t> fitting_parts(const ViewerState& state, size_t slot);

void build_gear_lists(ViewerState& state);
bool part_fits_body(const ViewerState& state, const std::string& part_path);
const StudioModel* get_part_model(ViewerState& state, const std::string& part_path);
void pick_random_outfit(ViewerState& state);
bool select_parts_by_name(ViewerState& state, const std::string& names);
void rebuild_display_model(ViewerState& state);
