// sha256.cpp - SHA-256 (FIPS 180-4), one block at a time; see sha256.h.
#include "tests/common/sha256.h"

#include <cstdio>
#include <cstring>

// Computes SHA-256 digests of a memory run or of a file read in 64 KiB pieces. hash_bytes gathers
// input in the block buffer and passes each full 64 bytes to hash_block, which mixes them into the
// state. finish_hex pads through the same path and prints the state, so a Sha256 serves for one
// digest and needs a fresh object for the next.
static const uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Ready for use as constructed, with the standard's starting state. Between calls to hash_bytes,
// used stays in 0..63, because a full block is hashed at once.
struct Sha256 {
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t block[64];
    size_t used     = 0;  // bytes in block
    uint64_t length = 0;  // bytes hashed
};

// n must be 1 to 31, since a shift by 32 is undefined for a 32-bit value.
static uint32_t rotate_right(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

static void hash_block(Sha256& h, const uint8_t* p)
{
    uint32_t w[64];
    // Words are big-endian whatever the host: bytes 61 62 63 80 become 0x61626380.
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16 |
               static_cast<uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i]              = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h.state[0], b = h.state[1], c = h.state[2], d = h.state[3];
    uint32_t e = h.state[4], f = h.state[5], g = h.state[6], k = h.state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = k + (rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25)) +
                            ((e & f) ^ (~e & g)) + ROUND_CONSTANTS[i] + w[i];
        const uint32_t t2 =
            (rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // k plays the part of the standard's h, a name taken here by the parameter. The moves run
        // from the last variable to the first, so each one reads its neighbour's old value.
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h.state[0] += a;
    h.state[1] += b;
    h.state[2] += c;
    h.state[3] += d;
    h.state[4] += e;
    h.state[5] += f;
    h.state[6] += g;
    h.state[7] += k;
}

static void hash_bytes(Sha256& h, const uint8_t* data, size_t size)
{
    h.length += size;
    while (size > 0) {
        // Takes what fits: with used 60 and 10 bytes to add, 4 complete the block and the next
        // pass stores the other 6.
        size_t n = 64 - h.used;
        if (n > size) n = size;
        std::memcpy(h.block + h.used, data, n);
        h.used += n;
        data += n;
        size -= n;
        if (h.used == 64) {
            hash_block(h, h.block);
            h.used = 0;
        }
    }
}

static std::string finish_hex(Sha256& h)
{
    // Must be read before padding, because hash_bytes counts the padding in length as well.
    const uint64_t bits = h.length * 8;
    const uint8_t one = 0x80, zero = 0;
    // For a 3-byte message, the marker, 52 zeros and the 8 length bytes fill one block. A 60-byte
    // message has no room for the length, so the zeros run on into a second block.
    hash_bytes(h, &one, 1);
    while (h.used != 56) hash_bytes(h, &zero, 1);
    uint8_t tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    hash_bytes(h, tail, 8);
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (uint32_t word : h.state)
        for (int shift = 28; shift >= 0; shift -= 4) out += HEX[(word >> shift) & 15];
    return out;
}

std::string sha256_hex(const uint8_t* data, size_t size)
{
    Sha256 h;
    hash_bytes(h, data, size);
    return finish_hex(h);
}

std::string sha256_file_hex(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    Sha256 h;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) hash_bytes(h, buffer, got);
    // fread returns 0 at the end and on an error alike, so the error flag is read before fclose.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? "" : finish_hex(h);
}
