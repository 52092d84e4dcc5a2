// Track export: safe file names, the WAV writer (read back by Python's wave
// module), FLAC refusals, full-disk failures, the save action's status line
// and the batch count.
#include "player/export.h"

#include "player/audio.h"
#include "player/decode.h"
#include "tests/common/game_folder.h"
#include "tests/common/player_game.h"
#include "tests/common/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Each colon becomes a space and a dash, so "::" gives " - -", and in "Mission 01: Staging Base"
// the space that followed the colon completes the " - ". The other reserved characters become one
// underscore apiece, and Japanese letters pass through unchanged.
TEST(SafeFileName, ReplacesReservedCharacters)
{
    struct Case {
        const char* title;
        const char* safe;
    };
    const Case cases[] = {
        {"Mission 01: Staging Base", "Mission 01 - Staging Base"},
        {"a\\b/c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"::", " - -"},
        {"Mission Complete (alt. 1)", "Mission Complete (alt. 1)"},
        {"ミッション01 中継基地", "ミッション01 中継基地"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(make_safe_file_name(c.title), c.safe) << c.title;
}

// Sets up a three-row track list in a temporary game folder: row 0 is a 16-bit stereo WAV, row 1
// an 8-bit mono WAV and row 2 four bytes that do not decode. The tests address tracks by row, so
// their expected names and results depend on this order.
struct ExportTest : ::testing::Test {
    TempPlayerGame game;
    std::vector<int16_t> menu_pcm   = sine_pcm16(3001, 2, 22050, 440.0, 20000.0);
    std::vector<int16_t> battle_pcm = sine_pcm16(5000, 1, 11025, 200.0, 9000.0);

    void SetUp() override
    {
        init_player_globals();
        ASSERT_TRUE(game.ok);
        place_player_file(game.game, TRACK_TABLE[0].path, make_pcm_wav(2, 22050, 16, pcm16_bytes(menu_pcm)));
        place_player_file(game.game, TRACK_TABLE[2].path, make_pcm_wav(1, 11025, 8, pcm8_bytes(battle_pcm)));
        place_player_file(game.game, TRACK_TABLE[5].path, {9, 9, 9, 9});  // undecodable
        player.game_folder      = game.root();
        player.base_folder      = game.dir();
        // Rows index this list, and its values index TRACK_TABLE. Row 1 is therefore table entry
        // 2, while its file name starts with 02 because the number is the row plus one.
        player.available_tracks = {0, 2, 5};
    }
    std::string music(const std::string& name) const { return game.dir() + "/music/" + name; }
};

TEST_F(ExportTest, FileNamesUseListNumberAndEnglishTitle)
{
    // Japanese is selected so that the English names below show the language setting has no effect
    // on file names.
    player.language = "ja";
    EXPECT_EQ(export_file_name(0, true), "01 - Main Menu.flac");
    EXPECT_EQ(export_file_name(1, false), "02 - Mission 01 - Staging Base.wav");
    EXPECT_EQ(export_file_name(2, true), "03 - Mission Complete.flac");
}

TEST_F(ExportTest, WavFileReadsBackWithPythonWave)
{
    // A null clip makes export_track decode the row's own file. The 3001 stereo frames are 6002
    // samples, so the result is 44 + 12004 = 12048 bytes.
    ASSERT_TRUE(export_track(0, false, nullptr));
    const std::string path = music("01 - Main Menu.wav");
    const auto bytes       = read_binary_file(path);
    ASSERT_EQ(bytes.size(), 44 + menu_pcm.size() * 2);
    EXPECT_EQ(bytes, make_pcm_wav(2, 22050, 16, pcm16_bytes(menu_pcm)));  // header field by field, then the data
    const std::string out = game.dir() + "/read_wav.txt";
    const std::string script =
        "import "
        "wave,sys\nw=wave.open(sys.argv[1])\nprint(w.getnchannels(),w.getframerate(),w.getsampwidth(),w.getnframes())\n"
        "open(sys.argv[2]+'.raw','wb').write(w.readframes(w.getnframes()))\n";
    write_text_file(game.dir() + "/read_wav.py", script);
    // The out path is used twice: the shell sends the printed line to it, and the script adds
    // ".raw" for the sample bytes. Standard error goes there too, so a Python traceback shows up
    // in the failure message.
    ASSERT_EQ(run_shell("/usr/bin/python3 " + shell_quote(game.dir() + "/read_wav.py") + " " + shell_quote(path) + " " +
                        shell_quote(out) + " >" + shell_quote(out) + " 2>&1"),
              0)
        << read_text_file(out);
    EXPECT_EQ(read_text_file(out), "2 22050 2 3001\n");
    EXPECT_EQ(read_binary_file(out + ".raw"), pcm16_bytes(menu_pcm));

    // An 8-bit source is saved widened to 16 bits at its own rate and channels.
    ASSERT_TRUE(export_track(1, false, nullptr));
    ASSERT_EQ(run_shell("/usr/bin/python3 " + shell_quote(game.dir() + "/read_wav.py") + " " +
                        shell_quote(music("02 - Mission 01 - Staging Base.wav")) + " " + shell_quote(out) + " >" +
                        shell_quote(out)),
              0);
    EXPECT_EQ(read_text_file(out), "1 11025 2 5000\n");
    AudioClip decoded;
    // The reference is the decoded track, not battle_pcm, because storing the tone as 8-bit
    // samples already lost its low bits.
    ASSERT_TRUE(load_track(1, decoded));
    EXPECT_EQ(read_binary_file(out + ".raw"), pcm16_bytes(decoded.samples));
}

TEST_F(ExportTest, EmptyClipGivesHeaderOnlyFiles)
{
    AudioClip empty;
    empty.channels = 2;
    empty.rate     = 44100;
    // An empty clip still counts as a given clip: the export uses it and does not fall back to
    // decoding row 0, which would produce a much larger file.
    ASSERT_TRUE(export_track(0, false, &empty));
    ASSERT_TRUE(export_track(0, true, &empty));
    const auto wav = read_binary_file(music("01 - Main Menu.wav"));
    EXPECT_EQ(wav, make_pcm_wav(2, 44100, 16, {}));
    EXPECT_EQ(wav.size(), 44u);
    // A FLAC stream without frames is the 4-byte marker, a 4-byte block header and 34 bytes of
    // STREAMINFO.
    EXPECT_EQ(fs::file_size(music("01 - Main Menu.flac")), 42u);
}

TEST_F(ExportTest, FlacRefusalsAndFailures)
{
    AudioClip fast;
    fast.channels = 1;
    // One more than 1048575, the largest rate that fits STREAMINFO's 20-bit field. WAV stores the
    // rate in 32 bits, so the same clip is accepted there.
    fast.rate     = 1048576;
    fast.samples  = {1, 2, 3};
    EXPECT_FALSE(export_track(0, true, &fast));
    // The refusal comes after the music folder is made but leaves no FLAC file behind.
    EXPECT_TRUE(fs::is_directory(game.dir() + "/music"));
    EXPECT_FALSE(fs::exists(music("01 - Main Menu.flac")));
    EXPECT_TRUE(export_track(0, false, &fast));
    EXPECT_EQ(fs::file_size(music("01 - Main Menu.wav")), 44u + 6u);

    AudioClip nine;
    // STREAMINFO keeps the channel count minus one in 3 bits, so 8 is the limit. The 18 samples
    // make two whole frames, which leaves the channel count as the reason for refusal.
    nine.channels = 9;
    nine.rate     = 44100;
    nine.samples.assign(18, 0);
    EXPECT_FALSE(export_track(0, true, &nine));
    EXPECT_FALSE(fs::exists(music("01 - Main Menu.flac")));

    // A track that cannot be decoded touches nothing, not even the folder.
    fs::remove_all(game.dir() + "/music");
    EXPECT_FALSE(export_track(2, false, nullptr));
    EXPECT_FALSE(export_track(2, true, nullptr));
    EXPECT_FALSE(fs::exists(game.dir() + "/music"));

    // No music folder can be made (a file stands in its place): false.
    write_text_file(game.dir() + "/music", "x");
    EXPECT_FALSE(export_track(0, false, nullptr));
    EXPECT_FALSE(export_track(0, true, nullptr));
}

TEST_F(ExportTest, FullDiskIsAFailure)
{
    // On Linux this device accepts an open but fails writes with "no space left", which imitates a
    // full disk without filling one.
    ASSERT_TRUE(fs::exists("/dev/full"));
    fs::create_directories(game.dir() + "/music");
    AudioClip tiny;
    tiny.channels = 1;
    tiny.rate     = 8000;
    tiny.samples  = {1};
    for (bool as_flac : {false, true}) {
        SCOPED_TRACE(as_flac);
        const std::string name = export_file_name(0, as_flac);
        // The link sits where the export will create its file, so the output lands on the full
        // device. All three saves in this pass go through it, so a failed save must leave the link
        // in place for the next one to fail too.
        fs::create_symlink("/dev/full", music(name));
        // Small files fail at the flush, large ones at a write.
        EXPECT_FALSE(export_track(0, as_flac, &tiny));
        EXPECT_FALSE(export_track(0, as_flac, nullptr));
        // With no row playing, the save action takes the selected row and decodes it from its
        // file.
        player.playing_row  = -1;
        player.selected_row = 0;
        save_current_track(as_flac);
        EXPECT_EQ(player.status_text, "Could not save " + name);
    }
    // Calls the stream writers directly, without export_track around them. The clip holds 176400
    // bytes of samples, far more than a usual stdio buffer, so an error appears while writing.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    AudioClip big;
    big.channels = 2;
    big.rate     = 44100;
    big.samples  = sine_pcm16(44100, 2, 44100, 100.0);
    EXPECT_FALSE(write_wav_stream(full, big));
    EXPECT_FALSE(write_flac_stream(full, big));
    std::fclose(full);
}

TEST_F(ExportTest, SaveActionStatusAndTheClipItSaves)
{
    play_track(0);
    ASSERT_EQ(player.playing_row, 0);
    // The playing track is saved from its decoded clip: its file is not read again.
    fs::remove(game.root() + "/" + TRACK_TABLE[0].path);
    save_current_track(true);
    EXPECT_EQ(player.status_text, "Saved to the music folder: 01 - Main Menu.flac");
    // More than the 42 header bytes means that audio frames were written as well.
    EXPECT_GT(fs::file_size(music("01 - Main Menu.flac")), 42u);

    // Another row is decoded from its file; with Japanese texts the file name
    // stays English.
    player.playing_row  = -1;
    player.selected_row = 1;
    player.language     = "ja";
    save_current_track(false);
    EXPECT_EQ(player.status_text, "musicフォルダに保存しました：02 - Mission 01 - Staging Base.wav");
    EXPECT_TRUE(fs::exists(music("02 - Mission 01 - Staging Base.wav")));

    player.selected_row = 2;
    save_current_track(true);
    EXPECT_EQ(player.status_text, "保存できませんでした：03 - Mission Complete.flac");
    player.language = "en";
    save_current_track(false);
    EXPECT_EQ(player.status_text, "Could not save 03 - Mission Complete.wav");

    // A row outside the list does nothing.
    player.status_text.clear();
    // The list has rows 0 to 2 and nothing is playing, so row 7 names no track. The status was
    // cleared first so that an old message cannot be taken for a new one.
    player.selected_row = 7;
    save_current_track(false);
    EXPECT_TRUE(player.status_text.empty());
}

TEST_F(ExportTest, BatchCountsOnlySavedTracks)
{
    // Row 2 fails to decode, but the batch carries on and counts the other two. An empty list
    // gives 0.
    EXPECT_EQ(export_all_tracks(true), 2);
    EXPECT_TRUE(fs::exists(music("01 - Main Menu.flac")));
    EXPECT_TRUE(fs::exists(music("02 - Mission 01 - Staging Base.flac")));
    EXPECT_FALSE(fs::exists(music("03 - Mission Complete.flac")));
    player.available_tracks.clear();
    EXPECT_EQ(export_all_tracks(false), 0);
}

}  // namespace
