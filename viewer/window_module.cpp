// window_module.cpp - run_window_road: loads the window module beside the
// program (BRAKMAR_WINDOW_MODULE names its file) and calls its entry, or
// calls run_windowed when the window code is linked into the program.

#include "window_module.h"

#ifdef BRAKMAR_WINDOW_MODULE
#include "exe_folder.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

using WindowEntry = int (*)(const ViewerOptions*, const std::filesystem::path*);

int run_window_road(const ViewerOptions& options, const std::filesystem::path& root)
{
    const std::string file = (get_exe_folder() / BRAKMAR_WINDOW_MODULE).string();
    void* module           = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry            = module ? dlsym(module, BRAKMAR_WINDOW_ENTRY) : nullptr;
    if (!entry) {
        const char* why = dlerror();
        std::fprintf(stderr, "cannot load the window module %s: %s\n", file.c_str(), why ? why : "no entry");
        return 1;
    }
    return reinterpret_cast<WindowEntry>(entry)(&options, &root);  // the module stays loaded until exit
}
#else
#include "window.h"

int run_window_road(const ViewerOptions& options, const std::filesystem::path& root)
{
    return run_windowed(options, root);
}
#endif
