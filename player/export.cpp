// export.cpp - saving tracks to the music folder: file names, the 16-bit WAV
// writer, the FLAC file writer, the save action and the batch export.
//
// Index: [SECTION] File names, [SECTION] Writers, [SECTION] Export.
//
// A save reports success only when every byte reached the file: each write,
// the flush and the close are checked.
#include "player/export.h"

#include "player/decode.h"
#include "player/flac.h"
#include "player/platform.h"

#include <cstring>

namespace fs = std::filesystem;

//-----------------------------------------------------------------------------
// [SECTION] File names
//-----------------------------------------------------------------------------

std::string make_safe_file_name(const std::string& title) {
    std::string out;
    out.reserve(title.size() + 8);
    for (char c : title) {
        switch (c) {
        case ':': out += " -"; break;
        case '\\': case '/': case '*': case '?': case '"': case '<': case '>': case '|': out += '_'; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string export_file_name(int32_t index, bool as_flac) {
    const TrackEntry& row = TRACK_TABLE[player.available_tracks[(size_t)index]];
    char number[32];
    std::snprintf(number, sizeof number, "%02d - ", index + 1);
    return number + make_safe_file_name(row.title_en) + (as_flac ? ".flac" : ".wav");
}

//-----------------------------------------------------------------------------
// [SECTION] Writers
//-----------------------------------------------------------------------------

static bool write_bytes(std::FILE* file, const void* data, size_t size) {
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

static bool write_u16le(std::FILE* file, uint32_t v) {
    const uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
    return write_bytes(file, b, 2);
}

static bool write_u32le(std::FILE* file, uint32_t v) {
    const uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    return write_bytes(file, b, 4);
}

bool write_wav_stream(std::FILE* file, const AudioClip& clip) {
    // The RIFF size fields are 32 bits: a clip they cannot describe is refused
    // rather than written with a wrapped header.
    const uint64_t data_bytes = (uint64_t)clip.samples.size() * 2;
    if (data_bytes > 0xFFFFFFFFull - 36) return false;
    const uint32_t d = (uint32_t)data_bytes & ~1u;
    const uint32_t channels = (uint32_t)clip.channels;
    const uint32_t rate = (uint32_t)clip.rate;
    bool ok = write_bytes(file, "RIFF", 4) && write_u32le(file, d + 36) && write_bytes(file, "WAVEfmt ", 8) &&
              write_u32le(file, 16) && write_u16le(file, 1) && write_u16le(file, channels) &&
              write_u32le(file, rate) && write_u32le(file, rate * channels * 2) &&
              write_u16le(file, channels * 2) && write_u16le(file, 16) && write_bytes(file, "data", 4) &&
              write_u32le(file, d);
    // Samples as little-endian bytes, through one buffer of 32 Ki values.
    uint8_t buffer[65536];
    const int16_t* src = clip.samples.data();
    const size_t total = clip.samples.size();
    for (size_t done = 0; ok && done < total;) {
        const size_t chunk = total - done < sizeof buffer / 2 ? total - done : sizeof buffer / 2;
        for (size_t i = 0; i < chunk; i++) {
            const uint16_t v = (uint16_t)src[done + i];
            buffer[2 * i] = (uint8_t)v;
            buffer[2 * i + 1] = (uint8_t)(v >> 8);
        }
        ok = write_bytes(file, buffer, chunk * 2);
        done += chunk;
    }
    return ok;
}

bool write_flac_stream(std::FILE* file, const AudioClip& clip) {
    if (!flac_can_encode(clip)) return false;
    FlacBitWriter writer;
    encode_flac_header(clip, writer);
    bool ok = write_bytes(file, writer.bytes.data(), writer.bytes.size());
    FlacWork work;
    const uint64_t count = flac_frame_count(clip);
    for (uint64_t f = 0; ok && f < count; f++) {
        encode_flac_frame(clip, f, work, writer);
        ok = write_bytes(file, writer.bytes.data(), writer.bytes.size());
    }
    return ok;
}

//-----------------------------------------------------------------------------
// [SECTION] Export
//-----------------------------------------------------------------------------

bool export_track(int32_t index, bool as_flac, const AudioClip* clip) {
    if (index < 0 || (size_t)index >= player.available_tracks.size()) return false;
    AudioClip decoded;
    if (!clip) {
        if (!load_track(index, decoded)) return false;
        clip = &decoded;
    }
    const fs::path path = get_music_folder() / fs::u8path(export_file_name(index, as_flac));
    if (as_flac && !flac_can_encode(*clip)) return false;
    std::FILE* file = open_file(path, "wb");
    if (!file) return false;
    bool ok = as_flac ? write_flac_stream(file, *clip) : write_wav_stream(file, *clip);
    ok = ok && std::fflush(file) == 0 && !std::ferror(file);
    ok = (std::fclose(file) == 0) && ok;     // closed in every case
    return ok;
}

void save_current_track(bool as_flac) {
    const int32_t index = player.playing_row >= 0 ? player.playing_row : player.selected_row;
    if (index < 0 || (size_t)index >= player.available_tracks.size()) return;
    const bool ok = export_track(index, as_flac, index == player.playing_row ? &player.current_clip : nullptr);
    const TrackEntry& row = TRACK_TABLE[player.available_tracks[(size_t)index]];
    const char* format = ok ? pick_text("Saved to the music folder: %02d - %s.%s", "musicフォルダに保存しました：%02d - %s.%s")
                            : pick_text("Could not save %02d - %s.%s", "保存できませんでした：%02d - %s.%s");
    set_status(format, index + 1, make_safe_file_name(row.title_en).c_str(), as_flac ? "flac" : "wav");
}

int32_t export_all_tracks(bool as_flac) {
    int32_t saved = 0;
    for (size_t i = 0; i < player.available_tracks.size(); i++)
        if (export_track((int32_t)i, as_flac, nullptr)) saved++;
    return saved;
}
