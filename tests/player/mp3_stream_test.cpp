// MP3 tracks decoded a frame at a time: the stream reader hands out exactly
// the values of the whole decode (any chunk sizes, odd streams with tags,
// junk, channel changes and cut frames), exports through it give the bytes
// of the plain writers on the decoded clip (one track and the batch), and
// files that are no MP3 are left to the whole decode.
#include "player/decode.h"
#include "player/export.h"
#include "player/flac.h"
#include "player/screen.h"
#include "tests/common/game_folder.h"
#include "tests/common/player_game.h"
#include "tests/common/wav_writer.h"
#include "tests/player/player_game_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Every test places bytes at a track's path, decodes the file whole with decode_audio_file, and
// holds the stream reader and the exports to that clip. The src folder keeps lame's input and
// output apart from the game's own files.
struct Mp3StreamTest : PlayerGameTest {
    std::string src;
    void SetUp() override
    {
        PlayerGameTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this check the
        // folder would be made in a game that was not set up.
        if (HasFatalFailure()) return;
        src = game.dir() + "/src";
        fs::create_directories(src);
    }

    // lame's bytes for the samples, encoded with the options given.
    std::vector<uint8_t> lame_mp3(const std::vector<int16_t>& pcm, uint32_t channels, uint32_t rate,
                                  const std::string& options)
    {
        // The counter lives across calls and tests, and only the second name moves it on, so one
        // call gets a matching pair: in0.wav and out0.mp3, then in1.wav and out1.mp3.
        static int serial     = 0;
        const std::string wav = src + "/in" + std::to_string(serial) + ".wav";
        const std::string mp3 = src + "/out" + std::to_string(serial++) + ".mp3";
        const auto bytes      = make_pcm_wav(channels, rate, 16, pcm16_bytes(pcm));
        write_text_file(wav, std::string(bytes.begin(), bytes.end()));
        // An ASSERT needs a void function, so a failed lame run is noted here and the caller still
        // gets whatever the read returns.
        EXPECT_EQ(
            run_shell("lame --quiet --noreplaygain -t " + options + " " + shell_quote(wav) + " " + shell_quote(mp3)),
            0);
        return read_binary_file(mp3);
    }

    // The plain road: the file decoded whole, then the writers on the clip.
    std::vector<uint8_t> plain_wav(const AudioClip& clip)
    {
        const std::string path = game.dir() + "/plain.wav";
        std::FILE* f           = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!f) return {};
        EXPECT_TRUE(write_wav_stream(f, clip));
        // The file must be closed before it is read back, or its last buffered bytes could be
        // missing. Opening with "wb" empties the file of the call before.
        std::fclose(f);
        return read_binary_file(path);
    }
};

std::vector<uint8_t> concat(std::vector<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> id3v2_tag()
{
    // The last four header bytes hold the size in groups of seven bits and leave out the header
    // itself: 20 here, so the whole tag is 30 bytes.
    std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    tag.resize(tag.size() + 20, 0);
    return tag;
}

TEST_F(Mp3StreamTest, ReaderAndExportsGiveTheBytesOfTheWholeDecode)
{
    const auto stereo     = music_pcm16(44100 * 12, 2, 7);
    const auto mono       = music_pcm16(22050 * 9, 1, 8);
    const auto wide       = music_pcm16(48000 * 6, 2, 9);
    const auto stereo_mp3 = lame_mp3(stereo, 2, 44100, "-b 128");
    const auto mono_mp3   = lame_mp3(mono, 1, 22050, "-b 64 -m m");
    const auto vbr_mp3    = lame_mp3(wide, 2, 48000, "-V 4 -m j");
    const auto short_mono = lame_mp3(music_pcm16(44100 * 2, 1, 10), 1, 44100, "-b 96 -m m");
    ASSERT_FALSE(stereo_mp3.empty());
    ASSERT_FALSE(mono_mp3.empty());
    ASSERT_FALSE(vbr_mp3.empty());
    ASSERT_FALSE(short_mono.empty());

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The joined streams share 44100 Hz, so only the channel count changes. A 128 kbit/s frame at
    // 44100 Hz has 417 or 418 bytes, so cutting 333 leaves a stump of the last one. At 64 kbit/s
    // and 22050 Hz a frame has about 209 bytes, so 700 bytes hold three frames and part of a
    // fourth.
    const std::vector<Case> cases = {
        {"stereo 44.1 kHz CBR", stereo_mp3},
        {"mono 22.05 kHz", mono_mp3},
        {"joint stereo 48 kHz VBR", vbr_mp3},
        {"ID3 tag and junk before, garbage after",
         concat({id3v2_tag(), {1, 2, 3, 0xFF, 0x00, 7}, stereo_mp3, std::vector<uint8_t>(777, 0x55)})},
        {"mono then stereo: the stereo frames are skipped", concat({short_mono, stereo_mp3})},
        {"stereo then mono: the mono frames are skipped", concat({stereo_mp3, short_mono})},
        {"last frame cut", std::vector<uint8_t>(stereo_mp3.begin(), stereo_mp3.end() - 333)},
        {"cut inside the first frames", std::vector<uint8_t>(mono_mp3.begin(), mono_mp3.begin() + 700)},
    };
    // Values per read: a frame of mono, odd counts, the writers' own sizes.
    const size_t chunk_sizes[] = {1, 1152, 2305, 32768, 4096 * 2 * 8 + 3};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path  = place_player_file(game.game, TRACK_TABLE[23].path, c.bytes);
        // The exports take a place in this list, not a table row: place 0 stands for row 23, and
        // the file name starts with 01.
        player.available_tracks = {23};
        AudioClip clip;
        ASSERT_TRUE(decode_audio_file(path, clip));

        for (size_t chunk : chunk_sizes) {
            SCOPED_TRACE(chunk);
            // Reading only moves forward, so each chunk size needs a reader of its own that starts
            // at the first value.
            Mp3StreamReader reader;
            ASSERT_TRUE(open_mp3_reader(path, reader));
            EXPECT_EQ(reader.channels, clip.channels);
            EXPECT_EQ(reader.rate, clip.rate);
            ASSERT_EQ(reader.values, clip.samples.size());
            std::vector<int16_t> got;
            std::vector<int16_t> piece(chunk);
            while (got.size() < reader.values) {
                // The count is in single values, not in frames of all channels. With 1000 values
                // left and a chunk of 1152 this asks for 1000, since a read past the end is
                // refused.
                const size_t n = std::min<size_t>(chunk, reader.values - got.size());
                ASSERT_TRUE(read_mp3_values(reader, piece.data(), n));
                got.insert(got.end(), piece.begin(), piece.begin() + static_cast<ptrdiff_t>(n));
            }
            EXPECT_TRUE(got == clip.samples);
            EXPECT_FALSE(read_mp3_values(reader, piece.data(), 1));  // nothing past the end
            close_mp3_reader(reader);
        }

        ASSERT_TRUE(export_track(0, true, nullptr));
        EXPECT_TRUE(read_binary_file(music("01 - " + make_safe_file_name(TRACK_TABLE[23].title_en) + ".flac")) ==
                    encode_flac(clip));
        ASSERT_TRUE(export_track(0, false, nullptr));
        EXPECT_TRUE(read_binary_file(music("01 - " + make_safe_file_name(TRACK_TABLE[23].title_en) + ".wav")) ==
                    plain_wav(clip));

        // Each case uses the same row, so a length kept from the case before could answer for this
        // file.
        player.track_lengths.clear();
        // The comparison is exact, so a length guessed from the bit rate would not do. For
        // example, 88200 stereo values are 44100 frames, which is 1.0 second at 44100 Hz.
        EXPECT_EQ(get_track_seconds(0),
                  static_cast<double>(clip.samples.size() / static_cast<size_t>(clip.channels)) / clip.rate);
    }
}

TEST_F(Mp3StreamTest, FilesThatAreNoMp3AreLeftToTheWholeDecode)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool decodes;  // what decode_audio_file says
    };
    // The noise repeats a byte that is not 0xFF, so no frame header can begin in it. Only the WAV
    // file decodes, which shows that a refusal by the stream reader does not end the export.
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"noise", std::vector<uint8_t>(5000, 0x3C), false},
        {"ID3 tag only", id3v2_tag(), false},
        {"a WAV file", make_pcm_wav(2, 44100, 16, pcm16_bytes(sine_pcm16(3000, 2, 44100, 440.0))), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path  = place_player_file(game.game, TRACK_TABLE[23].path, c.bytes);
        player.available_tracks = {23};
        Mp3StreamReader reader;
        EXPECT_FALSE(open_mp3_reader(path, reader));
        // A refused file must not leave its bytes in the reader, as nothing closes it here.
        EXPECT_TRUE(reader.bytes.empty());
        AudioClip clip;
        EXPECT_EQ(decode_audio_file(path, clip), c.decodes);
        EXPECT_EQ(export_track(0, true, nullptr), c.decodes);
        EXPECT_EQ(export_track(0, false, nullptr), c.decodes);
    }
    Mp3StreamReader reader;
    EXPECT_FALSE(open_mp3_reader(game.dir() + "/missing.mp3", reader));
}

TEST_F(Mp3StreamTest, BatchExportOfManyMp3Tracks)
{
    // Tracks of both channel counts, each decoded between the others'
    // exports: the shared decoder starts over for every file.
    std::vector<AudioClip> clips;
    for (int row = 0; row < 8; row++) {
        // Even rows are mono and odd rows stereo. The lengths grow by 9000 frames a row, from
        // 44100 to 107100, so a mixed-up track would show.
        const uint32_t channels = 1 + static_cast<uint32_t>(row) % 2;
        const auto pcm =
            music_pcm16(44100 + 9000 * static_cast<uint32_t>(row), channels, 20 + static_cast<uint32_t>(row));
        const std::string path = place_player_file(
            game.game, TRACK_TABLE[row].path, lame_mp3(pcm, channels, 44100, channels == 1 ? "-b 64 -m m" : "-b 160"));
        // Rows are added in order from 0, so list place, table row and index in clips are the same
        // number below.
        player.available_tracks.push_back(row);
        AudioClip clip;
        ASSERT_TRUE(decode_audio_file(path, clip));
        clips.push_back(clip);
    }
    for (bool as_flac : {true, false}) {
        EXPECT_EQ(export_all_tracks(as_flac), 8);
        for (int i = 0; i < 8; i++) {
            SCOPED_TRACE(i);
            const auto got = read_binary_file(music(export_file_name(i, as_flac)));
            EXPECT_TRUE(got == (as_flac ? encode_flac(clips[static_cast<size_t>(i)])
                                        : plain_wav(clips[static_cast<size_t>(i)])));
        }
    }
}

}  // namespace
