// decode.h - track decoding: whole-file reads, RIFF/WAVE PCM (8 and 16 bit)
// and MP3 (minimp3, frame by frame) into an AudioClip at the file's own rate
// and channel count.
//
// Entry points: read_file_bytes, decode_audio_file, decode_audio_memory,
// load_track; WavLayout, open_wav_reader, read_wav_values, close_wav_reader,
// probe_wav_file, convert_wav_values (WAV files in pieces, same results);
// Mp3StreamReader, open_mp3_reader, read_mp3_values, close_mp3_reader (MP3
// files a frame at a time, same results). Main thread only: every MP3 decode
// shares player.mp3_decoder.
#pragma once

#include "player/player_globals.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// Where a WAV file that decode_audio_file accepts keeps its samples, and
// what the decode gives: channels, rate, bits and the number of int16 values
// (whole frames only).
struct WavLayout {
    int32_t channels    = 0;
    int32_t rate        = 0;
    int32_t bits        = 16;
    uint64_t data_start = 0;  // file offset of the first sample byte
    uint64_t values     = 0;
};

// A WAV file open for reading its samples in pieces.
struct WavFileReader {
    std::FILE* file = nullptr;
    WavLayout layout;
    uint64_t values_read = 0;
    std::vector<uint8_t> bytes;  // raw 8-bit data of the current piece
};

// Reads only the chunk headers: true when decode_audio_file would decode
// the file as WAV, leaving it open at its first sample. False for every other
// file (MP3, refused, unreadable): decode those whole to learn what they give.
bool open_wav_reader(const std::string& path, WavFileReader& reader);
// The next count values (whole frames) as decode_audio_file gives them;
// false on a short read.
bool read_wav_values(WavFileReader& reader, int16_t* out, size_t count);
void close_wav_reader(WavFileReader& reader);
// open_wav_reader for the layout alone; the file is closed again.
bool probe_wav_file(const std::string& path, WavLayout& layout);

// 8- or 16-bit little-endian WAV data as int16 values.
void convert_wav_values(const uint8_t* src, size_t count, int32_t bits, int16_t* dst);

// An MP3 file decoded a frame at a time: the compressed bytes are held, the
// decoded samples are not. Opening runs the frame loop once only to count
// what decode_audio_file would give; reading then runs it again from the
// start and hands the same values out in order.
struct Mp3StreamReader {
    std::vector<uint8_t> bytes;   // the whole compressed file
    uint64_t position    = 0;     // of the next frame in bytes
    bool ended           = true;  // the frame loop has stopped
    int32_t channels     = 0;     // those of the first frame with audio
    int32_t rate         = 0;
    uint64_t values      = 0;  // int16 values of the whole decode
    uint64_t values_read = 0;
    int16_t pcm[MINIMP3_MAX_SAMPLES_PER_FRAME];
    size_t pcm_start = 0;  // values of the current frame not yet handed out
    size_t pcm_count = 0;
};

// True when decode_audio_file would decode the file as MP3 with success;
// the reader is then ready at the first value. False for every other file
// (WAV, unreadable, no audio): decode those whole to learn what they give.
// Uses player.mp3_decoder until the last value is read: no other decode may
// run in between.
bool open_mp3_reader(const std::string& path, Mp3StreamReader& reader);
// The next count values as decode_audio_file gives them; false past the end.
bool read_mp3_values(Mp3StreamReader& reader, int16_t* out, size_t count);
void close_mp3_reader(Mp3StreamReader& reader);
