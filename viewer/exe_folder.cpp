// exe_folder.cpp - get_exe_folder: the running program's folder, from SDL's
// base path (UTF-8; needs no SDL_Init), else the current folder.

#include "exe_folder.h"

#include "base/game_root.h"

#include <SDL.h>

std::filesystem::path get_exe_folder() {
    return program_folder(SDL_GetBasePath, SDL_free);
}
