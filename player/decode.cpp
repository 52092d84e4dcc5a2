// Placeholder bodies; the decoder follows.
#include "player/decode.h"
bool read_file_bytes(const std::string&, std::vector<uint8_t>&) { return false; }
bool decode_audio_memory(const uint8_t*, size_t, AudioClip&) { return false; }
bool decode_audio_file(const std::string&, AudioClip&) { return false; }
bool load_track(int32_t, AudioClip&) { return false; }
