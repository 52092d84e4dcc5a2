// Placeholder bodies; the encoder follows.
#include "player/flac.h"
void write_bits(FlacBitWriter&, uint32_t, int32_t) {}
void write_unary(FlacBitWriter&, uint32_t) {}
void pad_to_byte(FlacBitWriter&) {}
void write_subframe_header(FlacBitWriter&, uint32_t, int32_t) {}
uint8_t flac_crc8(const uint8_t*, size_t) { return 0; }
uint16_t flac_crc16(const uint8_t*, size_t) { return 0; }
bool flac_can_encode(const AudioClip&) { return false; }
void encode_flac_header(const AudioClip&, FlacBitWriter&) {}
uint64_t flac_frame_count(const AudioClip&) { return 0; }
void encode_flac_frame(const AudioClip&, uint64_t, FlacWork&, FlacBitWriter&) {}
std::vector<uint8_t> encode_flac(const AudioClip&) { return {}; }
