// export.h - saving tracks to the music folder as 16-bit WAV or FLAC.
//
// Entry points: export_track, make_safe_file_name, export_file_name,
// save_current_track, export_all_tracks, write_wav_stream, write_flac_stream.
#pragma once

#include "player/flac_stream.h"
#include "player/player_globals.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Saves available_tracks[index] to get_music_folder(); clip: the decoded
// samples to save, or null to decode the track first. True only when every
// byte reached the file (writes, flush and close all checked).
bool export_track(int32_t index, bool as_flac, const AudioClip* clip);

// ':' -> " -"; \ / * ? " < > | -> '_'; every other byte unchanged.
std::string make_safe_file_name(const std::string& title);

// "%02d - <safe English title>.wav" / ".flac" for available_tracks[index].
std::string export_file_name(int32_t index, bool as_flac);

// The screen's save action for the playing row, else the selected row; sets
// the status line. Plays no sound.
void save_current_track(bool as_flac);

// export_track for every available track in order; returns how many saved.
int32_t export_all_tracks(bool as_flac);

// Writers on an open stream; false when a write came up short.
bool write_wav_stream(std::FILE* file, const AudioClip& clip);
// FLAC frames encoded on threads workers (the default: every core); the
// bytes are the same for any number.
bool write_flac_stream(std::FILE* file, const AudioClip& clip, int32_t threads = flac_thread_count());
