// Placeholder bodies; the exporter follows.
#include "player/export.h"
bool export_track(int32_t, bool, const AudioClip*) { return false; }
std::string make_safe_file_name(const std::string& title) { return title; }
std::string export_file_name(int32_t, bool) { return {}; }
void save_current_track(bool) {}
int32_t export_all_tracks(bool) { return 0; }
bool write_wav_stream(std::FILE*, const AudioClip&) { return false; }
bool write_flac_stream(std::FILE*, const AudioClip&) { return false; }
