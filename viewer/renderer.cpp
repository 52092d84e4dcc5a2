// Placeholder: replaced by the scene renderer.
#include "renderer.h"
uint32_t build_shader_program(const char*, const char*) { return 0; }
void init_renderer(ViewerState&) {}
void upload_textures(ViewerState&) {}
void build_draw_vertices(ViewerState&) {}
void render_scene(ViewerState& state, int width, int height) { state.viewport_width = width; state.viewport_height = height; }
void add_box_lines(ViewerState&, const Matrix4&, const Float3&, const Float3&, const Float3&) {}
void frame_model(ViewerState&) {}
