// screen.cpp - the player's screen, redrawn whole every frame.
//
// Index:
//   [SECTION] Tables
//   [SECTION] Decoration
//   [SECTION] Track list
//   [SECTION] Now-playing panel
//   [SECTION] Status, back button and help line
//   [SECTION] The frame
//
// Controls act on a click while they are drawn; playback changes go through
// the audio engine (play_track, play_or_toggle_pause, resume_music_from,
// set_music_position).
#include "player/screen.h"

#include "player/audio.h"
#include "player/decode.h"
#include "player/draw.h"
#include "player/export.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Each frame is painted back to front, and input is handled in the same pass: a control is drawn,
// compares the mouse held in `player` with its own rectangle and acts at once. Decoration comes
// first, then the track list and the now-playing panel when there are tracks, then the back
// button. A hovered control leaves its hint in player.tooltip_text, which the help line prints, so
// the help line has to be drawn last. Track numbers here are indexes into available_tracks, and
// track_row turns one into its TRACK_TABLE entry. A change made by a click shows in whatever is
// drawn after it, and in the rest from the next frame.
static constexpr auto RELAXED = std::memory_order_relaxed;

//-----------------------------------------------------------------------------
// [SECTION] Tables
//-----------------------------------------------------------------------------

const TitleGlyph TITLE_GLYPHS[TITLE_GLYPH_COUNT] = {
    {'S', 338, 415, 430}, {'E', 338, 558, 572}, {'L', 338, 523, 537}, {'C', 338, 168, 182}, {'T', 338, 451, 465},
    {'P', 338, 254, 268}, {'A', 338, 323, 341}, {'Y', 338, 486, 502}, {'M', 546, 46, 63},   {'K', 546, 133, 148},
    {'O', 546, 275, 290}, {'U', 546, 316, 331}, {'R', 546, 357, 370}, {'N', 546, 538, 555}, {'I', 52, 331, 334},
};

static const int32_t WHITE       = text_colour(255, 255, 255);
static const int32_t LIGHT_BLUE  = text_colour(150, 230, 255);
static const int32_t PALE_YELLOW = text_colour(255, 255, 160);

static const SDL_Color PANEL_OUTER{150, 170, 160, 150};
static const SDL_Color PANEL_INNER{20, 40, 60, 140};
static const SDL_Color RULE{150, 230, 255, 120};

// Leaves its colour set as the renderer's draw colour, so any later SDL draw call has to set its
// own. The alpha takes effect only while the renderer's draw blend mode is a blending one, which
// is not set here.
static void fill_rect(float x, float y, float w, float h, SDL_Color c)
{
    SDL_SetRenderDrawColor(player.renderer, c.r, c.g, c.b, c.a);
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderFillRectF(player.renderer, &rect);
}

// Centres horizontally only; y is passed on unchanged. The text must be measured at the scale it
// is drawn with, or it would sit off centre.
static void draw_centred(const std::string& text, float centre, float y, float scale, int32_t colour)
{
    draw_text(text, centre - measure_text(text, scale) / 2, y, scale, colour);
}

// Half-open, so two areas that share an edge never both claim the pointer. The initial mouse
// position of -1 falls outside every area on this screen, since none starts below 0.
static bool in_range(float v, float low, float high) { return low <= v && v < high; }

// Takes the two edges of each axis (x0, x1, y0, y1), unlike fill_rect, which takes a corner and a
// size.
static bool mouse_in(float x0, float x1, float y0, float y1)
{
    return in_range(player.mouse_x, x0, x1) && in_range(player.mouse_y, y0, y1);
}

// Signed on purpose: with an empty list, track_count() - 1 is -1 rather than a huge unsigned
// number.
static int32_t track_count() { return static_cast<int32_t>(player.available_tracks.size()); }

int32_t current_row() { return player.playing_row >= 0 ? player.playing_row : player.selected_row; }

int32_t previous_track_index()
{
    const int32_t cur = current_row();
    return cur < 2 ? 0 : cur - 1;
}

int32_t next_track_index()
{
    // Stops at the end instead of wrapping: with 10 tracks, 8 gives 9 and 9 stays 9. With no
    // tracks `last` is -1 and so is the result, which valid_index rejects.
    const int32_t cur = current_row(), last = track_count() - 1;
    return cur + 1 < last ? cur + 1 : last;
}

static bool valid_index(int32_t index) { return index >= 0 && index < track_count(); }

// Does no range check, so callers first make sure that valid_index accepts the index or take it
// from the display list.
static const TrackEntry& track_row(int32_t index)
{
    return TRACK_TABLE[player.available_tracks[static_cast<size_t>(index)]];
}

std::string format_minutes(double seconds)
{
    // Truncates, so 125.9 becomes 125 and prints as "2:05". Minutes are not split into hours: 3725
    // prints as "62:05". The value must not be negative, because draw_time_digits expects nothing
    // but digits and a colon in the result.
    const int s = static_cast<int>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
}

//-----------------------------------------------------------------------------
// [SECTION] Decoration
//-----------------------------------------------------------------------------

static const SDL_RendererFlip FLIP_H  = SDL_FLIP_HORIZONTAL;
static const SDL_RendererFlip FLIP_V  = SDL_FLIP_VERTICAL;
// Combining two enumerators with | gives an int in C++, hence the cast back to the enum type.
static const SDL_RendererFlip FLIP_HV = static_cast<SDL_RendererFlip>(SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL);

// The four corners with their flips, as the frame and its ornaments use them.
struct CornerPlace {
    // Top left of a 36 x 36 piece on the 1024 x 768 screen: 988 is 1024 - 36 and 732 is 768 - 36.
    float x, y;
    SDL_RendererFlip flip;
};
static const CornerPlace CORNERS[4] = {
    {0, 0, SDL_FLIP_NONE},
    {0, 732, FLIP_V},
    {988, 0, FLIP_H},
    {988, 732, FLIP_HV},
};

static void draw_frame_and_banners()
{
    draw_image_piece("backpic_B.bmp", {0, 0, 1024, 768}, {0, 0, 1024, 768}, 255);

    const char* frame = "alpha_frame.bmp";
    // The edges are thin strips stretched to fill the gap between the corners: 952 is 1024 - 2 *
    // 36 and 696 is 768 - 2 * 36. One source strip serves two opposite sides by flipping.
    draw_image_piece(frame, {0, 36, 10, 16}, {36, 0, 952, 16}, 176);
    draw_image_piece(frame, {0, 36, 10, 16}, {36, 752, 952, 16}, 176, FLIP_V);
    draw_image_piece(frame, {10, 36, 16, 10}, {0, 36, 16, 696}, 176);
    draw_image_piece(frame, {10, 36, 16, 10}, {1008, 36, 16, 696}, 176, FLIP_H);
    for (const CornerPlace& c : CORNERS) draw_image_piece(frame, {0, 0, 36, 36}, {c.x, c.y, 36, 36}, 176, c.flip);

    draw_image_piece("main_parts_A.bmp", {0, 0, 710, 86}, {156, 0, 710, 86}, 255);
    draw_image_piece("main_parts_A.bmp", {0, 86, 710, 86}, {156, 682, 710, 86}, 255);

    // The ornaments come from the next 36-pixel cell of the bitmap and cover the same four places
    // as the translucent corners above, so they have to be drawn after them.
    for (const CornerPlace& c : CORNERS) draw_image_piece(frame, {36, 0, 36, 36}, {c.x, c.y, 36, 36}, 255, c.flip);

    const SDL_Color white{255, 255, 255, 255};
    fill_rect(36, 12, 952, 1, white);
    fill_rect(36, 756, 952, 1, white);
    fill_rect(13, 36, 1, 696, white);
    fill_rect(1011, 36, 1, 696, white);
}

static void draw_arc()
{
    SDL_FPoint points[121];
    const double pi = 3.14159265358979323846;
    for (int k = -60; k <= 60; k++) {
        // Steps of half a degree, 30 degrees either side of pi, trace the left part of a circle
        // centred at (1500, 384). At k = 0 the arc is furthest left, at x = 676; its ends lie at y
        // = -28 and 796, just off the screen, so no line end is visible. The index k + 60 runs
        // from 0 to 120, which fills the 121 points exactly.
        const float a  = static_cast<float>(pi + k * pi / 360);
        points[k + 60] = SDL_FPoint{1500 + 824 * std::cos(a), 384 + 824 * std::sin(a)};
    }
    SDL_SetRenderDrawColor(player.renderer, 255, 255, 255, 176);
    SDL_RenderDrawLinesF(player.renderer, points, 121);
}

static const TitleGlyph* find_title_glyph(char c)
{
    for (const TitleGlyph& g : TITLE_GLYPHS)
        if (g.character == c) return &g;
    return nullptr;
}

static void draw_title()
{
    // `pen` is the centre of the next letter, not its left edge, so wide and narrow letters are
    // spaced alike. The M stands at 323 and the C at 463; the space then adds 16 to the usual step
    // of 35, which puts the P at 514. A letter without a glyph would leave a gap of the normal
    // width.
    float pen = 323;
    for (const char* p = "MUSIC PLAYER"; *p; p++) {
        if (*p == ' ') {
            pen += 16;
            continue;
        }
        if (const TitleGlyph* g = find_title_glyph(*p)) {
            // source_x1 is exclusive, so the difference is the full width: 430 - 415 = 15 for the
            // S.
            const int w = g->source_x1 - g->source_x0;
            draw_image_piece("title_eng.bmp", {g->source_x0, g->source_y, w, 26},
                             {pen - static_cast<float>(w) / 2, 10, static_cast<float>(w), 26}, 170);
        }
        pen += 35;
    }
    draw_centred(pick_text("Music Player", "ミュージックプレイヤー"), 512, 40, 2, WHITE);
}

//-----------------------------------------------------------------------------
// [SECTION] Track list
//-----------------------------------------------------------------------------

std::vector<TrackListEntry> build_display_list()
{
    std::vector<TrackListEntry> lines;
    int32_t previous = -1;
    for (size_t i = 0; i < player.available_tracks.size(); i++) {
        const int32_t row = player.available_tracks[i];
        const int32_t c   = (row >= 0 && row < TRACK_COUNT) ? TRACK_TABLE[row].category : -1;
        // A header is added where the category differs from that of the track before, so
        // categories 0, 0, 1 give five lines: header, two tracks, header, track. A category that
        // returns later gets a second header. The test for i == 0 is needed because a first track
        // of category -1 would otherwise match the initial `previous`.
        if (i == 0 || c != previous) lines.push_back({-1, c});
        lines.push_back({static_cast<int32_t>(i), c});
        previous = c;
    }
    return lines;
}

// Created with the list: one entry per available track, -1 until known.
static void ensure_track_lengths()
{
    // A change in the number of tracks discards every known length. This must run before
    // track_lengths is indexed.
    if (player.track_lengths.size() != player.available_tracks.size())
        player.track_lengths.assign(player.available_tracks.size(), -1.0);
}

double get_track_seconds(int32_t index)
{
    if (!valid_index(index)) return 0;
    ensure_track_lengths();
    // A reference into the vector, so track_lengths must not be resized until the function
    // returns.
    double& length = player.track_lengths[static_cast<size_t>(index)];
    if (length < 0) {
        // A WAV track's length comes from its chunk headers, an MP3 track's
        // from counting its decoded frames: the frames and rate its decode
        // would give. Anything else is decoded whole.
        WavLayout layout;
        Mp3StreamReader mp3;
        AudioClip clip;
        // Set before the attempts so that a failure is remembered as 0. Left at -1, an unreadable
        // file would be opened again in every frame that shows its line.
        length = 0;
        if (probe_wav_file(track_file_path(index).string(), layout)) {
            // `values` counts single samples over all channels, so it is divided by the channel
            // count first: 88200 values in 2 channels at 44100 Hz are 44100 frames, or 1 second.
            length = static_cast<double>(layout.values / static_cast<uint64_t>(layout.channels)) / layout.rate;
        } else if (open_mp3_reader(track_file_path(index).string(), mp3)) {
            if (mp3.rate != 0)
                length = static_cast<double>(mp3.values / static_cast<uint64_t>(mp3.channels)) / mp3.rate;
            // Reached whatever the rate was, since the reader has been opened by then.
            close_mp3_reader(mp3);
        } else if (load_track(index, clip) && clip.rate != 0) {
            const size_t frames = clip.channels > 0 ? clip.samples.size() / static_cast<size_t>(clip.channels) : 0;
            length              = static_cast<double>(frames) / clip.rate;
        }
    }
    return length;
}

// `i` is the line's place on the screen and e.available_index the track it shows. Headers return
// before the mouse is looked at, so they neither light up nor take clicks.
static void draw_track_line(const TrackListEntry& e, int i, float y)
{
    if (e.available_index < 0) {
        draw_text(category_name(e.category), 78, y + 5, 1, LIGHT_BLUE);
        fill_rect(74, y + 23, 508, 1, RULE);
        return;
    }
    const int32_t row  = e.available_index;
    const bool hovered = mouse_in(74, 582, y, y + 24);
    SDL_Color bar;
    // Selection wins over hover, and hover over the stripes. The stripes follow the screen line,
    // so scrolling by an odd number of lines swaps a track's shade.
    if (row == player.selected_row) bar = {230, 140, 30, 235};
    else if (hovered) bar = {70, 150, 220, 235};
    else if (i % 2 == 0) bar = {120, 130, 135, 200};
    else bar = {46, 112, 180, 220};
    fill_rect(74, y, 508, 24, bar);

    char number[16];
    // The number is the track's place among the available ones, counted from 1, so files that are
    // absent leave no gaps.
    std::snprintf(number, sizeof number, "%02d", row + 1);
    draw_text(number, 84, y + 4, 1, WHITE);
    if (row == player.playing_row && !music_has_ended())  // an ended track has no marker
        draw_text(player.paused.load(RELAXED) ? "=" : ">", 108, y + 4, 1, text_colour(255, 255, 120));
    const TrackEntry& entry = track_row(row);
    draw_text(pick_text(entry.title_en, entry.title_ja), 126, y + 4, 1, WHITE);
    draw_text(format_minutes(get_track_seconds(row)), 530, y + 4, 1, WHITE);

    if (hovered) {
        player.hovered_id   = "row" + std::to_string(row);
        player.tooltip_text = pick_text("Click to play, double-click to restart", "クリックで再生");
        if (player.mouse_clicked) {
            // The first press of a double-click arrives with a count of 1 and has already gone
            // through the other branch; the second press then restarts the line if it is the one
            // playing.
            if (row == player.playing_row && player.mouse_clicks >= 2)
                resume_music_from(0);        // a double-click restarts the playing line
            else play_or_toggle_pause(row);  // plays again a line that has played to its end
            play_menu_sound("next2.wav");
        }
    }
}

static void draw_track_list()
{
    fill_rounded_rect(56, 108, 560, 548, 14, PANEL_OUTER);
    fill_rounded_rect(64, 116, 544, 532, 10, PANEL_INNER);

    fill_rect(74, 126, 524, 24, {52, 52, 170, 255});
    draw_text("No.", 82, 130, 1, WHITE);
    draw_text(pick_text("Title", "曲名"), 126, 130, 1, WHITE);
    draw_text(pick_text("Length", "長さ"), 526, 130, 1, WHITE);

    const std::vector<TrackListEntry> display_list = build_display_list();
    const int32_t n                                = static_cast<int32_t>(display_list.size());
    // The largest offset that still fills the window: 25 lines give 6, and 19 or fewer give 0.
    const int32_t max_scroll                       = n >= LIST_VISIBLE_LINES + 1 ? n - LIST_VISIBLE_LINES : 0;

    // Bring the selected line into view when the selection has changed; in
    // between, the wheel and the scroll bar move the list freely.
    if (player.selected_row != player.scrolled_to_row) {
        player.scrolled_to_row = player.selected_row;
        for (int32_t j = 0; j < n; j++) {
            if (display_list[static_cast<size_t>(j)].available_index != player.selected_row) continue;
            if (j < player.scroll_offset) player.scroll_offset = j - 1 > 0 ? j - 1 : 0;
            if (j >= player.scroll_offset + LIST_VISIBLE_LINES) player.scroll_offset = j - (LIST_VISIBLE_LINES - 1);
            break;
        }
    }
    // SDL reports a positive amount when the wheel turns away from the user, which moves the list
    // towards its start, three lines a notch. The result may be out of range here.
    if (mouse_in(56, 616, 108, 656) && player.wheel_y != 0) player.scroll_offset -= 3 * player.wheel_y;
    // Has to follow every change above and precede the drawing loop, which uses the offset as an
    // index: a negative one would turn into a huge size_t.
    if (player.scroll_offset > max_scroll) player.scroll_offset = max_scroll;
    if (player.scroll_offset < 0) player.scroll_offset = 0;

    ensure_track_lengths();

    // Lines are 26 pixels apart with bars 24 high, so 19 of them take the same 494 pixels as the
    // scroll bar. Only visible lines ask for their length, so files are examined as they scroll
    // into view, not all at once.
    for (int i = 0; i < LIST_VISIBLE_LINES && player.scroll_offset + i < n; i++)
        draw_track_line(display_list[static_cast<size_t>(player.scroll_offset + i)], i,
                        154.0f + 26.0f * static_cast<float>(i));

    fill_rect(586, 154, 10, 494, {200, 210, 220, 120});
    if (n >= LIST_VISIBLE_LINES + 1) {
        const float t = 9386.0f / static_cast<float>(n);  // 19 visible lines of 494
        // The thumb travels over what its own height leaves free. With 38 lines it is 247 high,
        // and at the last offset, 19, it starts at 401 and ends at 648, the foot of the bar.
        const float thumb_y =
            154 + static_cast<float>(player.scroll_offset) * (494 - t) / static_cast<float>(n - LIST_VISIBLE_LINES);
        fill_rect(587, thumb_y, 8, t, {90, 170, 230, 255});
        // Tests the held button, not the click, so the thumb can be dragged. The area is a few
        // pixels wider than the bar on both sides.
        if (mouse_in(582, 600, 154, 648) && player.mouse_held) {
            int32_t offset = static_cast<int32_t>((player.mouse_y - 154) / 494 * static_cast<float>(n) - 9);
            if (offset < 0) offset = 0;
            if (offset > max_scroll) offset = max_scroll;
            player.scroll_offset = offset;  // drawn next frame
        }
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Now-playing panel
//-----------------------------------------------------------------------------

void draw_time_digits(double seconds)
{
    const std::string text = format_minutes(seconds);
    float width            = 0;
    // These widths must equal the pen steps in the loop below, or the time would drift off centre.
    // "2:05" is 3 * 30 + 13 = 103 wide and starts at 753.5.
    for (char c : text) width += c == ':' ? 13 : 30;
    float pen = 805 - width / 2;
    for (char c : text) {
        if (c == ':') {
            fill_rect(pen + 4, 226, 5, 5, {255, 255, 255, 255});
            fill_rect(pen + 4, 244, 5, 5, {255, 255, 255, 255});
            pen += 13;
            continue;
        }
        const int d = c - '0';
        // Digits lie 30.5 pixels apart in the bitmap and the product is truncated: a 3 starts at
        // column 91.
        draw_image_piece("alpha_number.bmp", {static_cast<int>(static_cast<float>(d) * 30.5f), 0, 30, 50},
                         {pen, 212, 30, 50}, 255);
        pen += 30;
    }
}

static void export_all_and_report(bool as_flac)
{
    // The frame waits here until the export returns its count. Both translations must keep two %d
    // in this order, saved and then total.
    const int32_t saved = export_all_tracks(as_flac);
    set_status(pick_text("Saved %d of %d tracks to the music folder", "%d／%d曲をmusicフォルダに保存しました"), saved,
               track_count());
}

static void draw_buttons()
{
    const bool paused = player.paused.load(RELAXED);
    // A track that has played to its end offers Play again, which restarts it.
    const bool show_play = player.playing_row < 0 || paused || music_has_ended();
    if (ui_button("prev", pick_text("Prev", "前へ"), 660, 344, 92, 44, pick_text("Previous track (PgUp)", "前の曲"),
                  false))
        play_track(previous_track_index());
    // Acts on the selected row, which may differ from the playing one, whereas Prev and Next start
    // from current_row().
    if (ui_button("play", show_play ? pick_text("Play", "再生") : pick_text("Pause", "一時停止"), 759, 344, 92, 44,
                  pick_text("Play / pause (Enter)", "再生・一時停止"), false))
        play_or_toggle_pause(player.selected_row);
    if (ui_button("next", pick_text("Next", "次へ"), 858, 344, 92, 44, pick_text("Next track (PgDn)", "次の曲"), false))
        play_track(next_track_index());

    const bool looping = player.loop_enabled.load(RELAXED);
    if (ui_button("loop", looping ? pick_text("Loop: On", "ループ：ON") : pick_text("Loop: Off", "ループ：OFF"), 660,
                  396, 140, 40, pick_text("Repeat the track, as the game does (L)", "曲をくり返す"), looping))
        player.loop_enabled.store(!looping, RELAXED);
    if (ui_button("vol-", "-", 812, 396, 40, 40, pick_text("Volume down", "音量を下げる"), false)) {
        // Repeated float steps do not land exactly on 0, so the result is limited before it is
        // stored. The separate load and store suffice because the audio callback only reads the
        // volume.
        const float v = player.volume.load(RELAXED) - 0.1f;
        player.volume.store(v > 0 ? v : 0, RELAXED);
    }
    char volume[16];
    // Rounded, since a value a hair under 0.7 would otherwise show as 69%. Drawn after the minus
    // button and before the plus button, so a step down shows at once and a step up in the next
    // frame.
    std::snprintf(volume, sizeof volume, "%d%%", static_cast<int>(std::lround(player.volume.load(RELAXED) * 100)));
    draw_centred(volume, 881, 408, 1, WHITE);
    if (ui_button("vol+", "+", 910, 396, 40, 40, pick_text("Volume up", "音量を上げる"), false)) {
        const float v = player.volume.load(RELAXED) + 0.1f;
        player.volume.store(v < 1 ? v : 1, RELAXED);
    }
    fill_rect(664, 446, 282, 1, RULE);
    draw_centred(pick_text("EXPORT", "書き出し"), 805, 456, 1, LIGHT_BLUE);

    if (ui_button("wav", pick_text("Save as WAV", "WAVで保存"), 660, 478, 140, 40,
                  pick_text("Save this track as a WAV file in the music folder (W)", "この曲をWAVで保存"), false))
        save_current_track(false);
    if (ui_button("flac", pick_text("Save as FLAC", "FLACで保存"), 810, 478, 140, 40,
                  pick_text("Save this track as a FLAC file in the music folder (F)", "この曲をFLACで保存"), false))
        save_current_track(true);
    if (ui_button("allwav", pick_text("All as WAV", "全曲WAV"), 660, 526, 140, 40,
                  pick_text("Save every track as WAV", "全曲をWAVで保存"), false))
        export_all_and_report(false);
    if (ui_button("allflac", pick_text("All as FLAC", "全曲FLAC"), 810, 526, 140, 40,
                  pick_text("Save every track as FLAC", "全曲をFLACで保存"), false))
        export_all_and_report(true);
}

static void draw_now_playing()
{
    fill_rounded_rect(640, 108, 330, 548, 14, PANEL_OUTER);
    fill_rounded_rect(648, 116, 314, 532, 10, PANEL_INNER);
    draw_centred(pick_text("NOW PLAYING", "再生中"), 805, 130, 1, LIGHT_BLUE);

    const int32_t cur = current_row();
    if (valid_index(cur)) {
        const TrackEntry& entry = track_row(cur);
        const std::string title = pick_text(entry.title_en, entry.title_ja);
        // A title wider than 300 pixels at scale 1.5 drops to 1 to fit the 314-pixel inner panel.
        // There is no smaller step.
        const float scale       = (title.empty() || measure_text(title, 1.5f) <= 300) ? 1.5f : 1.0f;
        draw_centred(title, 805, 154, scale, WHITE);
        // Shows the file name alone, or the whole path when it holds no slash.
        const char* slash = std::strrchr(entry.path, '/');
        draw_centred(slash ? slash + 1 : entry.path, 805, 184, 1, text_colour(190, 200, 210));
    }

    // Read without the device lock: a value one callback old is fine here. A
    // track that has ended stands where Play takes it up again: its start.
    double elapsed = 0, total = 0;
    const uint64_t size = player.music.samples.size();
    if (player.playing_row >= 0 && size > 0) {
        // The voice holds 44.1 kHz stereo whatever the source was, so two values make a frame:
        // 88200 values are 1 second. The source's own rate belongs to current_clip and is used
        // only for the info line.
        elapsed = static_cast<double>(music_restart_position()) / 2 / 44100;
        total   = static_cast<double>(size) / 2 / 44100;
    }
    draw_time_digits(elapsed);
    draw_centred("/ " + format_minutes(total), 805, 268, 1, text_colour(200, 210, 220));

    if (player.playing_row >= 0) {
        char info[96];
        std::snprintf(info, sizeof info, "%d Hz  %s  %d-bit", player.current_clip.rate,
                      player.current_clip.channels == 1 ? pick_text("mono", "モノラル")
                                                        : pick_text("stereo", "ステレオ"),
                      player.current_clip.bits);
        draw_centred(info, 805, 288, 1, text_colour(160, 175, 190));
    }

    fill_rounded_rect(664, 314, 282, 14, 7, {10, 20, 40, 220});
    if (total > 0) {
        const double fill = elapsed * 278 / total;
        // The fill is at most 278 wide, the 282-pixel bar less 2 on each side. It never goes under
        // 10, twice the corner radius, so the rounded ends keep their shape even at the start.
        fill_rounded_rect(666, 316, fill > 10 ? static_cast<float>(fill) : 10.0f, 10, 5, {0, 190, 240, 255});
    }
    if (mouse_in(664, 946, 308, 334)) {
        player.hovered_id   = "seek";
        player.tooltip_text = pick_text("Click to jump to a point in the track", "クリックで再生位置を変更");
        if (total > 0 && player.mouse_clicked) {
            const float frames  = static_cast<float>(size / 2);
            // The pointer's share of the bar picks a frame: x = 805 is (805 - 664) / 282, or half
            // the track. Truncating to a whole frame before doubling keeps the position even; an
            // odd one would start on the right channel and swap the two sides.
            const int64_t frame = static_cast<int64_t>(frames * ((player.mouse_x - 664) / 282));
            set_music_position(2 * frame);
        }
    }

    draw_buttons();
}

//-----------------------------------------------------------------------------
// [SECTION] Status, back button and help line
//-----------------------------------------------------------------------------

bool status_line_visible(uint32_t now)
{
    // The unsigned difference stays right when the millisecond counter wraps: set at 0xFFFFFF00
    // and read at 0x100, the age is 512.
    return !player.status_text.empty() && static_cast<uint32_t>(now - player.status_time) <= 5999;
}

static void draw_status()
{
    if (!status_line_visible(SDL_GetTicks())) return;
    const float w     = measure_text(player.status_text, 1);
    // Only ever shrinks: a text 612 wide is drawn at 0.5, a short one at 1.
    const float scale = w > 306 ? 306 / w : 1;
    draw_centred(player.status_text, 805, 578, scale, PALE_YELLOW);
}

static void draw_back_button(bool& quit_requested)
{
    // The test area stays put while the picture slides 6 pixels on hover. If it moved along, a
    // pointer near the left edge would make the button flicker.
    const bool hovered = mouse_in(0, 235, 671, 741);
    draw_image_piece("buttons_big.bmp", {472, 700, 235, 70}, {hovered ? 6.0f : 0.0f, 671, 235, 70}, 255);
    if (!hovered) return;
    player.hovered_id = "back";
    player.tooltip_text = pick_text("Close the music player (Esc)", "ミュージックプレイヤーを終了します");
    if (player.mouse_clicked) {
        play_menu_sound("cancel.wav");
        quit_requested = true;
        // Blocks the main thread while the audio callback, on a thread of its own, goes on
        // playing. quit_requested is only ever set here, never cleared, so the caller must start
        // it at false.
        SDL_Delay(150);  // let the sound be heard
    }
}

static void draw_help_line()
{
    // The default is used when no control has left a hint, and it is stored in the same string.
    // The string therefore has to be emptied between frames, or old text would stay.
    if (player.tooltip_text.empty())
        player.tooltip_text = pick_text("Up/Down pick, Enter plays, Left/Right seek, W / F save as WAV / FLAC",
                                        "上下で選曲、Enterで再生、W／Fで保存");
    draw_text(player.tooltip_text, 262, 700, 1, WHITE);
}

//-----------------------------------------------------------------------------
// [SECTION] The frame
//-----------------------------------------------------------------------------

void draw_player_frame(bool& quit_requested)
{
    // SDL does not promise that the back buffer keeps its contents after a present, so the frame
    // starts from a full clear.
    SDL_SetRenderDrawColor(player.renderer, 0, 0, 0, 255);
    SDL_RenderClear(player.renderer);
    draw_frame_and_banners();
    draw_arc();
    draw_title();
    if (player.available_tracks.empty()) {
        draw_centred(pick_text("No music found in the game folder", "曲が見つかりません"), 512, 380, 1.5f, WHITE);
    } else {
        // The list comes before the panel, so a track started by a click on its line already
        // appears in the panel in this frame.
        draw_track_list();
        draw_now_playing();
        draw_status();
    }
    draw_back_button(quit_requested);
    draw_help_line();
}
