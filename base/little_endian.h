// little_endian.h - little-endian fields in byte buffers, for every reader of
// a file format (studio models, DDS, .qvx, WAV, BMP) and the CRC loop.
//
// Two forms:
// - load_*: bytes the caller has already checked are there (a decoder that
//   tests a length once, then takes many fields);
// - read_*: every field checked against the buffer; a field with any byte
//   outside it reads as 0. Positions are signed 64-bit, so an offset sum that
//   went negative or past the end reads as outside rather than wrapping.
//
// Entry points: load_u16_le, load_u32_le, bytes_inside, read_u8, read_u16_le,
// read_i16_le, read_u32_le, read_i32_le, read_f32_le.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

inline uint16_t load_u16_le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t load_u32_le(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// True when the n bytes from pos all lie inside the buffer.
inline bool bytes_inside(const std::vector<uint8_t>& b, int64_t pos, int64_t n)
{
    return pos >= 0 && n <= static_cast<int64_t>(b.size()) && pos <= static_cast<int64_t>(b.size()) - n;
}

inline uint8_t read_u8(const std::vector<uint8_t>& b, int64_t pos)
{
    return bytes_inside(b, pos, 1) ? b[static_cast<size_t>(pos)] : 0;
}

inline uint16_t read_u16_le(const std::vector<uint8_t>& b, int64_t pos)
{
    return bytes_inside(b, pos, 2) ? load_u16_le(b.data() + pos) : 0;
}

inline int16_t read_i16_le(const std::vector<uint8_t>& b, int64_t pos)
{
    return static_cast<int16_t>(read_u16_le(b, pos));
}

inline uint32_t read_u32_le(const std::vector<uint8_t>& b, int64_t pos)
{
    return bytes_inside(b, pos, 4) ? load_u32_le(b.data() + pos) : 0;
}

inline int32_t read_i32_le(const std::vector<uint8_t>& b, int64_t pos)
{
    return static_cast<int32_t>(read_u32_le(b, pos));
}

inline float read_f32_le(const std::vector<uint8_t>& b, int64_t pos)
{
    const uint32_t u = read_u32_le(b, pos);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
