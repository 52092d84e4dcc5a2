// The fast FLAC paths against the plain single-threaded encoder, byte for
// byte: the fused frame encoder frame by frame, the threaded file writer with
// 1 to 16 threads over clips of every channel count and odd lengths, WAV
// tracks exported straight from their files (16 and 8 bit, odd chunks), a
// source that fails part-way, a full disk, and the batch export of many tracks.
#include "player/decode.h"
#include "player/export.h"
#include "player/flac.h"
#include "player/flac_stream.h"

#include "tests/common/game_folder.h"
#include "tests/common/player_game.h"
#include "tests/common/wav_writer.h"
#include "tests/player/clip_util.h"
#include "tests/player/player_game_fixture.h"
#include "tests/player/player_temp_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Signals that push the search to its edges: alternating extremes give the
// largest order-4 residuals; a ramp, silence and one non-zero value.
std::vector<int16_t> edge_signal(int kind, uint32_t frames, uint32_t channels)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    for (size_t i = 0; i < out.size(); i++) {
        const size_t f = i / channels;
        switch (kind) {
        case 0: out[i] = (f % 2) ? 32767 : -32768; break;
        case 1: out[i] = static_cast<int16_t>(static_cast<int32_t>(f * 97 % 65536) - 32768); break;
        case 2: out[i] = 0; break;
        default: out[i] = f == frames / 2 ? 5 : 0; break;
        }
    }
    return out;
}

TEST(FlacFastFrames, FusedSearchGivesThePlainFrames)
{
    struct Case {
        int channels;
        uint32_t frames;
        int signal;
    };  // signal -1: music
    const Case cases[] = {{1, 1, -1},    {1, 2, -1},     {1, 3, -1},    {1, 4, -1},    {1, 5, -1},
                          {2, 4096, -1}, {2, 12289, -1}, {3, 8191, -1}, {8, 4100, -1}, {2, 8192, 0},
                          {1, 4096, 0},  {2, 5000, 1},   {4, 4096, 2},  {1, 4097, 3},  {7, 4096 * 3, -1}};
    for (const Case& c : cases) {
        const auto values    = c.signal < 0 ? music_pcm16(c.frames, static_cast<uint32_t>(c.channels), c.frames)
                                            : edge_signal(c.signal, c.frames, static_cast<uint32_t>(c.channels));
        const AudioClip clip = make_clip(c.channels, 44100, values);
        FlacWork plain_work, fast_work;
        FlacBitWriter plain, fast;
        for (uint64_t f = 0; f < flac_frame_count(clip); f++) {
            encode_flac_frame(clip, f, plain_work, plain);
            const uint64_t first = f * FLAC_BLOCK_SIZE;
            const int32_t n      = static_cast<int32_t>(std::min<uint64_t>(FLAC_BLOCK_SIZE, c.frames - first));
            for (bool baseline : {false, true}) {  // the processor's best kernel and the baseline one
                fast.bytes.clear();
                encode_flac_block(clip.samples.data() + first * static_cast<uint64_t>(c.channels), n, c.channels,
                                  static_cast<uint32_t>(f), fast_work, fast, baseline);
                ASSERT_EQ(fast.bytes, plain.bytes)
                    << c.channels << " x " << c.frames << " frame " << f << " " << baseline;
                EXPECT_EQ(fast.pending, 0);
            }
        }
    }
}

struct FlacThreadsTest : PlayerTempDirTest {
    FlacThreadsTest() : PlayerTempDirTest("brakmar_flac_threads") {}

    std::vector<uint8_t> written(const AudioClip& clip, int32_t threads)
    {
        const std::string path = dir + "/out.flac";
        std::FILE* f           = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!f) return {};
        EXPECT_TRUE(write_flac_stream(f, clip, threads));
        EXPECT_EQ(std::fclose(f), 0);
        return read_binary_file(path);
    }
};

TEST_F(FlacThreadsTest, AnyThreadCountWritesThePlainStream)
{
    // Lengths around block and job edges (a job holds 16 / channels blocks),
    // more jobs than the ring has slots (2 x threads + 2) for the smaller
    // thread counts, and a partial last frame dropped.
    struct Case {
        int channels;
        uint32_t frames;
        size_t extra_values;
    };
    const Case cases[] = {{1, 1, 0},
                          {1, 4096 * 16, 0},
                          {1, 4096 * 16 + 1, 0},
                          {2, 4096 * 8 - 1, 0},
                          {2, 4096 * 8 * 12 + 123, 1},
                          {3, 4096 * 5 + 7, 2},
                          {5, 30000, 0},
                          {6, 4096 * 2 * 9, 5},
                          {8, 4096 * 2 * 37 + 1, 7},
                          {2, 0, 0}};
    for (const Case& c : cases) {
        auto values = music_pcm16(c.frames, static_cast<uint32_t>(c.channels), c.frames + 3);
        values.resize(values.size() + c.extra_values, 77);
        const AudioClip clip = make_clip(c.channels, 48000, values);
        const auto plain     = encode_flac(clip);
        for (int32_t threads : {1, 2, 3, 8, 16}) {
            SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.frames) + ", " +
                         std::to_string(threads) + " threads");
            EXPECT_TRUE(written(clip, threads) == plain);
        }
    }
}

TEST_F(FlacThreadsTest, LongMonoTrackWithThreeByteFrameNumbers)
{
    const AudioClip clip = make_clip(1, 22050, music_pcm16(4096 * 2050 + 3, 1, 13));
    const auto plain     = encode_flac(clip);
    EXPECT_TRUE(written(clip, 7) == plain);
}

// A source that gives up after a number of values.
struct FailingSource {
    std::vector<int16_t> values;
    size_t position = 0;
    size_t fail_at  = 0;
};
const int16_t* next_failing(void* context, size_t count, std::vector<int16_t>& scratch)
{
    FailingSource& s = *static_cast<FailingSource*>(context);
    if (s.position + count > s.fail_at) return nullptr;
    scratch.assign(s.values.begin() + static_cast<ptrdiff_t>(s.position),
                   s.values.begin() + static_cast<ptrdiff_t>(s.position + count));
    s.position += count;
    return scratch.data();
}

TEST_F(FlacThreadsTest, FailingSourceFailsTheStream)
{
    const uint32_t frames = 4096 * 8 * 30;
    for (int32_t threads : {1, 4}) {
        for (size_t fail_at :
             {static_cast<size_t>(0), static_cast<size_t>(frames), static_cast<size_t>(frames) * 2 - 1}) {
            FailingSource source{music_pcm16(frames, 2, 5), 0, fail_at};
            SampleSource s;
            s.next                 = next_failing;
            s.context              = &source;
            const std::string path = dir + "/fail.flac";
            std::FILE* f           = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            EXPECT_FALSE(write_flac_file_stream(f, 44100, 2, frames, s, threads)) << fail_at << " " << threads;
            std::fclose(f);
        }
    }
}

TEST_F(FlacThreadsTest, FullDiskFailsTheStream)
{
    // Writes to /dev/full fail: the writer thread stops everyone, nothing hangs.
    const AudioClip clip = make_clip(2, 44100, music_pcm16(4096 * 8 * 20, 2, 9));
    for (int32_t threads : {1, 4}) {
        std::FILE* f = std::fopen("/dev/full", "wb");
        ASSERT_NE(f, nullptr);
        std::setvbuf(f, nullptr, _IONBF, 0);  // every write reaches the device
        EXPECT_FALSE(write_flac_stream(f, clip, threads)) << threads;
        std::fclose(f);
    }
}

//-----------------------------------------------------------------------------
// Export straight from WAV files
//-----------------------------------------------------------------------------

using StreamExportTest = PlayerGameTest;

TEST_F(StreamExportTest, WavTracksGiveTheBytesOfTheDecodedClip)
{
    // Each file also goes through the plain road: decode it whole, then the
    // plain encoder and the WAV writer on the clip.
    const auto stereo                             = music_pcm16(4096 * 8 * 3 + 1000, 2, 1);
    const auto six                                = music_pcm16(9001, 6, 2);
    const std::vector<std::vector<uint8_t>> files = {
        make_pcm_wav(2, 44100, 16, pcm16_bytes(stereo)), make_pcm_wav(1, 22050, 8, pcm8_bytes(stereo)),
        make_pcm_wav(6, 48000, 16, pcm16_bytes(six)),
        // odd chunks before and after, data before fmt, a trailing odd byte
        // and a partial frame
        make_riff_wave({riff_chunk("LIST", {1, 2, 3}),
                        riff_chunk("data",
                                   [&] {
                                       auto b = pcm16_bytes(stereo);
                                       b.resize(b.size() - 3);
                                       return b;
                                   }()),
                        riff_chunk("junk", {9}), fmt_chunk(1, 2, 32000, 16)}),
        // a data size field larger than the file: cut to what is there
        [&] {
            auto b = make_riff_wave({fmt_chunk(1, 2, 44100, 16), riff_chunk("data", pcm16_bytes(stereo), 0x7FFFFFF0)});
            return b;
        }(),
        make_pcm_wav(2, 44100, 16, {}),  // empty data chunk
    };
    for (size_t i = 0; i < files.size(); i++) {
        SCOPED_TRACE("file " + std::to_string(i));
        const std::string path  = place_player_file(game.game, TRACK_TABLE[0].path, files[i]);
        player.available_tracks = {0};
        AudioClip clip;
        ASSERT_TRUE(decode_audio_file(path, clip));
        WavLayout layout;
        ASSERT_TRUE(probe_wav_file(path, layout));
        EXPECT_EQ(layout.values, clip.samples.size());
        EXPECT_EQ(layout.channels, clip.channels);
        EXPECT_EQ(layout.rate, clip.rate);
        EXPECT_EQ(layout.bits, clip.bits);

        ASSERT_TRUE(export_track(0, true, nullptr));
        EXPECT_TRUE(read_binary_file(music("01 - Main Menu.flac")) == encode_flac(clip));
        ASSERT_TRUE(export_track(0, false, nullptr));
        const std::string plain_wav = game.dir() + "/plain.wav";
        std::FILE* f                = std::fopen(plain_wav.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(write_wav_stream(f, clip));
        std::fclose(f);
        EXPECT_TRUE(read_binary_file(music("01 - Main Menu.wav")) == read_binary_file(plain_wav));
    }
}

TEST_F(StreamExportTest, BatchExportOfManyTracks)
{
    std::vector<std::vector<uint8_t>> expected;
    for (int row = 0; row < 12; row++) {
        const uint32_t channels = 1 + static_cast<uint32_t>(row) % 3;
        const auto values = music_pcm16(3000 + 4096 * static_cast<uint32_t>(row), channels, static_cast<uint32_t>(row));
        place_player_file(game.game, TRACK_TABLE[row].path, make_pcm_wav(channels, 44100, 16, pcm16_bytes(values)));
        player.available_tracks.push_back(row);
        expected.push_back(encode_flac(make_clip(static_cast<int>(channels), 44100, values)));
    }
    EXPECT_EQ(export_all_tracks(true), 12);
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(read_binary_file(game.dir() + "/music/" + export_file_name(i, true)) ==
                    expected[static_cast<size_t>(i)]);
    }
}

}  // namespace
