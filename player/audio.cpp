// audio.cpp - the audio engine: the mixing callback, track playback, menu
// sounds and conversion to 44.1 kHz stereo.
//
// Index: [SECTION] Mixer callback, [SECTION] Conversion, [SECTION] Playback.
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

static VoiceSnapshot take_snapshot(const Voice& voice) {
    return {voice.samples.data(), (uint64_t)voice.samples.size(),
            voice.position.load(RELAXED), voice.active.load(RELAXED)};
}

void audio_callback(void* userdata, Uint8* stream, int len) {
    if (len < 2) return;
    const int count = len / 2;
    const bool paused = player.paused.load(RELAXED);
    const bool looping = player.loop_enabled.load(RELAXED);
    const float volume = player.volume.load(RELAXED);

    Voice& music = player.music;
    VoiceSnapshot m = take_snapshot(music);
    VoiceSnapshot fx[4];
    const size_t effect_count = player.effect_voices.size() < 4 ? player.effect_voices.size() : 4;
    for (size_t v = 0; v < 4; v++)
        fx[v] = v < effect_count ? take_snapshot(player.effect_voices[v]) : VoiceSnapshot{nullptr, 0, 0, false};

    for (int i = 0; i < count; i++) {
        int32_t sum = 0;
        if (m.active && !paused) {
            if (m.position < m.size) {
                sum = (int32_t)((float)m.samples[m.position] * volume);
                m.position++;
            } else if (looping && m.size > 0) {
                sum = (int32_t)((float)m.samples[0] * volume);   // restart with no gap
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
                sum += (int32_t)((float)e.samples[e.position] * EFFECT_GAIN);
                e.position++;
            } else {
                e.active = false;
                player.effect_voices[v].active.store(false, RELAXED);
            }
        }
        if (sum > 32767) sum = 32767;
        if (sum < -32768) sum = -32768;
        int16_t out = (int16_t)sum;
        std::memcpy(stream + 2 * (size_t)i, &out, 2);
    }
    for (size_t v = 0; v < effect_count; v++) player.effect_voices[v].position.store(fx[v].position, RELAXED);
}

SDL_AudioDeviceID open_output_device() {
    SDL_AudioSpec wanted{};
    SDL_AudioSpec obtained{};
    wanted.freq = OUTPUT_RATE;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = OUTPUT_CHANNELS;
    wanted.samples = OUTPUT_BUFFER_FRAMES;
    wanted.callback = audio_callback;
    return SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);   // what was obtained is not used
}

//-----------------------------------------------------------------------------
// [SECTION] Conversion
//-----------------------------------------------------------------------------

std::vector<int16_t> convert_to_output_format(const AudioClip& clip) {
    std::vector<int16_t> result;
    if (clip.channels <= 0) return result;
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16LSB, (Uint8)clip.channels, clip.rate,
                                                 AUDIO_S16LSB, OUTPUT_CHANNELS, OUTPUT_RATE);
    if (!stream) return result;
    std::vector<int16_t> work;
    if (clip.channels > 2) {
        // Keep channels 0 and 1 of every whole frame; nothing else is mixed in.
        const size_t channels = (size_t)clip.channels;
        const size_t frames = clip.samples.size() / channels;
        work.resize(frames * 2);
        for (size_t f = 0; f < frames; f++) {
            work[2 * f] = clip.samples[f * channels];
            work[2 * f + 1] = clip.samples[f * channels + 1];
        }
        SDL_FreeAudioStream(stream);
        stream = SDL_NewAudioStream(AUDIO_S16LSB, 2, clip.rate, AUDIO_S16LSB, OUTPUT_CHANNELS, OUTPUT_RATE);
        if (!stream) return result;
    } else {
        work = clip.samples;
    }
    // Put in pieces that fit SDL's int byte counts (one piece for any real track).
    const size_t total_bytes = work.size() * 2;
    const size_t piece = (size_t)1 << 30;
    bool ok = true;
    for (size_t done = 0; done < total_bytes && ok; done += piece) {
        size_t bytes = total_bytes - done < piece ? total_bytes - done : piece;
        ok = SDL_AudioStreamPut(stream, (const Uint8*)work.data() + done, (int)bytes) == 0;
    }
    std::vector<int16_t>().swap(work);
    if (ok && SDL_AudioStreamFlush(stream) == 0) {
        int available = SDL_AudioStreamAvailable(stream);
        if (available > 0) {
            result.resize((size_t)available / 2);
            int got = SDL_AudioStreamGet(stream, result.data(), (int)(result.size() * 2));
            result.resize(got > 0 ? (size_t)got / 2 : 0);
        }
    }
    SDL_FreeAudioStream(stream);
    return result;
}

//-----------------------------------------------------------------------------
// [SECTION] Playback
//-----------------------------------------------------------------------------

static void lock_audio() {
    if (player.audio_device != 0) SDL_LockAudioDevice(player.audio_device);
}

static void unlock_audio() {
    if (player.audio_device != 0) SDL_UnlockAudioDevice(player.audio_device);
}

void play_track(int32_t index) {
    if (index < 0 || (size_t)index >= player.available_tracks.size()) return;
    AudioClip clip;
    if (!load_track(index, clip)) {
        set_status("%s", pick_text("Could not read this track", "この曲を読み込めません"));
        return;
    }
    std::vector<int16_t> converted = convert_to_output_format(clip);
    lock_audio();
    player.music.samples.swap(converted);
    player.music.position.store(0, RELAXED);
    player.music.active.store(true, RELAXED);
    player.paused.store(false, RELAXED);
    unlock_audio();
    // `converted` now holds the old buffer; it is released below, after the lock.
    player.current_clip = std::move(clip);
    player.playing_row = index;
    player.selected_row = index;
}

void play_menu_sound(const char* name) {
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
        if (!voice.active.load(RELAXED)) { chosen = &voice; break; }
    }
    chosen->samples = samples;
    chosen->position.store(0, RELAXED);
    chosen->active.store(true, RELAXED);
    unlock_audio();
}

bool music_has_ended() {
    return player.playing_row >= 0 && !player.music.active.load(RELAXED);
}

uint64_t music_restart_position() {
    const uint64_t position = player.music.position.load(RELAXED);
    return music_has_ended() && position >= player.music.samples.size() ? 0 : position;
}

void resume_music_from(uint64_t position) {
    lock_audio();
    const uint64_t size = player.music.samples.size();
    player.music.position.store(position < size ? position : size, RELAXED);
    player.music.active.store(true, RELAXED);
    player.paused.store(false, RELAXED);
    unlock_audio();
}

void play_or_toggle_pause(int32_t index) {
    if (index < 0 || index != player.playing_row)
        play_track(index);
    else if (music_has_ended())
        resume_music_from(music_restart_position());
    else
        player.paused.store(!player.paused.load(RELAXED), RELAXED);
}

void set_music_position(int64_t position) {
    lock_audio();
    const int64_t size = (int64_t)player.music.samples.size();
    if (position < 0) position = 0;
    if (position > size) position = size;
    player.music.position.store((uint64_t)position, RELAXED);
    unlock_audio();
}
