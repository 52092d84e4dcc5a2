// renderer.cpp - the OpenGL scene renderer: the two shader programs, vertex
// arrays and buffers, texture upload, and the frame itself (opaque pass,
// additive pass, wireframe overlay, line overlays).
//
// Entry points: build_shader_program, init_renderer, upload_textures,
// mark_textures_dirty, upload_textures_if_dirty, set_texture_filters,
// render_scene. Skinning is in renderer_skinning.cpp,
// the camera and framing in renderer_camera.cpp, the lines in
// renderer_overlays.cpp. Every GL call goes through GlApi.
//
// Index of this file:
// - Shader sources
// - Programs and vertex arrays
// - Textures
// - One frame
#include "renderer.h"

#include "gl_api.h"

#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Shader sources
// ---------------------------------------------------------------------------
const char* const MESH_VERTEX_SHADER =
    "#version 330 core\n"
    "layout(location=0) in vec3 aPos; layout(location=1) in vec3 aNrm; layout(location=2) in vec2 aUV;\n"
    "uniform mat4 uMVP; out vec3 vN; out vec2 vUV;\n"
    "void main(){ gl_Position = uMVP * vec4(aPos,1.0); vN = aNrm; vUV = aUV; }";

// The key light adds up to 0.65 and the fill light up to 0.15 on an ambient 0.35. A normal
// pointing straight at the key light faces away from the fill, so it gets 0.35 + 0.65 = 1.0, and
// one that faces neither keeps 0.35. A discarded masked pixel leaves no depth either, so whatever
// lies behind the hole still shows. The tint is multiplied in last, after the lighting.
const char* const MESH_FRAGMENT_SHADER =
    "#version 330 core\n"
    "in vec3 vN; in vec2 vUV; out vec4 o;\n"
    "uniform sampler2D uTex; uniform int uUseTex; uniform int uShade; uniform int uMasked; uniform int uFull; "
    "uniform vec4 uTint;\n"
    "void main(){\n"
    "  vec4 c = uUseTex==1 ? texture(uTex, vUV) : vec4(0.75,0.75,0.75,1.0);\n"
    "  if (uMasked==1 && c.a < 0.5) discard;\n"
    "  float l = 1.0;\n"
    "  if (uShade==1 && uFull==0) { vec3 n = normalize(vN); l = 0.35 + 0.65*max(dot(n, "
    "normalize(vec3(0.4,-0.3,0.85))),0.0) + 0.15*max(dot(n, normalize(vec3(-0.5,0.6,-0.2))),0.0); }\n"
    "  o = vec4(c.rgb*l, c.a) * uTint;\n"
    "}";

// Colour travels per vertex, not per draw, so overlays of different colours can share one buffer
// and one draw call. Both ends of a segment carry the same colour, which keeps the interpolated
// result flat.
const char* const LINE_VERTEX_SHADER =
    "#version 330 core\n"
    "layout(location=0) in vec3 aPos; layout(location=1) in vec3 aCol; uniform mat4 uMVP; out vec3 vC;\n"
    "void main(){ gl_Position = uMVP*vec4(aPos,1.0); vC = aCol; }";

const char* const LINE_FRAGMENT_SHADER = "#version 330 core\n"
                                         "in vec3 vC; out vec4 o; void main(){ o = vec4(vC,1.0); }";

// ---------------------------------------------------------------------------
// Programs and vertex arrays
// ---------------------------------------------------------------------------
namespace {

// Failure goes to stderr and not to the caller, so building a program carries on with the second
// stage and reports its errors too.
void compile_and_attach(GLuint program, GLenum type, const char* source)
{
    GLuint shader = GlApi.glCreateShader(type);
    GlApi.glShaderSource(shader, 1, &source, nullptr);
    GlApi.glCompileShader(shader);
    GLint status = 0;
    GlApi.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        // Zero-filled, so it prints as an empty string if the driver writes nothing; longer logs
        // are cut to fit.
        char log[1024] = {};
        GlApi.glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "shader: %s\n", log);
    }
    GlApi.glAttachShader(program, shader);  // also when it failed: the program then draws nothing
}

// Writes into the vertex array bound at the time and captures the buffer then bound as
// GL_ARRAY_BUFFER, so make_vertex_array has to come first. Stride and offset are in bytes.
void set_attribute(GLuint index, GLint components, GLsizei stride, uintptr_t offset)
{
    GlApi.glEnableVertexAttribArray(index);
    GlApi.glVertexAttribPointer(index, components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
}

// A new vertex array and buffer, both left bound (the buffer as GL_ARRAY_BUFFER).
void make_vertex_array(uint32_t& vao, uint32_t& vbo)
{
    GlApi.glGenVertexArrays(1, &vao);
    GlApi.glGenBuffers(1, &vbo);
    GlApi.glBindVertexArray(vao);
    GlApi.glBindBuffer(GL_ARRAY_BUFFER, vbo);
}

}  // namespace

// Both stages must be attached before the link. The program name is returned whatever the compile
// result was, so a caller cannot tell failure from the return value.
uint32_t build_shader_program(const char* vertex_source, const char* fragment_source)
{
    GLuint program = GlApi.glCreateProgram();
    compile_and_attach(program, GL_VERTEX_SHADER, vertex_source);
    compile_and_attach(program, GL_FRAGMENT_SHADER, fragment_source);
    GlApi.glLinkProgram(program);
    return program;
}

// Needs a current GL context with GlApi already loaded, and must run before the first
// render_scene, which relies on the programs, vertex arrays and buffers made here. The buffers get
// no storage yet; each frame fills them.
void init_renderer(ViewerState& state)
{
    state.gpu.mesh_program = build_shader_program(MESH_VERTEX_SHADER, MESH_FRAGMENT_SHADER);
    state.gpu.line_program = build_shader_program(LINE_VERTEX_SHADER, LINE_FRAGMENT_SHADER);

    make_vertex_array(state.gpu.mesh_vao, state.gpu.mesh_vbo);
    // A mesh vertex is 8 floats, 3 + 3 + 2, hence the stride of 32 bytes; the normal starts after
    // 3 floats (12) and the texture coordinate after 6 (24). The indices match the layout
    // locations in MESH_VERTEX_SHADER, and draw_vertices has to be packed the same way.
    set_attribute(0, 3, 32, 0);   // aPos
    set_attribute(1, 3, 32, 12);  // aNrm
    set_attribute(2, 2, 32, 24);  // aUV

    make_vertex_array(state.gpu.line_vao, state.gpu.line_vbo);
    // A line vertex is 6 floats, or 24 bytes. The same layout is assumed by add_segment, which
    // writes it, and by the division by 6 in draw_lines.
    set_attribute(0, 3, 24, 0);   // aPos
    set_attribute(1, 3, 24, 12);  // aCol

    // Unbinding keeps later attribute calls from changing the line vertex array by accident.
    GlApi.glBindVertexArray(0);
}

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------
namespace {

bool has_whole_pixels(const Texture& texture)
{
    if (texture.width <= 0 || texture.height <= 0) return false;
    // Widened before multiplying: 65536 x 65536 x 4 is 2^34, which would wrap to 0 in 32 bits and
    // let an empty pixel list pass. Surplus bytes are accepted, since the upload reads just the
    // first width x height x 4.
    uint64_t bytes = static_cast<uint64_t>(texture.width) * static_cast<uint64_t>(texture.height) * 4u;
    return texture.rgba.size() >= bytes;
}

}  // namespace

// Keeps gl_textures parallel to the display model's texture list, so that a batch's texture_index
// finds both the record and the GL name. Needs a current GL context.
void upload_textures(ViewerState& state)
{
    if (!state.gpu.gl_textures.empty())
        GlApi.glDeleteTextures(static_cast<GLsizei>(state.gpu.gl_textures.size()), state.gpu.gl_textures.data());
    const std::vector<Texture>& textures = state.display_model.textures;
    // The zeros hold a slot for each skipped texture; without them the later names would shift and
    // batches would show the wrong image.
    state.gpu.gl_textures.assign(textures.size(), 0u);
    for (size_t i = 0; i < textures.size(); ++i) {
        const Texture& texture = textures[i];
        if (!has_whole_pixels(texture))  // no pixels, or fewer bytes than its size says: keeps name 0
            continue;
        GlApi.glGenTextures(1, &state.gpu.gl_textures[i]);
        GlApi.glBindTexture(GL_TEXTURE_2D, state.gpu.gl_textures[i]);
        // Tells GL that the rows follow each other without padding, which is the layout the size
        // check assumes.
        GlApi.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GlApi.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture.width, texture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                           texture.rgba.data());
        // Both minifying filters in set_texture_filters read mipmap levels, so a texture without
        // the full chain would be incomplete and would not sample properly.
        GlApi.glGenerateMipmap(GL_TEXTURE_2D);
        // Coordinates outside 0 to 1 tile the image: 1.25 samples the same place as 0.25.
        GlApi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        GlApi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    // Filters belong to each texture object, so the new names need them set again even when the
    // view setting has not changed.
    set_texture_filters(state);
    state.gpu.textures_dirty = false;
}

// Makes no GL call, so it needs no current context, and several changes before the next frame
// still cost a single upload.
void mark_textures_dirty(ViewerState& state) { state.gpu.textures_dirty = true; }

// render_scene does not call this itself. It has to run before it, or batches would be drawn with
// GL names that belong to the previous texture list.
void upload_textures_if_dirty(ViewerState& state)
{
    if (state.gpu.textures_dirty) upload_textures(state);
}

void set_texture_filters(const ViewerState& state)
{
    // Pixelated takes the nearest texel of the nearest mipmap level; otherwise both texels and
    // levels are blended. Magnifying uses the base level alone, so its filter has no mipmap part.
    GLint min_filter = state.view.pixelated ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    GLint mag_filter = state.view.pixelated ? GL_NEAREST : GL_LINEAR;
    for (uint32_t name : state.gpu.gl_textures) {
        // Name 0 marks a texture that was not uploaded; binding it would change GL's default
        // texture instead.
        if (name == 0) continue;
        GlApi.glBindTexture(GL_TEXTURE_2D, name);
        GlApi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
        GlApi.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    }
}

// ---------------------------------------------------------------------------
// One frame
// ---------------------------------------------------------------------------
namespace {

// glUniform calls act on the program in use, not on the one passed here, so the caller must have
// made it current. A name the linked program lacks gives location -1, which GL ignores silently.
void set_int(GLuint program, const char* name, int value)
{
    GlApi.glUniform1i(GlApi.glGetUniformLocation(program, name), value);
}

void set_tint(GLuint program, float r, float g, float b, float a)
{
    GlApi.glUniform4f(GlApi.glGetUniformLocation(program, "uTint"), r, g, b, a);
}

void set_mvp(GLuint program, const Matrix4& m)
{
    // GL_FALSE means no transpose: the matrices are stored by column, with the translation in
    // elements 12 to 14.
    GlApi.glUniformMatrix4fv(GlApi.glGetUniformLocation(program, "uMVP"), 1, GL_FALSE, m.m);
}

// The batch's texture record, or none (untextured, or an index outside the list).
const Texture* batch_texture(const ViewerState& state, const DrawBatch& batch)
{
    const std::vector<Texture>& textures = state.display_model.textures;
    if (batch.texture_index < 0 || static_cast<size_t>(batch.texture_index) >= textures.size()) return nullptr;
    return &textures[static_cast<size_t>(batch.texture_index)];
}

uint32_t batch_gl_texture(const ViewerState& state, const DrawBatch& batch)
{
    // Checked against the GL list rather than the model's, as the two can differ in length between
    // a texture change and its upload. The result 0 covers untextured, out of range and not
    // uploaded alike.
    if (batch.texture_index < 0 || static_cast<size_t>(batch.texture_index) >= state.gpu.gl_textures.size()) return 0;
    return state.gpu.gl_textures[static_cast<size_t>(batch.texture_index)];
}

// Called once per value of additive_pass, so each batch is drawn in exactly one of the two passes.
// Expects the mesh program, its matrix and the mesh vertex array to be set up by render_scene.
void draw_mesh_pass(const ViewerState& state, bool additive_pass)
{
    GLuint program = state.gpu.mesh_program;
    for (const DrawBatch& batch : state.scratch.draw_batches) {
        const Texture* record = batch_texture(state, batch);
        // A batch without a record gets no flags and so lands in the opaque pass, in plain grey
        // and lit when shading is on.
        int32_t flags         = record != nullptr ? record->flags : 0;
        bool additive         = (flags & TEXTURE_FLAG_ADDITIVE) != 0;
        if (additive != additive_pass) continue;
        uint32_t name    = batch_gl_texture(state, batch);
        // Hiding textures changes the colour source alone; the flags still count, so an additive
        // batch still blends. A masked one then loses no pixels, because the grey has alpha 1.
        bool use_texture = record != nullptr && state.view.show_textures && name != 0;
        set_int(program, "uUseTex", use_texture ? 1 : 0);
        set_int(program, "uMasked", (flags & TEXTURE_FLAG_MASKED) != 0 ? 1 : 0);
        set_int(program, "uFull", (flags & (TEXTURE_FLAG_FULLBRIGHT | TEXTURE_FLAG_ADDITIVE)) != 0 ? 1 : 0);
        // Uniforms keep their values between frames, so this clears the green that draw_wireframe
        // may have left in the same program.
        set_tint(program, 1.0f, 1.0f, 1.0f, 1.0f);
        if (use_texture) GlApi.glBindTexture(GL_TEXTURE_2D, name);
        if (additive) {
            GlApi.glEnable(GL_BLEND);
            // Adds source colour times alpha to what is already there, so the order of additive
            // batches hardly matters. They are still depth tested against the opaque ones, but
            // write no depth and so cannot hide each other.
            GlApi.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            GlApi.glDepthMask(GL_FALSE);
            GlApi.glDrawArrays(GL_TRIANGLES, batch.first_vertex, batch.vertex_count);
            GlApi.glDisable(GL_BLEND);
            // Has to be restored: glClear obeys the depth mask, so the next frame's depth clear
            // would otherwise do nothing.
            GlApi.glDepthMask(GL_TRUE);
        } else {
            GlApi.glDrawArrays(GL_TRIANGLES, batch.first_vertex, batch.vertex_count);
        }
    }
}

// Draws the same batches again with the mesh program and vertex array still bound. It overwrites
// uShade, so it must follow both mesh passes; render_scene sets that uniform anew each frame.
void draw_wireframe(const ViewerState& state)
{
    GLuint program = state.gpu.mesh_program;
    GlApi.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The edges lie exactly on the shaded faces; pulling them towards the eye
    // keeps them from losing the depth test against their own faces. Line and
    // fill depths differ by far more than one unit on some rasterisers (Mesa's
    // llvmpipe needs about a hundred), so the constant part is generous; at
    // 24 bits it is still a small fraction of the camera distance.
    GlApi.glEnable(GL_POLYGON_OFFSET_LINE);
    GlApi.glPolygonOffset(-1.0f, -256.0f);
    set_int(program, "uUseTex", 0);
    set_int(program, "uShade", 0);
    set_int(program, "uMasked", 0);
    // Multiplies the untextured grey of 0.75, giving about 0.08, 0.9, 0.3: a bright green.
    set_tint(program, 0.1f, 1.2f, 0.4f, 1.0f);
    for (const DrawBatch& batch : state.scratch.draw_batches)
        GlApi.glDrawArrays(GL_TRIANGLES, batch.first_vertex, batch.vertex_count);
    GlApi.glDisable(GL_POLYGON_OFFSET_LINE);
    // The polygon mode is context state, so leaving it at GL_LINE would turn the next frame's
    // solid passes into outlines.
    GlApi.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void draw_lines(const ViewerState& state)
{
    GlApi.glUseProgram(state.gpu.line_program);
    set_mvp(state.gpu.line_program, state.scratch.view_projection);
    GlApi.glBindVertexArray(state.gpu.line_vao);
    // The vertex array does not remember the GL_ARRAY_BUFFER binding, and the mesh buffer is still
    // bound there; without this the line data would overwrite it.
    GlApi.glBindBuffer(GL_ARRAY_BUFFER, state.gpu.line_vbo);
    GlApi.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(state.scratch.line_vertices.size() * sizeof(float)),
                       state.scratch.line_vertices.data(), GL_STREAM_DRAW);
    // Bones lie inside the mesh and would be hidden by it. All overlays share one draw call, so
    // the grid and boxes also show through while the skeleton is on.
    if (state.view.show_skeleton) GlApi.glDisable(GL_DEPTH_TEST);
    // Lines test against the model but write no depth, so a line drawn later
    // over an earlier one at the same depth (the axis mark on the grid) shows.
    GlApi.glDepthMask(GL_FALSE);
    // The count is in vertices: one segment is 12 floats, hence 2 vertices.
    GlApi.glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(state.scratch.line_vertices.size() / 6));
    GlApi.glDepthMask(GL_TRUE);
    GlApi.glEnable(GL_DEPTH_TEST);
}

}  // namespace

void render_scene(ViewerState& state, int width, int height)
{
    state.scratch.viewport_width  = width;
    state.scratch.viewport_height = height;
    // Must come before the upload and the passes, which read the vertices and batches it produces.
    build_draw_vertices(state);

    GlApi.glViewport(0, 0, width, height);
    const Float3& bg = state.view.background_colour;
    GlApi.glClearColor(bg.x, bg.y, bg.z, 1.0f);
    GlApi.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GlApi.glEnable(GL_DEPTH_TEST);

    // Kept in scratch because draw_lines uses the same matrix, which keeps the overlays aligned
    // with the model.
    compute_view_projection(state.scratch.view_projection, state, width, height);

    GLuint program = state.gpu.mesh_program;
    GlApi.glUseProgram(program);
    set_mvp(program, state.scratch.view_projection);
    // The sampler holds a texture unit number, and 0 matches the GL_TEXTURE0 made active below,
    // where the batches bind their textures.
    set_int(program, "uTex", 0);
    set_int(program, "uShade", state.view.shading ? 1 : 0);
    GlApi.glActiveTexture(GL_TEXTURE0);
    GlApi.glBindVertexArray(state.gpu.mesh_vao);
    GlApi.glBindBuffer(GL_ARRAY_BUFFER, state.gpu.mesh_vbo);
    GlApi.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(state.scratch.draw_vertices.size() * sizeof(float)),
                       state.scratch.draw_vertices.data(), GL_STREAM_DRAW);

    if (state.view.backface_culling) {
        GlApi.glEnable(GL_CULL_FACE);
        GlApi.glCullFace(GL_BACK);
    } else {
        GlApi.glDisable(GL_CULL_FACE);
    }
    // Opaque batches go first so that their colour and depth are in place when the additive ones
    // are blended over them. The wireframe follows with culling unchanged, so back faces lose
    // their edges too when culling is on.
    draw_mesh_pass(state, false);
    draw_mesh_pass(state, true);
    if (state.view.wireframe) draw_wireframe(state);

    GlApi.glDisable(GL_CULL_FACE);
    // build_line_overlays only appends, so last frame's lines would pile up without this.
    state.scratch.line_vertices.clear();
    build_line_overlays(state);
    if (!state.scratch.line_vertices.empty()) draw_lines(state);
    GlApi.glBindVertexArray(0);
}
