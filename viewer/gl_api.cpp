// gl_api.cpp - fills GlApi from the current OpenGL context.
//
// Entry point: load_gl_api. The names are looked up in a fixed order; five
// of them must merely exist and have no entry in the table.
#include "gl_api.h"

#include <cstddef>
#include <cstring>

GlApiTable GlApi = {};

namespace {

struct GlName {
    const char* name;
    size_t offset;  // of the entry in GlApiTable; NO_ENTRY for names that must only exist
};

constexpr size_t NO_ENTRY = ~static_cast<size_t>(0);
static_assert(sizeof(void*) == sizeof(GlApi.glClear), "entries are stored through void*");

#define GL_ENTRY(n)                                                                                                    \
    {                                                                                                                  \
#n, offsetof(GlApiTable, n)                                                                                    \
    }
#define GL_EXISTS(n)                                                                                                   \
    {                                                                                                                  \
#n, NO_ENTRY                                                                                                   \
    }

const GlName GL_NAMES[] = {
    GL_ENTRY(glGenVertexArrays),
    GL_ENTRY(glBindVertexArray),
    GL_EXISTS(glDeleteVertexArrays),
    GL_ENTRY(glGenBuffers),
    GL_ENTRY(glBindBuffer),
    GL_ENTRY(glBufferData),
    GL_EXISTS(glDeleteBuffers),
    GL_ENTRY(glEnableVertexAttribArray),
    GL_ENTRY(glVertexAttribPointer),
    GL_ENTRY(glCreateShader),
    GL_ENTRY(glShaderSource),
    GL_ENTRY(glCompileShader),
    GL_ENTRY(glGetShaderiv),
    GL_ENTRY(glGetShaderInfoLog),
    GL_ENTRY(glCreateProgram),
    GL_ENTRY(glAttachShader),
    GL_ENTRY(glLinkProgram),
    GL_ENTRY(glUseProgram),
    GL_ENTRY(glGetUniformLocation),
    GL_ENTRY(glUniformMatrix4fv),
    GL_ENTRY(glUniform1i),
    GL_EXISTS(glUniform1f),
    GL_EXISTS(glUniform3f),
    GL_ENTRY(glUniform4f),
    GL_ENTRY(glGenTextures),
    GL_ENTRY(glBindTexture),
    GL_ENTRY(glDeleteTextures),
    GL_ENTRY(glTexImage2D),
    GL_ENTRY(glTexParameteri),
    GL_ENTRY(glGenerateMipmap),
    GL_ENTRY(glActiveTexture),
    GL_ENTRY(glViewport),
    GL_ENTRY(glClearColor),
    GL_ENTRY(glClear),
    GL_ENTRY(glEnable),
    GL_ENTRY(glDisable),
    GL_ENTRY(glBlendFunc),
    GL_ENTRY(glDepthMask),
    GL_ENTRY(glDrawArrays),
    GL_ENTRY(glPolygonMode),
    GL_ENTRY(glReadPixels),
    GL_EXISTS(glLineWidth),
    GL_ENTRY(glPixelStorei),
    GL_ENTRY(glCullFace),
    GL_ENTRY(glPolygonOffset),  // OpenGL 1.1, present in every 3.3 context
};

#undef GL_ENTRY
#undef GL_EXISTS

}  // namespace

bool load_gl_api(GlLookup lookup)
{
    bool all_found = true;
    for (const GlName& entry : GL_NAMES) {
        void* address = lookup(entry.name);
        if (address == nullptr) all_found = false;
        if (entry.offset != NO_ENTRY)  // function and object pointers share a size on every target
            std::memcpy(reinterpret_cast<char*>(&GlApi) + entry.offset, &address, sizeof address);
    }
    return all_found;
}
