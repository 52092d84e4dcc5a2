// dds_writer.h - synthetic DDS files, byte by byte, for the decoder's tests
// and benchmarks. Every maker returns the bytes it wrote.
//
// Entry points: make_dds_header, make_dds_compressed, make_dds_uncompressed,
// make_dds_rgba32, solid_rgba, make_dds_solid, make_dxt1_block, make_dxt5_alpha, write_fixture_bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The 128-byte header: magic, header size 124, height, width, pixel-format
// size 32, pixel-format flags, four-character code, bit count and the masks.
std::vector<uint8_t> make_dds_header(uint32_t width, uint32_t height, uint32_t pf_flags, const char fourcc[4],
                                     uint32_t bits, const uint32_t masks[4]);

// Header with flag 0x4 and the code, followed by the block bytes as given.
std::vector<uint8_t> make_dds_compressed(const char fourcc[4], uint32_t width, uint32_t height,
                                         const std::vector<uint8_t>& blocks);

// Header with flag 0x40 (| 0x1 when alpha_flag), then the pixel bytes as given.
std::vector<uint8_t> make_dds_uncompressed(uint32_t width, uint32_t height, uint32_t bits, const uint32_t masks[4],
                                           bool alpha_flag, const std::vector<uint8_t>& pixels);

// 32-bit B, G, R, A file holding exactly the given RGBA image.
std::vector<uint8_t> make_dds_rgba32(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

// A w x h RGBA image of one colour, and the 32-bit DDS file holding it.
std::vector<uint8_t> solid_rgba(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
std::vector<uint8_t> make_dds_solid(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

// An 8-byte DXT1 colour part: c0, c1, and pixel i's index in bits 2i..2i+1.
std::vector<uint8_t> make_dxt1_block(uint16_t c0, uint16_t c1, uint32_t indices);

// An 8-byte DXT5 alpha part: a0, a1 and sixteen 3-bit indices.
std::vector<uint8_t> make_dxt5_alpha(uint8_t a0, uint8_t a1, const uint8_t indices[16]);

// Writes the bytes as a whole file (folders created); false on failure.
bool write_fixture_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
