// decode.cpp - track decoding: whole-file reads, RIFF/WAVE PCM (8 and 16 bit)
// and MP3 through minimp3 into an AudioClip at the file's own format.
//
// Index:
//   [SECTION] Whole-file read
//   [SECTION] WAV
//   [SECTION] WAV files read in pieces
//   [SECTION] MP3
//   [SECTION] MP3 files read a frame at a time
//   [SECTION] Entry points
//
// One chunk walk serves the whole-file decode and the readers that take a
// WAV file's samples in pieces (export) or only its layout (track lengths),
// so all three agree on every file.
#define MINIMP3_IMPLEMENTATION
#include "player/decode.h"
#include "base/files.h"
#include "base/little_endian.h"

#include <climits>
#include <cstdio>
#include <cstring>

//-----------------------------------------------------------------------------
// [SECTION] Whole-file read
//-----------------------------------------------------------------------------

bool read_file_bytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    // Regular files only, opened without waiting: a FIFO in the game folder
    // would otherwise block the program for ever.
    std::FILE* file = open_regular_file(path, "rb");
    if (!file) return false;
    bool ok      = false;
    int64_t size = -1;
    // Sizes are held as signed 32-bit values: a larger file is refused rather
    // than wrapped, and a failed size query reads as an error, not as empty.
    if (open_file_size(file, size) && size <= INT32_MAX) {
        bytes.resize(static_cast<size_t>(size));
        ok = size == 0 || std::fread(bytes.data(), 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    }
    std::fclose(file);
    return ok;
}

//-----------------------------------------------------------------------------
// [SECTION] WAV
//-----------------------------------------------------------------------------

static void reset_clip(AudioClip& clip)
{
    std::vector<int16_t>().swap(clip.samples);
    clip.channels = 0;
    clip.rate     = 0;
    clip.bits     = 16;
}

// Copies count bytes at offset of a WAV file's bytes into out; false when
// they cannot be had. The chunk walk reads through one of these.
typedef bool (*WavBytesAt)(void* context, uint64_t offset, uint8_t* out, size_t count);

// The RIFF chunk walk of a file of size bytes. False when it is not a WAV
// file we accept (the caller then tries MP3); else layout says where its
// samples are and how many whole frames' worth of values it gives.
static bool walk_wav_chunks(uint64_t size, WavBytesAt bytes_at, void* context, WavLayout& layout)
{
    uint8_t head[24];
    if (size < 20 || !bytes_at(context, 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    bool have_data      = false;
    uint64_t data_start = 0, data_size = 0;
    uint64_t offset = 12;  // 64-bit: a size near 2^32 cannot wrap
    while (offset + 8 <= size) {
        uint64_t chunk_size = 0;
        const uint64_t left = size - (offset + 8);
        if (!bytes_at(context, offset, head, static_cast<size_t>(left < 16 ? 8 + left : 24))) return false;
        chunk_size = load_u32_le(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0 && chunk_size >= 16 && left >= 16) {
            format   = load_u16_le(head + 8);
            channels = load_u16_le(head + 10);
            rate     = load_u32_le(head + 12);
            bits     = load_u16_le(head + 22);
        } else if (std::memcmp(head, "data", 4) == 0) {
            have_data  = true;
            data_start = offset + 8;
            data_size  = chunk_size < left ? chunk_size : left;
        }
        offset += 8 + chunk_size + (chunk_size & 1);
    }
    if (format != 1 || !have_data || channels < 1 || channels > 8 || static_cast<int32_t>(rate) < 1 ||
        (bits != 16 && bits != 8))
        return false;

    layout.channels   = static_cast<int32_t>(channels);
    layout.rate       = static_cast<int32_t>(rate);
    layout.bits       = static_cast<int32_t>(bits);
    layout.data_start = data_start;
    uint64_t values   = data_size / (bits / 8);
    values -= values % channels;
    layout.values = values;
    return true;
}

void convert_wav_values(const uint8_t* src, size_t count, int32_t bits, int16_t* dst)
{
    if (bits == 16) {
        for (size_t i = 0; i < count; i++) dst[i] = static_cast<int16_t>(load_u16_le(src + 2 * i));
    } else {
        for (size_t i = 0; i < count; i++) dst[i] = static_cast<int16_t>(static_cast<uint16_t>((src[i] << 8) ^ 0x8000));
    }
}

static bool memory_bytes_at(void* context, uint64_t offset, uint8_t* out, size_t count)
{
    std::memcpy(out, static_cast<const uint8_t*>(context) + offset, count);  // the walk stays inside the size
    return true;
}

// PCM conversion of a WAV file held in memory; false when it is not one we
// accept.
static bool decode_wav(const uint8_t* data, uint64_t size, AudioClip& clip)
{
    WavLayout layout;
    if (!walk_wav_chunks(size, memory_bytes_at, const_cast<uint8_t*>(data), layout)) return false;
    clip.channels = layout.channels;
    clip.rate     = layout.rate;
    clip.bits     = layout.bits;
    clip.samples.resize(static_cast<size_t>(layout.values));
    convert_wav_values(data + layout.data_start, static_cast<size_t>(layout.values), layout.bits, clip.samples.data());
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] WAV files read in pieces
//-----------------------------------------------------------------------------

// A window of the file's bytes, so that a walk over many small chunks does
// not seek for each one.
struct WavFileWindow {
    std::FILE* file;
    uint64_t start = 0;
    std::vector<uint8_t> bytes;
};

static bool file_bytes_at(void* context, uint64_t offset, uint8_t* out, size_t count)
{
    WavFileWindow& window = *static_cast<WavFileWindow*>(context);
    if (offset < window.start || offset + count > window.start + window.bytes.size()) {
        window.bytes.resize(65536);
        if (!seek_file(window.file, static_cast<int64_t>(offset))) return false;
        window.start = offset;
        window.bytes.resize(std::fread(window.bytes.data(), 1, window.bytes.size(), window.file));
        if (count > window.bytes.size()) return false;
    }
    std::memcpy(out, window.bytes.data() + (offset - window.start), count);
    return true;
}

bool open_wav_reader(const std::string& path, WavFileReader& reader)
{
    close_wav_reader(reader);
    std::FILE* file = open_regular_file(path, "rb");  // as read_file_bytes opens it
    if (!file) return false;
    int64_t size = -1;
    WavFileWindow window{file, 0, {}};
    // The same size rules as read_file_bytes: what it would refuse, the
    // caller's whole-file decode refuses too.
    if (!open_file_size(file, size) || size > INT32_MAX ||
        !walk_wav_chunks(static_cast<uint64_t>(size), file_bytes_at, &window, reader.layout) ||
        !seek_file(file, static_cast<int64_t>(reader.layout.data_start))) {
        std::fclose(file);
        return false;
    }
    reader.file        = file;
    reader.values_read = 0;
    return true;
}

bool read_wav_values(WavFileReader& reader, int16_t* out, size_t count)
{
    if (!reader.file || count > reader.layout.values - reader.values_read) return false;
    const size_t bytes = count * static_cast<size_t>(reader.layout.bits / 8);
    uint8_t* raw       = reinterpret_cast<uint8_t*>(out);  // 16-bit data is read in place, then put in host order
    if (reader.layout.bits == 8) {
        reader.bytes.resize(count);
        raw = reader.bytes.data();
    }
    if (bytes > 0 && std::fread(raw, 1, bytes, reader.file) != bytes) return false;
    if (reader.layout.bits == 8) {
        convert_wav_values(raw, count, 8, out);
    } else {
        const uint16_t probe = 1;
        if (*reinterpret_cast<const uint8_t*>(&probe) != 1) convert_wav_values(raw, count, 16, out);  // big-endian host
    }
    reader.values_read += count;
    return true;
}

void close_wav_reader(WavFileReader& reader)
{
    if (reader.file) std::fclose(reader.file);
    reader.file = nullptr;
}

bool probe_wav_file(const std::string& path, WavLayout& layout)
{
    WavFileReader reader;
    const bool ok = open_wav_reader(path, reader);
    if (ok) layout = reader.layout;
    close_wav_reader(reader);
    return ok;
}

//-----------------------------------------------------------------------------
// [SECTION] MP3
//-----------------------------------------------------------------------------

// The frame loop over size bytes, one frame per step, shared by the whole
// decode and the stream reader so that both keep exactly the same values.
struct Mp3Walk {
    const uint8_t* data;
    uint64_t size;
    uint64_t position;
    int32_t channels;  // set by the first frame with audio
    int32_t rate;
    bool ended;
};

static Mp3Walk start_mp3_walk(const uint8_t* data, uint64_t size)
{
    mp3dec_init(&player.mp3_decoder);
    return Mp3Walk{data, size, 0, 0, 0, size == 0};
}

// Decodes the next frame into pcm and returns how many of its values the
// decode keeps: 0 for a frame without audio or whose channel count differs
// from the first audio frame's. Sets ended when no frame follows.
static size_t next_mp3_frame(Mp3Walk& walk, int16_t* pcm)
{
    if (walk.ended) return 0;
    const uint64_t left = walk.size - walk.position;
    const int count     = left > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
    mp3dec_frame_info_t info;
    std::memset(&info, 0, sizeof info);
    const int samples = mp3dec_decode_frame(&player.mp3_decoder, walk.data + walk.position, count, pcm, &info);
    if (info.frame_bytes <= 0) {
        walk.ended = true;
        return 0;
    }
    size_t kept = 0;
    if (samples > 0 && info.channels >= 1 && info.channels <= 2) {
        if (walk.channels == 0) {
            walk.channels = info.channels;
            walk.rate     = info.hz;
        }
        if (info.channels == walk.channels) kept = static_cast<size_t>(samples) * static_cast<size_t>(info.channels);
    }
    walk.position += static_cast<uint64_t>(info.frame_bytes);
    if (walk.position >= walk.size) walk.ended = true;
    return kept;
}

// Frame-by-frame decode over all the bytes.
static bool decode_mp3(const uint8_t* data, uint64_t size, AudioClip& clip)
{
    reset_clip(clip);
    int16_t pcm[MINIMP3_MAX_SAMPLES_PER_FRAME];
    Mp3Walk walk = start_mp3_walk(data, size);
    while (!walk.ended) {
        const size_t kept = next_mp3_frame(walk, pcm);
        clip.samples.insert(clip.samples.end(), pcm, pcm + kept);
    }
    clip.channels = walk.channels;
    clip.rate     = walk.rate;
    return clip.channels >= 1 && !clip.samples.empty();
}

//-----------------------------------------------------------------------------
// [SECTION] MP3 files read a frame at a time
//-----------------------------------------------------------------------------

static Mp3Walk reader_walk(const Mp3StreamReader& reader)
{
    return Mp3Walk{reader.bytes.data(), reader.bytes.size(), reader.position,
                   reader.channels,     reader.rate,         reader.ended};
}

bool open_mp3_reader(const std::string& path, Mp3StreamReader& reader)
{
    close_mp3_reader(reader);
    if (!read_file_bytes(path, reader.bytes)) return false;
    WavLayout layout;
    if (!reader.bytes.empty() && walk_wav_chunks(reader.bytes.size(), memory_bytes_at, reader.bytes.data(), layout)) {
        close_mp3_reader(reader);
        return false;
    }
    // Counting pass: the samples go nowhere.
    Mp3Walk walk    = start_mp3_walk(reader.bytes.data(), reader.bytes.size());
    uint64_t values = 0;
    while (!walk.ended) values += next_mp3_frame(walk, reader.pcm);
    if (walk.channels < 1 || values == 0) {
        close_mp3_reader(reader);
        return false;
    }
    // The reading pass starts over; the first audio frame there is the one
    // that set the format here.
    reader.channels = walk.channels;
    reader.rate     = walk.rate;
    walk            = start_mp3_walk(reader.bytes.data(), reader.bytes.size());
    reader.position = walk.position;
    reader.ended    = walk.ended;
    reader.values   = values;
    return true;
}

bool read_mp3_values(Mp3StreamReader& reader, int16_t* out, size_t count)
{
    if (count > reader.values - reader.values_read) return false;
    Mp3Walk walk = reader_walk(reader);
    size_t done  = 0;
    bool ok      = true;
    while (done < count) {
        if (reader.pcm_count == 0) {
            if (walk.ended) {
                ok = false;
                break;
            }
            reader.pcm_start = 0;
            reader.pcm_count = next_mp3_frame(walk, reader.pcm);
            continue;
        }
        const size_t n = reader.pcm_count < count - done ? reader.pcm_count : count - done;
        std::memcpy(out + done, reader.pcm + reader.pcm_start, n * sizeof(int16_t));
        reader.pcm_start += n;
        reader.pcm_count -= n;
        done += n;
    }
    reader.position = walk.position;
    reader.ended    = walk.ended;
    reader.values_read += done;
    return ok;
}

void close_mp3_reader(Mp3StreamReader& reader)
{
    std::vector<uint8_t>().swap(reader.bytes);
    reader.position = 0;
    reader.ended    = true;
    reader.channels = reader.rate = 0;
    reader.values = reader.values_read = 0;
    reader.pcm_start = reader.pcm_count = 0;
}

//-----------------------------------------------------------------------------
// [SECTION] Entry points
//-----------------------------------------------------------------------------

bool decode_audio_memory(const uint8_t* data, size_t size, AudioClip& clip)
{
    reset_clip(clip);
    if (size > 0 && decode_wav(data, size, clip)) return true;
    return decode_mp3(data, size, clip);
}

bool decode_audio_file(const std::string& path, AudioClip& clip)
{
    std::vector<uint8_t> bytes;
    if (!read_file_bytes(path, bytes)) return false;
    return decode_audio_memory(bytes.data(), bytes.size(), clip);
}

bool load_track(int32_t index, AudioClip& clip)
{
    if (index < 0 || static_cast<size_t>(index) >= player.available_tracks.size()) return false;
    return decode_audio_file(track_file_path(index).string(), clip);
}
