// The real BrakmarMusicPlayer exporting a long MP3 track (half an hour made
// of one short lame pattern) with --export flac and --export wav: the files
// are those of the plain road (the track decoded whole, then the writers on
// the clip) and the program's peak memory stays far below the decoded track
// (about 300 MiB of samples alone).
#include "player/decode.h"
#include "player/export.h"

#include "tests/common/game_folder.h"
#include "tests/common/player_game.h"
#include "tests/common/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A sanitizer build pads and quarantines every block and runs far slower:
// there the track is shorter and the peak is not checked.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool PEAKS_MEAN_SOMETHING = false;
const int PATTERN_COPIES        = 12;
#else
const bool PEAKS_MEAN_SOMETHING = true;
const int PATTERN_COPIES        = 180;  // 10 s each: 30 minutes
#endif

const long PEAK_LIMIT_KIB = 64 * 1024;

const std::vector<std::string> HEADLESS = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

TEST(Mp3ExportMemory, LongTrackIsStreamedWithTheBytesOfTheWholeDecode)
{
    init_player_globals();
    TempPlayerGame game;
    ASSERT_TRUE(game.ok);
    const std::string src  = game.dir() + "/src";
    const std::string home = game.dir() + "/home";
    fs::create_directories(src);
    fs::create_directories(home);

    // lame writes frames that do not reach back into the frame before the
    // file's first, so copies of one file joined make one long stream.
    const std::string wav     = src + "/pattern.wav";
    const std::string pattern = src + "/pattern.mp3";
    const auto pcm            = make_pcm_wav(2, 44100, 16, pcm16_bytes(music_pcm16(44100 * 10, 2, 3)));
    write_text_file(wav, std::string(pcm.begin(), pcm.end()));
    ASSERT_EQ(run_shell("lame --quiet --noreplaygain -t -b 128 " + shell_quote(wav) + " " + shell_quote(pattern)), 0);
    const auto one = read_binary_file(pattern);
    ASSERT_FALSE(one.empty());
    std::vector<uint8_t> track;
    track.reserve(one.size() * PATTERN_COPIES);
    for (int i = 0; i < PATTERN_COPIES; i++) track.insert(track.end(), one.begin(), one.end());
    const std::string path = place_player_file(game.game, TRACK_TABLE[0].path, track);
    std::vector<uint8_t>().swap(track);

    // The plain road, in this process.
    player.game_folder      = game.root();
    player.base_folder      = game.dir();
    player.available_tracks = {0};
    std::vector<uint8_t> plain_flac, plain_wav;
    {
        AudioClip clip;
        ASSERT_TRUE(decode_audio_file(path, clip));
        EXPECT_GT(clip.samples.size() / 2, static_cast<size_t>(44100) * 10 * (PATTERN_COPIES - 1));
        for (bool as_flac : {true, false}) {
            const std::string out = game.dir() + "/plain";
            std::FILE* f          = std::fopen(out.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_TRUE(as_flac ? write_flac_stream(f, clip) : write_wav_stream(f, clip));
            std::fclose(f);
            (as_flac ? plain_flac : plain_wav) = read_binary_file(out);
            fs::remove(out);
        }
    }

    const std::string exe = game.dir() + "/BrakmarMusicPlayer";
    fs::copy_file(BRAKMAR_PLAYER_EXE, exe);
    struct Case {
        const char* word;
        const char* extension;
        const std::vector<uint8_t>* plain;
    };
    const Case cases[] = {{"flac", ".flac", &plain_flac}, {"wav", ".wav", &plain_wav}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const ProgramRun r = run_program(exe, {game.root(), "--export", c.word}, home, HEADLESS);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "saved 1 of 1 tracks to " + game.dir() + "/music\n");
        const std::string out = game.dir() + "/music/01 - Main Menu" + c.extension;
        EXPECT_TRUE(read_binary_file(out) == *c.plain);
        if (c.word == std::string("flac")) {
            EXPECT_EQ(run_shell("flac -t -s " + shell_quote(out) + " 2>/dev/null"), 0);
        }
        fs::remove(out);
        ASSERT_GT(r.peak_kib, 0);
        if (PEAKS_MEAN_SOMETHING) {
            EXPECT_LT(r.peak_kib, PEAK_LIMIT_KIB);
        }
        std::printf("--export %s of %d s of MP3: peak %ld KiB\n", c.word, PATTERN_COPIES * 10, r.peak_kib);
    }
}

}  // namespace
