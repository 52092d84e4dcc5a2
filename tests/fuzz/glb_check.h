// glb_check.h - an in-process check of an exported .glb file for what a glTF
// validator would reject: the GLB header and chunk lengths, a well-formed
// 7-bit JSON document, every index in range, buffer views inside the BIN
// chunk, accessors inside their views, finite float data, position bounds
// that match the data, vertex indices and joints in range, unit normals and
// rotations, and animation key times that are finite and strictly
// increasing. The fuzz targets trap on a failure; it needs nothing but the
// C++ library, so it runs inside the fuzzer.
//
// Entry point: check_glb_bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when the file passes; otherwise false with `problem` naming the
// first failure found (a JSON path or a container field).
bool check_glb_bytes(const std::vector<uint8_t>& file, std::string& problem);
