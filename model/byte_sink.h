// byte_sink.h - where the encoders put their bytes: a growing byte vector, or
// a file written through a fixed staging buffer, so that output of any size
// needs only that buffer in memory.
//
// Entry points: open_file_sink, sink_room, sink_put, sink_flush.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct ByteSink {
    std::FILE* file = nullptr;   // null: every byte stays in `bytes`
    std::vector<uint8_t> bytes;  // the whole output, or the staging buffer of a file
    size_t capacity = 0;         // staging size of a file sink (the size of `bytes`)
    size_t used     = 0;         // staged bytes of a file sink
    uint64_t total  = 0;         // bytes put so far
    bool ok         = true;      // false once a write failed; later bytes are dropped
};

// The smallest staging buffer: one stored deflate block with its header fits.
constexpr size_t MIN_SINK_STAGING = 65536 + 64;

// Makes `sink` write to `file` through a staging buffer of `staging` bytes
// (at least MIN_SINK_STAGING).
void open_file_sink(ByteSink& sink, std::FILE* file, size_t staging);
// Room for `size` more bytes, counted as put; the caller fills all of them
// before the next call. For a file sink `size` should stay within its
// capacity (a larger room widens the staging buffer).
uint8_t* sink_room(ByteSink& sink, size_t size);
void sink_put(ByteSink& sink, const void* data, size_t size);
// Writes the staged bytes of a file sink; false when any write failed.
bool sink_flush(ByteSink& sink);
