// player_globals.h - the music player's process-wide state and its shared
// records: TrackEntry, AudioClip, Voice, CachedImage, PlayerGlobals (one
// instance, `player`), the built-in TRACK_TABLE and CATEGORY_NAMES, and the
// small helpers every player file uses.
//
// Entry points: init_player_globals, pick_text, set_status,
// resolve_asset_path, get_program_folder, get_music_folder.
//
// Threads: everything here belongs to the main thread, except the values the
// audio callback shares without the device lock (`paused`, `loop_enabled`,
// `volume`, and each Voice's `position` and `active`), which are atomics read
// and written with relaxed order. Swapping a voice's samples, starting an
// effect voice and seeking take SDL_LockAudioDevice(player.audio_device).
#pragma once

#include <SDL.h>
#include <minimp3.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Records
//-----------------------------------------------------------------------------

// One row of the built-in track table (constant data).
struct TrackEntry {
    int32_t category;       // 0 to 3, index into CATEGORY_NAMES[language]
    const char* path;       // relative to game_folder, '/' separators, UTF-8
    const char* title_en;   // UTF-8
    const char* title_ja;   // UTF-8
};

// Decoded audio at the source's own rate and channel count.
struct AudioClip {
    std::vector<int16_t> samples;   // interleaved, whole frames only
    int32_t channels = 0;           // 0 in a clip that holds nothing
    int32_t rate = 0;               // frames per second
    int32_t bits = 16;              // bits per sample of the source: 8 or 16
};

// A sample buffer being played (44.1 kHz stereo, interleaved). `position`
// and `active` are shared with the audio thread; copies take a snapshot.
struct Voice {
    std::vector<int16_t> samples;
    std::atomic<uint64_t> position{0};  // index of the next int16 value
    std::atomic<bool> active{false};

    Voice() = default;
    Voice(const Voice& other);
    Voice& operator=(const Voice& other);
};

// A decoded front-end bitmap as a texture; null texture records a failure.
struct CachedImage {
    SDL_Texture* texture = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

//-----------------------------------------------------------------------------
// [SECTION] Process-wide state
//-----------------------------------------------------------------------------

struct PlayerGlobals {
    // Input, in the 1024 x 768 logical space
    float mouse_x = -1.0f;
    float mouse_y = -1.0f;
    bool mouse_held = false;
    bool mouse_clicked = false;             // left button went down this frame
    int32_t mouse_clicks = 0;               // SDL's click count of that press: 2 for a double-click
    int32_t wheel_y = 0;                    // vertical wheel amount of this frame

    // Playback (the atomics are read by the audio callback once per call)
    int32_t playing_row = -1;               // index into available_tracks; -1 none
    std::atomic<bool> paused{true};
    std::atomic<bool> loop_enabled{true};
    std::atomic<float> volume{0.8f};        // music only, 0 to 1

    // Folders and settings
    std::filesystem::path base_folder;      // holds brakmar2.ini, lang/, music/
    std::filesystem::path game_folder;      // holds kelvo/bmp, normalised
    std::filesystem::path lang_folder;      // base_folder/lang/<language> or empty
    std::string language = "en";
    std::map<uint32_t, uint16_t> cp932_map; // Unicode code point -> CP932 code

    // Caches
    std::map<std::string, CachedImage> image_cache;           // by BMP file name
    std::map<std::string, std::vector<int16_t>> sound_cache;  // converted menu sounds

    // Voices
    Voice music;
    std::vector<Voice> effect_voices = std::vector<Voice>(4);

    // Tracks
    std::vector<int32_t> available_tracks;  // TRACK_TABLE rows whose file exists
    AudioClip current_clip;                 // decoded, unconverted playing track

    // Status line
    std::string status_text;
    uint32_t status_time = 0;               // SDL_GetTicks() when status_text was set

    // Hover and help text of this frame
    std::string hovered_id;
    std::string last_hovered_id;
    std::string tooltip_text;

    // SDL objects
    SDL_Renderer* renderer = nullptr;
    SDL_AudioDeviceID audio_device = 0;     // 0 when no device is open

    // Screen
    int32_t selected_row = 0;               // index into available_tracks
    int32_t scroll_offset = 0;              // first visible line of the track list
    int32_t scrolled_to_row = -1;           // selected_row the list last scrolled to show
    std::vector<double> track_lengths;      // empty until the list is first drawn,
                                            // then one entry per available track,
                                            // -1 until known

    mp3dec_t mp3_decoder{};                 // shared by every MP3 decode
};

// The one instance, constructed before main and destroyed at exit.
extern PlayerGlobals player;

// Puts every variable back to its initial value (the state before main).
// Called by the static initialisation; tests call it to start afresh (never
// while an audio device is open).
void init_player_globals();

//-----------------------------------------------------------------------------
// [SECTION] Constant tables
//-----------------------------------------------------------------------------

constexpr int32_t TRACK_COUNT = 33;
extern const TrackEntry TRACK_TABLE[TRACK_COUNT];
// CATEGORY_NAMES[0] English, CATEGORY_NAMES[1] Japanese; indexed by category.
extern const char* const CATEGORY_NAMES[2][4];

// The category name in the display language (same rule as pick_text).
const char* category_name(int32_t category);

//-----------------------------------------------------------------------------
// [SECTION] Shared helpers
//-----------------------------------------------------------------------------

// ja_text when `language` is exactly "ja", else en_text.
const char* pick_text(const char* en_text, const char* ja_text);
const std::string& pick_text(const std::string& en_text, const std::string& ja_text);

// Formats into a 512-byte buffer (cut to 511 bytes), sets status_text and
// status_time = SDL_GetTicks().
void set_status(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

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
