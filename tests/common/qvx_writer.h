// qvx_writer.h - synthetic .qvx material files, byte by byte.
//
// Entry point: make_qvx. Layout: a 132-byte header, the parameter records
// from offset 132, then the flag records; any header field can be forced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct QvxParam {
    std::string key;  // at most 32 bytes are written
    std::string value;
};

struct QvxDesc {
    uint32_t version = 1000;
    std::vector<QvxParam> params;
    std::vector<uint32_t> flags;  // first uint32 of each flag record
    uint32_t flag_stride = 4;     // bytes per flag record (zero-padded)
    // Forced header fields; INT64_MIN = as laid out.
    int64_t params_offset = INT64_MIN;
    int64_t params_size   = INT64_MIN;
    int64_t flags_offset  = INT64_MIN;
    int64_t flags_size    = INT64_MIN;
    size_t total_size     = 0;  // 0 = as laid out; otherwise padded or cut to it
};

// The file bytes; the header fields that were written can be read back at
// offsets 20, 24, 28 and 32.
std::vector<uint8_t> make_qvx(const QvxDesc& desc);
