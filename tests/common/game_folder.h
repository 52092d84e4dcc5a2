// game_folder.h - temporary synthetic game folders for tests:
// <tmp>/game/brakmar2/linux/{tarnhold,quellmark,ferrowind}/models, with model
// files (written by studio_writer) and any other files placed at paths
// relative to the game root.
//
// Entry points: make_temp_dir, remove_temp_dir, make_game_folder,
// place_model, place_file; TempGameFolder removes its folder when it ends.
#pragma once

#include "tests/common/studio_writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct GameFolder {
    std::string temp_dir;  // the temporary folder (remove it with remove_temp_dir)
    std::string root;      // temp_dir + "/game/brakmar2/linux"
};

// A new empty folder under the system's temp folder; "" on failure.
std::string make_temp_dir(const std::string& prefix = "brakmar_test");
// Removes a folder and everything in it; quietly does nothing for "".
void remove_temp_dir(const std::string& dir);

// Creates a temp folder with the game root and the three models folders
// (and quellmark/tex when with_tex_folder). False when a folder cannot be made.
bool make_game_folder(GameFolder& folder, bool with_tex_folder = false);

// Writes the model (with its companions) at root/relative_path, creating
// folders; returns the full path, or "" on failure.
std::string place_model(const GameFolder& folder, const std::string& relative_path, const StudioDesc& desc);
// Writes bytes at root/relative_path, creating folders; returns the full
// path, or "" on failure.
std::string place_file(const GameFolder& folder, const std::string& relative_path, const std::vector<uint8_t>& bytes);

// Owns a game folder for one test: made on construction, removed at the end.
struct TempGameFolder {
    GameFolder folder;
    bool ok = false;
    explicit TempGameFolder(bool with_tex_folder = false) { ok = make_game_folder(folder, with_tex_folder); }
    ~TempGameFolder() { remove_temp_dir(folder.temp_dir); }
    TempGameFolder(const TempGameFolder&)            = delete;
    TempGameFolder& operator=(const TempGameFolder&) = delete;
    const std::string& root() const { return folder.root; }
    std::string model(const std::string& relative_path, const StudioDesc& desc) const
    {
        return place_model(folder, relative_path, desc);
    }
    std::string file(const std::string& relative_path, const std::vector<uint8_t>& bytes) const
    {
        return place_file(folder, relative_path, bytes);
    }
};
