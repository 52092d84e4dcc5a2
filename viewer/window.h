// window.h - the windowed road: SDL, OpenGL 3.3 core, Dear ImGui, the
// one-frame shot and the interactive frame loop.
#pragma once

#include "options.h"

#include <filesystem>

// Returns the exit status.
int run_windowed(const ViewerOptions& options, const std::filesystem::path& root);
