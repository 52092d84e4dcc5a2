// startup.h - the pieces of the player's start-up: game-folder discovery,
// settings and language, the font's character map, the track scan and the
// command line.
//
// Entry points: find_game_folder, settings_base_for, load_settings, load_cp932_map,
// scan_available_tracks, parse_command_line, show_game_not_found.
#pragma once

#include "player/player_globals.h"

#include <filesystem>
#include <string>
#include <vector>

// The folders that might be the game folder, in the order they are tried.
std::vector<std::filesystem::path> game_folder_candidates(int argc, char** argv);

// Sets player.game_folder to the first candidate holding kelvo/bmp,
// normalised; false when there is none (or normalisation failed).
bool find_game_folder(int argc, char** argv);

// The settings base folder when the program folder holds no brakmar2.ini:
// the folder that holds game/brakmar2/linux when the game folder ends in
// those three components, else the folder that holds the game folder.
std::filesystem::path settings_base_for(const std::filesystem::path& game_folder);

// Chooses base_folder, reads brakmar2.ini ("language") and sets lang_folder.
// Settings and character map are opened only when they are regular files.
void load_settings();

// Reads kelvo/qzt/font/cp932.map (language override first) into cp932_map.
void load_cp932_map();

// available_tracks = the TRACK_TABLE rows whose file is a regular file.
void scan_available_tracks();

struct CommandLine {
    bool do_export   = false;  // "--export" seen
    bool export_flac = false;  // its argument is exactly "flac"
    bool has_shot    = false;  // "--shot" seen (the last one wins)
    std::string shot_path;
};

// Options are looked for in argv[1] .. argv[argc - 2] only.
CommandLine parse_command_line(int argc, char** argv);

// The error box for missing game files; the text also goes to stderr when the
// box cannot be shown (no display).
void show_game_not_found();
