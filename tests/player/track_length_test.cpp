// Track lengths of the list: a WAV track's length, read from its chunk
// headers, is exactly the one its whole decode gives, for odd and oversize
// chunks, both sample widths, partial frames, empty data and files that only
// look like WAV; other files are decoded whole (an MP3 made by lame); a
// FIFO at a track's path is neither waited for nor exported.
#include "player/decode.h"
#include "player/export.h"
#include "player/screen.h"

#include "tests/common/game_folder.h"
#include "tests/common/player_game.h"
#include "tests/common/wav_writer.h"
#include "tests/player/player_game_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Writes value little-endian over the four bytes at offset `at`, so 0xFFFFFFF0 at 40 becomes F0 FF
// FF FF. The file is taken by value, so the caller's bytes stay as they were; at + 3 must lie
// inside it, as nothing checks the range.
std::vector<uint8_t> with_size_field(std::vector<uint8_t> file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++) file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    return file;
}

struct TrackLengthTest : PlayerGameTest {
    // The length as the plain road finds it: decode the whole file.
    static double decoded_seconds(const std::string& path)
    {
        AudioClip clip;
        // A file that cannot be decoded counts as 0 seconds, which is what the table expects of
        // the refused rows; the rate test also keeps the division below from dividing by zero.
        if (!decode_audio_file(path, clip) || clip.rate == 0) return 0;
        // Samples are interleaved, so the integer division by channels gives whole frames and
        // drops a partial one before the rate turns them into seconds.
        return static_cast<double>(clip.channels > 0 ? clip.samples.size() / static_cast<size_t>(clip.channels) : 0) /
               clip.rate;
    }
};

TEST_F(TrackLengthTest, HeaderLengthsEqualDecodedLengths)
{
    const auto stereo = pcm16_bytes(sine_pcm16(44100 + 7, 2, 44100, 440.0));
    // 44107 stereo frames of 4 bytes are 176428 bytes; less 3 that leaves 176425, which is 44106
    // whole frames and one byte over.
    const auto odd    = std::vector<uint8_t>(stereo.begin(), stereo.end() - 3);  // an odd byte and a partial frame
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        double seconds;
    };
    // The seconds are worked out by hand from frames over rate: 12000 one-byte samples at 8000 Hz
    // give 1.5, and in the row with two data chunks the later 500 bytes give 250 frames at 1000
    // Hz, 0.25, where the first chunk would give 1.0.
    const Case cases[] = {
        {"plain stereo", make_pcm_wav(2, 44100, 16, stereo), 44107.0 / 44100},
        {"8-bit mono", make_pcm_wav(1, 8000, 8, std::vector<uint8_t>(12000, 128)), 1.5},
        {"odd data, partial frame", make_pcm_wav(2, 44100, 16, odd), 44106.0 / 44100},
        {"data before fmt, odd chunks between",
         make_riff_wave({riff_chunk("LIST", {1, 2, 3}), riff_chunk("data", stereo), riff_chunk("x   ", {7}),
                         fmt_chunk(1, 2, 22050, 16)}),
         44107.0 / 22050},
        {"data size beyond the file", with_size_field(make_pcm_wav(2, 44100, 16, stereo), 40, 0xFFFFFFF0u),
         44107.0 / 44100},
        {"odd oversize chunk runs off the end",
         make_riff_wave({fmt_chunk(1, 1, 1000, 16), riff_chunk("data", std::vector<uint8_t>(2000, 0)),
                         riff_chunk("big ", {1, 2, 3}, 0x7FFFFFFF)}),
         1.0},
        {"second data chunk wins",
         make_riff_wave({fmt_chunk(1, 1, 1000, 16), riff_chunk("data", std::vector<uint8_t>(2000, 0)),
                         riff_chunk("data", std::vector<uint8_t>(500, 0))}),
         0.25},
        {"empty data", make_pcm_wav(2, 44100, 16, {}), 0.0},
        {"24-bit: not WAV, no MP3 frames", make_pcm_wav(2, 44100, 24, std::vector<uint8_t>(600, 1)), 0.0},
        {"float format", make_riff_wave({fmt_chunk(3, 2, 44100, 16), riff_chunk("data", stereo)}), 0.0},
        {"nine channels", make_pcm_wav(9, 44100, 16, stereo), 0.0},
        {"short fmt chunk",
         make_riff_wave({riff_chunk("fmt ", std::vector<uint8_t>(14, 1)), riff_chunk("data", stereo)}), 0.0},
        {"header of 19 bytes",
         std::vector<uint8_t>({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0}), 0.0},
        {"no RIFF", std::vector<uint8_t>(100, 0), 0.0},
        {"empty file", {}, 0.0},
    };
    player.available_tracks.clear();
    int row = 0;
    for (const Case& c : cases) {
        place_player_file(game.game, TRACK_TABLE[row].path, c.file);
        // Case i goes to table row i and list position i, so one index serves both the path and
        // get_track_seconds below.
        player.available_tracks.push_back(row++);
    }
    player.track_lengths.clear();
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].what);
        const std::string path = game.root() + "/" + TRACK_TABLE[i].path;
        // Ties the decoder to the hand-worked number first; without it, a decoder and header
        // reader that were wrong in the same way would still agree.
        EXPECT_DOUBLE_EQ(decoded_seconds(path), cases[i].seconds);
        EXPECT_EQ(get_track_seconds(static_cast<int32_t>(i)), decoded_seconds(path));  // exactly, not nearly
    }
}

TEST_F(TrackLengthTest, FifoTrackIsNotWaitedFor)
{
    ASSERT_TRUE(make_fifo(game.root() + "/" + TRACK_TABLE[0].path));
    player.available_tracks = {0};
    player.track_lengths.clear();
    // A blocking open of a FIFO for reading waits until a writer opens it, and here none does; the
    // length has to come back as 0 instead.
    EXPECT_TRUE(check_in_child([] { return get_track_seconds(0) == 0.0; }));
    // Both values of the second argument must be turned down, since each could reach the file by
    // its own route.
    EXPECT_TRUE(check_in_child([] { return !export_track(0, true, nullptr) && !export_track(0, false, nullptr); }));
}

TEST_F(TrackLengthTest, Mp3TracksAreDecoded)
{
    const std::string wav = game.dir() + "/src.wav";
    const auto bytes      = make_pcm_wav(2, 44100, 16, pcm16_bytes(sine_pcm16(44100, 2, 44100, 300.0)));
    write_text_file(wav, std::string(bytes.begin(), bytes.end()));
    const std::string mp3 = game.root() + "/" + TRACK_TABLE[23].path;
    std::filesystem::create_directories(std::filesystem::path(mp3).parent_path());
    ASSERT_EQ(run_shell("lame --quiet --noreplaygain -t -b 128 " + shell_quote(wav) + " " + shell_quote(mp3)), 0);
    // The argument of get_track_seconds is a position in this list, so 0 below means table row 23.
    player.available_tracks = {23};
    player.track_lengths.clear();
    const double seconds = get_track_seconds(0);
    // The encoder may pad the one-second tone, so only a lower bound is set; it also keeps the
    // equality below from passing as 0 == 0 when decoding fails.
    EXPECT_GT(seconds, 0.9);
    EXPECT_EQ(seconds, decoded_seconds(mp3));
}

}  // namespace
