// track_table.h - the built-in track table: TrackEntry, TRACK_TABLE (one row
// a track, in list order) and CATEGORY_NAMES.
//
// Entry point: category_name.
#pragma once

#include <cstdint>

// One row of the built-in track table (constant data).
struct TrackEntry {
    int32_t category;      // 0 to 3, index into CATEGORY_NAMES[language]
    const char* path;      // relative to game_folder, '/' separators, UTF-8
    const char* title_en;  // UTF-8
    const char* title_ja;  // UTF-8
};

constexpr int32_t TRACK_COUNT = 33;
extern const TrackEntry TRACK_TABLE[TRACK_COUNT];
// CATEGORY_NAMES[0] English, CATEGORY_NAMES[1] Japanese; indexed by category.
extern const char* const CATEGORY_NAMES[2][4];

// The category name in the display language (same rule as pick_text).
const char* category_name(int32_t category);
