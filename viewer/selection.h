// selection.h - model selection, screenshots and export actions.
#pragma once

#include "viewer_state.h"

#include "model/gltf.h"

#include <string>

void select_model(ViewerState& state, int index);
std::string make_screenshot_path(const ViewerState& state);
bool save_screenshot(const ViewerState& state, const std::string& path);
std::string get_exports_folder();
// The export choices of the view: its body choices, skin and in-place setting.
ExportOptions view_export_options(const ViewerState& state);
void export_current_model(ViewerState& state);
