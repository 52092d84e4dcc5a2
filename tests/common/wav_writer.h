// wav_writer.h - synthetic RIFF/WAVE files, chunk by chunk, and generated
// PCM for the player's tests and benchmarks. Every maker returns the bytes.
//
// Entry points: riff_chunk, fmt_chunk, make_riff_wave, make_pcm_wav,
// sine_pcm16, music_pcm16, chord_pcm16, pcm16_bytes, pcm16_values, pcm8_bytes, append_u16le, append_u32le.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void append_u16le(std::vector<uint8_t>& out, uint32_t v);
void append_u32le(std::vector<uint8_t>& out, uint32_t v);

// A chunk: 4-byte id, the size field (size_field, or data.size() when
// size_field < 0), the data and a pad byte after data of odd size
// (unless pad is false).
std::vector<uint8_t> riff_chunk(const char id[4], const std::vector<uint8_t>& data, int64_t size_field = -1,
                                bool pad = true);

// The 16 bytes of a "fmt " chunk's data (byte rate and block align derived).
std::vector<uint8_t> fmt_data(uint32_t format, uint32_t channels, uint32_t rate, uint32_t bits);
std::vector<uint8_t> fmt_chunk(uint32_t format, uint32_t channels, uint32_t rate, uint32_t bits);

// "RIFF", a size field (total - 8), "WAVE" and the chunks as given.
std::vector<uint8_t> make_riff_wave(const std::vector<std::vector<uint8_t>>& chunks);

// A plain PCM file: fmt (format 1) then data holding the bytes as given.
std::vector<uint8_t> make_pcm_wav(uint32_t channels, uint32_t rate, uint32_t bits, const std::vector<uint8_t>& data);

// Interleaved 16-bit samples: channel c is a sine of freq * (c + 1) Hz.
std::vector<int16_t> sine_pcm16(uint32_t frames, uint32_t channels, uint32_t rate, double freq,
                                double amplitude = 12000.0);

// Interleaved 16-bit samples like music, integer arithmetic only (the same
// values on every machine): triangle partials at periods that differ per
// channel, a slow swell, a decaying beat every 0.5 s at 44.1 kHz, a little
// noise, and stretches of silence and of full-scale values, so that every
// subframe kind and wasted-bit count turns up. seed varies the noise.
std::vector<int16_t> music_pcm16(uint32_t frames, uint32_t channels, uint32_t seed);

// Interleaved 16-bit samples for the benchmarks: a few partials with slow
// swells, a beat and a little noise, different in each channel.
std::vector<int16_t> chord_pcm16(uint32_t frames, uint32_t channels, uint32_t rate);

std::vector<uint8_t> pcm16_bytes(const std::vector<int16_t>& values);
// The reverse: little-endian byte pairs as values (an odd last byte dropped).
std::vector<int16_t> pcm16_values(const std::vector<uint8_t>& bytes);
// Unsigned 8-bit samples taken from the high byte of 16-bit values.
std::vector<uint8_t> pcm8_bytes(const std::vector<int16_t>& values);
