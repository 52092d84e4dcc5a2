// decode.cpp - track decoding: whole-file reads, RIFF/WAVE PCM (8 and 16 bit)
// and MP3 through minimp3 into an AudioClip at the file's own format.
//
// Index: [SECTION] Whole-file read, [SECTION] WAV, [SECTION] MP3,
// [SECTION] Entry points.
#define MINIMP3_IMPLEMENTATION
#include "player/decode.h"
#include "player/platform.h"

#include <climits>
#include <cstdio>
#include <cstring>

//-----------------------------------------------------------------------------
// [SECTION] Whole-file read
//-----------------------------------------------------------------------------

bool read_file_bytes(const std::string& path, std::vector<uint8_t>& bytes) {
    // Regular files only, opened without waiting: a FIFO in the game folder
    // would otherwise block the program for ever.
    std::FILE* file = open_regular_file(path, "rb");
    if (!file) return false;
    bool ok = false;
    int64_t size = -1;
    // Sizes are held as signed 32-bit values: a larger file is refused rather
    // than wrapped, and a failed size query reads as an error, not as empty.
    if (open_file_size(file, size) && size <= INT32_MAX) {
        bytes.resize((size_t)size);
        ok = size == 0 || std::fread(bytes.data(), 1, (size_t)size, file) == (size_t)size;
    }
    std::fclose(file);
    return ok;
}

//-----------------------------------------------------------------------------
// [SECTION] WAV
//-----------------------------------------------------------------------------

static uint16_t read_u16le(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static uint32_t read_u32le(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static void reset_clip(AudioClip& clip) {
    std::vector<int16_t>().swap(clip.samples);
    clip.channels = 0;
    clip.rate = 0;
    clip.bits = 16;
}

// The RIFF chunk walk and PCM conversion. False when the bytes are not a WAV
// file we accept (the caller then tries MP3); clip.channels and clip.rate may
// already hold a rejected "fmt " chunk's values then.
static bool decode_wav(const uint8_t* data, uint64_t size, AudioClip& clip) {
    if (size < 20 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return false;
    uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    bool have_data = false;
    uint64_t data_start = 0, data_size = 0;
    uint64_t offset = 12;                       // 64-bit: a size near 2^32 cannot wrap
    while (offset + 8 <= size) {
        const uint8_t* chunk = data + offset;
        uint64_t chunk_size = read_u32le(chunk + 4);
        uint64_t left = size - (offset + 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && chunk_size >= 16 && left >= 16) {
            format = read_u16le(chunk + 8);
            channels = read_u16le(chunk + 10);
            rate = read_u32le(chunk + 12);
            bits = read_u16le(chunk + 22);
            clip.channels = (int32_t)channels;
            clip.rate = (int32_t)rate;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            have_data = true;
            data_start = offset + 8;
            data_size = chunk_size < left ? chunk_size : left;
        }
        offset += 8 + chunk_size + (chunk_size & 1);
    }
    if (format != 1 || !have_data || channels < 1 || channels > 8 || (int32_t)rate < 1 || (bits != 16 && bits != 8))
        return false;

    clip.bits = (int32_t)bits;
    uint64_t values = data_size / (bits / 8);
    values -= values % channels;
    clip.samples.resize((size_t)values);
    const uint8_t* src = data + data_start;
    int16_t* dst = clip.samples.data();
    if (bits == 16) {
        for (uint64_t i = 0; i < values; i++) dst[i] = (int16_t)read_u16le(src + 2 * i);
    } else {
        for (uint64_t i = 0; i < values; i++) dst[i] = (int16_t)(uint16_t)((src[i] << 8) ^ 0x8000);
    }
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] MP3
//-----------------------------------------------------------------------------

// Frame-by-frame decode over all the bytes; frames whose channel count
// differs from the first audio frame's are skipped.
static bool decode_mp3(const uint8_t* data, uint64_t size, AudioClip& clip) {
    reset_clip(clip);
    mp3dec_init(&player.mp3_decoder);
    int16_t pcm[MINIMP3_MAX_SAMPLES_PER_FRAME];
    uint64_t position = 0;
    while (size > 0) {
        uint64_t left = size - position;
        int count = left > (uint64_t)INT_MAX ? INT_MAX : (int)left;
        mp3dec_frame_info_t info;
        std::memset(&info, 0, sizeof info);
        int samples = mp3dec_decode_frame(&player.mp3_decoder, data + position, count, pcm, &info);
        if (info.frame_bytes <= 0) break;
        if (samples > 0 && info.channels >= 1 && info.channels <= 2) {
            if (clip.channels == 0) {
                clip.channels = info.channels;
                clip.rate = info.hz;
            }
            if (info.channels == clip.channels)
                clip.samples.insert(clip.samples.end(), pcm, pcm + (size_t)samples * (size_t)info.channels);
        }
        position += (uint64_t)info.frame_bytes;
        if (position >= size) break;
    }
    return clip.channels >= 1 && !clip.samples.empty();
}

//-----------------------------------------------------------------------------
// [SECTION] Entry points
//-----------------------------------------------------------------------------

bool decode_audio_memory(const uint8_t* data, size_t size, AudioClip& clip) {
    reset_clip(clip);
    if (size > 0 && decode_wav(data, size, clip)) return true;
    return decode_mp3(data, size, clip);
}

bool decode_audio_file(const std::string& path, AudioClip& clip) {
    std::vector<uint8_t> bytes;
    if (!read_file_bytes(path, bytes)) return false;
    return decode_audio_memory(bytes.data(), bytes.size(), clip);
}

bool load_track(int32_t index, AudioClip& clip) {
    if (index < 0 || (size_t)index >= player.available_tracks.size()) return false;
    return decode_audio_file(track_file_path(index).string(), clip);
}
