// The real BrakmarMusicPlayer, headless (SDL's dummy video and audio
// drivers): --export flac / wav of a synthetic game folder, the summary line
// and exit status, discovery of the game and settings folders, the
// not-found message, and the window road for a one-frame shot.
#include "player/decode.h"

#include "tests/common/game_folder.h"
#include "tests/common/player_game.h"
#include "tests/common/wav_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// These go into the program's environment, so SDL can start without a screen or a sound device.
const std::vector<std::string> HEADLESS = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

// The tests place tracks in a temporary game, run a copy of the program on it, and compare exit
// status, output and saved files. The copy sits in bin, one level below the folder that holds the
// game, and home is the usual current folder.
struct PlayerCli : ::testing::Test {
    TempPlayerGame game;
    std::string bin, home, exe;

    void SetUp() override
    {
        init_player_globals();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-made game.
        ASSERT_TRUE(game.ok);
        bin  = game.dir() + "/bin";
        home = game.dir() + "/home";
        fs::create_directories(bin);
        fs::create_directories(home);
        exe = bin + "/BrakmarMusicPlayer";
        // The program searches from its own place, so it has to run from inside the temporary tree
        // and not from where it was built.
        fs::copy_file(BRAKMAR_PLAYER_EXE, exe);
    }

    // An empty string picks the default. The search does not find the game from home, so a run
    // that finds it got there by its arguments or the program's place.
    ProgramRun run(const std::vector<std::string>& args, const std::string& cwd = "", const std::string& program = "")
    {
        return run_program(program.empty() ? exe : program, args, cwd.empty() ? home : cwd, HEADLESS);
    }

    // The base is the folder that receives music, which is not always the one that holds the game.
    // For 2 saved of 3 the line starts with "saved 2 of 3 tracks to".
    std::string summary(int saved, int count, const std::string& base)
    {
        return "saved " + std::to_string(saved) + " of " + std::to_string(count) + " tracks to " + base + "/music\n";
    }

    // Five tracks of different kinds; returns the source files, list order.
    std::vector<std::string> place_tracks()
    {
        std::vector<std::string> files;
        const std::string src = game.dir() + "/src";
        fs::create_directories(src);
        // Rows are placed in rising order (0, 2, 18, 23, 30), which is the order of the player's
        // list, so sources[i] belongs to NAMES[i].
        files.push_back(place_player_file(game.game, TRACK_TABLE[0].path,
                                          make_pcm_wav(2, 44100, 16, pcm16_bytes(sine_pcm16(9000, 2, 44100, 440.0)))));
        // An 8-bit source, which the exports must widen to 16 bits.
        files.push_back(place_player_file(game.game, TRACK_TABLE[2].path,
                                          make_pcm_wav(1, 22050, 8, pcm8_bytes(sine_pcm16(7000, 1, 22050, 300.0)))));
        files.push_back(place_player_file(game.game, TRACK_TABLE[18].path,
                                          make_pcm_wav(6, 48000, 16, pcm16_bytes(sine_pcm16(4500, 6, 48000, 100.0)))));
        for (int row : {23, 30}) {
            const int channels    = row == 23 ? 2 : 1;
            const std::string wav = src + "/" + std::to_string(row) + ".wav";
            const auto bytes =
                make_pcm_wav(channels, 44100, 16, pcm16_bytes(sine_pcm16(20000, channels, 44100, 250.0)));
            write_text_file(wav, std::string(bytes.begin(), bytes.end()));
            const std::string target = game.root() + "/" + TRACK_TABLE[row].path;
            // lame writes straight to the target and does not make folders, so the track's folder
            // has to exist first.
            fs::create_directories(fs::path(target).parent_path());
            if (row == 23) {
                EXPECT_EQ(
                    run_shell("lame --quiet --noreplaygain -t -b 128 " + shell_quote(wav) + " " + shell_quote(target)),
                    0);
            } else {
                // Row 30 is a .wav path holding MP3 data: the decoder falls back to MP3.
                EXPECT_EQ(run_shell("lame --quiet --noreplaygain -t -b 64 -m m " + shell_quote(wav) + " " +
                                    shell_quote(target)),
                          0);
            }
            files.push_back(target);
        }
        return files;
    }
};

// The number is the place in the list of tracks found, not the table row: row 2 becomes 02 and row
// 30 becomes 05.
const char* const NAMES[] = {"01 - Main Menu", "02 - Mission 01 - Staging Base", "03 - SM02 Part 3",
                             "04 - Downed (Intro)", "05 - Arab Music"};

TEST_F(PlayerCli, ExportFlacSavesEveryTrackLosslessly)
{
    const auto sources = place_tracks();
    write_text_file(game.dir() + "/brakmar2.ini", "language=ja\n");  // file names stay English
    const ProgramRun r = run({game.root(), "--export", "flac"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, summary(5, 5, game.dir()));
    EXPECT_EQ(r.err, "");
    for (size_t i = 0; i < sources.size(); i++) {
        SCOPED_TRACE(NAMES[i]);
        const std::string flac = game.dir() + "/music/" + NAMES[i] + ".flac";
        ASSERT_TRUE(fs::exists(flac));
        // flac's own test decodes the file and checks it against the stored checksum. The ffmpeg
        // run below is a second decoder, which also gives the samples to compare.
        EXPECT_EQ(run_shell("flac -t -s " + shell_quote(flac) + " 2>/dev/null"), 0);
        const std::string raw = game.dir() + "/out.raw";
        // The explode flag turns a damaged frame into a failed run instead of a warning. The
        // output has no header, so its bytes are the samples alone, and -y lets each track
        // overwrite the file of the one before.
        ASSERT_EQ(run_shell("ffmpeg -nostdin -v error -err_detect crccheck+bitstream+buffer+explode -y -i " +
                            shell_quote(flac) + " -f s16le -acodec pcm_s16le " + shell_quote(raw)),
                  0);
        AudioClip source;
        // The reference is the source as this process decodes it. For the MP3 tracks that means
        // the decoded values, not the samples lame was given.
        ASSERT_TRUE(decode_audio_file(sources[i], source));
        EXPECT_TRUE(pcm16_values(read_binary_file(raw)) == source.samples);
    }
}

TEST_F(PlayerCli, ExportWavSavesSixteenBitFilesAtTheSourceFormat)
{
    const auto sources = place_tracks();
    const ProgramRun r = run({game.root(), "--export", "FLAC"});  // not exactly "flac": WAV
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, summary(5, 5, game.dir()));
    // In the order of place_tracks: three WAV sources, then the stereo and the mono MP3. Each
    // keeps its own channels and rate.
    const struct {
        int channels, rate;
    } formats[] = {{2, 44100}, {1, 22050}, {6, 48000}, {2, 44100}, {1, 44100}};
    for (size_t i = 0; i < sources.size(); i++) {
        SCOPED_TRACE(NAMES[i]);
        const std::string wav  = game.dir() + "/music/" + NAMES[i] + ".wav";
        const std::string info = game.dir() + "/info.txt";
        // Python's wave module reads the header independently of the player's code. It prints
        // channels, rate, bytes per sample and frames to one file and writes the bare samples to
        // another.
        ASSERT_EQ(run_shell("/usr/bin/python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
                            "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes()); "
                            "open(sys.argv[2], 'wb').write(w.readframes(w.getnframes()))\" " +
                            shell_quote(wav) + " " + shell_quote(info + ".raw") + " >" + shell_quote(info)),
                  0);
        AudioClip source;
        ASSERT_TRUE(decode_audio_file(sources[i], source));
        // Frames are values divided by channels: 18000 stereo values make 9000, so the first line
        // reads 2 44100 2 9000. The 2 for bytes per sample holds for the 8-bit source too.
        EXPECT_EQ(read_text_file(info), std::to_string(formats[i].channels) + " " + std::to_string(formats[i].rate) +
                                            " 2 " + std::to_string(source.samples.size() / formats[i].channels) + "\n");
        EXPECT_TRUE(pcm16_values(read_binary_file(info + ".raw")) == source.samples);
    }
}

TEST_F(PlayerCli, ExportStatusCountsFailures)
{
    place_player_file(game.game, TRACK_TABLE[0].path, make_pcm_wav(1, 8000, 16, pcm16_bytes({1, 2, 3})));
    // Four bytes that do not decode. The track still counts and keeps number 02, so the one after
    // it is saved as 03, and a single failure is enough for exit status 1.
    place_player_file(game.game, TRACK_TABLE[1].path, {'n', 'o', 'p', 'e'});
    place_player_file(game.game, TRACK_TABLE[7].path, make_pcm_wav(1, 8000, 16, pcm16_bytes({4, 5})));
    const ProgramRun r = run({game.root(), "--export", "wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, summary(2, 3, game.dir()));
    EXPECT_TRUE(fs::exists(game.dir() + "/music/01 - Main Menu.wav"));
    EXPECT_FALSE(fs::exists(game.dir() + "/music/02 - Loading.wav"));
    EXPECT_TRUE(fs::exists(game.dir() + "/music/03 - Battle 00.wav"));
}

TEST_F(PlayerCli, ExportWithNoTracksStillMakesTheMusicFolder)
{
    // A game without tracks is still a found game, and with nothing to save nothing has failed, so
    // the status is 0.
    const ProgramRun r = run({game.root(), "--export", "flac"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary(0, 0, game.dir()));
    EXPECT_TRUE(fs::is_directory(game.dir() + "/music"));
}

TEST_F(PlayerCli, MissingGameShowsTheMessageAndFails)
{
    // A program with no game beside or above it, run from a folder without one.
    const std::string lonely = make_temp_dir("brakmar_lonely");
    ASSERT_FALSE(lonely.empty());
    fs::create_directories(lonely + "/x/bin");
    const std::string program = lonely + "/x/bin/BrakmarMusicPlayer";
    fs::copy_file(exe, program);
    const std::string message = "The game files were not found.\nBuild the game first (build.bat), or pass the game "
                                "folder on the command line.";
    // In turn: no arguments, a named folder that does not exist, the export words alone, and a
    // missing folder right below the real game. The last shows that the search does not climb from
    // a named folder to its parent.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {game.dir() + "/nothing", "--export", "flac"},
                                                 {"--export", "wav"},
                                                 {game.root() + "/kelvo", "--export", "wav"}}) {
        const ProgramRun r = run(args, lonely, program);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Title and text are looked for separately, so other words around them on the error stream
        // do not matter.
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Brakmar music player"), std::string::npos);
    }
    // A run that fails must not leave a music folder in the current folder or beside the program.
    EXPECT_FALSE(fs::exists(lonely + "/music"));
    EXPECT_FALSE(fs::exists(lonely + "/x/bin/music"));
    // The fixture does not own this second folder, so the test removes it.
    remove_temp_dir(lonely);
}

TEST_F(PlayerCli, DiscoveryFromProgramAndCurrentFolders)
{
    place_player_file(game.game, TRACK_TABLE[0].path, make_pcm_wav(1, 8000, 16, pcm16_bytes({1, 2})));
    // bin/.. holds game/brakmar2/linux; "--export" as argv[1] is also tried as a folder.
    ProgramRun r = run({"--export", "flac"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, summary(1, 1, game.dir()));

    // Two levels up.
    const std::string deep = game.dir() + "/a/b";
    fs::create_directories(deep);
    fs::copy_file(exe, deep + "/BrakmarMusicPlayer");
    r = run({"--export", "flac"}, home, deep + "/BrakmarMusicPlayer");
    EXPECT_EQ(r.out, summary(1, 1, game.dir()));

    // Three levels up is too far, unless the current folder holds the game.
    const std::string deeper = game.dir() + "/a/b/c";
    fs::create_directories(deeper);
    fs::copy_file(exe, deeper + "/BrakmarMusicPlayer");
    r = run({"--export", "flac"}, home, deeper + "/BrakmarMusicPlayer");
    EXPECT_EQ(r.status, 1);
    r = run({"--export", "flac"}, game.dir(), deeper + "/BrakmarMusicPlayer");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary(1, 1, game.dir()));
}

TEST_F(PlayerCli, SettingsBesideTheProgramMoveTheMusicFolder)
{
    place_player_file(game.game, TRACK_TABLE[0].path, make_pcm_wav(1, 8000, 16, pcm16_bytes({1, 2})));
    // A settings file beside the program makes bin the base folder, although the game is named on
    // the command line and lies elsewhere.
    write_text_file(bin + "/brakmar2.ini", "language = ja\n");
    const ProgramRun r = run({game.root(), "--export", "wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary(1, 1, bin));
    EXPECT_TRUE(fs::exists(bin + "/music/01 - Main Menu.wav"));
    EXPECT_FALSE(fs::exists(game.dir() + "/music"));
}

TEST_F(PlayerCli, ExportAsLastWordOpensTheWindowRoad)
{
    for (int row : {0, 1})
        place_player_file(game.game, TRACK_TABLE[row].path, make_pcm_wav(1, 8000, 16, pcm16_bytes({1, 2})));
    // "--export" without a following word is no option: the window road runs
    // with a one-frame shot (fewer than three tracks: none starts) and ends 0.
    const ProgramRun r = run({game.root(), "--shot", game.dir() + "/shot.bmp", "--export"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The export prints its summary and makes the music folder even for an empty list, so silence
    // and no folder show that it did not run.
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(game.dir() + "/music"));
}

TEST_F(PlayerCli, SdlStartFailureEndsWithOneAndNoMessage)
{
    // With a track in place, neither a missing game nor an empty list can explain the failure.
    place_player_file(game.game, TRACK_TABLE[0].path, make_pcm_wav(1, 8000, 16, pcm16_bytes({1, 2})));
    // The helper run always passes the dummy drivers, so this test calls run_program itself to
    // name a video driver that SDL does not have.
    const ProgramRun r = run_program(exe, {game.root(), "--export", "flac"}, home,
                                     {"SDL_VIDEODRIVER=no_such_driver", "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // SDL has to start before the export does anything, so not even the empty music folder is
    // made.
    EXPECT_FALSE(fs::exists(game.dir() + "/music"));
}

}  // namespace
