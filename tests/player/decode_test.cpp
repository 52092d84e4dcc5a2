// Track decoding: whole-file reads, the WAV chunk walk and PCM conversion,
// and MP3 through minimp3 compared with an independent decoder.
#include "player/decode.h"

#include "tests/common/game_folder.h"
#include "tests/common/player_game.h"
#include "tests/common/wav_writer.h"
#include "tests/player/player_temp_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct DecodeTest : PlayerTempDirTest {
    DecodeTest() : PlayerTempDirTest("brakmar_decode") {}

    // The string is built from a range rather than from a C string, so zero bytes inside the
    // content survive. A failed write is reported by EXPECT, which does not end the test, and the
    // path comes back either way, so a call can stand directly as an argument to the reader or
    // decoder.
    std::string put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(write_text_file(path, std::string(bytes.begin(), bytes.end())));
        return path;
    }
};

// Each value is cut to its low 8 bits, so char literals such as 'R' and numbers up to 255 can be
// mixed in one list.
std::vector<uint8_t> bytes_of(std::initializer_list<int> list)
{
    std::vector<uint8_t> out;
    for (int v : list) out.push_back(static_cast<uint8_t>(v));
    return out;
}

//-----------------------------------------------------------------------------
// Whole-file read
//-----------------------------------------------------------------------------

TEST_F(DecodeTest, ReadFileBytesReadsWholeFilesAndLeavesBytesOnMissingFile)
{
    // The vector starts with content so that a read which clears or resizes it before the open
    // fails would show.
    std::vector<uint8_t> bytes = {9, 9};
    EXPECT_FALSE(read_file_bytes(dir + "/missing", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{9, 9}));

    // An empty file is a success with no bytes, unlike the missing file above. The two old bytes
    // have to be gone afterwards, so a successful read replaces the content and does not append to
    // it.
    EXPECT_TRUE(read_file_bytes(put("empty", {}), bytes));
    EXPECT_TRUE(bytes.empty());

    // The 0 and the 255 catch a reader that stops at a terminator or takes the byte 0xFF for the
    // end-of-file value.
    const std::vector<uint8_t> content = {1, 2, 3, 0, 255};
    EXPECT_TRUE(read_file_bytes(put("five", content), bytes));
    EXPECT_EQ(bytes, content);

    EXPECT_FALSE(read_file_bytes(dir, bytes));  // a folder is no file to read
}

// Only regular files are read, and opening never waits: a FIFO (on its own
// or behind a link), a device or a folder fails at once and leaves the bytes
// and the clip as they were. Each check runs in a child an alarm would end,
// so an open that blocks fails the test instead of hanging it.
TEST_F(DecodeTest, OnlyRegularFilesAreReadAndOpeningNeverWaits)
{
    const std::string wav = put("track.wav", make_pcm_wav(1, 8000, 16, pcm16_bytes({1, 2, 3})));
    // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would wait for
    // a writer without end.
    ASSERT_TRUE(make_fifo(dir + "/fifo.wav"));
    fs::create_symlink(dir + "/fifo.wav", dir + "/link.wav");
    fs::create_symlink(wav, dir + "/good_link.wav");
    struct Case {
        const char* what;
        std::string path;
        bool readable;
    };
    // The two devices fail in different ways if the file type is not checked: /dev/null would pass
    // as an empty file, while /dev/zero would go on delivering bytes and the read would not
    // finish. The links show that the target's type decides, not the link itself.
    const Case cases[] = {
        {"regular file", wav, true},
        {"link to a regular file", dir + "/good_link.wav", true},
        {"FIFO", dir + "/fifo.wav", false},
        {"link to a FIFO", dir + "/link.wav", false},
        {"character device", "/dev/null", false},
        {"endless device", "/dev/zero", false},
        {"folder", dir, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(check_in_child([&] {
            // The byte 7 and the rate 123 are markers. An unreadable path has to leave both in
            // place through both calls, and a readable one has to replace the byte.
            std::vector<uint8_t> bytes = {7};
            AudioClip clip;
            clip.rate          = 123;
            const bool read    = read_file_bytes(c.path, bytes);
            const bool decoded = decode_audio_file(c.path, clip);
            if (!c.readable) return !read && bytes == std::vector<uint8_t>{7} && !decoded && clip.rate == 123;
            // 50 bytes are the 44-byte header of a plain PCM WAV plus three samples of two bytes
            // each.
            return read && bytes.size() == 50 && decoded && clip.samples == std::vector<int16_t>{1, 2, 3};
        }));
    }
}

//-----------------------------------------------------------------------------
// WAV
//-----------------------------------------------------------------------------

struct WavCase {
    const char* what;
    std::vector<uint8_t> file;
    bool ok;
    // A rejected file expects 0 channels, rate 0 and 16 bits here, which is the state of a reset
    // clip, even where its header held other numbers. This is how the table checks that values
    // taken from a refused fmt chunk do not leak out.
    int channels, rate, bits;
    std::vector<int16_t> samples;
};

std::vector<WavCase> wav_cases()
{
    // The arguments are format tag, channels, rate and bits. Tag 1 is integer PCM, and at two
    // channels of 16 bits one frame takes four bytes, which the stereo cases below rely on when
    // they count samples.
    const auto fmt_st16 = fmt_chunk(1, 2, 22050, 16);
    const auto ten      = bytes_of({1, 0, 2, 0, 3, 0, 4, 0, 5, 0});
    // 8-bit WAV data is unsigned and maps by (v - 128) * 256: 0 gives -32768, 128 gives 0 and 255
    // gives 32512, so full positive scale is not reached. The size 0xFFFFFFF7 is chosen for its
    // sum: with the 8-byte chunk header and the pad byte of an odd size it comes to exactly 2^32.
    // In 32-bit arithmetic that is 0, and the walk would stay on the same chunk forever; computed
    // wider, it lies past the end and the walk stops.
    std::vector<WavCase> cases = {
        {"16-bit stereo, 10 data bytes: the fifth value is a partial frame",
         make_pcm_wav(2, 22050, 16, ten), true, 2, 22050, 16, {1, 2, 3, 4}},
        {"8-bit mono 0, 128, 255", make_pcm_wav(1, 8000, 8, bytes_of({0, 128, 255})), true, 1, 8000, 8,
         {-32768, 0, 32512}},
        {"data chunk before fmt chunk",
         make_riff_wave({riff_chunk("data", bytes_of({0x34, 0x12, 0xff, 0xff})), fmt_st16}), true, 2, 22050, 16,
         {0x1234, -1}},
        {"odd-sized chunk is followed by a pad byte",
         make_riff_wave({riff_chunk("junk", bytes_of({7, 7, 7})), fmt_st16, riff_chunk("data", bytes_of({5, 0, 6, 0}))}),
         true, 2, 22050, 16, {5, 6}},
        {"data size field beyond the file is cut to the bytes there",
         make_riff_wave({fmt_st16, riff_chunk("data", bytes_of({1, 0, 2, 0, 3, 0, 4, 0}), 1000)}), true, 2, 22050, 16,
         {1, 2, 3, 4}},
        {"empty data chunk ending the file", make_pcm_wav(2, 22050, 16, {}), true, 2, 22050, 16, {}},
        {"odd trailing byte of 16-bit data is dropped", make_pcm_wav(1, 100, 16, bytes_of({1, 0, 2, 0, 9})), true, 1,
         100, 16, {1, 2}},
        {"later data chunk replaces an earlier one",
         make_riff_wave({fmt_st16, riff_chunk("data", bytes_of({1, 0, 1, 0})), riff_chunk("data", bytes_of({2, 0, 3, 0}))}),
         true, 2, 22050, 16, {2, 3}},
        {"8 channels, the most accepted", make_pcm_wav(8, 48000, 16, pcm16_bytes({1, 2, 3, 4, 5, 6, 7, 8, 9})), true, 8,
         48000, 16, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"fmt chunk larger than 16 bytes",
         make_riff_wave({riff_chunk("fmt ", [] { auto d = fmt_data(1, 1, 11025, 16); d.push_back(0); d.push_back(0); return d; }()),
                         riff_chunk("data", bytes_of({9, 0}))}),
         true, 1, 11025, 16, {9}},
        // Rejected as WAV; the bytes hold no MP3 frame either.
        {"24-bit", make_pcm_wav(1, 44100, 24, bytes_of({1, 2, 3, 4, 5, 6})), false, 0, 0, 16, {}},
        {"float format", make_riff_wave({fmt_chunk(3, 1, 44100, 16), riff_chunk("data", bytes_of({0, 0}))}), false, 0,
         0, 16, {}},
        {"extensible format", make_riff_wave({fmt_chunk(0xFFFE, 2, 44100, 16), riff_chunk("data", bytes_of({0, 0, 0, 0}))}),
         false, 0, 0, 16, {}},
        {"no data chunk", make_riff_wave({fmt_st16}), false, 0, 0, 16, {}},
        {"no fmt chunk", make_riff_wave({riff_chunk("data", bytes_of({1, 0}))}), false, 0, 0, 16, {}},
        {"0 channels", make_pcm_wav(0, 44100, 16, bytes_of({0, 0})), false, 0, 0, 16, {}},
        {"9 channels", make_pcm_wav(9, 44100, 16, pcm16_bytes(std::vector<int16_t>(9))), false, 0, 0, 16, {}},
        {"rate 0", make_pcm_wav(1, 0, 16, bytes_of({0, 0})), false, 0, 0, 16, {}},
        {"rate 2^31", make_pcm_wav(1, 0x80000000u, 16, bytes_of({0, 0})), false, 0, 0, 16, {}},
        {"fmt chunk of 14 bytes is skipped",
         make_riff_wave({riff_chunk("fmt ", [] { auto d = fmt_data(1, 1, 8000, 16); d.resize(14); return d; }()),
                         riff_chunk("data", bytes_of({1, 0}))}),
         false, 0, 0, 16, {}},
        {"fmt chunk cut short by the end of the file",
         make_riff_wave({riff_chunk("data", bytes_of({1, 0})),
                         [] { auto c = fmt_chunk(1, 1, 8000, 16); c.resize(c.size() - 2); return c; }()}),
         false, 0, 0, 16, {}},
        {"chunk size near 2^32 ends the walk (no wrap)",
         make_riff_wave({riff_chunk("junk", bytes_of({1, 2}), 0xFFFFFFF7u, false), fmt_st16, riff_chunk("data", bytes_of({1, 0, 2, 0}))}),
         false, 0, 0, 16, {}},
        {"chunk size 2^32 - 1 (odd, pad byte)", make_riff_wave({riff_chunk("junk", {}, 0xFFFFFFFFu, false), fmt_st16}),
         false, 0, 0, 16, {}},
        {"12-byte header only", bytes_of({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}), false, 0, 0, 16, {}},
        {"19 bytes", bytes_of({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0}), false, 0,
         0, 16, {}},
        {"not RIFF", bytes_of({'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0}), false,
         0, 0, 16, {}},
        {"empty file", {}, false, 0, 0, 16, {}},
    };
    return cases;
}

TEST_F(DecodeTest, WavFilesDecodeByTheChunkRules)
{
    int n = 0;
    for (const WavCase& c : wav_cases()) {
        SCOPED_TRACE(c.what);
        AudioClip clip;
        // Two samples of evidence are planted, one old sample and an odd channel count, because a
        // refused file must not keep them either.
        clip.samples  = {42};  // decode_audio_file resets the clip
        clip.channels = 5;
        // The running number gives each case its own file, so a case cannot pass on bytes left by
        // the one before.
        const bool ok = decode_audio_file(put("case" + std::to_string(n++) + ".wav", c.file), clip);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(clip.channels, c.channels);
        EXPECT_EQ(clip.rate, c.rate);
        EXPECT_EQ(clip.bits, c.bits);
        EXPECT_EQ(clip.samples, c.samples);
    }
}

TEST_F(DecodeTest, MissingFileLeavesTheClipAsItWas)
{
    AudioClip clip;
    // All four fields differ from what a reset gives (no samples, 0 channels, rate 0, 16 bits). A
    // decoder that resets the clip before it knows the file can be read would be caught here; the
    // reset belongs after a successful read.
    clip.samples  = {1, 2, 3, 4};
    clip.channels = 2;
    clip.rate     = 1234;
    clip.bits     = 8;
    EXPECT_FALSE(decode_audio_file(dir + "/none.wav", clip));
    EXPECT_EQ(clip.samples, (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(clip.channels, 2);
    EXPECT_EQ(clip.rate, 1234);
    EXPECT_EQ(clip.bits, 8);
}

TEST_F(DecodeTest, LargeWavMatchesSourceAndSoxReadsTheSameFile)
{
    // 30001 stereo frames make 120004 bytes of data, which is no multiple of a usual buffer size,
    // so a tail lost in block-wise reading or conversion would show.
    const auto pcm         = sine_pcm16(30001, 2, 32000, 440.0, 30000.0);
    const std::string path = put("big.wav", make_pcm_wav(2, 32000, 16, pcm16_bytes(pcm)));
    AudioClip clip;
    ASSERT_TRUE(decode_audio_file(path, clip));
    EXPECT_EQ(clip.samples, pcm);
    // sox agrees on the raw samples of our fixture.
    ASSERT_EQ(run_shell("sox " + shell_quote(path) + " -t raw -e signed -b 16 -L " + shell_quote(dir + "/big.raw")), 0);
    // This guards against the WAV writer and the decoder sharing one mistake: the comparison above
    // would still hold then, but an independent reader of the same file would give other bytes.
    const auto raw = read_binary_file(dir + "/big.raw");
    EXPECT_EQ(raw, pcm16_bytes(pcm));
}

//-----------------------------------------------------------------------------
// MP3
//-----------------------------------------------------------------------------

// Raw 16-bit samples of a file as ffmpeg decodes it.
std::vector<int16_t> ffmpeg_decode(const std::string& path, const std::string& raw_path)
{
    // -nostdin keeps ffmpeg from taking input meant for the test run, and -y lets it overwrite an
    // older raw file without asking. No rate or channel option is given, so the samples stay
    // interleaved as in the source. A failed run yields an empty vector, which callers have to
    // test for.
    if (run_shell("ffmpeg -nostdin -v error -y -i " + shell_quote(path) + " -f s16le -acodec pcm_s16le " +
                  shell_quote(raw_path)) != 0)
        return {};
    return pcm16_values(read_binary_file(raw_path));
}

// Encodes a 330 Hz sine with lame and returns the path of the MP3, or an empty string if the
// encoder fails, so callers assert on that before decoding. The source WAV stays beside the result
// under the same name plus ".src.wav".
std::string make_mp3(const std::string& dir, const std::string& name, uint32_t channels, uint32_t rate, uint32_t frames,
                     int kbps)
{
    const std::string wav = dir + "/" + name + ".src.wav";
    const std::string mp3 = dir + "/" + name;
    write_text_file(wav, [&] {
        auto b = make_pcm_wav(channels, rate, 16, pcm16_bytes(sine_pcm16(frames, channels, rate, 330.0, 14000.0)));
        return std::string(b.begin(), b.end());
    }());
    // -t leaves out lame's information frame. A decoder that knows this frame can use it to trim
    // the encoder's delay, which would make its length differ from a plain decode of all frames.
    // -m s asks for plain stereo instead of joint stereo, and -b sets a constant bit rate.
    const std::string cmd = "lame --quiet --noreplaygain -t -b " + std::to_string(kbps) +
                            (channels == 1 ? " -m m" : " -m s") + " " + shell_quote(wav) + " " + shell_quote(mp3);
    return run_shell(cmd) == 0 ? mp3 : std::string();
}

// Measured against ffmpeg's decoder on these sine tones: the same number of
// samples and a largest difference of 1 (the two round their synthesis
// differently); 2 leaves a margin.
constexpr int MP3_TOLERANCE = 2;

TEST_F(DecodeTest, Mp3MatchesFfmpegInLengthAndSamples)
{
    struct Mp3Case {
        uint32_t channels, rate, frames;
        int kbps;
    };
    // The rates 44100, 48000 and 32000 belong to MPEG-1, while 22050 is MPEG-2, whose layer III
    // frames hold 576 samples per channel instead of 1152. Mono and stereo both appear.
    const Mp3Case cases[] = {
        {2, 44100, 44100, 128}, {1, 22050, 30000, 64}, {2, 48000, 20000, 192}, {1, 32000, 5000, 48}};
    int n = 0;
    for (const Mp3Case& c : cases) {
        SCOPED_TRACE("channels " + std::to_string(c.channels) + " rate " + std::to_string(c.rate));
        const std::string mp3 = make_mp3(dir, "t" + std::to_string(n++) + ".mp3", c.channels, c.rate, c.frames, c.kbps);
        ASSERT_FALSE(mp3.empty());
        AudioClip clip;
        ASSERT_TRUE(decode_audio_file(mp3, clip));
        EXPECT_EQ(clip.channels, static_cast<int>(c.channels));
        EXPECT_EQ(clip.rate, static_cast<int>(c.rate));
        EXPECT_EQ(clip.bits, 16);
        const auto reference = ffmpeg_decode(mp3, mp3 + ".raw");
        // Without this check a failed ffmpeg run could compare as equal to an empty clip.
        ASSERT_FALSE(reference.empty());
        // This has to end the test on a mismatch, because the loop below indexes the clip by the
        // reference's length. The count is not compared with c.frames: MP3 works in whole frames
        // and the encoder adds delay and padding.
        ASSERT_EQ(clip.samples.size(), reference.size());
        int worst = 0;
        // Both 16-bit operands are promoted to int before the subtraction, so even the largest
        // gap, 65535, does not overflow.
        for (size_t i = 0; i < reference.size(); i++) worst = std::max(worst, std::abs(clip.samples[i] - reference[i]));
        EXPECT_LE(worst, MP3_TOLERANCE);
        // The counter was already advanced when the file was named, so the result for t0.mp3 is
        // recorded as max_difference_1.
        RecordProperty("max_difference_" + std::to_string(n), worst);
    }
}

TEST_F(DecodeTest, Mp3KeepsOnlyFramesOfTheFirstChannelCount)
{
    const std::string mono   = make_mp3(dir, "mono.mp3", 1, 44100, 20000, 64);
    const std::string stereo = make_mp3(dir, "stereo.mp3", 2, 44100, 20000, 128);
    ASSERT_FALSE(mono.empty());
    ASSERT_FALSE(stereo.empty());
    AudioClip mono_clip, stereo_clip, joined_clip;
    ASSERT_TRUE(decode_audio_file(mono, mono_clip));
    ASSERT_TRUE(decode_audio_file(stereo, stereo_clip));
    // An MP3 stream is a run of frames with a header each, so two files can be joined by appending
    // their bytes. Both have the same rate, which leaves the channel count as the difference
    // between the two parts.
    auto joined     = read_binary_file(mono);
    const auto tail = read_binary_file(stereo);
    joined.insert(joined.end(), tail.begin(), tail.end());
    ASSERT_TRUE(decode_audio_file(put("joined.mp3", joined), joined_clip));
    EXPECT_EQ(joined_clip.channels, 1);
    // Equality with the mono clip shows two things at once: the stereo frames add no samples, and
    // meeting them does not disturb what was decoded before.
    EXPECT_EQ(joined_clip.samples, mono_clip.samples);
}

TEST_F(DecodeTest, RejectedWavFallsBackToMp3AndGarbageFails)
{
    // An MP3 stream behind a 24-bit WAV header decodes through the MP3 path,
    // and the rejected fmt chunk's channels and rate are undone.
    const std::string mp3 = make_mp3(dir, "inner.mp3", 2, 44100, 8000, 128);
    ASSERT_FALSE(mp3.empty());
    // The header claims 6 channels and 96000 Hz, both unlike the stream inside, so a value left
    // over from the refused fmt chunk cannot pass for the MP3's own.
    auto file = make_riff_wave({fmt_chunk(1, 6, 96000, 24), riff_chunk("data", read_binary_file(mp3))});
    AudioClip clip;
    ASSERT_TRUE(decode_audio_file(put("wrapped.wav", file), clip));
    EXPECT_EQ(clip.channels, 2);
    EXPECT_EQ(clip.rate, 44100);
    AudioClip plain;
    ASSERT_TRUE(decode_audio_file(mp3, plain));
    // minimp3 resynchronises after the header bytes; at most the first frame
    // may be given up there.
    EXPECT_GE(clip.samples.size() + 2 * 1152, plain.samples.size());
    // The upper bound rules out that the header bytes are themselves decoded into extra audio. In
    // the lower bound, 2 * 1152 is one stereo frame of MPEG-1 layer III.
    EXPECT_LE(clip.samples.size(), plain.samples.size());

    std::vector<uint8_t> noise(5000);
    // A fixed start value gives the same noise in each run, so the outcome does not depend on
    // chance. The top byte of the state is used because the low bits of such a generator repeat
    // after a short period.
    uint32_t x = 12345;
    for (auto& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    AudioClip bad;
    EXPECT_FALSE(decode_audio_file(put("noise.bin", noise), bad));
    EXPECT_EQ(bad.channels, 0);
    EXPECT_TRUE(bad.samples.empty());
}

//-----------------------------------------------------------------------------
// Damaged files (run under the sanitizers too): every cut and many flipped
// bytes decode or fail cleanly, and what decodes holds whole frames.
//-----------------------------------------------------------------------------

void expect_sound_decode(const std::vector<uint8_t>& bytes)
{
    // Decoding from memory avoids writing a file for each of the many damaged inputs. The ASSERTs
    // here leave this helper and not the calling test, so the callers' loops go on after a
    // failure.
    AudioClip clip;
    const bool ok = decode_audio_memory(bytes.data(), bytes.size(), clip);
    if (ok) {
        ASSERT_GE(clip.channels, 1);
        ASSERT_LE(clip.channels, 8);
        ASSERT_GE(clip.rate, 1);
        // The channel check has to come first, since a count of 0 would make this a division by
        // zero.
        ASSERT_EQ(clip.samples.size() % static_cast<size_t>(clip.channels), 0u);
    } else {
        ASSERT_TRUE(clip.samples.empty());
        ASSERT_EQ(clip.channels, 0);
    }
}

TEST_F(DecodeTest, CutAndFlippedFilesFailCleanly)
{
    // The leading LIST chunk has three bytes, so cuts and changed bytes also strike an odd-sized
    // chunk and its padding, not just the fmt and data chunks.
    const auto wav             = make_riff_wave({riff_chunk("LIST", bytes_of({1, 2, 3})), fmt_chunk(1, 2, 8000, 16),
                                                 riff_chunk("data", pcm16_bytes(sine_pcm16(50, 2, 8000, 300.0)))});
    const std::string mp3_path = make_mp3(dir, "cut.mp3", 2, 44100, 6000, 128);
    ASSERT_FALSE(mp3_path.empty());
    const auto mp3 = read_binary_file(mp3_path);
    // The cut lengths run from 0 to the full size inclusive, so the empty input and the whole file
    // are both covered. The MP3 is larger, and there a step of 7 keeps the number of decodes down.
    for (size_t n = 0; n <= wav.size(); n++) expect_sound_decode(std::vector<uint8_t>(wav.begin(), wav.begin() + n));
    for (size_t n = 0; n <= mp3.size(); n += 7) expect_sound_decode(std::vector<uint8_t>(mp3.begin(), mp3.begin() + n));
    uint32_t seed = 99;
    for (int round = 0; round < 400; round++) {
        // Odd rounds damage the WAV and even rounds the MP3. With 1 + round % 5 changes, both
        // files meet each count from one to five.
        std::vector<uint8_t> damaged = round % 2 ? wav : mp3;
        for (int flips = 0; flips < 1 + round % 5; flips++) {
            seed            = seed * 1664525u + 1013904223u;
            // In the MP3 the damage stays within the first 600 bytes. At 128 kbit/s and 44100 Hz a
            // frame is 417 or 418 bytes long, so this covers the first frame and the header of the
            // second, where the decoder finds its bearings. Shifting by 8 drops the weak low bits
            // of the generator.
            const size_t at = (round % 2) ? (seed >> 8) % damaged.size() : (seed >> 8) % 600;
            seed            = seed * 1664525u + 1013904223u;
            damaged[at]     = static_cast<uint8_t>(seed >> 24);
        }
        expect_sound_decode(damaged);
    }
}

//-----------------------------------------------------------------------------
// load_track
//-----------------------------------------------------------------------------

TEST_F(DecodeTest, LoadTrackOpensTheTableRowUnderTheGameFolder)
{
    TempPlayerGame game;
    ASSERT_TRUE(game.ok);
    const auto pcm = sine_pcm16(100, 1, 11025, 100.0);
    ASSERT_FALSE(
        place_player_file(game.game, TRACK_TABLE[18].path, make_pcm_wav(1, 11025, 16, pcm16_bytes(pcm))).empty());
    player.game_folder      = game.root();
    // load_track takes a position in this list, not a row of TRACK_TABLE: index 0 leads to row 18,
    // whose path is then looked up under game_folder. Both have to be set before the call.
    player.available_tracks = {18};
    AudioClip clip;
    ASSERT_TRUE(load_track(0, clip));
    EXPECT_EQ(clip.samples, pcm);
    // With one entry in the list, 1 is the first index past its end.
    EXPECT_FALSE(load_track(1, clip));  // outside the list
    EXPECT_FALSE(load_track(-1, clip));
}

}  // namespace
