// Placeholder: replaced by the PNG encoder.
#include "png.h"
std::vector<uint8_t> encode_png(const uint8_t*, int32_t, int32_t, int32_t, bool) { return {}; }
void append_be32(std::vector<uint8_t>& bytes, uint32_t value) { for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(value >> s)); }
void append_png_chunk(std::vector<uint8_t>&, const char[4], const std::vector<uint8_t>&) {}
bool write_whole_file(const std::string&, const std::vector<uint8_t>&) { return false; }
