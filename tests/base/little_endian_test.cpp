// little_endian_test.cpp - the little-endian field reads: byte order, sign,
// and the bounds rule of the checked form at every edge of the buffer.
#include "base/little_endian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The first four bytes tell the byte orders apart. The last four set the top bit of a 16-bit and
// of a 32-bit field, so the signed reads have negative values to return.
const std::vector<uint8_t> BYTES = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0x00, 0x80};

}  // namespace

// The loads take a bare pointer and no size, so the caller must make sure the bytes exist. At
// offset 4, FE FF gives 0xFF * 256 + 0xFE = 0xFFFE.
TEST(LittleEndian, LoadsTakeTheLowByteFirst)
{
    EXPECT_EQ(load_u16_le(BYTES.data()), 0x0201u);
    EXPECT_EQ(load_u16_le(BYTES.data() + 4), 0xFFFEu);
    EXPECT_EQ(load_u32_le(BYTES.data()), 0x04030201u);
    EXPECT_EQ(load_u32_le(BYTES.data() + 4), 0x8000FFFEu);
}

TEST(LittleEndian, CheckedReadsMatchTheLoadsInside)
{
    // The loop stops at position 4 because load_u32_le needs four bytes and has no bounds check of
    // its own. Odd positions also cover fields that are not aligned.
    for (int64_t pos = 0; pos + 4 <= static_cast<int64_t>(BYTES.size()); ++pos) {
        const uint8_t* p = BYTES.data() + pos;
        EXPECT_EQ(read_u8(BYTES, pos), *p) << pos;
        EXPECT_EQ(read_u16_le(BYTES, pos), load_u16_le(p)) << pos;
        EXPECT_EQ(read_i16_le(BYTES, pos), static_cast<int16_t>(load_u16_le(p))) << pos;
        EXPECT_EQ(read_u32_le(BYTES, pos), load_u32_le(p)) << pos;
        EXPECT_EQ(read_i32_le(BYTES, pos), static_cast<int32_t>(load_u32_le(p))) << pos;
    }
    // FE FF is 0xFFFE, which is 65534 unsigned and 65534 - 65536 = -2 signed.
    EXPECT_EQ(read_i16_le(BYTES, 4), -2);
    EXPECT_EQ(read_i32_le(BYTES, 4), static_cast<int32_t>(0x8000FFFEu));
}

TEST(LittleEndian, FloatsKeepTheirBits)
{
    const float values[] = {1.5f, -0.0f, 3.0e38f};
    for (float v : values) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        // The bytes are made with shifts, low byte first, so the input is the same on a host of
        // either byte order.
        const std::vector<uint8_t> b = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                                        static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
        const float got              = read_f32_le(b, 0);
        // The bits are compared because -0.0f == 0.0f holds, so a plain comparison would miss a
        // lost sign.
        EXPECT_EQ(std::memcmp(&got, &v, 4), 0) << v;
    }
}

// A field reads as 0 unless every one of its bytes lies inside the buffer.
TEST(LittleEndian, FieldsReachingOutsideReadZero)
{
    struct Case {
        int64_t pos;
        int64_t size;
        bool inside;
    };
    const int64_t n    = static_cast<int64_t>(BYTES.size());
    // An empty field at the very end, {8, 0}, still counts as inside. In the INT64_MAX rows pos +
    // size does not fit in 64 bits, so a bounds check that simply adds the two would overflow.
    const Case cases[] = {
        {0, 1, true},          {0, 8, true},
        {4, 4, true},          {7, 1, true},
        {8, 0, true},          {8, 1, false},
        {5, 4, false},         {7, 2, false},
        {-1, 1, false},        {-1, 2, false},
        {0, 9, false},         {INT64_MIN, 4, false},
        {INT64_MAX, 4, false}, {INT64_MAX - 2, 4, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes_inside(BYTES, c.pos, c.size), c.inside) << c.pos << " + " << c.size;
        // Rows that lie inside test only bytes_inside; their values are covered by the tests
        // above.
        if (c.inside) continue;
        if (c.size == 1) {
            EXPECT_EQ(read_u8(BYTES, c.pos), 0) << c.pos;
        }
        if (c.size == 2) {
            EXPECT_EQ(read_u16_le(BYTES, c.pos), 0) << c.pos;
        }
        if (c.size == 4) {
            EXPECT_EQ(read_u32_le(BYTES, c.pos), 0u) << c.pos;
            EXPECT_EQ(read_i32_le(BYTES, c.pos), 0) << c.pos;
            EXPECT_EQ(read_f32_le(BYTES, c.pos), 0.0f) << c.pos;
        }
    }
    // With n = 8 this starts at byte 5 and lacks only byte 8. The result must be 0, not a value
    // put together from the three bytes present.
    EXPECT_EQ(read_u32_le(BYTES, n - 3), 0u);  // three of the four bytes inside
    EXPECT_EQ(read_u16_le(BYTES, n - 1), 0u);
    const std::vector<uint8_t> empty;
    EXPECT_FALSE(bytes_inside(empty, 0, 1));
    EXPECT_EQ(read_u32_le(empty, 0), 0u);
}
