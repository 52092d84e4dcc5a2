// sha256.h - SHA-256 of a byte run or a file, as lower-case hex, for tests
// that pin output bytes to recorded digests.
//
// Entry points: sha256_hex, sha256_file_hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::string sha256_hex(const uint8_t* data, size_t size);
inline std::string sha256_hex(const std::vector<uint8_t>& bytes) { return sha256_hex(bytes.data(), bytes.size()); }
// "" when the file cannot be read.
std::string sha256_file_hex(const std::string& path);
