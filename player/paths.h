// paths.h - the player's path helpers: where assets, tracks and exports are,
// and file-system queries that never fail loudly.
//
// Entry points: resolve_asset_path, get_program_folder, get_music_folder,
// track_file_path, path_is_regular_file, path_is_directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The file to open for a front-end asset (UTF-8, '/' separators, relative to
// the game folder): lang_folder/relative when that is a regular file, else
// game_folder/relative (not tested for existence).
std::string resolve_asset_path(const std::string& relative);

// SDL_GetBasePath as a UTF-8 path (ends with a separator); else the current
// folder; else empty.
std::filesystem::path get_program_folder();

// base_folder/"music", created with its parents first (failure ignored).
std::filesystem::path get_music_folder();

// The file of available_tracks[index] under game_folder (index is checked by
// the caller).
std::filesystem::path track_file_path(int32_t index);

// File-system queries that never fail loudly: a failed query counts as "no".
bool path_is_regular_file(const std::filesystem::path& path);
bool path_is_directory(const std::filesystem::path& path);
