// player_game.h - temporary synthetic game folders for the music player:
// <tmp>/game/brakmar2/linux with kelvo/bmp, track files at table paths, menu
// sounds, a settings file and a character map; plus a runner for programs
// (the player, lame, flac, ffmpeg, ...) that captures their output.
//
// Entry points: make_player_game, place_player_file, place_menu_sounds,
// write_text_file, read_text_file, run_program, run_shell,
// make_fifo, check_in_child;
// TempPlayerGame removes its folder when it ends.
#pragma once

#include "tests/common/command.h"  // shell_quote

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PlayerGame {
    std::string temp_dir;  // the temporary folder
    std::string root;      // temp_dir + "/game/brakmar2/linux"
};

// Creates a temp folder holding game/brakmar2/linux/kelvo/bmp.
bool make_player_game(PlayerGame& game);

// Writes bytes at root/relative (folders created); the full path or "".
std::string place_player_file(const PlayerGame& game, const std::string& relative, const std::vector<uint8_t>& bytes);

// The four menu sounds the player uses ("next2.wav", "over3.wav",
// "cancel.wav", "reg_ok.wav") as short 22050 Hz mono WAV files under
// root/kelvo/sound/menu (or below `folder` when given).
bool place_menu_sounds(const std::string& folder);

bool write_text_file(const std::string& path, const std::string& text);  // folders created
std::string read_text_file(const std::string& path);                     // "" when missing
std::vector<uint8_t> read_binary_file(const std::string& path);

struct ProgramRun {
    int status = -1;     // exit status, -1 when it did not exit normally
    std::string out;     // standard output
    std::string err;     // standard error
    long peak_kib = -1;  // peak resident memory of the program (GNU time's %M), KiB
};

// Runs exe with args in folder cwd (or the current folder when empty), with
// the extra environment assignments ("NAME=value") and no standard input.
// The program runs under /usr/bin/time, which gives its peak memory.
ProgramRun run_program(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd = "",
                       const std::vector<std::string>& env = {});

// Runs a shell command line; its exit status (-1 when it did not exit).
int run_shell(const std::string& command);

// A FIFO at path (folders created); false when it cannot be made.
bool make_fifo(const std::string& path);

// Runs check in a forked child that an alarm ends after `seconds` (a guard
// against a call that blocks for ever, not a timing test): true when check
// returned true in the child.
bool check_in_child(const std::function<bool()>& check, unsigned seconds = 60);

struct TempPlayerGame {
    PlayerGame game;
    bool ok = false;
    TempPlayerGame() { ok = make_player_game(game); }
    ~TempPlayerGame();
    TempPlayerGame(const TempPlayerGame&)            = delete;
    TempPlayerGame& operator=(const TempPlayerGame&) = delete;
    const std::string& root() const { return game.root; }
    const std::string& dir() const { return game.temp_dir; }
};
