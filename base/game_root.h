// game_root.h - where the programs look for themselves and for the game data.
//
// Entry points:
//   program_folder        the running program's folder, from the platform's
//                         base-path query that the caller passes in
//   game_root_candidates  the folders that may be the game root
//                         (game/brakmar2/linux), in the order they are tried
//
// The player takes the base path from SDL (SDL_GetBasePath, SDL_free), the
// viewer the same text from the system; the query is passed in so that this
// library needs no SDL.
#pragma once

#include <filesystem>
#include <vector>

// UTF-8 text of the program's folder, or null; the text is freed with the
// matching release function.
typedef char* (*BasePathQuery)();
typedef void (*BasePathRelease)(void* text);

// base_path()'s text as a UTF-8 path (SDL's ends with a separator); when it
// gives none, the current folder; when that fails too, an empty path. Keeps
// nothing: every call asks again.
std::filesystem::path program_folder(BasePathQuery base_path, BasePathRelease release);

// With a given folder G (not empty): G, G/brakmar2/linux, G/game/brakmar2/linux.
// Then game/brakmar2/linux under the program folder, under program/".." and
// program/".."/".." (joined as names, not resolved), and under each of
// more_bases in order.
std::vector<std::filesystem::path> game_root_candidates(const std::filesystem::path& given,
                                                        const std::filesystem::path& program,
                                                        const std::vector<std::filesystem::path>& more_bases);
