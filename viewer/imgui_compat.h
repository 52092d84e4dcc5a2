// imgui_compat.h - the few places where Dear ImGui 1.86 (Debian's libimgui)
// and 1.91.5 differ, kept in one header so the rest of the viewer reads the same
// against either version.
//
// - the SDL2 back-end header was renamed from imgui_impl_sdl.h to imgui_impl_sdl2.h in 1.89;
// - ImTextureID is a pointer in 1.86 and a 64-bit integer from 1.91.4.
#pragma once

#include <imgui.h>

#include <cstdint>

#if IMGUI_VERSION_NUM >= 18900
#include "backends/imgui_impl_sdl2.h"
#else
#include "backends/imgui_impl_sdl.h"
#endif
#include "backends/imgui_impl_opengl3.h"

// A GL texture name as Dear ImGui's texture identifier (the OpenGL 3 back-end's convention).
inline ImTextureID texture_id_from_gl(uint32_t gl_name)
{
#if IMGUI_VERSION_NUM >= 19140
    return static_cast<ImTextureID>(gl_name);
#else
    return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(gl_name));
#endif
}
