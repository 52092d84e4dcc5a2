// fake_gl.h - a stand-in for the GlApi entries that texture upload, texture
// filters, screenshots and one frame of the renderer call, so those run
// without a GL context. The fake records what it was asked (with the state
// current at each draw) and fills read-backs with a known pattern.
//
// Entry points: FakeGl::install() (fills GlApi, clears the record),
// FakeGl::uninstall() (GlApi back to all null), fake_gl(), fake_gl_pixel(x, y, c).
#pragma once

#include "viewer/gl_api.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The state one glDrawArrays ran with.
struct DrawCall {
    // The first three fields are the arguments of the call. The rest are copies taken at that
    // moment, so state changes after the draw do not alter the entry.
    GLenum mode;
    GLint first;
    GLsizei count;
    std::map<std::string, int> ints;  // integer uniforms by name
    float tint[4];
    bool blend, depth_test, cull, depth_write, offset_line;
    GLenum polygon_mode;
    GLuint texture;
};

// Works like a small GL context: a value set by one call stays until another call changes it, and
// the lists keep the order of the calls. install() replaces the whole record.
struct FakeGlRecord {
    // Texture names, bindings and parameters.
    GLuint next_name = 1;
    // Names count up from 1, because 0 means no texture in GL, and are not handed out again after
    // a delete.
    std::vector<GLuint> generated;
    std::vector<GLuint> deleted;
    std::vector<GLuint> bound;
    // A later value for the same texture and parameter replaces the earlier one.
    std::map<std::pair<GLuint, GLenum>, GLint> parameters;  // (texture, pname) -> value
    GLuint current = 0;                                     // the bound texture
    // Read-backs.
    int read_pixel_calls = 0;
    GLint pack_alignment = 4;
    // Draw state: a uniform's location is its index in uniform_names.
    std::vector<std::string> uniform_names;
    // Keyed by location, without regard to the program, so all programs share one set of values.
    std::map<GLint, int> ints;
    float tint[4] = {};
    // A capability that was never switched reads as false, since operator[] adds a missing key
    // with that value.
    std::map<GLenum, bool> enabled;
    bool depth_write    = true;
    GLenum polygon_mode = GL_FILL;
    GLuint bound_vao    = 99;  // anything but 0 until the code binds one
    std::vector<DrawCall> draws;
};

// A static inside an inline function is one object for the whole program, so the entries and the
// tests see the same record from whichever source file they are compiled in.
inline FakeGlRecord& fake_gl()
{
    static FakeGlRecord record;
    return record;
}

// Value of channel c of the pixel (x, y) that glReadPixels hands back, y from the bottom row.
inline uint8_t fake_gl_pixel(int x, int y, int c) { return static_cast<uint8_t>(x * 40 + y * 7 + c * 90); }

namespace fake_gl_entries {
inline void APIENTRY gen_textures(GLsizei n, GLuint* names)
{
    // After install() a request for three names yields 1, 2 and 3, and the next request starts at
    // 4.
    for (GLsizei i = 0; i < n; ++i) {
        names[i] = fake_gl().next_name++;
        fake_gl().generated.push_back(names[i]);
    }
}
inline void APIENTRY delete_textures(GLsizei n, const GLuint* names)
{
    // Only recorded: the current binding and the stored parameters stay as they are.
    for (GLsizei i = 0; i < n; ++i) fake_gl().deleted.push_back(names[i]);
}
inline void APIENTRY bind_texture(GLenum, GLuint name)
{
    // The target is ignored, so there is a single binding, which later glTexParameteri calls and
    // draws refer to. A bind of 0 is recorded like any other.
    fake_gl().current = name;
    fake_gl().bound.push_back(name);
}
inline void APIENTRY tex_parameter(GLenum, GLenum pname, GLint value)
{
    fake_gl().parameters[{fake_gl().current, pname}] = value;
}
inline void APIENTRY tex_image(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {}
inline void APIENTRY generate_mipmap(GLenum) {}
inline void APIENTRY pixel_store(GLenum pname, GLint value)
{
    if (pname == GL_PACK_ALIGNMENT) fake_gl().pack_alignment = value;
}
inline void APIENTRY read_pixels(GLint, GLint, GLsizei width, GLsizei height, GLenum, GLenum, void* data)
{
    // Position, format and type are ignored: the pattern starts at (0, 0) in every call, and data
    // must have room for width * height * 3 bytes.
    ++fake_gl().read_pixel_calls;
    uint8_t* out = static_cast<uint8_t*>(data);
    // Rows come bottom first, with no padding whatever pack_alignment says. With width 2, channel
    // 2 of pixel (1, 1) lands at byte (1 * 2 + 1) * 3 + 2 = 11 with the value 40 + 7 + 180 = 227.
    // Larger sums wrap at 256.
    for (GLsizei y = 0; y < height; ++y)
        for (GLsizei x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) *out++ = fake_gl_pixel(x, y, c);  // tightly packed RGB
}
inline GLint APIENTRY uniform_location(GLuint, const GLchar* name)
{
    // The first request for a name appends it, and later requests find the same index. Every name
    // therefore gets a valid location, never the -1 that GL gives for an unknown uniform.
    std::vector<std::string>& names = fake_gl().uniform_names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<GLint>(i);
    names.push_back(name);
    return static_cast<GLint>(names.size() - 1);
}
inline void APIENTRY uniform1i(GLint location, GLint v) { fake_gl().ints[location] = v; }
// The location is ignored, so the latest glUniform4f call counts as the tint whichever uniform it
// was meant for.
inline void APIENTRY uniform4f(GLint, GLfloat a, GLfloat b, GLfloat c, GLfloat d)
{
    fake_gl().tint[0] = a;
    fake_gl().tint[1] = b;
    fake_gl().tint[2] = c;
    fake_gl().tint[3] = d;
}
inline void APIENTRY enable(GLenum cap) { fake_gl().enabled[cap] = true; }
inline void APIENTRY disable(GLenum cap) { fake_gl().enabled[cap] = false; }
inline void APIENTRY depth_mask(GLboolean flag) { fake_gl().depth_write = flag != 0; }
// The face argument is dropped: one mode holds for front and back.
inline void APIENTRY polygon_mode(GLenum, GLenum mode) { fake_gl().polygon_mode = mode; }
inline void APIENTRY bind_vertex_array(GLuint vao) { fake_gl().bound_vao = vao; }
inline void APIENTRY draw_arrays(GLenum mode, GLint first, GLsizei count)
{
    FakeGlRecord& r = fake_gl();
    // The values are listed in the field order of DrawCall, so a field added or moved there has to
    // be added or moved here too.
    DrawCall call{mode,
                  first,
                  count,
                  {},
                  {r.tint[0], r.tint[1], r.tint[2], r.tint[3]},
                  r.enabled[GL_BLEND],
                  r.enabled[GL_DEPTH_TEST],
                  r.enabled[GL_CULL_FACE],
                  r.depth_write,
                  r.enabled[GL_POLYGON_OFFSET_LINE],
                  r.polygon_mode,
                  r.current};
    // Turns locations back into names so tests need not know the indices. A uniform that was
    // looked up but never set is left out, not stored as 0: with names {"a", "b"} and only
    // location 1 set to 5, the draw holds {"b": 5}.
    for (size_t i = 0; i < r.uniform_names.size(); ++i)
        if (r.ints.count(static_cast<GLint>(i))) call.ints[r.uniform_names[i]] = r.ints[static_cast<GLint>(i)];
    r.draws.push_back(call);
}
// From here on the entries do nothing. There is one per parameter list, because a table pointer
// takes only a function of exactly its type; calls with equal parameters share one.
inline void APIENTRY ignore_u(GLuint) {}
inline void APIENTRY ignore_e(GLenum) {}
inline void APIENTRY ignore_ee(GLenum, GLenum) {}
inline void APIENTRY ignore_eu(GLenum, GLuint) {}
inline void APIENTRY ignore_b(GLbitfield) {}
inline void APIENTRY ignore_viewport(GLint, GLint, GLsizei, GLsizei) {}
inline void APIENTRY ignore_clear_colour(GLfloat, GLfloat, GLfloat, GLfloat) {}
inline void APIENTRY ignore_buffer(GLenum, GLsizeiptr, const void*, GLenum) {}
inline void APIENTRY ignore_matrix(GLint, GLsizei, GLboolean, const GLfloat*) {}
inline void APIENTRY ignore_offset(GLfloat, GLfloat) {}
}  // namespace fake_gl_entries

struct FakeGl {
    static void install()
    {
        // A fresh record restarts names, uniform locations and draw state, so nothing carries over
        // from an earlier test.
        fake_gl()                  = FakeGlRecord();
        // The table is emptied before it is filled, so an entry not set below stays null. Code
        // that starts to call another GL function needs an entry here first.
        GlApi                      = GlApiTable();
        GlApi.glGenTextures        = fake_gl_entries::gen_textures;
        GlApi.glDeleteTextures     = fake_gl_entries::delete_textures;
        GlApi.glBindTexture        = fake_gl_entries::bind_texture;
        GlApi.glTexParameteri      = fake_gl_entries::tex_parameter;
        GlApi.glTexImage2D         = fake_gl_entries::tex_image;
        GlApi.glGenerateMipmap     = fake_gl_entries::generate_mipmap;
        GlApi.glPixelStorei        = fake_gl_entries::pixel_store;
        GlApi.glReadPixels         = fake_gl_entries::read_pixels;
        GlApi.glGetUniformLocation = fake_gl_entries::uniform_location;
        GlApi.glUniform1i          = fake_gl_entries::uniform1i;
        GlApi.glUniform4f          = fake_gl_entries::uniform4f;
        GlApi.glEnable             = fake_gl_entries::enable;
        GlApi.glDisable            = fake_gl_entries::disable;
        GlApi.glDepthMask          = fake_gl_entries::depth_mask;
        GlApi.glPolygonMode        = fake_gl_entries::polygon_mode;
        GlApi.glBindVertexArray    = fake_gl_entries::bind_vertex_array;
        GlApi.glDrawArrays         = fake_gl_entries::draw_arrays;
        GlApi.glUseProgram         = fake_gl_entries::ignore_u;
        GlApi.glActiveTexture      = fake_gl_entries::ignore_e;
        GlApi.glCullFace           = fake_gl_entries::ignore_e;
        GlApi.glBlendFunc          = fake_gl_entries::ignore_ee;
        GlApi.glBindBuffer         = fake_gl_entries::ignore_eu;
        GlApi.glClear              = fake_gl_entries::ignore_b;
        GlApi.glViewport           = fake_gl_entries::ignore_viewport;
        GlApi.glClearColor         = fake_gl_entries::ignore_clear_colour;
        GlApi.glBufferData         = fake_gl_entries::ignore_buffer;
        GlApi.glUniformMatrix4fv   = fake_gl_entries::ignore_matrix;
        GlApi.glPolygonOffset      = fake_gl_entries::ignore_offset;
    }
    // Only the table is reset. The record can still be read until the next install().
    static void uninstall() { GlApi = GlApiTable(); }
};
