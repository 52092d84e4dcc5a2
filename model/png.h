// png.h - PNG encoding with stored deflate blocks.
#pragma once

#include "byte_sink.h"

#include <cstdint>
#include <string>
#include <vector>

// The whole PNG file; channels 3 or 4. Empty on invalid input (e.g. 0 x 0).
std::vector<uint8_t> encode_png(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, bool bottom_up);
// The same PNG put into `sink`; false (nothing put) on invalid input.
bool put_png(ByteSink& sink, const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, bool bottom_up);
// Size of the file encode_png makes for these sizes; 0 when it makes none.
uint64_t png_file_size(int32_t width, int32_t height, int32_t channels);
// The zlib stream of data in stored deflate blocks of at most 65535 bytes,
// with its Adler-32 (one empty last block for no data).
std::vector<uint8_t> zlib_store(const uint8_t* data, size_t size);
void append_be32(std::vector<uint8_t>& bytes, uint32_t value);
void append_png_chunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& data);
