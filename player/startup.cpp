// startup.cpp - game-folder discovery, settings and language, the font's
// character map, the track scan and the command line.
//
// Index:
//   [SECTION] Game folder
//   [SECTION] Settings
//   [SECTION] Character map
//   [SECTION] Tracks
//   [SECTION] Command line
#include "player/startup.h"

#include "base/files.h"
#include "base/game_root.h"
#include "base/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

//-----------------------------------------------------------------------------
// [SECTION] Game folder
//-----------------------------------------------------------------------------

std::vector<fs::path> game_folder_candidates(int argc, char** argv)
{
    fs::path given;  // the first word, when it is UTF-8 text
    if (argc > 1 && argv[1] && argv[1][0] && is_valid_utf8(argv[1])) given = fs::u8path(argv[1]);
    const fs::path program = get_program_folder();
    std::vector<fs::path> more;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec && !cwd.empty()) more.push_back(cwd);  // left out when the query fails
    return game_root_candidates(given, program, more);
}

bool find_game_folder(int argc, char** argv)
{
    player.game_folder.clear();
    for (const fs::path& candidate : game_folder_candidates(argc, argv)) {
        if (!path_is_directory(candidate / "kelvo" / "bmp")) continue;
        std::error_code ec;
        fs::path folder = fs::weakly_canonical(candidate, ec);
        if (ec) folder.clear();
        // No trailing separator, so that parent_path walks whole folders.
        while (!folder.empty() && !folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
        player.game_folder = folder;
        return !folder.empty();
    }
    return false;
}

void show_game_not_found()
{
    static const char TITLE[] = "Brakmar music player";
    static const char TEXT[]  = "The game files were not found.\nBuild the game first (build.bat), or pass the game "
                                "folder on the command line.";
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, TITLE, TEXT, nullptr) != 0)
        std::fprintf(stderr, "%s: %s\n", TITLE, TEXT);
}

//-----------------------------------------------------------------------------
// [SECTION] Settings
//-----------------------------------------------------------------------------

// Any kind of entry counts (a dangling link too); a failed query counts as absent.
static bool entry_exists(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && fs::exists(status);
}

// True when text can only be one folder name: not empty, not "." or "..",
// no separator. The language names its folder inside lang and nothing else.
static bool is_one_folder_name(const std::string& text)
{
    return !text.empty() && text != "." && text != ".." && text.find_first_of("/\\") == std::string::npos;
}

fs::path settings_base_for(const fs::path& game_folder)
{
    const fs::path linux_parent   = game_folder.parent_path();
    const fs::path brakmar_parent = linux_parent.parent_path();
    if (game_folder.filename() == "linux" && linux_parent.filename() == "brakmar2" &&
        brakmar_parent.filename() == "game")
        return brakmar_parent.parent_path();
    return linux_parent;
}

void load_settings()
{
    if (player.base_folder.empty() || !entry_exists(player.base_folder / "brakmar2.ini"))
        player.base_folder = settings_base_for(player.game_folder);

    if (std::FILE* file = open_regular_file(player.base_folder / "brakmar2.ini", "r")) {
        char line[256];  // pieces of at most 255 bytes
        while (std::fgets(line, sizeof line, file)) {
            char key[64], value[64];
            if (std::sscanf(line, " %63[^= ] = %63s", key, value) == 2 && std::strcmp(key, "language") == 0)
                player.language = value;
        }
        std::fclose(file);
    }

    player.lang_folder.clear();
    if (!is_one_folder_name(player.language)) return;
    const fs::path lang = player.base_folder / "lang" / fs::u8path(player.language);
    if (path_is_directory(lang)) player.lang_folder = lang;
}

//-----------------------------------------------------------------------------
// [SECTION] Character map
//-----------------------------------------------------------------------------

// One "%x" field: optional white space, sign and "0x", then hex digits.
// Overflow saturates instead of being undefined.
static bool scan_hex(const char*& p, uint32_t& value)
{
    char* end                  = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 16);
    if (end == p) return false;
    p     = end;
    value = static_cast<uint32_t>(v);
    return true;
}

void load_cp932_map()
{
    std::FILE* file = open_regular_file(resolve_asset_path("kelvo/qzt/font/cp932.map"), "r");
    if (!file) return;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (line[0] != '0') continue;
        const char* p = line;
        uint32_t code = 0, point = 0;
        if (!scan_hex(p, code) || !scan_hex(p, point)) continue;
        player.cp932_map.emplace(point, static_cast<uint16_t>(code));  // the first mapping of a code point wins
    }
    std::fclose(file);
}

//-----------------------------------------------------------------------------
// [SECTION] Tracks
//-----------------------------------------------------------------------------

void scan_available_tracks()
{
    player.available_tracks.clear();
    for (int32_t r = 0; r < TRACK_COUNT; r++)
        if (path_is_regular_file(player.game_folder / fs::u8path(TRACK_TABLE[r].path)))
            player.available_tracks.push_back(r);
}

//-----------------------------------------------------------------------------
// [SECTION] Command line
//-----------------------------------------------------------------------------

CommandLine parse_command_line(int argc, char** argv)
{
    CommandLine cl;
    for (int i = 1; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "--export") == 0) {
            cl.do_export   = true;
            cl.export_flac = std::strcmp(argv[i + 1], "flac") == 0;
            break;
        }
    }
    if (!cl.do_export) {
        for (int i = 1; i + 1 < argc; i++) {
            if (std::strcmp(argv[i], "--shot") == 0) {
                cl.has_shot  = true;
                cl.shot_path = argv[i + 1];
            }
        }
    }
    return cl;
}
