// screen.h - the player's whole screen, drawn in immediate mode every frame:
// background, frame, banners, arc, title, the track list with category
// headers, the now-playing panel with its buttons, the status line, the back
// button and the help line. Controls act when they are drawn.
//
// Entry points: draw_player_frame, build_display_list, get_track_seconds,
// draw_time_digits.
#pragma once

#include "player/player_globals.h"

#include <cstdint>
#include <string>
#include <vector>

// One line of the track list.
struct TrackListEntry {
    int32_t available_index;  // index into available_tracks; -1 for a category header
    int32_t category;
};

struct TitleGlyph {
    int32_t character;
    int32_t source_y;
    int32_t source_x0;
    int32_t source_x1;  // the column after the right edge
};

constexpr int32_t TITLE_GLYPH_COUNT = 15;
extern const TitleGlyph TITLE_GLYPHS[TITLE_GLYPH_COUNT];

constexpr int32_t LIST_VISIBLE_LINES = 19;

// Draws the frame and performs the actions of the controls clicked in it;
// the back button sets quit_requested.
void draw_player_frame(bool& quit_requested);

// A header line before each run of tracks of one category, then the tracks.
std::vector<TrackListEntry> build_display_list();

// Length of available_tracks[index] in seconds, decoded once and cached in
// track_lengths (0 for a track that cannot be decoded, or an index outside
// the list).
double get_track_seconds(int32_t index);

// The elapsed time in the digits of alpha_number.bmp, centred at x 805.
void draw_time_digits(double seconds);

// The row the panel shows and the step keys start from: the playing row,
// else the selected one.
int32_t current_row();
// Prev / PgUp: 0 when current_row() < 2, else one before it. Next / PgDn: one
// after it, at most the last index.
int32_t previous_track_index();
int32_t next_track_index();

// The status line shows while now - status_time (unsigned 32-bit) is at
// most 5999 ms.
bool status_line_visible(uint32_t now);

// "%d:%02d" of the whole seconds.
std::string format_minutes(double seconds);
