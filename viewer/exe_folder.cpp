// exe_folder.cpp - get_exe_folder: the running program's folder, from SDL's
// base path (UTF-8; needs no SDL_Init), else the current folder.

#include "exe_folder.h"

#include <SDL.h>

#include <system_error>

std::filesystem::path get_exe_folder() {
    std::filesystem::path folder;
    char* base = SDL_GetBasePath();
    if (base) {
        folder = std::filesystem::u8path(base);
    } else {
        std::error_code ec;
        folder = std::filesystem::current_path(ec);
        if (ec)
            folder.clear();
    }
    SDL_free(base);
    return folder;
}
