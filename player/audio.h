// audio.h - the audio engine: the mixing callback (music voice and four
// effect voices), track playback, menu sounds and conversion to the output
// format (44.1 kHz, signed 16-bit, stereo).
//
// Entry points: open_output_device, audio_callback (SDL's audio thread), play_track,
// play_menu_sound, conversion_fits, convert_for_playback,
// convert_to_output_format, play_or_toggle_pause, music_has_ended,
// music_restart_position, resume_music_from, set_music_position (main thread).
#pragma once

#include "player/player_globals.h"

#include <SDL.h>

#include <cstdint>
#include <vector>

constexpr int32_t OUTPUT_RATE          = 44100;
constexpr int32_t OUTPUT_CHANNELS      = 2;
constexpr int32_t OUTPUT_BUFFER_FRAMES = 1024;
constexpr float EFFECT_GAIN            = 0.6f;

// Opens the default output device at the fixed format (44.1 kHz, S16LSB,
// stereo, 1024-frame buffers, no changes allowed) with audio_callback; the
// device starts paused. 0 when none can be opened.
SDL_AudioDeviceID open_output_device();

// The SDL audio callback: fills stream with len / 2 int16 values.
void audio_callback(void* userdata, Uint8* stream, int len);

// Starts available_tracks[index] from its first sample; an index outside the
// list changes nothing; a track that cannot be read sets the status line.
void play_track(int32_t index);

// Plays kelvo/sound/menu/<name> on a free effect voice (voice 0 when all are
// busy); decoded and converted once, then cached by name.
void play_menu_sound(const char* name);

// Limits of one conversion, checked from the clip's numbers before SDL sees
// it. SDL's stream sizes its buffers in int bytes (a float work buffer of
// about twice the input plus twice the output) and its resampler multiplies
// the source rate by 512 in int, so both sides stay far below 2^31.
constexpr int32_t MAX_CONVERT_RATE     = 1048575;                           // Hz, 2^20 - 1
constexpr uint64_t MAX_CONVERTED_BYTES = static_cast<uint64_t>(256) << 20;  // about 25 minutes of output

// Output frames a conversion of `frames` source frames at `rate` can give,
// rounded up (0 for a rate below 1).
uint64_t converted_frame_bound(uint64_t frames, int32_t rate);

// Source frames of silence that SDL's stream adds at its flush: its
// resampler's padding (512 frames up to 44.1 kHz, 512 output frames' worth
// above; none without resampling).
uint64_t resampler_padding_frames(int32_t rate);

// True when a clip of these numbers (as its WAV header or MP3 frames give
// them) can be converted within the limits: 1 to 8 channels, a rate of 1 to
// MAX_CONVERT_RATE, and both its stereo source and its converted form, the
// resampler's padding included, within MAX_CONVERTED_BYTES.
bool conversion_fits(int32_t channels, int32_t rate, uint64_t frames);

// The clip as 44.1 kHz stereo (channels beyond the first two are dropped)
// into result; false, with result empty, when the clip does not fit the
// limits or an SDL step fails. A clip without samples converts to nothing.
bool convert_for_playback(const AudioClip& clip, std::vector<int16_t>& result);

// convert_for_playback's result; empty when it cannot be converted.
std::vector<int16_t> convert_to_output_format(const AudioClip& clip);

// True when a track was started (playing_row >= 0) and the music voice has
// played to its end with looping off, so it is no longer active.
bool music_has_ended();

// Where the music goes on from when it is played again: its position, or 0
// once it has run to its end and stopped. The screen shows this time.
uint64_t music_restart_position();

// Plays the music voice on from value `position` (clamped to its samples),
// unpaused, under the device lock; the track is not decoded again.
void resume_music_from(uint64_t position);

// The Enter / Play / row-click action on row index: another row starts from
// its beginning; the playing row toggles the pause while its music goes on,
// and plays again from music_restart_position() once it has ended.
void play_or_toggle_pause(int32_t index);

// Moves the music voice to value index `position` (clamped to 0 .. number of
// samples) under the device lock.
void set_music_position(int64_t position);
