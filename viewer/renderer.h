// renderer.h - the OpenGL scene renderer: CPU skinning, passes, overlays, camera.
#pragma once

#include "viewer_state.h"

#include <cstdint>

uint32_t build_shader_program(const char* vertex_source, const char* fragment_source);
void init_renderer(ViewerState& state);
// Replaces gl_textures as a whole from the display model's pixels.
void upload_textures(ViewerState& state);
// Everything that changes the display model's textures marks them dirty;
// the frame (and the one-frame shot) uploads them here, once, before drawing.
void mark_textures_dirty(ViewerState& state);
void upload_textures_if_dirty(ViewerState& state);
// Skins the chosen submodels into draw vertices and batches; meshes that
// would take the draw lists past the memory budget are left out.
void build_draw_vertices(ViewerState& state);
// Bytes that the viewer keeps besides the display model: the base model and
// the per-frame lists (also what the GL buffers copy of them).
uint64_t viewer_held_bytes(const ViewerState& state);
void render_scene(ViewerState& state, int width, int height);
void add_box_lines(ViewerState& state, const Matrix4& m, const Float3& min, const Float3& max, const Float3& colour);
void frame_model(ViewerState& state);

// Shader sources of the two programs.
extern const char* const MESH_VERTEX_SHADER;
extern const char* const MESH_FRAGMENT_SHADER;
extern const char* const LINE_VERTEX_SHADER;
extern const char* const LINE_FRAGMENT_SHADER;

// Pieces of render_scene and frame_model that need no GL context.
void compute_view_projection(Matrix4& out, const ViewerState& state, int width, int height);
void build_line_overlays(ViewerState& state);
void compute_draw_bounds(const ViewerState& state, Float3& min, Float3& max);  // fallback box when empty

// Sets the filters of every non-zero GL texture name by state.view.pixelated, without re-uploading.
void set_texture_filters(const ViewerState& state);
