// flac_stream.h - writing a whole FLAC stream to a file with the frames
// encoded on worker threads: the calling thread reads the samples in chunks,
// workers encode whole frames, the calling thread writes them in order. The
// bytes are those of encode_flac for the same samples, whatever the number of
// threads; memory stays bounded by the chunks in flight, not the track.
//
// Entry points: SampleSource, ClipReader, clip_sample_source, flac_thread_count,
// write_flac_file_stream.
#pragma once

#include "player/player_globals.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// The samples of a track, handed out in order: next gives a pointer to the
// following count interleaved values (a whole number of frames), either into
// memory the source holds or into scratch (resized as needed); null when
// they cannot be read. Called from one thread only.
struct SampleSource {
    const int16_t* (*next)(void* context, size_t count, std::vector<int16_t>& scratch) = nullptr;
    void* context                                                                      = nullptr;
};

// A source over a decoded clip: the values from position on, in order. The
// reader must outlive the source.
struct ClipReader {
    const AudioClip* clip = nullptr;
    size_t position       = 0;
};
SampleSource clip_sample_source(ClipReader& reader);

// The encoder threads to use: the cores there are, 1 to 16.
int32_t flac_thread_count();

// Writes the stream header and every frame of frames x channels values from
// source. threads <= 1 encodes on the calling thread. False when the source
// fails or a write comes up short (what was written stays in the file).
bool write_flac_file_stream(std::FILE* file, int32_t rate, int32_t channels, uint64_t frames,
                            const SampleSource& source, int32_t threads);
