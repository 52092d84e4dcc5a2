// Placeholder: replaced by the windowed road.
#include "window.h"
#include <cstdio>
int run_windowed(const ViewerOptions&, const std::filesystem::path&) { std::fprintf(stderr, "the window is not built yet\n"); return 1; }
