// window_module.h - run_window_road: the windowed road, reached from main.
// Where the window code is built as a module of its own (Linux), it is
// loaded here, so a headless run never maps SDL, Dear ImGui, GL and the
// libraries they bring in; elsewhere run_windowed is called directly.
#pragma once

#include "options.h"

#include <filesystem>

// Returns the exit status (1, with a line on standard error, when the module
// cannot be loaded).
int run_window_road(const ViewerOptions& options, const std::filesystem::path& root);

// Name of the module's one entry: int (const ViewerOptions*, const path*).
#define BRAKMAR_WINDOW_ENTRY "brakmar_run_windowed"
