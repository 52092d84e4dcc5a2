// flac.cpp - the FLAC encoder: bit writer, CRCs, stream header, frames and
// subframes (VERBATIM or FIXED order 0-4, one Rice partition, wasted bits).
//
// Index:
//   [SECTION] Bit writer
//   [SECTION] CRCs
//   [SECTION] Stream header
//   [SECTION] Subframes
//   [SECTION] Word writer
//   [SECTION] Fused subframe search
//   [SECTION] Frames
//
// Two frame encoders give the same bytes: encode_flac_frame, the plain one
// (a pass per order and step of the search; encode_flac and the tests), and
// encode_flac_block, which fuses the passes and is what files are written with
// (built twice from one source: a baseline kernel and, on x86-64 Linux, an
// AVX2 and BMI2 one taken when the processor has them).
#include "player/flac.h"

#include <cstring>

// The fast encoder's helpers are inlined into each of its entry kernels, so
// that one source gives both the baseline kernel and, on x86-64 with GCC or
// Clang, one built for AVX2 and BMI2, taken when the processor has them.
// Integer arithmetic only: both give the same bytes.
#if defined(__GNUC__)
#define FLAC_KERNEL static inline __attribute__((always_inline))
#else
#define FLAC_KERNEL static inline
#endif
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define FLAC_WIDE_KERNEL 1
#else
#define FLAC_WIDE_KERNEL 0
#endif

//-----------------------------------------------------------------------------
// [SECTION] Bit writer
//-----------------------------------------------------------------------------

static void move_whole_bytes(FlacBitWriter& w)
{
    while (w.pending >= 8) {
        w.pending -= 8;
        w.bytes.push_back(static_cast<uint8_t>((w.accumulator >> w.pending) & 0xFF));
    }
}

void write_bits(FlacBitWriter& w, uint32_t value, int32_t count)
{
    w.accumulator = (w.accumulator << count) | value;
    w.pending += count;
    move_whole_bytes(w);
}

void write_unary(FlacBitWriter& w, uint32_t n)
{
    while (n >= 32) {
        w.accumulator <<= 32;
        w.pending += 32;
        move_whole_bytes(w);
        n -= 32;
    }
    w.accumulator = (w.accumulator << (n + 1)) | 1u;
    w.pending += static_cast<int32_t>(n) + 1;
    move_whole_bytes(w);
}

void pad_to_byte(FlacBitWriter& w)
{
    if (w.pending != 0) write_bits(w, 0, 8 - w.pending);
}

void write_subframe_header(FlacBitWriter& w, uint32_t type, int32_t wasted)
{
    write_bits(w, 0, 1);
    write_bits(w, type, 6);
    if (wasted > 0) {
        write_bits(w, 1, 1);
        write_unary(w, static_cast<uint32_t>(wasted - 1));
    } else {
        write_bits(w, 0, 1);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] CRCs
//-----------------------------------------------------------------------------

// crc16[0] is the byte-wise table of the format's CRC-16; crc16[1..7] extend
// it to eight bytes a step (slicing-by-8), which gives the same value as the
// byte-wise rule crc = (crc << 8) ^ table[(crc >> 8) ^ byte].
struct CrcTables {
    uint8_t crc8[256];
    uint16_t crc16[8][256];
    CrcTables()
    {
        for (int i = 0; i < 256; i++) {
            uint32_t c8 = static_cast<uint32_t>(i);
            for (int b = 0; b < 8; b++) c8 = (c8 & 0x80) ? ((c8 << 1) ^ 0x07) : (c8 << 1);
            crc8[i]      = static_cast<uint8_t>(c8);
            uint32_t c16 = static_cast<uint32_t>(i) << 8;
            for (int b = 0; b < 8; b++) c16 = (c16 & 0x8000) ? ((c16 << 1) ^ 0x8005) : (c16 << 1);
            crc16[0][i] = static_cast<uint16_t>(c16);
        }
        for (int t = 1; t < 8; t++)
            for (int i = 0; i < 256; i++)
                crc16[t][i] = static_cast<uint16_t>((crc16[t - 1][i] << 8) ^ crc16[0][crc16[t - 1][i] >> 8]);
    }
};

static const CrcTables& crc_tables()
{
    static const CrcTables tables;
    return tables;
}

uint8_t flac_crc8(const uint8_t* data, size_t size)
{
    const CrcTables& t = crc_tables();
    uint8_t crc        = 0;
    for (size_t i = 0; i < size; i++) crc = t.crc8[crc ^ data[i]];
    return crc;
}

uint16_t flac_crc16(const uint8_t* data, size_t size)
{
    const CrcTables& t = crc_tables();
    uint32_t crc       = 0;
    size_t i           = 0;
    for (; i + 8 <= size; i += 8) {
        const uint8_t* p = data + i;
        crc              = static_cast<uint32_t>(t.crc16[7][(crc >> 8) ^ p[0]]) ^ t.crc16[6][(crc & 0xFF) ^ p[1]] ^
              t.crc16[5][p[2]] ^ t.crc16[4][p[3]] ^ t.crc16[3][p[4]] ^ t.crc16[2][p[5]] ^ t.crc16[1][p[6]] ^
              t.crc16[0][p[7]];
    }
    for (; i < size; i++) crc = ((crc << 8) ^ t.crc16[0][((crc >> 8) ^ data[i]) & 0xFF]) & 0xFFFF;
    return static_cast<uint16_t>(crc);
}

//-----------------------------------------------------------------------------
// [SECTION] Stream header
//-----------------------------------------------------------------------------

static uint64_t clip_frames(const AudioClip& clip)
{
    return clip.channels > 0 ? static_cast<uint64_t>(clip.samples.size()) / static_cast<uint64_t>(clip.channels) : 0;
}

bool flac_can_store(int32_t channels, int32_t rate, uint64_t frames)
{
    // Frame numbers are coded in at most four bytes (below 2^21).
    const uint64_t max_frames = (static_cast<uint64_t>(1) << 21) * static_cast<uint64_t>(FLAC_BLOCK_SIZE);
    return channels >= 1 && channels <= 8 && rate >= 1 && rate <= FLAC_MAX_RATE && frames <= max_frames;
}

bool flac_can_encode(const AudioClip& clip) { return flac_can_store(clip.channels, clip.rate, clip_frames(clip)); }

uint64_t flac_block_count(uint64_t frames) { return (frames + FLAC_BLOCK_SIZE - 1) / FLAC_BLOCK_SIZE; }

uint64_t flac_frame_count(const AudioClip& clip) { return flac_block_count(clip_frames(clip)); }

void encode_flac_stream_header(int32_t rate, int32_t channels, uint64_t frames, FlacBitWriter& w)
{
    write_bits(w, 0x664C6143u, 32);  // "fLaC"
    write_bits(w, 1, 1);             // last metadata block
    write_bits(w, 0, 7);             // STREAMINFO
    write_bits(w, 34, 24);
    write_bits(w, FLAC_BLOCK_SIZE, 16);  // minimum block size
    write_bits(w, FLAC_BLOCK_SIZE, 16);  // maximum block size
    write_bits(w, 0, 24);                // minimum frame size: not given
    write_bits(w, 0, 24);                // maximum frame size: not given
    write_bits(w, static_cast<uint32_t>(rate) & 0xFFFFF, 20);
    write_bits(w, static_cast<uint32_t>(channels - 1) & 7, 3);
    write_bits(w, 15, 5);  // 16 bits per sample
    write_bits(w, static_cast<uint32_t>(frames >> 32) & 0xF, 4);
    write_bits(w, static_cast<uint32_t>(frames), 32);
    for (int i = 0; i < 4; i++) write_bits(w, 0, 32);  // no MD5 signature
}

void encode_flac_header(const AudioClip& clip, FlacBitWriter& w)
{
    encode_flac_stream_header(clip.rate, clip.channels, clip_frames(clip), w);
}

//-----------------------------------------------------------------------------
// [SECTION] Subframes
//-----------------------------------------------------------------------------

FLAC_KERNEL uint32_t fold_residual(int32_t e)
{
    return (static_cast<uint32_t>(e) << 1) ^ static_cast<uint32_t>(e >> 31);
}

// Residuals of the fixed predictor of order p for j = p .. n - 1, folded.
static void fixed_residuals(const int32_t* s, int32_t n, int32_t p, uint32_t* u)
{
    switch (p) {
    case 0:
        for (int32_t j = 0; j < n; j++) u[j] = fold_residual(s[j]);
        break;
    case 1:
        for (int32_t j = 1; j < n; j++) u[j - 1] = fold_residual(s[j] - s[j - 1]);
        break;
    case 2:
        for (int32_t j = 2; j < n; j++) u[j - 2] = fold_residual(s[j] - 2 * s[j - 1] + s[j - 2]);
        break;
    case 3:
        for (int32_t j = 3; j < n; j++) u[j - 3] = fold_residual(s[j] - 3 * s[j - 1] + 3 * s[j - 2] - s[j - 3]);
        break;
    default:
        for (int32_t j = 4; j < n; j++)
            u[j - 4] = fold_residual(s[j] - 4 * s[j - 1] + 6 * s[j - 2] - 4 * s[j - 3] + s[j - 4]);
        break;
    }
}

FLAC_KERNEL int32_t rice_estimate(uint64_t mean)
{
    int32_t k = 0;
    while (k < 14 && (mean + 1) >= (static_cast<uint64_t>(2) << k)) k++;  // floor(log2(mean + 1)), at most 14
    return k;
}

// Bulk writing into room reserved at the end of a writer's bytes: the same
// bits as write_bits / write_unary, without a capacity check per byte.
struct BulkBits {
    uint8_t* out;
    uint64_t accumulator;
    int32_t pending;
};

static BulkBits begin_bulk(FlacBitWriter& w, size_t max_bytes)
{
    const size_t used = w.bytes.size();
    w.bytes.resize(used + max_bytes);
    return {w.bytes.data() + used, w.accumulator, w.pending};
}

// Bits pile up in the 64-bit accumulator (at most 31 + 32 of them) and leave
// four bytes at a time; end_bulk moves the last whole bytes out, so that the
// writer is back to at most 7 pending bits.
static void end_bulk(FlacBitWriter& w, BulkBits& b)
{
    while (b.pending >= 8) {
        b.pending -= 8;
        *b.out++ = static_cast<uint8_t>(b.accumulator >> b.pending);
    }
    w.bytes.resize(static_cast<size_t>(b.out - w.bytes.data()));
    w.accumulator = b.accumulator;
    w.pending     = b.pending;
}

static inline void bulk_bits(BulkBits& b, uint32_t value, int32_t count)
{
    b.accumulator = (b.accumulator << count) | value;
    b.pending += count;
    if (b.pending >= 32) {
        b.pending -= 32;
        const uint32_t word = static_cast<uint32_t>(b.accumulator >> b.pending);
        b.out[0]            = static_cast<uint8_t>(word >> 24);
        b.out[1]            = static_cast<uint8_t>(word >> 16);
        b.out[2]            = static_cast<uint8_t>(word >> 8);
        b.out[3]            = static_cast<uint8_t>(word);
        b.out += 4;
    }
}

// write_unary(u >> k) then the low k bits of u, in one step when they fit.
static inline void bulk_rice(BulkBits& b, uint32_t u, int32_t k)
{
    uint32_t q         = u >> k;
    const uint32_t low = u & ((1u << k) - 1u);
    if (q + 1 + static_cast<uint32_t>(k) <= 32) {
        bulk_bits(b, (1u << k) | low, static_cast<int32_t>(q) + 1 + k);
        return;
    }
    while (q >= 32) {
        bulk_bits(b, 0, 32);
        q -= 32;
    }
    bulk_bits(b, 1, static_cast<int32_t>(q) + 1);
    if (k > 0) bulk_bits(b, low, k);
}

FLAC_KERNEL uint32_t low_bits(int32_t value, int32_t bps)
{
    return static_cast<uint32_t>(value) & static_cast<uint32_t>((1u << bps) - 1u);  // bps is 1..16
}

// Writes the subframe the search chose: VERBATIM when order < 0, else FIXED
// of that order with Rice parameter k; u holds the order's folded residuals.
static void write_chosen_subframe(const int32_t* x, int32_t n, int32_t bps, int32_t wasted, int32_t order, int32_t k,
                                  const uint32_t* u, FlacBitWriter& w)
{
    // The chosen subframe costs fewer bits than n * bps (or exactly that for
    // VERBATIM), so n * 2 bytes plus a little for the header always suffice.
    if (order < 0) {
        write_subframe_header(w, 1, wasted);
        BulkBits b = begin_bulk(w, static_cast<size_t>(n) * 2 + 8);
        for (int32_t i = 0; i < n; i++) bulk_bits(b, low_bits(x[i], bps), bps);
        end_bulk(w, b);
        return;
    }
    write_subframe_header(w, 8 + static_cast<uint32_t>(order), wasted);
    BulkBits b = begin_bulk(w, static_cast<size_t>(n) * 2 + 8);
    for (int32_t i = 0; i < order; i++) bulk_bits(b, low_bits(x[i], bps), bps);
    bulk_bits(b, 0, 2);  // Rice coding, 4-bit parameter
    bulk_bits(b, 0, 4);  // partition order 0
    bulk_bits(b, static_cast<uint32_t>(k), 4);
    const int32_t count = n - order;
    for (int32_t j = 0; j < count; j++) bulk_rice(b, u[j], k);
    end_bulk(w, b);
}

// x: the channel's n values (overwritten by the shifted values).
static void encode_subframe(int32_t* x, int32_t n, std::vector<int32_t>& residual_store, FlacBitWriter& w)
{
    uint32_t o = 0;
    for (int32_t i = 0; i < n; i++) o |= static_cast<uint32_t>(x[i]);
    int32_t wasted = 0;
    if (o != 0) {
        while (wasted < 15 && ((o >> wasted) & 1u) == 0) wasted++;
        for (int32_t i = 0; i < n; i++) x[i] >>= wasted;
    }
    const int32_t bps = 16 - wasted;

    if (static_cast<int32_t>(residual_store.size()) < n) residual_store.resize(static_cast<size_t>(n));
    uint32_t* u = reinterpret_cast<uint32_t*>(residual_store.data());

    uint64_t best_cost = static_cast<uint64_t>(n) * static_cast<uint64_t>(bps);  // VERBATIM
    int32_t best_order = -1, best_k = 0;
    const int32_t max_order = n - 1 < 4 ? n - 1 : 4;
    for (int32_t p = 0; p <= max_order; p++) {
        fixed_residuals(x, n, p, u);
        const int32_t count = n - p;
        uint64_t total      = 0;
        for (int32_t j = 0; j < count; j++) total += u[j];
        const int32_t k0      = rice_estimate(total / static_cast<uint64_t>(count));
        const int32_t k_first = k0 - 1 > 0 ? k0 - 1 : 0;
        const int32_t k_last  = k0 + 1 < 14 ? k0 + 1 : 14;
        // Sums of u >> k for the (up to) three parameters tried; all three are
        // summed, branch-free, and the ones past k_last go unused.
        uint64_t shifted[3] = {0, 0, 0};
        const int32_t ks    = k_last - k_first + 1;
        for (int32_t j = 0; j < count; j++) {
            const uint32_t v = u[j] >> k_first;
            shifted[0] += v;
            shifted[1] += v >> 1;
            shifted[2] += v >> 2;
        }
        for (int32_t t = 0; t < ks; t++) {
            const int32_t k = k_first + t;
            uint64_t cost   = static_cast<uint64_t>(count) * static_cast<uint64_t>(k + 1) + shifted[t] +
                            static_cast<uint64_t>(p) * static_cast<uint64_t>(bps) + 10;
            if (cost < best_cost) {
                best_cost  = cost;
                best_order = p;
                best_k     = k;
            }
        }
    }

    if (best_order >= 0) fixed_residuals(x, n, best_order, u);
    write_chosen_subframe(x, n, bps, wasted, best_order, best_k, u, w);
}

//-----------------------------------------------------------------------------
// [SECTION] Word writer
//-----------------------------------------------------------------------------

// The fast path's bit writing: the same bits as write_bits / write_unary
// without a branch per code. The bits not yet stored stand at the top of acc
// (used of them, 0..7 between codes); after each code the whole word is
// stored big-endian and out moves on by the whole bytes in it, so the next
// store overwrites the partial byte and what lies beyond.
struct WordBits {
    uint8_t* out;
    uint64_t acc;
    int32_t used;
};

FLAC_KERNEL WordBits begin_words(FlacBitWriter& w, size_t max_bytes)
{
    const size_t used = w.bytes.size();
    w.bytes.resize(used + max_bytes + 8);  // a word store passes the last byte by up to 7
    const uint64_t pending = w.accumulator & ((1u << w.pending) - 1u);
    return {w.bytes.data() + used, w.pending > 0 ? pending << (64 - w.pending) : 0, w.pending};
}

FLAC_KERNEL void end_words(FlacBitWriter& w, WordBits& b)
{
    w.bytes.resize(static_cast<size_t>(b.out - w.bytes.data()));
    w.accumulator = b.used > 0 ? b.acc >> (64 - b.used) : 0;
    w.pending     = b.used;
}

FLAC_KERNEL void store_be64(uint8_t* out, uint64_t v)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
    std::memcpy(out, &v, 8);
#else
    for (int i = 0; i < 8; i++) out[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
#endif
}

FLAC_KERNEL void put_bits(WordBits& b, uint32_t value, int32_t count)
{                                                                    // count 1..32
    b.acc |= static_cast<uint64_t>(value) << (64 - b.used - count);  // at most 7 + 32 bits: it fits
    b.used += count;
    store_be64(b.out, b.acc);
    b.out += b.used >> 3;
    b.acc <<= b.used & ~7;
    b.used &= 7;
}

FLAC_KERNEL void put_rice(WordBits& b, uint32_t u, int32_t k)
{
    uint32_t q = u >> k;
    if (q + 1 + static_cast<uint32_t>(k) <= 32) {
        put_bits(b, (1u << k) | (u & ((1u << k) - 1u)), static_cast<int32_t>(q) + 1 + k);
        return;
    }
    while (q >= 32) {
        put_bits(b, 0, 32);
        q -= 32;
    }
    put_bits(b, 1, static_cast<int32_t>(q) + 1);
    if (k > 0) put_bits(b, u & ((1u << k) - 1u), k);
}

// write_chosen_subframe through the word writer. The Rice codes are worked
// out for the whole subframe first (a loop the vectoriser takes), so that
// the packing loop is only the chain of shifts and stores; when a code could
// be longer than 32 bits the codes go one by one through put_rice.
FLAC_KERNEL void write_chosen_subframe_fast(const int32_t* x, int32_t n, int32_t bps, int32_t wasted, int32_t order,
                                            int32_t k, const uint32_t* u, FlacWork& work, FlacBitWriter& w)
{
    write_subframe_header(w, order < 0 ? 1 : 8 + static_cast<uint32_t>(order), wasted);
    WordBits b            = begin_words(w, static_cast<size_t>(n) * 2 + 8);
    const int32_t warm_up = order < 0 ? n : order;
    for (int32_t i = 0; i < warm_up; i++) put_bits(b, low_bits(x[i], bps), bps);
    if (order >= 0) {
        put_bits(b, static_cast<uint32_t>(k), 10);  // Rice coding (2 bits 0), partition order 0 (4 bits 0), parameter
        const int32_t count = n - order;
        if (work.rice.size() < static_cast<size_t>(FLAC_BLOCK_SIZE) * 2)
            work.rice.resize(static_cast<size_t>(FLAC_BLOCK_SIZE) * 2);
        uint32_t* __restrict length = work.rice.data();
        uint32_t* __restrict value  = length + FLAC_BLOCK_SIZE;
        const uint32_t low_mask = (1u << k) - 1u, stop = 1u << k;
        uint32_t quotients = 0;  // OR of all quotients: at least the largest
        for (int32_t j = 0; j < count; j++) {
            const uint32_t q = u[j] >> k;
            quotients |= q;
            length[j] = q + 1 + static_cast<uint32_t>(k);
            value[j]  = (u[j] & low_mask) | stop;
        }
        if (quotients + 1 + static_cast<uint32_t>(k) <= 32) {
            for (int32_t j = 0; j < count; j++) put_bits(b, value[j], static_cast<int32_t>(length[j]));
        } else {
            for (int32_t j = 0; j < count; j++) put_rice(b, u[j], k);
        }
    }
    end_words(w, b);
}

//-----------------------------------------------------------------------------
// [SECTION] Fused subframe search
//-----------------------------------------------------------------------------

// The residual of order p at j (j >= p), as in fixed_residuals.
FLAC_KERNEL int32_t fixed_residual_at(const int32_t* s, int32_t j, int32_t p)
{
    switch (p) {
    case 0: return s[j];
    case 1: return s[j] - s[j - 1];
    case 2: return s[j] - 2 * s[j - 1] + s[j - 2];
    case 3: return s[j] - 3 * s[j - 1] + 3 * s[j - 2] - s[j - 3];
    default: return s[j] - 4 * s[j - 1] + 6 * s[j - 2] - 4 * s[j - 3] + s[j - 4];
    }
}

// Sums of u >> k for k = first, first + 1, first + 2 over count values.
FLAC_KERNEL void shifted_sums(const uint32_t* u, int32_t count, int32_t first, uint32_t out[3])
{
    uint32_t a = 0, b = 0, c = 0;
    for (int32_t j = 0; j < count; j++) {
        const uint32_t v = u[j] >> first;
        a += v;
        b += v >> 1;
        c += v >> 2;
    }
    out[0] = a;
    out[1] = b;
    out[2] = c;
}

struct SubframeChoice {
    uint64_t cost;
    int32_t order;  // -1: VERBATIM
    int32_t k;
};

FLAC_KERNEL bool better_choice(const SubframeChoice& a, const SubframeChoice& b)
{
    if (a.cost != b.cost) return a.cost < b.cost;
    return a.order != b.order ? a.order < b.order : a.k < b.k;
}

// The Rice parameters the rule tries for an order: k0 - 1 .. k0 + 1 within 0..14.
FLAC_KERNEL void rice_range(uint32_t sum, int32_t count, int32_t& k_first, int32_t& k_last)
{
    const int32_t k0 = rice_estimate(static_cast<uint64_t>(sum) / static_cast<uint64_t>(count));
    k_first          = k0 - 1 > 0 ? k0 - 1 : 0;
    k_last           = k0 + 1 < 14 ? k0 + 1 : 14;
}

// The exact costs of an order's candidates, each kept when better.
FLAC_KERNEL void consider_order(const uint32_t* u, int32_t n, int32_t p, uint32_t sum, int32_t bps,
                                SubframeChoice& best)
{
    const int32_t count = n - p;
    int32_t k_first, k_last;
    rice_range(sum, count, k_first, k_last);
    uint32_t shifted[3];
    shifted_sums(u, count, k_first, shifted);
    for (int32_t k = k_first; k <= k_last; k++) {
        const SubframeChoice c = {static_cast<uint64_t>(count) * static_cast<uint64_t>(k + 1) + shifted[k - k_first] +
                                      static_cast<uint64_t>(p) * static_cast<uint64_t>(bps) + 10,
                                  p, k};
        if (better_choice(c, best)) best = c;
    }
}

// No candidate of the order costs less than this: u >> k is at least
// (u - 2^k + 1) / 2^k, so the shifted sum is at least that summed, rounded up.
FLAC_KERNEL uint64_t order_lower_bound(int32_t count, int32_t p, uint32_t sum, int32_t bps)
{
    int32_t k_first, k_last;
    rice_range(sum, count, k_first, k_last);
    uint64_t least = UINT64_MAX;
    for (int32_t k = k_first; k <= k_last; k++) {
        const int64_t rest =
            static_cast<int64_t>(sum) - static_cast<int64_t>(count) * ((static_cast<int64_t>(1) << k) - 1);
        const uint64_t shifted =
            rest <= 0 ? 0 : (static_cast<uint64_t>(rest) + (static_cast<uint64_t>(1) << k) - 1) >> k;
        const uint64_t cost = static_cast<uint64_t>(count) * static_cast<uint64_t>(k + 1) + shifted +
                              static_cast<uint64_t>(p) * static_cast<uint64_t>(bps) + 10;
        if (cost < least) least = cost;
    }
    return least;
}

// encode_subframe's search with its passes fused: one sweep gives the folded
// residuals of all five orders and their sums, then one sweep per order sums
// them shifted for its three Rice parameters. The candidates are compared in
// the same order under the same strict rule, so the choice and the bytes are
// the same. x: the channel's n values (shifted in place); o: their OR.
//
// 32-bit sums suffice: an order-4 residual of 16-bit values is at most
// 16 * 32768 in magnitude, so a folded value is below 2^20 + 1 and the 4096
// values of a block sum to less than 2^32.
FLAC_KERNEL void encode_subframe_fused(int32_t* x, uint32_t o, int32_t n, FlacWork& work, FlacBitWriter& w)
{
    int32_t wasted = 0;
    if (o != 0) {
        while (wasted < 15 && ((o >> wasted) & 1u) == 0) wasted++;
        if (wasted > 0)
            for (int32_t i = 0; i < n; i++) x[i] >>= wasted;
    }
    const int32_t bps       = 16 - wasted;
    const int32_t max_order = n - 1 < 4 ? n - 1 : 4;

    if (work.residual.size() < static_cast<size_t>(FLAC_BLOCK_SIZE) * 5)
        work.residual.resize(static_cast<size_t>(FLAC_BLOCK_SIZE) * 5);
    uint32_t* u[5];
    for (int32_t p = 0; p < 5; p++)
        u[p] = reinterpret_cast<uint32_t*>(work.residual.data()) + static_cast<size_t>(p) * FLAC_BLOCK_SIZE;
    uint32_t sum[5] = {0, 0, 0, 0, 0};

    const int32_t head = n < 4 ? n : 4;  // where not every order has a residual yet
    for (int32_t j = 0; j < head; j++)
        for (int32_t p = 0; p <= j; p++) {
            const uint32_t v = fold_residual(fixed_residual_at(x, j, p));
            u[p][j - p]      = v;
            sum[p] += v;
        }
    {
        uint32_t* __restrict r0     = u[0];
        uint32_t* __restrict r1     = u[1];
        uint32_t* __restrict r2     = u[2];
        uint32_t* __restrict r3     = u[3];
        uint32_t* __restrict r4     = u[4];
        const int32_t* __restrict s = x;
        uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0;
        for (int32_t j = 4; j < n; j++) {
            const uint32_t v0 = fold_residual(s[j]);
            const uint32_t v1 = fold_residual(s[j] - s[j - 1]);
            const uint32_t v2 = fold_residual(s[j] - 2 * s[j - 1] + s[j - 2]);
            const uint32_t v3 = fold_residual(s[j] - 3 * s[j - 1] + 3 * s[j - 2] - s[j - 3]);
            const uint32_t v4 = fold_residual(s[j] - 4 * s[j - 1] + 6 * s[j - 2] - 4 * s[j - 3] + s[j - 4]);
            r0[j]             = v0;
            r1[j - 1]         = v1;
            r2[j - 2]         = v2;
            r3[j - 3]         = v3;
            r4[j - 4]         = v4;
            a0 += v0;
            a1 += v1;
            a2 += v2;
            a3 += v3;
            a4 += v4;
        }
        sum[0] += a0;
        sum[1] += a1;
        sum[2] += a2;
        sum[3] += a3;
        sum[4] += a4;
    }

    // The plain search keeps the first candidate of least cost in the order
    // VERBATIM, then each order with its parameters in increasing order: that
    // is the least (cost, order, k), VERBATIM counting as order -1. Here the
    // order with the smallest residual sum goes first, and an order whose
    // every candidate must cost more than the best so far is not summed.
    SubframeChoice best = {static_cast<uint64_t>(n) * static_cast<uint64_t>(bps), -1, 0};  // VERBATIM
    int32_t likely      = 0;
    for (int32_t p = 1; p <= max_order; p++)
        if (static_cast<uint64_t>(sum[p]) * static_cast<uint64_t>(n - likely) <
            static_cast<uint64_t>(sum[likely]) * static_cast<uint64_t>(n - p))
            likely = p;
    if (max_order >= 0) consider_order(u[likely], n, likely, sum[likely], bps, best);
    for (int32_t p = 0; p <= max_order; p++)
        if (p != likely && order_lower_bound(n - p, p, sum[p], bps) <= best.cost)
            consider_order(u[p], n, p, sum[p], bps, best);
    const int32_t best_order = best.order, best_k = best.k;
    write_chosen_subframe_fast(x, n, bps, wasted, best_order, best_k, u[best_order < 0 ? 0 : best_order], work, w);
}

//-----------------------------------------------------------------------------
// [SECTION] Frames
//-----------------------------------------------------------------------------

void write_frame_number(FlacBitWriter& w, uint32_t f)
{
    if (f < 0x80) {
        write_bits(w, f, 8);
    } else if (f < 0x800) {
        write_bits(w, 0xC0 + (f >> 6), 8);
        write_bits(w, 0x80 + (f & 0x3F), 8);
    } else if (f < 0x10000) {
        write_bits(w, 0xE0 + (f >> 12), 8);
        write_bits(w, 0x80 + ((f >> 6) & 0x3F), 8);
        write_bits(w, 0x80 + (f & 0x3F), 8);
    } else {
        write_bits(w, (0xF0 | (f >> 18)) & 0xFF, 8);
        write_bits(w, 0x80 + ((f >> 12) & 0x3F), 8);
        write_bits(w, 0x80 + ((f >> 6) & 0x3F), 8);
        write_bits(w, 0x80 + (f & 0x3F), 8);
    }
}

// The frame header through its CRC-8, appended at the writer's byte boundary.
static void write_frame_header(FlacBitWriter& w, int32_t ch, uint32_t f, int32_t n)
{
    const size_t start = w.bytes.size();
    write_bits(w, 0xFFF8, 16);  // sync code, fixed block size
    write_bits(w, 7, 4);        // block size: 16 bits after the frame number
    write_bits(w, 0, 4);        // sample rate from STREAMINFO
    write_bits(w, static_cast<uint32_t>(ch - 1), 4);
    write_bits(w, 4, 3);  // 16 bits per sample
    write_bits(w, 0, 1);
    write_frame_number(w, f);
    write_bits(w, static_cast<uint32_t>(n - 1), 16);
    write_bits(w, flac_crc8(w.bytes.data() + start, w.bytes.size() - start), 8);
}

// Padding and the CRC-16 of the frame that starts at byte start.
static void finish_frame(FlacBitWriter& w, size_t start)
{
    pad_to_byte(w);
    const uint16_t crc = flac_crc16(w.bytes.data() + start, w.bytes.size() - start);
    write_bits(w, crc, 16);
}

void encode_flac_frame(const AudioClip& clip, uint64_t f, FlacWork& work, FlacBitWriter& w)
{
    w.bytes.clear();  // a fresh writer; its capacity is kept
    w.accumulator         = 0;
    w.pending             = 0;
    const uint64_t frames = clip_frames(clip);
    const uint64_t first  = static_cast<uint64_t>(FLAC_BLOCK_SIZE) * f;
    if (first >= frames) return;
    const int32_t n  = static_cast<int32_t>(frames - first < static_cast<uint64_t>(FLAC_BLOCK_SIZE) ? frames - first
                                                                                                    : FLAC_BLOCK_SIZE);
    const int32_t ch = clip.channels;
    write_frame_header(w, ch, static_cast<uint32_t>(f), n);

    if (work.channel.size() < static_cast<size_t>(FLAC_BLOCK_SIZE)) work.channel.resize(FLAC_BLOCK_SIZE);
    int32_t* x         = work.channel.data();
    const int16_t* src = clip.samples.data() + first * static_cast<uint64_t>(ch);
    for (int32_t c = 0; c < ch; c++) {
        for (int32_t i = 0; i < n; i++)
            x[i] = src[static_cast<size_t>(i) * static_cast<size_t>(ch) + static_cast<size_t>(c)];
        encode_subframe(x, n, work.residual, w);
    }
    finish_frame(w, 0);
}

// The subframes of a block: all channels apart in one pass, with the OR of
// each, then each channel's search and subframe.
FLAC_KERNEL void encode_block_channels(const int16_t* samples, int32_t n, int32_t ch, FlacWork& work, FlacBitWriter& w)
{
    if (work.channel.size() < static_cast<size_t>(FLAC_BLOCK_SIZE) * static_cast<size_t>(ch))
        work.channel.resize(static_cast<size_t>(FLAC_BLOCK_SIZE) * static_cast<size_t>(ch));
    int32_t* x      = work.channel.data();
    uint32_t ors[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (ch == 2) {
        int32_t* __restrict left  = x;
        int32_t* __restrict right = x + FLAC_BLOCK_SIZE;
        uint32_t ol = 0, orr = 0;
        for (int32_t i = 0; i < n; i++) {
            left[i]  = samples[2 * i];
            right[i] = samples[2 * i + 1];
            ol |= static_cast<uint32_t>(left[i]);
            orr |= static_cast<uint32_t>(right[i]);
        }
        ors[0] = ol;
        ors[1] = orr;
    } else {
        for (int32_t i = 0; i < n; i++)
            for (int32_t c = 0; c < ch; c++) {
                const int32_t v = samples[static_cast<size_t>(i) * static_cast<size_t>(ch) + static_cast<size_t>(c)];
                x[static_cast<size_t>(c) * FLAC_BLOCK_SIZE + static_cast<size_t>(i)] = v;
                ors[c] |= static_cast<uint32_t>(v);
            }
    }
    for (int32_t c = 0; c < ch; c++)
        encode_subframe_fused(x + static_cast<size_t>(c) * FLAC_BLOCK_SIZE, ors[c], n, work, w);
}

static void encode_block_baseline(const int16_t* samples, int32_t n, int32_t ch, FlacWork& work, FlacBitWriter& w)
{
    encode_block_channels(samples, n, ch, work, w);
}

#if FLAC_WIDE_KERNEL
__attribute__((target("avx2,bmi2"))) static void encode_block_wide(const int16_t* samples, int32_t n, int32_t ch,
                                                                   FlacWork& work, FlacBitWriter& w)
{
    encode_block_channels(samples, n, ch, work, w);
}

static bool wide_kernel_runs()
{
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return yes;
}
#endif

void encode_flac_block(const int16_t* samples, int32_t n, int32_t ch, uint32_t f, FlacWork& work, FlacBitWriter& w,
                       bool baseline)
{
    const size_t start = w.bytes.size();
    write_frame_header(w, ch, f, n);

#if FLAC_WIDE_KERNEL
    if (!baseline && wide_kernel_runs()) {
        encode_block_wide(samples, n, ch, work, w);
        finish_frame(w, start);
        return;
    }
#endif
    (void)baseline;
    encode_block_baseline(samples, n, ch, work, w);
    finish_frame(w, start);
}

std::vector<uint8_t> encode_flac(const AudioClip& clip)
{
    FlacBitWriter header;
    encode_flac_header(clip, header);
    std::vector<uint8_t> out = std::move(header.bytes);
    FlacWork work;
    FlacBitWriter frame;
    const uint64_t count = flac_frame_count(clip);
    for (uint64_t f = 0; f < count; f++) {
        encode_flac_frame(clip, f, work, frame);
        out.insert(out.end(), frame.bytes.begin(), frame.bytes.end());
    }
    return out;
}
