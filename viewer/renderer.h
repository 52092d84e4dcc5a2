// renderer.h - the OpenGL scene renderer: CPU skinning, passes, overlays, camera.
#pragma once

#include "viewer_state.h"

#include <cstdint>

uint32_t build_shader_program(const char* vertex_source, const char* fragment_source);
void init_renderer(ViewerState& state);
void upload_textures(ViewerState& state);
void build_draw_vertices(ViewerState& state);
void render_scene(ViewerState& state, int width, int height);
void add_box_lines(ViewerState& state, const Matrix4& m, const Float3& min, const Float3& max,
                   const Float3& colour);
void frame_model(ViewerState& state);
