// Placeholder bodies; the audio engine follows.
#include "player/audio.h"
void audio_callback(void*, Uint8*, int) {}
void play_track(int32_t) {}
void play_menu_sound(const char*) {}
std::vector<int16_t> convert_to_output_format(const AudioClip&) { return {}; }
bool music_has_ended() { return false; }
void play_or_toggle_pause(int32_t) {}
void set_music_position(int64_t) {}
