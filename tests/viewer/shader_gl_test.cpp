// shader_gl_test.cpp - the renderer's shader programs in a real OpenGL 3.3
// core context: each source compiles, each pair links through
// build_shader_program, and the uniforms and attributes the draw code feeds
// are live in the linked program.

#include "viewer/gl_api.h"
#include "viewer/renderer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GetProgramiv      = void(APIENTRY*)(GLuint, GLenum, GLint*);
using GetProgramInfoLog = void(APIENTRY*)(GLuint, GLsizei, GLsizei*, GLchar*);
using GetAttribLocation = GLint(APIENTRY*)(GLuint, const GLchar*);
using DeleteObject      = void(APIENTRY*)(GLuint);

// The location is the exact slot expected in the linked program, because vertex data is fed by
// slot number and not by name.
struct Attribute {
    const char* name;
    GLint location;
};

// The shader sources are held as addresses of the renderer's global pointers and are dereferenced
// in the test loop.
struct ProgramCase {
    const char* name;
    const char* const* vertex;
    const char* const* fragment;
    std::vector<const char*> uniforms;
    std::vector<Attribute> attributes;
};

// Holds a hidden window with a live context for each test. GoogleTest runs TearDown even after a
// fatal failure in SetUp, so the handles start as null and are checked before they are released.
class ShaderGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // SDL reads these attributes when it creates the window and the context, so they have to
        // be set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("shaders", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 16, 16,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // Creating the context also makes it current, which the function lookups below depend on.
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        ASSERT_TRUE(load_gl_api([](const char* name) { return SDL_GL_GetProcAddress(name); }));
        // The test looks up these five functions itself and does not go through GlApi. A null
        // result fails in SetUp, before a test could call it.
        get_programiv       = reinterpret_cast<GetProgramiv>(SDL_GL_GetProcAddress("glGetProgramiv"));
        get_program_log     = reinterpret_cast<GetProgramInfoLog>(SDL_GL_GetProcAddress("glGetProgramInfoLog"));
        get_attrib_location = reinterpret_cast<GetAttribLocation>(SDL_GL_GetProcAddress("glGetAttribLocation"));
        delete_shader       = reinterpret_cast<DeleteObject>(SDL_GL_GetProcAddress("glDeleteShader"));
        delete_program      = reinterpret_cast<DeleteObject>(SDL_GL_GetProcAddress("glDeleteProgram"));
        ASSERT_NE(get_programiv, nullptr);
        ASSERT_NE(get_program_log, nullptr);
        ASSERT_NE(get_attrib_location, nullptr);
        ASSERT_NE(delete_shader, nullptr);
        ASSERT_NE(delete_program, nullptr);
    }
    void TearDown() override
    {
        // The table is emptied first, so no pointer loaded for this context stays in the global
        // after the context is gone. The context then goes before its window, and SDL last.
        GlApi = GlApiTable();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // The compile log of `source` as a shader of `type`; empty and `ok` true when it compiled.
    std::string compile(GLenum type, const char* source, bool& ok)
    {
        const GLuint shader = GlApi.glCreateShader(type);
        // A null length array tells GL that the source is terminated by a zero.
        GlApi.glShaderSource(shader, 1, &source, nullptr);
        GlApi.glCompileShader(shader);
        GLint status = 0;
        GlApi.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
        // Zero-filled, so the result is a valid string even if GL writes nothing. A log longer
        // than the buffer is cut off.
        char log[2048] = {};
        GlApi.glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        // Status and log have been read by now. The shader is not needed for linking, because
        // build_shader_program takes the source text and not this object.
        delete_shader(shader);
        ok = status != 0;
        return log;
    }

    SDL_Window* window                    = nullptr;
    SDL_GLContext context                 = nullptr;
    GetProgramiv get_programiv            = nullptr;
    GetProgramInfoLog get_program_log     = nullptr;
    GetAttribLocation get_attrib_location = nullptr;
    DeleteObject delete_shader            = nullptr;
    DeleteObject delete_program           = nullptr;
};

TEST_F(ShaderGl, ProgramsCompileLinkAndExposeWhatTheDrawCodeSets)
{
    // The uniforms are listed by name alone because their locations are up to the linker; the
    // attributes need fixed ones.
    const ProgramCase cases[] = {
        {"mesh",
         &MESH_VERTEX_SHADER,
         &MESH_FRAGMENT_SHADER,
         {"uMVP", "uTex", "uUseTex", "uShade", "uMasked", "uFull", "uTint"},
         {{"aPos", 0}, {"aNrm", 1}, {"aUV", 2}}},
        {"line", &LINE_VERTEX_SHADER, &LINE_FRAGMENT_SHADER, {"uMVP"}, {{"aPos", 0}, {"aCol", 1}}},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok         = false;
        // Compiling each stage separately first puts the compiler's own message into the test
        // output; a failed build alone would just give program 0.
        std::string log = compile(GL_VERTEX_SHADER, *c.vertex, ok);
        EXPECT_TRUE(ok) << log;
        log = compile(GL_FRAGMENT_SHADER, *c.fragment, ok);
        EXPECT_TRUE(ok) << log;

        const GLuint program = build_shader_program(*c.vertex, *c.fragment);
        ASSERT_NE(program, 0u);
        GLint linked = 0;
        get_programiv(program, GL_LINK_STATUS, &linked);
        char link_log[2048] = {};
        get_program_log(program, sizeof link_log, nullptr, link_log);
        EXPECT_NE(linked, 0) << link_log;
        // A linker may drop a uniform that does not affect the output, and its location is then
        // -1. The check therefore shows that the name is really used, not merely declared.
        for (const char* uniform : c.uniforms) EXPECT_GE(GlApi.glGetUniformLocation(program, uniform), 0) << uniform;
        for (const Attribute& a : c.attributes) EXPECT_EQ(get_attrib_location(program, a.name), a.location) << a.name;
        delete_program(program);
    }
}

}  // namespace
