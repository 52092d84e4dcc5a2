// panels.h - the Dear ImGui panels of the viewer.
#pragma once

#include "viewer_state.h"

#include <string>

void draw_ui(ViewerState& state);

// Parts of draw_ui, in the order it submits them (panels.cpp, panels_model.cpp).
void draw_models_window(ViewerState& state);
void draw_model_window(ViewerState& state);
void draw_3d_labels(ViewerState& state);
void draw_status_window(ViewerState& state);

// Helpers behind the panels.
extern const char* const GEAR_SLOT_LABELS[6];

// Text of a row in the model list: the relative path after its first
// "/models/" (the whole path when it has none, the stem when it is empty).
std::string model_row_text(const CatalogEntry& entry);
// Number of ancestors of a bone, at most 63.
int bone_depth(const StudioModel& model, size_t bone);
// Screen position of a model-space point under view_projection; false when
// the point lies behind the camera (w not above 0.001).
bool project_to_viewport(const Matrix4& view_projection, int viewport_width, int viewport_height, const Float3& point,
                         float& sx, float& sy);
