// window_entry.cpp - the window module's one exported entry
// (BRAKMAR_WINDOW_ENTRY), which run_window_road finds by name.

#include "window.h"
#include "window_module.h"

extern "C" __attribute__((visibility("default"))) int brakmar_run_windowed(const ViewerOptions* options,
                                                                           const std::filesystem::path* root)
{
    return run_windowed(*options, *root);
}
