// export.cpp - saving tracks to the music folder: file names, the 16-bit WAV
// writer, the FLAC file writer, the save action and the batch export.
//
// Index:
//   [SECTION] File names
//   [SECTION] Writers
//   [SECTION] Export
//
// A save reports success only when every byte reached the file: each write,
// the flush and the close are checked. A WAV track is read from its file in
// pieces as it is written, and an MP3 track decoded a frame at a time from
// its compressed bytes, so memory does not grow with the decoded track; FLAC
// frames are encoded on worker threads (flac_stream) and written in order.
#include "player/export.h"

#include "player/decode.h"
#include "player/flac.h"
#include "player/flac_stream.h"
#include "base/files.h"

#include <cstring>

namespace fs = std::filesystem;

//-----------------------------------------------------------------------------
// [SECTION] File names
//-----------------------------------------------------------------------------

std::string make_safe_file_name(const std::string& title)
{
    std::string out;
    out.reserve(title.size() + 8);
    for (char c : title) {
        switch (c) {
        case ':': out += " -"; break;
        case '\\':
        case '/':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|': out += '_'; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string export_file_name(int32_t index, bool as_flac)
{
    const TrackEntry& row = TRACK_TABLE[player.available_tracks[static_cast<size_t>(index)]];
    char number[32];
    std::snprintf(number, sizeof number, "%02d - ", index + 1);
    return number + make_safe_file_name(row.title_en) + (as_flac ? ".flac" : ".wav");
}

//-----------------------------------------------------------------------------
// [SECTION] Writers
//-----------------------------------------------------------------------------

static bool write_bytes(std::FILE* file, const void* data, size_t size)
{
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

static bool write_u16le(std::FILE* file, uint32_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return write_bytes(file, b, 2);
}

static bool write_u32le(std::FILE* file, uint32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    return write_bytes(file, b, 4);
}

// The WAV header for count int16 values, then the values from source.
static bool write_wav_values(std::FILE* file, int32_t channels_in, int32_t rate_in, uint64_t count,
                             const SampleSource& source)
{
    // The RIFF size fields are 32 bits: a clip they cannot describe is refused
    // rather than written with a wrapped header.
    const uint64_t data_bytes = count * 2;
    if (data_bytes > 0xFFFFFFFFull - 36) return false;
    const uint32_t d        = static_cast<uint32_t>(data_bytes) & ~1u;
    const uint32_t channels = static_cast<uint32_t>(channels_in);
    const uint32_t rate     = static_cast<uint32_t>(rate_in);
    bool ok = write_bytes(file, "RIFF", 4) && write_u32le(file, d + 36) && write_bytes(file, "WAVEfmt ", 8) &&
              write_u32le(file, 16) && write_u16le(file, 1) && write_u16le(file, channels) && write_u32le(file, rate) &&
              write_u32le(file, rate * channels * 2) && write_u16le(file, channels * 2) && write_u16le(file, 16) &&
              write_bytes(file, "data", 4) && write_u32le(file, d);
    // Samples as little-endian bytes, through one buffer of 32 Ki values.
    uint8_t buffer[65536];
    std::vector<int16_t> scratch;
    for (uint64_t done = 0; ok && done < count;) {
        const size_t chunk = static_cast<size_t>(count - done < sizeof buffer / 2 ? count - done : sizeof buffer / 2);
        const int16_t* src = source.next(source.context, chunk, scratch);
        if (!src) return false;
        for (size_t i = 0; i < chunk; i++) {
            const uint16_t v  = static_cast<uint16_t>(src[i]);
            buffer[2 * i]     = static_cast<uint8_t>(v);
            buffer[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
        ok = write_bytes(file, buffer, chunk * 2);
        done += chunk;
    }
    return ok;
}

bool write_wav_stream(std::FILE* file, const AudioClip& clip)
{
    ClipReader reader;
    reader.clip = &clip;
    return write_wav_values(file, clip.channels, clip.rate, clip.samples.size(), clip_sample_source(reader));
}

bool write_flac_stream(std::FILE* file, const AudioClip& clip, int32_t threads)
{
    if (!flac_can_encode(clip)) return false;
    ClipReader reader;
    reader.clip           = &clip;
    const uint64_t frames = static_cast<uint64_t>(clip.samples.size()) / static_cast<uint64_t>(clip.channels);
    return write_flac_file_stream(file, clip.rate, clip.channels, frames, clip_sample_source(reader), threads);
}

static const int16_t* next_wav_file_values(void* context, size_t count, std::vector<int16_t>& scratch)
{
    if (scratch.size() < count) scratch.resize(count);
    return read_wav_values(*static_cast<WavFileReader*>(context), scratch.data(), count) ? scratch.data() : nullptr;
}

static const int16_t* next_mp3_file_values(void* context, size_t count, std::vector<int16_t>& scratch)
{
    if (scratch.size() < count) scratch.resize(count);
    return read_mp3_values(*static_cast<Mp3StreamReader*>(context), scratch.data(), count) ? scratch.data() : nullptr;
}

//-----------------------------------------------------------------------------
// [SECTION] Export
//-----------------------------------------------------------------------------

bool export_track(int32_t index, bool as_flac, const AudioClip* clip)
{
    if (index < 0 || static_cast<size_t>(index) >= player.available_tracks.size()) return false;
    // The samples: the clip given; else a WAV track read from its file in
    // pieces, or an MP3 track decoded a frame at a time, while it is written;
    // else the whole track decoded first.
    AudioClip decoded;
    ClipReader clip_reader;
    WavFileReader wav;
    Mp3StreamReader mp3;
    SampleSource source;
    int32_t channels = 0, rate = 0;
    uint64_t values = 0;
    if (!clip && open_wav_reader(track_file_path(index).string(), wav)) {
        channels       = wav.layout.channels;
        rate           = wav.layout.rate;
        values         = wav.layout.values;
        source.next    = next_wav_file_values;
        source.context = &wav;
    } else if (!clip && open_mp3_reader(track_file_path(index).string(), mp3)) {
        channels       = mp3.channels;
        rate           = mp3.rate;
        values         = mp3.values;
        source.next    = next_mp3_file_values;
        source.context = &mp3;
    } else {
        if (!clip) {
            if (!load_track(index, decoded)) return false;
            clip = &decoded;
        }
        channels         = clip->channels;
        rate             = clip->rate;
        values           = clip->samples.size();
        clip_reader.clip = clip;
        source           = clip_sample_source(clip_reader);
    }
    const uint64_t frames = channels > 0 ? values / static_cast<uint64_t>(channels) : 0;
    const fs::path path   = get_music_folder() / fs::u8path(export_file_name(index, as_flac));
    std::FILE* file       = nullptr;
    if (!as_flac || flac_can_store(channels, rate, frames)) file = open_file(path, "wb");
    bool ok = file != nullptr;
    if (ok) {
        ok = as_flac ? write_flac_file_stream(file, rate, channels, frames, source, flac_thread_count())
                     : write_wav_values(file, channels, rate, values, source);
        ok = ok && std::fflush(file) == 0 && !std::ferror(file);
        ok = (std::fclose(file) == 0) && ok;  // closed in every case
    }
    close_wav_reader(wav);
    close_mp3_reader(mp3);
    return ok;
}

void save_current_track(bool as_flac)
{
    const int32_t index = player.playing_row >= 0 ? player.playing_row : player.selected_row;
    if (index < 0 || static_cast<size_t>(index) >= player.available_tracks.size()) return;
    const bool ok         = export_track(index, as_flac, index == player.playing_row ? &player.current_clip : nullptr);
    const TrackEntry& row = TRACK_TABLE[player.available_tracks[static_cast<size_t>(index)]];
    const char* format =
        ok ? pick_text("Saved to the music folder: %02d - %s.%s", "musicフォルダに保存しました：%02d - %s.%s")
           : pick_text("Could not save %02d - %s.%s", "保存できませんでした：%02d - %s.%s");
    set_status(format, index + 1, make_safe_file_name(row.title_en).c_str(), as_flac ? "flac" : "wav");
}

int32_t export_all_tracks(bool as_flac)
{
    int32_t saved = 0;
    for (size_t i = 0; i < player.available_tracks.size(); i++)
        if (export_track(static_cast<int32_t>(i), as_flac, nullptr)) saved++;
    return saved;
}
