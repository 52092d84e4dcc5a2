// FLAC encoder: bit writer, CRCs, frame numbers, the worked example byte for
// byte, the subframe choices, and streams checked by the reference tools
// (flac -t, ffmpeg with strict error detection, metaflac).
#include "player/flac.h"

#include "player/decode.h"
#include "player/export.h"
#include "tests/common/game_folder.h"
#include "tests/common/player_game.h"
#include "tests/player/clip_util.h"
#include "tests/common/wav_writer.h"
#include "tests/player/player_temp_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// Taking ints lets one list mix character literals such as 'f' with numbers; each value is cut to
// its low 8 bits.
std::vector<uint8_t> bytes_of(std::initializer_list<int> list)
{
    std::vector<uint8_t> out;
    for (int v : list) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// The bytes of frame 0 of a one-frame stream (everything after the header).
std::vector<uint8_t> only_frame(const AudioClip& clip)
{
    // Skips the 4-byte marker, the 4-byte block header and the 34-byte STREAMINFO. The result is a
    // single frame only for clips of 1 to 4096 samples per channel, since longer ones are split
    // into further blocks.
    const auto stream = encode_flac(clip);
    return std::vector<uint8_t>(stream.begin() + 42, stream.end());
}

//-----------------------------------------------------------------------------
// Bit writer, CRCs and frame numbers
//-----------------------------------------------------------------------------

TEST(FlacBits, WriterPacksMostSignificantBitFirst)
{
    FlacBitWriter w;
    write_bits(w, 1, 1);
    write_bits(w, 0, 2);
    // The fields 1, 00 and 11111 line up as 10011111, which is 0x9F. That fills the byte exactly,
    // so no bits stay pending.
    write_bits(w, 0x1F, 5);
    EXPECT_EQ(w.bytes, bytes_of({0x9F}));
    EXPECT_EQ(w.pending, 0);
    // A full 32-bit field is the widest case here, where a mask built by shifting a 32-bit value
    // by the width would be undefined.
    write_bits(w, 0xDEADBEEF, 32);
    write_bits(w, 0x5, 3);
    EXPECT_EQ(w.pending, 3);
    // The three pending bits 101 are filled up with zeros on the right: 10100000 is 0xA0.
    pad_to_byte(w);
    EXPECT_EQ(w.bytes, bytes_of({0x9F, 0xDE, 0xAD, 0xBE, 0xEF, 0xA0}));
    pad_to_byte(w);  // already on a boundary: nothing
    EXPECT_EQ(w.bytes.size(), 6u);

    struct UnaryCase {
        uint32_t n;
        std::vector<uint8_t> bytes;
    };
    // A value n is written as n zero bits and a closing one. The cases sit around byte and 32-bit
    // word limits: 70 gives eight zero bytes, six more zeros and the one, so the last byte is
    // 00000010.
    const UnaryCase cases[] = {
        {0, bytes_of({0x80})},
        {7, bytes_of({0x01})},
        {8, bytes_of({0x00, 0x80})},
        {31, bytes_of({0, 0, 0, 0x01})},
        {32, bytes_of({0, 0, 0, 0, 0x80})},
        {70, bytes_of({0, 0, 0, 0, 0, 0, 0, 0, 0x02})},
    };
    for (const UnaryCase& c : cases) {
        FlacBitWriter u;
        write_unary(u, c.n);
        pad_to_byte(u);
        EXPECT_EQ(u.bytes, c.bytes) << c.n;
    }
}

TEST(FlacBits, SubframeHeaders)
{
    struct Case {
        uint32_t type;
        int wasted;
        std::vector<uint8_t> bytes;
    };
    // The first byte is a zero bit, the 6-bit type and the wasted-bits flag, so type 8 without
    // waste is 0 001000 0, or 0x10. When the flag is set, the wasted count minus one follows in
    // unary.
    const Case cases[] = {
        {1, 0, bytes_of({0x02})},               // VERBATIM
        {8, 0, bytes_of({0x10})},               // FIXED order 0
        {12, 0, bytes_of({0x18})},              // FIXED order 4
        {8, 1, bytes_of({0x11, 0x80})},         // wasted 1: flag, then unary(0)
        {8, 2, bytes_of({0x11, 0x40})},         // wasted 2: flag, 0, 1
        {9, 15, bytes_of({0x13, 0x00, 0x02})},  // wasted 15: flag, 14 zeros, 1
    };
    for (const Case& c : cases) {
        FlacBitWriter w;
        write_subframe_header(w, c.type, c.wasted);
        pad_to_byte(w);
        EXPECT_EQ(w.bytes, c.bytes) << c.type << " " << c.wasted;
    }
}

TEST(FlacBits, CrcsAreTheFormatsOwn)
{
    // This digit string is the customary check input for CRC algorithms, so the expected values
    // can be compared with published CRC tables.
    const char* check = "123456789";
    EXPECT_EQ(flac_crc8(reinterpret_cast<const uint8_t*>(check), 9), 0xF4);     // CRC-8, poly 0x07
    EXPECT_EQ(flac_crc16(reinterpret_cast<const uint8_t*>(check), 9), 0xFEE8);  // CRC-16, poly 0x8005, init 0
    // A zero length must return the initial value 0 without reading through the pointer.
    EXPECT_EQ(flac_crc8(nullptr, 0), 0);
    // These are the first seven bytes of the frame in the worked example below, and 0x1A is the
    // header CRC that follows them there.
    const auto header = bytes_of({0xFF, 0xF8, 0x70, 0x08, 0x00, 0x00, 0x00});
    EXPECT_EQ(flac_crc8(header.data(), header.size()), 0x1A);
}

TEST(FlacBits, FrameNumbersUseTheUtf8LikeCoding)
{
    struct Case {
        uint32_t f;
        std::vector<uint8_t> bytes;
    };
    // The cases pair the limits of each length: one byte up to 127, two up to 0x7FF, three up to
    // 0xFFFF and four up to 0x1FFFFF. For 128 the bits split into 00010 and 000000, which with the
    // prefixes 110 and 10 become 0xC2 0x80.
    const Case cases[] = {
        {0, bytes_of({0x00})},
        {127, bytes_of({0x7F})},
        {128, bytes_of({0xC2, 0x80})},
        {0x7FF, bytes_of({0xDF, 0xBF})},
        {2048, bytes_of({0xE0, 0xA0, 0x80})},
        {0xFFFF, bytes_of({0xEF, 0xBF, 0xBF})},
        {65536, bytes_of({0xF0, 0x90, 0x80, 0x80})},
        {0x1FFFFF, bytes_of({0xF7, 0xBF, 0xBF, 0xBF})},
    };
    for (const Case& c : cases) {
        FlacBitWriter w;
        write_frame_number(w, c.f);
        EXPECT_EQ(w.bytes, c.bytes) << c.f;
    }
}

//-----------------------------------------------------------------------------
// Stream layout and subframe choices
//-----------------------------------------------------------------------------

TEST(FlacStream, WorkedExampleOneSilentMonoSample)
{
    // The 55 bytes are a 42-byte stream header and a 13-byte frame. The rate 44100 is 0x0AC44 in
    // 20 bits, followed by channels minus one (000) and bits minus one (01111), which gives 0A C4
    // 40 F0. In the frame, 0x1A closes the header, 0x10 0x00 0x20 is the subframe (type byte, ten
    // zero bits, a one for the zero sample, padding) and the last two bytes are the CRC-16.
    const auto stream   = encode_flac(make_clip(1, 44100, {0}));
    const auto expected = bytes_of({
        'f',  'L',  'a',  'C',  0x80, 0x00, 0x00, 0x22,              // last block, STREAMINFO, 34 bytes
        0x10, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // block sizes, frame sizes
        0x0A, 0xC4, 0x40, 0xF0, 0x00, 0x00, 0x00, 0x01,              // 44100 Hz, 1 channel, 16 bits, 1 sample
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0,  // no MD5
        0xFF, 0xF8, 0x70, 0x08, 0x00, 0x00, 0x00, 0x1A, 0x10, 0x00, 0x20, 0x3B, 0xFD,
    });
    EXPECT_EQ(stream.size(), 55u);
    EXPECT_EQ(stream, expected);
}

TEST(FlacStream, EmptyClipIsHeaderOnly)
{
    const auto stream = encode_flac(make_clip(2, 22050, {}));
    ASSERT_EQ(stream.size(), 42u);
    // No samples means no frames at all, rather than one empty frame.
    EXPECT_EQ(flac_frame_count(make_clip(2, 22050, {})), 0u);
    // 36-bit total: 0.
    for (int i = 21; i < 26; i++) EXPECT_EQ(stream[i] & (i == 21 ? 0x0F : 0xFF), 0) << i;
}

TEST(FlacStream, LastShortBlockAndBlockSizeField)
{
    // One sample more than a full block, so frame 0 holds 4096 samples per channel and frame 1
    // holds just one.
    const AudioClip clip = make_clip(2, 44100, sine_pcm16(4097, 2, 44100, 440.0));
    ASSERT_EQ(flac_frame_count(clip), 2u);
    FlacWork work;
    FlacBitWriter w;
    encode_flac_frame(clip, 0, work, w);
    EXPECT_EQ(w.bytes[3], 0x18);  // 2 channels, 16 bits
    EXPECT_EQ(w.bytes[4], 0x00);  // frame 0
    EXPECT_EQ(w.bytes[5], 0x0F);
    EXPECT_EQ(w.bytes[6], 0xFF);  // n - 1 = 4095
    // The same writer is passed again, and the checks index from byte 0, so encode_flac_frame has
    // to start the frame with an emptied writer instead of appending to the last one.
    encode_flac_frame(clip, 1, work, w);
    EXPECT_EQ(w.bytes[4], 0x01);
    EXPECT_EQ(w.bytes[5], 0x00);
    EXPECT_EQ(w.bytes[6], 0x00);                // n - 1 = 0
    const int type = (w.bytes[8] >> 1) & 0x3F;  // one value: VERBATIM or order 0
    EXPECT_TRUE(type == 1 || type == 8) << type;
    // The frame CRC covers everything before its own two bytes, including the header with its
    // CRC-8, and is stored high byte first.
    const uint16_t crc = flac_crc16(w.bytes.data(), w.bytes.size() - 2);
    EXPECT_EQ(w.bytes[w.bytes.size() - 2], crc >> 8);
    EXPECT_EQ(w.bytes.back(), crc & 0xFF);
}

TEST(FlacStream, SubframeChoices)
{
    // All zero: FIXED order 0, k 0: 0x10, ten zero bits, then n one-bits.
    // Frame bytes 0-7 are the header; the subframe starts at byte 8.
    {
        // A zero residual with k 0 costs a single bit. The 8-bit subframe header, the 10 bits
        // before the residuals and 20 ones make 38 bits, padded to 5 bytes.
        const auto frame = only_frame(make_clip(1, 8000, std::vector<int16_t>(20, 0)));
        ASSERT_EQ(frame.size(), 15u);  // 8 header bytes, 5 subframe bytes, CRC-16
        EXPECT_EQ(frame[8], 0x10);
        // 10 zeros + 20 ones = 30 bits: 00000000 00111111 11111111 111111 + pad
        EXPECT_EQ(frame[9], 0x00);
        EXPECT_EQ(frame[10], 0x3F);
        EXPECT_EQ(frame[11], 0xFF);
        EXPECT_EQ(frame[12], 0xFC);
    }
    // Multiples of 4, one not a multiple of 8: wasted 2, bps 14.
    {
        // The wasted count is taken from all samples together: 4 has bit 2 as its lowest set bit,
        // so only two low bits are zero throughout, even though 8, 400 and 64 could give up more.
        std::vector<int16_t> v = {4, 8, -12, 400, 1000, -4000, 28, 64};
        const auto frame       = only_frame(make_clip(1, 8000, v));
        EXPECT_EQ(frame[8] & 0x01, 1);  // wasted flag
        EXPECT_EQ(frame[9] >> 6, 1);    // unary(1): 0 then 1
    }
    // Only 0 and -32768: wasted 15, bps 1.
    {
        // The only bit that is ever set is bit 15, so 15 low bits are dropped and each sample
        // shrinks to its sign bit.
        std::vector<int16_t> v = {0, -32768, -32768, 0, -32768, 0, 0, -32768};
        const auto frame       = only_frame(make_clip(1, 8000, v));
        EXPECT_EQ(frame[8] & 0x01, 1);
        EXPECT_EQ(frame[9], 0x00);        // 14 zero bits ...
        // Eight of the fourteen zeros fill byte 9 and six open byte 10, so the closing one is its
        // seventh bit.
        EXPECT_EQ(frame[10] >> 1, 0x01);  // ... then the one
    }
    // Fixed cost equal to verbatim cost (a single 9: 16 bits either way): VERBATIM.
    {
        // Order 0 maps 9 to the unsigned value 18; with k 3 that takes two zeros, a one and 3 low
        // bits, or 6 bits. Adding the 10 bits in front gives 16, the same as the plain sample, and
        // the tie goes to VERBATIM.
        const auto frame = only_frame(make_clip(1, 8000, {9}));
        EXPECT_EQ(frame[8], 0x02);
        EXPECT_EQ(frame[9], 0x00);
        EXPECT_EQ(frame[10], 0x09);
        EXPECT_EQ(frame.size(), 13u);
    }
    // A straight ramp: order 2 predicts it exactly.
    {
        // The second differences of a ramp are zero, so after two 16-bit warm-up samples each
        // value costs one bit. Order 1 is left with a residual of 37 every time, and order 3 pays
        // for another warm-up sample without gaining anything.
        std::vector<int16_t> ramp(64);
        for (int i = 0; i < 64; i++) ramp[i] = static_cast<int16_t>(i * 37 - 1000);
        const auto frame = only_frame(make_clip(1, 8000, ramp));
        EXPECT_EQ(frame[8] >> 1, 8 + 2);
    }
}

TEST(FlacStream, RefusesWhatStreamInfoCannotHold)
{
    struct Case {
        int channels, rate;
        bool ok;
    };
    // The limits follow from the field widths: 3 bits for channels minus one and 20 bits for the
    // rate, so 8 and 1048575 still fit. The clips are empty, which shows that a lack of samples is
    // no ground for refusal.
    const Case cases[] = {{1, 1, true},  {8, 1048575, true},  {0, 44100, false}, {9, 44100, false},
                          {2, 0, false}, {2, 1048576, false}, {2, -5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(flac_can_encode(make_clip(c.channels, c.rate, {})), c.ok) << c.channels << " " << c.rate;
}

//-----------------------------------------------------------------------------
// Golden streams: hashes of the bytes this encoder wrote before any of its
// speed-ups, for music-like signals of every channel count, odd lengths,
// last partial blocks and frame numbers of one, two and three bytes.
//-----------------------------------------------------------------------------

uint64_t fnv1a64(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    // The xor comes before the multiply and the product wraps at 64 bits, so the result depends on
    // the order of the bytes. The stored hashes hold only for exactly these two constants.
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

TEST(FlacGolden, StreamsKeepTheirBytes)
{
    struct Case {
        int channels, rate;
        uint32_t frames, seed;
        size_t size;
        uint64_t hash;
    };
    // The hashes depend on music_pcm16 as much as on the encoder, so a change in either breaks
    // them. 532481 is 130 blocks and one sample, which makes the last frame number 130 and needs
    // two bytes; 8396803 is 2050 blocks and three samples, so its last number 2050 needs three.
    const Case cases[] = {{1, 44100, 1, 1, 55, 0x11148cf27df8dcf5ull},
                          {1, 8000, 4095, 2, 4955, 0x0c108db2cdead183ull},
                          {2, 44100, 4096, 3, 9826, 0x9b087a150122c510ull},
                          {2, 44100, 4097, 4, 9833, 0xf54b23f2c99a6223ull},
                          {2, 44100, 132317, 5, 381177, 0xd40646552433cf2dull},
                          {3, 32000, 12289, 6, 43008, 0xcdf317a4c251c424ull},
                          {4, 22050, 8191, 7, 39234, 0x2c98e23a2392fc50ull},
                          {5, 48000, 5000, 8, 29811, 0x01ee0ced04b50f10ull},
                          {6, 48000, 9000, 9, 64558, 0x30d200c1f3171306ull},
                          {7, 11025, 4100, 10, 34104, 0xd38bf166cc0a6853ull},
                          {8, 96000, 8198, 11, 78145, 0x65843da9266e3a1cull},
                          {1, 44100, 532481, 12, 776226, 0x305291329599fcf1ull},
                          {1, 22050, 8396803, 13, 12261391, 0x450f76e08ecec855ull}};
    for (const Case& c : cases) {
        const auto stream = encode_flac(
            make_clip(c.channels, c.rate, music_pcm16(c.frames, static_cast<uint32_t>(c.channels), c.seed)));
        EXPECT_EQ(stream.size(), c.size) << c.channels << " x " << c.frames;
        EXPECT_EQ(fnv1a64(stream), c.hash) << c.channels << " x " << c.frames;
    }
}

//-----------------------------------------------------------------------------
// Reference tools
//-----------------------------------------------------------------------------

struct FlacToolTest : PlayerTempDirTest {
    FlacToolTest() : PlayerTempDirTest("brakmar_flac") {}

    // Writes the stream through the file writer and checks it with the tools.
    void check_with_tools(const std::string& name, const AudioClip& clip)
    {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name + ".flac";
        std::FILE* f           = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // A failed ASSERT leaves only this helper, so the calling test goes on to its next clip.
        ASSERT_TRUE(write_flac_stream(f, clip));
        // Closing flushes what stdio still holds, so the result is checked before another program
        // opens the file.
        ASSERT_EQ(std::fclose(f), 0);
        const auto file = read_binary_file(path);
        // The file writer must produce the same bytes as the in-memory encoder, which lets the
        // golden hashes vouch for both.
        EXPECT_EQ(file, encode_flac(clip));

        const std::string log = dir + "/tool.log";
        EXPECT_EQ(run_shell("flac -t -s " + shell_quote(path) + " 2>" + shell_quote(log)), 0) << read_text_file(log);
        const std::string flac_log = read_text_file(log);
        // The MD5 field is all zero, so flac has no checksum to compare and may warn about that.
        // For this reason the log is searched for errors instead of being required to be empty.
        EXPECT_EQ(flac_log.find("ERROR"), std::string::npos) << flac_log;

        const std::string raw = dir + "/" + name + ".raw";
        // Strict detection makes ffmpeg give up on CRC and bitstream faults, and at this log level
        // it prints errors only, so the log must stay empty. The raw output is 16-bit
        // little-endian, ready to compare with pcm16_bytes.
        EXPECT_EQ(run_shell("ffmpeg -nostdin -v error -err_detect crccheck+bitstream+buffer+explode -i " +
                            shell_quote(path) + " -f s16le -acodec pcm_s16le -y " + shell_quote(raw) + " 2>" +
                            shell_quote(log)),
                  0);
        EXPECT_EQ(read_text_file(log), "");
        // The division rounds down, so an incomplete last frame is left out of the expected data:
        // 15002 samples in 3 channels count as 5000 frames, or 15000 samples.
        const size_t frames = clip.samples.size() / static_cast<size_t>(clip.channels);
        std::vector<int16_t> whole(clip.samples.begin(),
                                   clip.samples.begin() + frames * static_cast<size_t>(clip.channels));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the contents of both
        // vectors.
        EXPECT_TRUE(read_binary_file(raw) == pcm16_bytes(whole)) << "decoded samples differ";

        const std::string list = dir + "/list.txt";
        ASSERT_EQ(run_shell("metaflac --list " + shell_quote(path) + " >" + shell_quote(list)), 0);
        const std::string info = read_text_file(list);
        // Both block sizes stay 4096 even when the clip ends in a shorter block. Zero frame sizes
        // and a zero MD5 are the format's way of saying that the value is not known.
        for (const std::string& line :
             {std::string("type: 0 (STREAMINFO)"), std::string("is last: true"), std::string("length: 34"),
              std::string("minimum blocksize: 4096 samples"), std::string("maximum blocksize: 4096 samples"),
              std::string("minimum framesize: 0 bytes"), std::string("maximum framesize: 0 bytes"),
              "sample_rate: " + std::to_string(clip.rate) + " Hz", "channels: " + std::to_string(clip.channels),
              std::string("bits-per-sample: 16"), "total samples: " + std::to_string(frames),
              std::string("MD5 signature: 00000000000000000000000000000000")})
            EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
        // STREAMINFO is block #0, so finding a block #1 would mean that extra metadata was
        // written.
        EXPECT_EQ(info.find("METADATA block #1"), std::string::npos);
    }
};

std::vector<int16_t> noise(size_t count, uint32_t seed)
{
    std::vector<int16_t> out(count);
    for (auto& v : out) {
        // A linear congruential step that wraps at 32 bits. The upper half is used because the low
        // bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        v    = static_cast<int16_t>(seed >> 16);
    }
    return out;
}

TEST_F(FlacToolTest, ChannelCountsOneToEight)
{
    struct Case {
        int channels, rate;
        uint32_t frames;
    };
    // The lengths also vary around the block size: 4096 fills one block, 4097 and 8193 spill a
    // single sample into another, and 100 stays below one block.
    const Case cases[] = {{1, 44100, 10000}, {2, 48000, 4097}, {3, 32000, 5000}, {4, 22050, 8193},
                          {5, 11025, 3000},  {6, 96000, 4096}, {7, 8000, 100},   {8, 44100, 9000}};
    for (const Case& c : cases)
        check_with_tools("ch" + std::to_string(c.channels),
                         make_clip(c.channels, c.rate, sine_pcm16(c.frames, c.channels, c.rate, 220.0, 20000.0)));
}

TEST_F(FlacToolTest, SourcesAndSignals)
{
    // An 8-bit WAV source: the decoder widens to multiples of 256 (wasted bits).
    AudioClip eight;
    const auto src = sine_pcm16(12000, 2, 22050, 300.0, 30000.0);
    // The helper takes text, so the WAV bytes are copied into a string by iterator range, which
    // keeps zero bytes that a C string would end at.
    write_text_file(dir + "/eight.wav", [&] {
        auto b = make_pcm_wav(2, 22050, 8, pcm8_bytes(src));
        return std::string(b.begin(), b.end());
    }());
    ASSERT_TRUE(decode_audio_file(dir + "/eight.wav", eight));
    // The clip remembers the 8 bits of its source although its samples are already widened to 16.
    ASSERT_EQ(eight.bits, 8);
    check_with_tools("eight_bit", eight);

    std::vector<int16_t> shifted = sine_pcm16(6000, 2, 44100, 500.0, 3000.0);
    // The peak of 3000 grows to 24000, still inside the 16-bit range, so nothing wraps and the
    // three low bits are zero in every sample.
    for (auto& v : shifted) v = static_cast<int16_t>(v * 8);
    check_with_tools("wasted_three", make_clip(2, 44100, shifted));

    check_with_tools("silence", make_clip(2, 44100, std::vector<int16_t>(2 * 10000, 0)));
    check_with_tools("noise", make_clip(2, 44100, noise(2 * 9000, 7)));

    std::vector<int16_t> square(2 * 8200);
    // i / 2 is the frame number, so both channels switch together every 50 frames. The jump
    // between the extremes is 65535, which tests residuals too large for 16 bits.
    for (size_t i = 0; i < square.size(); i++) square[i] = ((i / 2) / 50) % 2 ? 32767 : -32768;
    check_with_tools("full_scale_square", make_clip(2, 44100, square));

    std::vector<int16_t> extremes(4100);
    // Every third sample is 0 and the rest are the minimum, which leaves one significant bit per
    // sample. The 4100 samples also carry this case into a second, short block.
    for (size_t i = 0; i < extremes.size(); i++) extremes[i] = i % 3 ? -32768 : 0;
    check_with_tools("zero_and_min", make_clip(1, 44100, extremes));

    check_with_tools("music", make_clip(2, 44100, music_pcm16(20000, 2, 1)));
    check_with_tools("one_sample", make_clip(1, 44100, {0}));
    check_with_tools("partial_frame_dropped", make_clip(3, 8000, std::vector<int16_t>(3 * 5000 + 2, 100)));
}

TEST_F(FlacToolTest, OddRates)
{
    // The rates run from very low to far beyond usual audio, all within the 20-bit field, and
    // metaflac must report each one exactly. At 7 Hz a 50 Hz tone lies above half the rate, so the
    // samples serve merely as data there.
    for (int rate : {7, 12345, 44101, 192000, 655350})
        check_with_tools("rate" + std::to_string(rate),
                         make_clip(1, rate, sine_pcm16(5000, 1, static_cast<uint32_t>(rate), 50.0)));
}

}  // namespace
