// Placeholder: replaced by the gear logic.
#include "gear.h"
void build_gear_lists(ViewerState& state) { state.gear_parts.assign(6, {}); state.gear_choices.assign(6, -1); state.has_gear = false; }
bool part_fits_body(const ViewerState&, const std::string&) { return false; }
const StudioModel* get_part_model(ViewerState&, const std::string&) { return nullptr; }
void pick_random_outfit(ViewerState&) {}
bool select_parts_by_name(ViewerState&, const std::string&) { return false; }
void rebuild_display_model(ViewerState& state) { state.display_model = state.base_model; }
