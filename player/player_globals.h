// player_globals.h - the music player's process-wide state: PlayerGlobals
// (one instance, `player`). Includes the pieces every player file uses: the
// records (records.h), the built-in track table (track_table.h) and the
// text and path helpers (text.h, paths.h).
//
// Entry point: init_player_globals.
//
// Threads: everything here belongs to the main thread, except the values the
// audio callback shares without the device lock (`paused`, `loop_enabled`,
// `volume`, and each Voice's `position` and `active`), which are atomics read
// and written with relaxed order. Swapping a voice's samples, starting an
// effect voice and seeking take SDL_LockAudioDevice(player.audio_device).
#pragma once

#include "player/paths.h"
#include "player/records.h"
#include "player/text.h"
#include "player/track_table.h"

#include <SDL.h>
#include <minimp3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct PlayerGlobals {
    // Input, in the 1024 x 768 logical space
    float mouse_x        = -1.0f;
    float mouse_y        = -1.0f;
    bool mouse_held      = false;
    bool mouse_clicked   = false;  // left button went down this frame
    int32_t mouse_clicks = 0;      // SDL's click count of that press: 2 for a double-click
    int32_t wheel_y      = 0;      // vertical wheel amount of this frame

    // Playback (the atomics are read by the audio callback once per call)
    int32_t playing_row = -1;  // index into available_tracks; -1 none
    CopyableAtomic<bool> paused{true};
    CopyableAtomic<bool> loop_enabled{true};
    CopyableAtomic<float> volume{0.8f};  // music only, 0 to 1

    // Folders and settings
    std::filesystem::path base_folder;  // holds brakmar2.ini, lang/, music/
    std::filesystem::path game_folder;  // holds kelvo/bmp, normalised
    std::filesystem::path lang_folder;  // base_folder/lang/<language> or empty
    std::string language = "en";
    std::map<uint32_t, uint16_t> cp932_map;  // Unicode code point -> CP932 code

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
    uint32_t status_time = 0;  // SDL_GetTicks() when status_text was set

    // Hover and help text of this frame
    std::string hovered_id;
    std::string last_hovered_id;
    std::string tooltip_text;

    // SDL objects
    SDL_Renderer* renderer         = nullptr;
    SDL_AudioDeviceID audio_device = 0;  // 0 when no device is open

    // Screen
    int32_t selected_row    = 0;        // index into available_tracks
    int32_t scroll_offset   = 0;        // first visible line of the track list
    int32_t scrolled_to_row = -1;       // selected_row the list last scrolled to show
    std::vector<double> track_lengths;  // empty until the list is first drawn,
                                        // then one entry per available track,
                                        // -1 until known

    mp3dec_t mp3_decoder{};  // shared by every MP3 decode
};

// The one instance, constructed before main and destroyed at exit.
extern PlayerGlobals player;

// Puts every variable back to its initial value (the member initialisers
// above, the state before main): tests call it to start afresh (never while
// an audio device is open).
void init_player_globals();
