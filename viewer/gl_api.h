// gl_api.h - GlApi, the process-wide table of the OpenGL 3.3 core entry points
// that the viewer's own code calls (the Dear ImGui OpenGL 3 back-end loads
// its own).
//
// Entry point: load_gl_api, called once right after the context exists.
// Every entry is null until then; drawing code may test an entry for null
// where it can run without a context (tests).
#pragma once

#include <SDL_opengl.h>  // GL types and constants; no prototypes are called

#ifndef APIENTRY
#define APIENTRY
#endif

struct GlApiTable {
    void(APIENTRY* glGenVertexArrays)(GLsizei n, GLuint* arrays);
    void(APIENTRY* glBindVertexArray)(GLuint array);
    void(APIENTRY* glGenBuffers)(GLsizei n, GLuint* buffers);
    void(APIENTRY* glBindBuffer)(GLenum target, GLuint buffer);
    void(APIENTRY* glBufferData)(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
    void(APIENTRY* glEnableVertexAttribArray)(GLuint index);
    void(APIENTRY* glVertexAttribPointer)(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                          const void* pointer);
    GLuint(APIENTRY* glCreateShader)(GLenum type);
    void(APIENTRY* glShaderSource)(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths);
    void(APIENTRY* glCompileShader)(GLuint shader);
    void(APIENTRY* glGetShaderiv)(GLuint shader, GLenum pname, GLint* params);
    void(APIENTRY* glGetShaderInfoLog)(GLuint shader, GLsizei size, GLsizei* length, GLchar* log);
    GLuint(APIENTRY* glCreateProgram)();
    void(APIENTRY* glAttachShader)(GLuint program, GLuint shader);
    void(APIENTRY* glLinkProgram)(GLuint program);
    void(APIENTRY* glUseProgram)(GLuint program);
    GLint(APIENTRY* glGetUniformLocation)(GLuint program, const GLchar* name);
    void(APIENTRY* glUniformMatrix4fv)(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
    void(APIENTRY* glUniform1i)(GLint location, GLint v0);
    void(APIENTRY* glUniform4f)(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3);
    void(APIENTRY* glGenTextures)(GLsizei n, GLuint* textures);
    void(APIENTRY* glBindTexture)(GLenum target, GLuint texture);
    void(APIENTRY* glDeleteTextures)(GLsizei n, const GLuint* textures);
    void(APIENTRY* glTexImage2D)(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                                 GLint border, GLenum format, GLenum type, const void* pixels);
    void(APIENTRY* glTexParameteri)(GLenum target, GLenum pname, GLint param);
    void(APIENTRY* glGenerateMipmap)(GLenum target);
    void(APIENTRY* glActiveTexture)(GLenum texture);
    void(APIENTRY* glViewport)(GLint x, GLint y, GLsizei width, GLsizei height);
    void(APIENTRY* glClearColor)(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void(APIENTRY* glClear)(GLbitfield mask);
    void(APIENTRY* glEnable)(GLenum cap);
    void(APIENTRY* glDisable)(GLenum cap);
    void(APIENTRY* glBlendFunc)(GLenum sfactor, GLenum dfactor);
    void(APIENTRY* glDepthMask)(GLboolean flag);
    void(APIENTRY* glDrawArrays)(GLenum mode, GLint first, GLsizei count);
    void(APIENTRY* glPolygonMode)(GLenum face, GLenum mode);
    void(APIENTRY* glReadPixels)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                 void* pixels);
    void(APIENTRY* glPixelStorei)(GLenum pname, GLint param);
    void(APIENTRY* glCullFace)(GLenum mode);
    void(APIENTRY* glPolygonOffset)(GLfloat factor, GLfloat units);  // lifts the wireframe over the fill
};

extern GlApiTable GlApi;

// Function that resolves one name in the current context (SDL_GL_GetProcAddress).
using GlLookup = void* (*)(const char* name);

// Looks up every required name in order, filling GlApi as it goes; all are
// looked up before any is tested. False when any lookup gave null.
bool load_gl_api(GlLookup lookup);
