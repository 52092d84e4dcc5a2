// audio.cpp - the audio engine: the mixing callback, track playback, menu
// sounds and conversion to 44.1 kHz stereo.
//
// Index:
//   [SECTION] Mixer callback
//   [SECTION] Conversion
//   [SECTION] Playback
//
// The callback runs on SDL's audio thread with the device lock held; the main
// thread takes the same lock for every change of a voice's samples, for the
// start of an effect voice and for seeking. paused, loop_enabled and volume
// are written without the lock and read once per callback.
#include "player/audio.h"

#include "player/decode.h"

#include <climits>
#include <cstring>
#include <utility>

static constexpr auto RELAXED = std::memory_order_relaxed;

//-----------------------------------------------------------------------------
// [SECTION] Mixer callback
//-----------------------------------------------------------------------------

struct VoiceSnapshot {
    const int16_t* samples;
    uint64_t size;
    uint64_t position;
    bool active;
};

static VoiceSnapshot take_snapshot(const Voice& voice)
{
    return {voice.samples.data(), static_cast<uint64_t>(voice.samples.size()), voice.position.load(RELAXED),
            voice.active.load(RELAXED)};
}

void audio_callback(void* userdata, Uint8* stream, int len)
{
    if (len < 2) return;
    const int count    = len / 2;
    const bool paused  = player.paused.load(RELAXED);
    const bool looping = player.loop_enabled.load(RELAXED);
    const float volume = player.volume.load(RELAXED);

    Voice& music    = player.music;
    VoiceSnapshot m = take_snapshot(music);
    VoiceSnapshot fx[4];
    const size_t effect_count = player.effect_voices.size() < 4 ? player.effect_voices.size() : 4;
    for (size_t v = 0; v < 4; v++)
        fx[v] = v < effect_count ? take_snapshot(player.effect_voices[v]) : VoiceSnapshot{nullptr, 0, 0, false};

    for (int i = 0; i < count; i++) {
        int32_t sum = 0;
        if (m.active && !paused) {
            if (m.position < m.size) {
                sum = static_cast<int32_t>(static_cast<float>(m.samples[m.position]) * volume);
                m.position++;
            } else if (looping && m.size > 0) {
                sum        = static_cast<int32_t>(static_cast<float>(m.samples[0]) * volume);  // restart with no gap
                m.position = 1;
            } else {
                m.active = false;
                music.active.store(false, RELAXED);
            }
            music.position.store(m.position, RELAXED);
        }
        for (size_t v = 0; v < 4; v++) {
            VoiceSnapshot& e = fx[v];
            if (!e.active) continue;
            if (e.position < e.size) {
                sum += static_cast<int32_t>(static_cast<float>(e.samples[e.position]) * EFFECT_GAIN);
                e.position++;
            } else {
                e.active = false;
                player.effect_voices[v].active.store(false, RELAXED);
            }
        }
        if (sum > 32767) sum = 32767;
        if (sum < -32768) sum = -32768;
        int16_t out = static_cast<int16_t>(sum);
        std::memcpy(stream + 2 * static_cast<size_t>(i), &out, 2);
    }
    for (size_t v = 0; v < effect_count; v++) player.effect_voices[v].position.store(fx[v].position, RELAXED);
}

SDL_AudioDeviceID open_output_device()
{
    SDL_AudioSpec wanted{};
    SDL_AudioSpec obtained{};
    wanted.freq     = OUTPUT_RATE;
    wanted.format   = AUDIO_S16LSB;
    wanted.channels = OUTPUT_CHANNELS;
    wanted.samples  = OUTPUT_BUFFER_FRAMES;
    wanted.callback = audio_callback;
    return SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);  // what was obtained is not used
}

//-----------------------------------------------------------------------------
// [SECTION] Conversion
//-----------------------------------------------------------------------------

uint64_t converted_frame_bound(uint64_t frames, int32_t rate)
{
    if (rate < 1) return 0;
    return (frames * static_cast<uint64_t>(OUTPUT_RATE) + static_cast<uint64_t>(rate) - 1) /
           static_cast<uint64_t>(rate);
}

uint64_t resampler_padding_frames(int32_t rate)
{
    if (rate < 1 || rate == OUTPUT_RATE) return 0;
    if (rate < OUTPUT_RATE) return 512;
    return (static_cast<uint64_t>(rate) * 512 + OUTPUT_RATE - 1) / OUTPUT_RATE;
}

bool conversion_fits(int32_t channels, int32_t rate, uint64_t frames)
{
    if (channels < 1 || channels > 8 || rate < 1 || rate > MAX_CONVERT_RATE) return false;
    const uint64_t budget_frames = MAX_CONVERTED_BYTES / (2 * sizeof(int16_t));  // SDL gets two channels at most
    if (frames > budget_frames) return false;
    // SDL's flush pushes the resampler's padding of silence through as well.
    const uint64_t source = frames + resampler_padding_frames(rate);
    return source <= budget_frames && converted_frame_bound(source, rate) <= budget_frames;
}

// SDL's stream for one conversion: (S16, channels, rate) to the output format.
static SDL_AudioStream* new_output_stream(int32_t channels, int32_t rate)
{
    return SDL_NewAudioStream(AUDIO_S16LSB, static_cast<Uint8>(channels), rate, AUDIO_S16LSB, OUTPUT_CHANNELS,
                              OUTPUT_RATE);
}

bool convert_for_playback(const AudioClip& clip, std::vector<int16_t>& result)
{
    std::vector<int16_t>().swap(result);
    if (clip.channels < 1) return false;
    if (!conversion_fits(clip.channels, clip.rate, clip.samples.size() / static_cast<size_t>(clip.channels)))
        return false;
    if (clip.channels == OUTPUT_CHANNELS && clip.rate == OUTPUT_RATE && clip.samples.size() % 2 == 0) {
        result = clip.samples;  // what SDL's stream gives for its own format, without its queue copy
        return true;
    }
    SDL_AudioStream* stream = new_output_stream(clip.channels, clip.rate);
    if (!stream) return false;
    std::vector<int16_t> work;  // only for more than two channels: mono and stereo go in as they are
    const std::vector<int16_t>* source = &clip.samples;
    if (clip.channels > 2) {
        // Keep channels 0 and 1 of every whole frame; nothing else is mixed in.
        const size_t channels = static_cast<size_t>(clip.channels);
        const size_t frames   = clip.samples.size() / channels;
        work.resize(frames * 2);
        for (size_t f = 0; f < frames; f++) {
            work[2 * f]     = clip.samples[f * channels];
            work[2 * f + 1] = clip.samples[f * channels + 1];
        }
        SDL_FreeAudioStream(stream);
        stream = new_output_stream(2, clip.rate);
        if (!stream) return false;
        source = &work;
    }
    // Within the budget the byte counts fit SDL's int sizes: one Put.
    const size_t bytes = source->size() * 2;
    bool ok            = bytes == 0 || SDL_AudioStreamPut(stream, source->data(), static_cast<int>(bytes)) == 0;
    std::vector<int16_t>().swap(work);
    ok                  = ok && SDL_AudioStreamFlush(stream) == 0;
    const int available = ok ? SDL_AudioStreamAvailable(stream) : -1;
    ok                  = ok && available >= 0;
    if (ok && available > 0) {
        result.resize(static_cast<size_t>(available) / 2);
        const int got = SDL_AudioStreamGet(stream, result.data(), static_cast<int>(result.size() * 2));
        ok            = got == static_cast<int>(result.size() * 2);
    }
    SDL_FreeAudioStream(stream);
    if (!ok) std::vector<int16_t>().swap(result);
    return ok;
}

std::vector<int16_t> convert_to_output_format(const AudioClip& clip)
{
    std::vector<int16_t> result;
    convert_for_playback(clip, result);
    return result;
}

//-----------------------------------------------------------------------------
// [SECTION] Playback
//-----------------------------------------------------------------------------

static void lock_audio()
{
    if (player.audio_device != 0) SDL_LockAudioDevice(player.audio_device);
}

static void unlock_audio()
{
    if (player.audio_device != 0) SDL_UnlockAudioDevice(player.audio_device);
}

void play_track(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= player.available_tracks.size()) return;
    AudioClip clip;
    std::vector<int16_t> converted;
    // A track SDL cannot convert (refused by the budget, or a failed stream)
    // is reported like one that cannot be read, never played as silence.
    if (!load_track(index, clip) || !convert_for_playback(clip, converted)) {
        set_status("%s", pick_text("Could not read this track", "この曲を読み込めません"));
        return;
    }
    lock_audio();
    player.music.samples.swap(converted);
    player.music.position.store(0, RELAXED);
    player.music.active.store(true, RELAXED);
    player.paused.store(false, RELAXED);
    unlock_audio();
    // `converted` now holds the old buffer; it is released below, after the lock.
    player.current_clip = std::move(clip);
    player.playing_row  = index;
    player.selected_row = index;
}

void play_menu_sound(const char* name)
{
    auto found = player.sound_cache.find(name);
    if (found == player.sound_cache.end()) {
        AudioClip clip;
        decode_audio_file(resolve_asset_path(std::string("kelvo/sound/menu/") + name), clip);
        found = player.sound_cache.emplace(name, convert_to_output_format(clip)).first;
    }
    const std::vector<int16_t>& samples = found->second;
    if (samples.empty() || player.audio_device == 0) return;
    lock_audio();
    Voice* chosen = &player.effect_voices[0];
    for (Voice& voice : player.effect_voices) {
        if (!voice.active.load(RELAXED)) {
            chosen = &voice;
            break;
        }
    }
    chosen->samples = samples;
    chosen->position.store(0, RELAXED);
    chosen->active.store(true, RELAXED);
    unlock_audio();
}

bool music_has_ended() { return player.playing_row >= 0 && !player.music.active.load(RELAXED); }

uint64_t music_restart_position()
{
    const uint64_t position = player.music.position.load(RELAXED);
    return music_has_ended() && position >= player.music.samples.size() ? 0 : position;
}

void resume_music_from(uint64_t position)
{
    lock_audio();
    const uint64_t size = player.music.samples.size();
    player.music.position.store(position < size ? position : size, RELAXED);
    player.music.active.store(true, RELAXED);
    player.paused.store(false, RELAXED);
    unlock_audio();
}

void play_or_toggle_pause(int32_t index)
{
    if (index < 0 || index != player.playing_row) play_track(index);
    else if (music_has_ended()) resume_music_from(music_restart_position());
    else player.paused.store(!player.paused.load(RELAXED), RELAXED);
}

void set_music_position(int64_t position)
{
    lock_audio();
    const int64_t size = static_cast<int64_t>(player.music.samples.size());
    if (position < 0) position = 0;
    if (position > size) position = size;
    player.music.position.store(static_cast<uint64_t>(position), RELAXED);
    unlock_audio();
}
