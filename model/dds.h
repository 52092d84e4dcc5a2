// dds.h - same-named DDS textures from the nearest quellmark/tex folder.
#pragma once

#include "studio_model.h"

#include <cstdint>
#include <string>
#include <vector>

// Path of the DDS file for a texture name, or "" when there is none.
std::string find_dds_for_texture(const std::string& model_path, const std::string& texture_name);

// True when the file was decoded into the texture; texture untouched otherwise.
bool load_dds_into_texture(const std::string& path, Texture& texture);

// The decoder of load_dds_into_texture on a file already in memory.
bool decode_dds_into_texture(const std::vector<uint8_t>& bytes, Texture& texture);

// Bytes of the RGBA pixels that decoding the file would make; 0 when it
// would not decode.
uint64_t dds_rgba_bytes(const std::vector<uint8_t>& bytes);
