// game_root.cpp - program_folder and game_root_candidates (see game_root.h).
#include "base/game_root.h"

#include <system_error>

namespace fs = std::filesystem;

// Finds the program's folder, falling back to the current one, and lists the places under it and
// under other bases where game data may lie.
fs::path program_folder(BasePathQuery base_path, BasePathRelease release)
{
    fs::path folder;
    char* text = base_path();
    if (text) {
        folder = fs::u8path(text);
    } else {
        std::error_code ec;
        folder = fs::current_path(ec);
        if (ec) folder.clear();
    }
    // Runs for a null text too, so the release function passed in must accept null; folder holds
    // its own copy by now.
    release(text);
    return folder;
}

static void add_game_root(std::vector<fs::path>& list, const fs::path& base)
{
    list.push_back(base / "game" / "brakmar2" / "linux");
}

std::vector<fs::path> game_root_candidates(const fs::path& given, const fs::path& program,
                                           const std::vector<fs::path>& more_bases)
{
    std::vector<fs::path> list;
    if (!given.empty()) {
        list.push_back(given);
        list.push_back(given / "brakmar2" / "linux");
        add_game_root(list, given);
    }
    // An empty program path still yields candidates, relative to the current folder:
    // game/brakmar2/linux, then ../game/brakmar2/linux.
    add_game_root(list, program);
    add_game_root(list, program / "..");
    add_game_root(list, program / ".." / "..");
    for (const fs::path& base : more_bases) add_game_root(list, base);
    return list;
}
