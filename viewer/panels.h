// panels.h - the Dear ImGui panels of the viewer.
#pragma once

#include "viewer_state.h"

void draw_ui(ViewerState& state);
