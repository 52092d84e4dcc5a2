// paths.cpp - the player's path helpers (resolve_asset_path,
// get_program_folder, get_music_folder, track_file_path) and the quiet
// file-system queries.
#include "player/paths.h"

#include "player/player_globals.h"

#include "base/game_root.h"

#include <SDL.h>

#include <system_error>

namespace fs = std::filesystem;

// The error_code overload makes a failed query return false instead of throwing. Symbolic links
// are followed.
bool path_is_regular_file(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);  // a failed query counts as "no"
}

bool path_is_directory(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string resolve_asset_path(const std::string& relative)
{
    const fs::path rel = fs::u8path(relative);
    // An empty folder is skipped, since joining it would leave a path relative to the current
    // directory.
    if (!player.lang_folder.empty()) {
        fs::path candidate = player.lang_folder / rel;
        if (path_is_regular_file(candidate)) return candidate.string();
    }
    return (player.game_folder / rel).string();
}

fs::path get_program_folder() { return program_folder(SDL_GetBasePath, SDL_free); }

fs::path get_music_folder()
{
    fs::path folder = player.base_folder / "music";
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure is ignored
    return folder;
}

fs::path track_file_path(int32_t index)
{
    // The index counts available tracks, not table rows: if available_tracks held 0, 3, 5, index 1
    // would give table row 3.
    const TrackEntry& row = TRACK_TABLE[player.available_tracks[static_cast<size_t>(index)]];
    return player.game_folder / fs::u8path(row.path);
}
