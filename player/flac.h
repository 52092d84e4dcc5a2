// flac.h - a small FLAC encoder: fixed 4096-frame blocks, independent
// channels, 16 bits per sample, VERBATIM or FIXED (order 0 to 4) subframes
// with one Rice partition, wasted-bits detection. No MD5, no LPC.
//
// Entry points: FlacBitWriter with write_bits, write_unary, pad_to_byte,
// write_subframe_header, write_frame_number; flac_crc8, flac_crc16; encode_flac_header,
// encode_flac_frame, flac_frame_count; encode_flac (whole stream in memory,
// the plain reference); encode_flac_block (the fused search, same bytes);
// flac_can_store, encode_flac_stream_header, flac_block_count.
#pragma once

#include "player/player_globals.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t FLAC_BLOCK_SIZE = 4096;
constexpr int32_t FLAC_MAX_RATE   = 1048575;  // largest 20-bit STREAMINFO rate

struct FlacBitWriter {
    std::vector<uint8_t> bytes;  // finished bytes
    uint64_t accumulator = 0;    // bits not yet in bytes, newest lowest
    int32_t pending      = 0;    // valid bits in accumulator, 0..7 between calls
};

void write_bits(FlacBitWriter& writer, uint32_t value, int32_t count);  // count 1..32
void write_unary(FlacBitWriter& writer, uint32_t n);                    // n zeros, then a one
void pad_to_byte(FlacBitWriter& writer);
void write_subframe_header(FlacBitWriter& writer, uint32_t type, int32_t wasted);
// A frame number in the UTF-8-like coding of frame headers (f below 2^21).
void write_frame_number(FlacBitWriter& writer, uint32_t f);

uint8_t flac_crc8(const uint8_t* data, size_t size);
uint16_t flac_crc16(const uint8_t* data, size_t size);

// True when a stream can hold it: 1 to 8 channels, rate 1 to 1048575, frame
// numbers below 2^21.
bool flac_can_store(int32_t channels, int32_t rate, uint64_t frames);
bool flac_can_encode(const AudioClip& clip);

// The 42-byte stream header ("fLaC" and STREAMINFO).
void encode_flac_stream_header(int32_t rate, int32_t channels, uint64_t frames, FlacBitWriter& writer);
void encode_flac_header(const AudioClip& clip, FlacBitWriter& writer);

// Number of FLAC frames for that many sample frames (0 for none).
uint64_t flac_block_count(uint64_t frames);
uint64_t flac_frame_count(const AudioClip& clip);

// Frame number f, built on a new writer. work: scratch space reused between
// frames (keeps the encoder free of per-frame allocation once warmed up).
struct FlacWork {
    std::vector<int32_t> channel;   // the current channel (every channel, apart, in encode_flac_block)
    std::vector<int32_t> residual;  // residuals of one order (of all five in encode_flac_block)
    std::vector<uint32_t> rice;     // Rice code lengths and values of a subframe (encode_flac_block)
};
void encode_flac_frame(const AudioClip& clip, uint64_t f, FlacWork& work, FlacBitWriter& writer);

// The same frame bytes from n interleaved frames of ch channels (n 1..4096,
// ch 1..8) as frame number f, appended to writer, which must stand on a byte
// boundary. The fast encoder: one thread may run it per FlacWork. It takes
// the AVX2 kernel where the processor has one, unless baseline is set (tests).
void encode_flac_block(const int16_t* samples, int32_t n, int32_t ch, uint32_t f, FlacWork& work, FlacBitWriter& writer,
                       bool baseline = false);

// The whole stream in memory (tests and benchmarks).
std::vector<uint8_t> encode_flac(const AudioClip& clip);
