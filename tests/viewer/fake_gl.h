// fake_gl.h - a stand-in for the few GlApi entries that texture upload,
// texture filters and screenshots call, so those run without a GL context.
// The fake records what it was asked and fills read-backs with a known pattern.
//
// Entry points: FakeGl::install() (fills GlApi, clears the record),
// FakeGl::uninstall() (GlApi back to all null), fake_gl_pixel(x, y, c).
#pragma once

#include "viewer/gl_api.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct FakeGlRecord {
    GLuint next_name = 1;
    std::vector<GLuint> generated;
    std::vector<GLuint> deleted;
    std::vector<GLuint> bound;
    std::map<std::pair<GLuint, GLenum>, GLint> parameters;  // (texture, pname) -> value
    GLuint current = 0;
    int read_pixel_calls = 0;
    GLint pack_alignment = 4;
};

inline FakeGlRecord& fake_gl() { static FakeGlRecord record; return record; }

// Value of channel c of the pixel (x, y) that glReadPixels hands back, y from the bottom row.
inline uint8_t fake_gl_pixel(int x, int y, int c) { return static_cast<uint8_t>(x * 40 + y * 7 + c * 90); }

namespace fake_gl_entries {
inline void APIENTRY gen_textures(GLsizei n, GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i) { names[i] = fake_gl().next_name++; fake_gl().generated.push_back(names[i]); }
}
inline void APIENTRY delete_textures(GLsizei n, const GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i) fake_gl().deleted.push_back(names[i]);
}
inline void APIENTRY bind_texture(GLenum, GLuint name) { fake_gl().current = name; fake_gl().bound.push_back(name); }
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
    ++fake_gl().read_pixel_calls;
    uint8_t* out = static_cast<uint8_t*>(data);
    for (GLsizei y = 0; y < height; ++y)
        for (GLsizei x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) *out++ = fake_gl_pixel(x, y, c);  // tightly packed RGB
}
}  // namespace fake_gl_entries

struct FakeGl {
    static void install()
    {
        fake_gl() = FakeGlRecord();
        GlApi = GlApiTable();
        GlApi.glGenTextures = fake_gl_entries::gen_textures;
        GlApi.glDeleteTextures = fake_gl_entries::delete_textures;
        GlApi.glBindTexture = fake_gl_entries::bind_texture;
        GlApi.glTexParameteri = fake_gl_entries::tex_parameter;
        GlApi.glTexImage2D = fake_gl_entries::tex_image;
        GlApi.glGenerateMipmap = fake_gl_entries::generate_mipmap;
        GlApi.glPixelStorei = fake_gl_entries::pixel_store;
        GlApi.glReadPixels = fake_gl_entries::read_pixels;
    }
    static void uninstall() { GlApi = GlApiTable(); }
};
