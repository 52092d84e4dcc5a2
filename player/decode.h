// decode.h - track decoding: whole-file reads, RIFF/WAVE PCM (8 and 16 bit)
// and MP3 (minimp3, frame by frame) into an AudioClip at the file's own rate
// and channel count.
//
// Entry points: read_file_bytes, decode_audio_file, decode_audio_memory,
// load_track. Main thread only: every MP3 decode shares player.mp3_decoder.
#pragma once

#include "player/player_globals.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file; false when it cannot be opened, is no regular file
// or reads short (bytes untouched when it cannot be opened).
bool read_file_bytes(const std::string& path, std::vector<uint8_t>& bytes);

// Decodes bytes already in memory: a WAV file when it is one we accept, else
// an MP3 stream. Resets clip first. True when clip holds a usable decode.
bool decode_audio_memory(const uint8_t* data, size_t size, AudioClip& clip);

// read_file_bytes + decode_audio_memory; a file that cannot be read leaves
// clip exactly as it was.
bool decode_audio_file(const std::string& path, AudioClip& clip);

// Decodes the track of available_tracks[index] (the caller checks index).
bool load_track(int32_t index, AudioClip& clip);
