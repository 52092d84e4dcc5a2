// checksums.h - the two checksums of a PNG file: the CRC-32 of its chunks
// (reflected polynomial 0xEDB88320) and the Adler-32 of its zlib stream.
// Both give exactly the values of the byte-at-a-time definitions, faster:
// the CRC folds 16 bytes at a time with carry-less multiplication where the
// processor has it, else eight bytes at a time through constant tables;
// Adler-32 sums 16 bytes at a time and reduces once per 5552 bytes.
//
// Entry points: crc32_update, adler32_update. Pure functions, no state:
// safe from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC register after `size` more bytes: for each byte,
// crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8). Start from 0xFFFFFFFF and
// complement the end value for the stored CRC.
uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t size);

// The Adler-32 value (B << 16 | A) after `size` more bytes; start from 1.
uint32_t adler32_update(uint32_t adler, const uint8_t* data, size_t size);
