// checksums.cpp - CRC-32 and Adler-32 (see checksums.h).
//
// Index
// - CRC-32 tables
// - CRC-32, eight bytes at a time
// - CRC-32, carry-less multiplication (x86-64)
// - Adler-32
#include "checksums.h"

#include "base/little_endian.h"

#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define BRAKMAR_CRC_CLMUL 1
#include <immintrin.h>
#endif
#if defined(__SSE2__) || defined(_M_X64)
#define BRAKMAR_ADLER_SSE2 1
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------
// CRC-32 tables
// ---------------------------------------------------------------------------

// table[0] is the byte table of the reflected polynomial; table[k][n] is the
// register after byte n followed by k zero bytes. Built by the compiler, so
// there is nothing to fill at run time.
struct CrcTables {
    uint32_t table[8][256];
};

static constexpr CrcTables make_crc_tables()
{
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.table[0][n] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n) {
            const uint32_t c = t.table[k - 1][n];
            t.table[k][n]    = (c >> 8) ^ t.table[0][c & 0xFF];
        }
    return t;
}

static constexpr CrcTables CRC_TABLES = make_crc_tables();

// ---------------------------------------------------------------------------
// CRC-32, eight bytes at a time
// ---------------------------------------------------------------------------

static uint32_t crc32_bytes(uint32_t crc, const uint8_t* p, size_t size)
{
    const auto& t = CRC_TABLES.table;
    for (size_t i = 0; i < size; ++i) crc = t[0][(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

static uint32_t crc32_slice8(uint32_t crc, const uint8_t* p, size_t size)
{
    const auto& t = CRC_TABLES.table;
    for (; size >= 8; size -= 8, p += 8) {
        const uint32_t lo = load_u32_le(p) ^ crc;
        const uint32_t hi = load_u32_le(p + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
              t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    return crc32_bytes(crc, p, size);
}

// ---------------------------------------------------------------------------
// CRC-32, carry-less multiplication (x86-64)
// ---------------------------------------------------------------------------

#if BRAKMAR_CRC_CLMUL
// Folds 64 bytes at a time in four 128-bit lanes, then into one lane, then
// reduces to 32 bits (Barrett). The constants are powers of x modulo the
// polynomial, bit-reflected: x^(4*128+32), x^(4*128-32), x^(128+32),
// x^(128-32), x^64, and the polynomial with its Barrett quotient.
#define CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

CLMUL_TARGET static inline __m128i load_128(const uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x (two 64-bit halves) times the two constants of k, the halves' products added.
CLMUL_TARGET static inline __m128i fold(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

CLMUL_TARGET static uint32_t crc32_clmul(uint32_t crc, const uint8_t* p, size_t size)  // size >= 64, a multiple of 16
{
    const __m128i fold4   = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i fold1   = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    const __m128i fold32  = _mm_set_epi64x(0, 0x163cd6124LL);
    const __m128i low32   = _mm_set_epi32(0, 0, 0, -1);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);
    __m128i x1            = _mm_xor_si128(load_128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load_128(p + 16), x3 = load_128(p + 32), x4 = load_128(p + 48);
    p += 64;
    size -= 64;
    for (; size >= 64; size -= 64, p += 64) {
        x1 = _mm_xor_si128(fold(x1, fold4), load_128(p));
        x2 = _mm_xor_si128(fold(x2, fold4), load_128(p + 16));
        x3 = _mm_xor_si128(fold(x3, fold4), load_128(p + 32));
        x4 = _mm_xor_si128(fold(x4, fold4), load_128(p + 48));
    }
    x1 = _mm_xor_si128(fold(x1, fold1), x2);
    x1 = _mm_xor_si128(fold(x1, fold1), x3);
    x1 = _mm_xor_si128(fold(x1, fold1), x4);
    for (; size >= 16; size -= 16, p += 16) x1 = _mm_xor_si128(fold(x1, fold1), load_128(p));

    // 128 to 64 bits (adding 32 zero bits), then 64 to 32.
    x1          = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(fold1, x1, 0x01));
    __m128i x2b = _mm_srli_si128(x1, 4);
    x1          = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold32, 0x00), x2b);
    x2b         = x1;
    x1          = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    x1          = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x00);
    x1          = _mm_xor_si128(x1, x2b);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

static bool has_clmul()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t size)
{
#if BRAKMAR_CRC_CLMUL
    if (size >= 64 && has_clmul()) {
        const size_t whole = size & ~static_cast<size_t>(15);
        crc                = crc32_clmul(crc, data, whole);
        return crc32_bytes(crc, data + whole, size - whole);
    }
#endif
    return crc32_slice8(crc, data, size);
}

// ---------------------------------------------------------------------------
// Adler-32
// ---------------------------------------------------------------------------

static const uint32_t ADLER_MOD = 65521;
static const size_t ADLER_RUN   = 5552;  // the most bytes whose sums cannot overflow 32 bits

static void adler32_scalar(uint32_t& a, uint32_t& b, const uint8_t* p, size_t size)  // size <= ADLER_RUN
{
    for (size_t i = 0; i < size; ++i) {
        a += p[i];
        b += a;
    }
}

#if BRAKMAR_ADLER_SSE2
// 16 bytes x0..x15 after (a, b): a += sum x, b += 16 a + sum (16 - i) x_i.
// Over k blocks: b += 16 k a0 + 16 (sum of the byte sums of the earlier
// blocks) + the weighted sums.
static void adler32_sse2(uint32_t& a, uint32_t& b, const uint8_t* p, size_t blocks)  // 16 * blocks <= ADLER_RUN
{
    const __m128i zero       = _mm_setzero_si128();
    const __m128i weights_hi = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);  // bytes 0..7
    const __m128i weights_lo = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);         // bytes 8..15
    __m128i sums             = zero;                                          // byte sums so far (two 64-bit lanes)
    __m128i earlier          = zero;  // sum over blocks of `sums` before the block
    __m128i weighted         = zero;  // four 32-bit lanes
    for (size_t k = 0; k < blocks; ++k, p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        earlier         = _mm_add_epi32(earlier, sums);
        sums            = _mm_add_epi32(sums, _mm_sad_epu8(x, zero));
        weighted        = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), weights_hi));
        weighted        = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), weights_lo));
    }
    uint32_t s[4], e[4], w[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s), sums);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e), earlier);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), weighted);
    const uint64_t byte_sum     = static_cast<uint64_t>(s[0]) + s[2];
    const uint64_t earlier_sum  = static_cast<uint64_t>(e[0]) + e[2];
    const uint64_t weighted_sum = static_cast<uint64_t>(w[0]) + w[1] + w[2] + w[3];
    const uint64_t new_b =
        static_cast<uint64_t>(b) + 16 * static_cast<uint64_t>(blocks) * a + 16 * earlier_sum + weighted_sum;
    a = static_cast<uint32_t>((static_cast<uint64_t>(a) + byte_sum) % ADLER_MOD);
    b = static_cast<uint32_t>(new_b % ADLER_MOD);
}
#endif

uint32_t adler32_update(uint32_t adler, const uint8_t* data, size_t size)
{
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        size_t run = size < ADLER_RUN ? size : ADLER_RUN;
        size -= run;
#if BRAKMAR_ADLER_SSE2
        const size_t blocks = run / 16;
        adler32_sse2(a, b, data, blocks);
        data += blocks * 16;
        run -= blocks * 16;
#endif
        adler32_scalar(a, b, data, run);
        data += run;
        a %= ADLER_MOD;
        b %= ADLER_MOD;
    }
    return (b << 16) | a;
}
