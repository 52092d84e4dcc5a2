// The real BrakmarMusicPlayer against hostile game data, headless (SDL's
// dummy drivers): WAV rates too low or too high for the output conversion,
// FIFOs where files are expected, and game folders outside the usual layout.
// Every run ends with a clear message or a valid result, its peak memory
// stays within a reference run's plus a margin, and a run that blocked would
// be ended by `timeout` (status 124) instead of hanging the suite.
#include "tests/player/hostile_tracks.h"
#include "tests/player/shot_checks.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> DUMMY_ENV = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
const std::vector<std::string> TIMEOUT   = {"timeout", "-k", "10", "300"};

// The same game with a plain third track, run the same way, sets the memory
// budget; the hostile tracks are 12 KB files and must not cost more than this.
constexpr long MEMORY_MARGIN_KIB = 32 * 1024;

ProgramRun run_player(const std::vector<std::string>& args, const std::string& cwd = "")
{
    std::vector<std::string> all(TIMEOUT.begin() + 1, TIMEOUT.end());
    all.push_back(BRAKMAR_PLAYER_EXE);
    all.insert(all.end(), args.begin(), args.end());
    return run_program(TIMEOUT.front(), all, cwd, DUMMY_ENV);
}

std::vector<uint8_t> hostile_wav(const HostileTrack& t)
{
    return make_pcm_wav(t.channels, t.rate, 16, pcm16_bytes(sine_pcm16(t.frames, t.channels, 8000, 40.0)));
}

//-----------------------------------------------------------------------------
// Sample rates
//-----------------------------------------------------------------------------

TEST(PlayerLimits, HostileRatesShowTheBadTrackStatusWithinTheMemoryBudget)
{
    ShotGame reference;
    ASSERT_TRUE(reference.ready(true));
    const ShotResult plain = reference.take(DUMMY_ENV, TIMEOUT);
    ASSERT_EQ(plain.run.status, 0) << plain.run.err;
    ASSERT_GT(plain.run.peak_kib, 0);
    for (const HostileTrack& t : HOSTILE_TRACKS) {
        SCOPED_TRACE(t.what);
        ShotGame game;
        ASSERT_TRUE(game.ready(true));
        // --shot plays the third available track: row 2.
        ASSERT_FALSE(place_player_file(game.game, TRACK_TABLE[2].path, hostile_wav(t)).empty());
        const ShotResult shot = game.take(DUMMY_ENV, TIMEOUT);
        ASSERT_EQ(shot.run.status, 0) << shot.run.err;
        ASSERT_EQ(shot.width, 1024);
        EXPECT_LE(shot.run.peak_kib, plain.run.peak_kib + MEMORY_MARGIN_KIB);
        // The status line, centred at 805 (25 cells of 8), pale yellow.
        check_cells(shot, "Could not read this track", 805 - 100, 578, 1, {255, 255, 160});
        check_decoration(shot);
    }
}

TEST(PlayerLimits, HostileRatesStillExportAsWavAtTheirOwnFormat)
{
    TempPlayerGame reference;
    ASSERT_TRUE(reference.ok);
    place_player_file(reference.game, TRACK_TABLE[0].path, make_pcm_wav(1, 8000, 16, pcm16_bytes({1, 2})));
    const ProgramRun plain = run_player({reference.root(), "--export", "wav"});
    ASSERT_EQ(plain.status, 0) << plain.err;

    TempPlayerGame game;
    ASSERT_TRUE(game.ok);
    const int rows[] = {0, 1, 2, 3};
    for (size_t i = 0; i < 4; i++)
        ASSERT_FALSE(place_player_file(game.game, TRACK_TABLE[rows[i]].path, hostile_wav(HOSTILE_TRACKS[i])).empty());
    const ProgramRun r = run_player({game.root(), "--export", "wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "saved 4 of 4 tracks to " + game.dir() + "/music\n");
    EXPECT_LE(r.peak_kib, plain.peak_kib + MEMORY_MARGIN_KIB);
    const char* const names[] = {"01 - Main Menu", "02 - Loading", "03 - Mission 01 - Staging Base",
                                 "04 - Mission 02 - Research Wing"};
    for (size_t i = 0; i < 4; i++) {
        const HostileTrack& t = HOSTILE_TRACKS[i];
        SCOPED_TRACE(t.what);
        const std::string wav = game.dir() + "/music/" + names[i] + ".wav";
        const ProgramRun info = run_program(
            "/usr/bin/python3", {"-c",
                                 "import wave,sys; w=wave.open(sys.argv[1]); "
                                 "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes())",
                                 wav});
        EXPECT_EQ(info.out,
                  std::to_string(t.channels) + " " + std::to_string(t.rate) + " 2 " + std::to_string(t.frames) + "\n")
            << info.err;
        EXPECT_EQ(read_binary_file(wav), hostile_wav(t));  // the same bytes as the source
    }
}

//-----------------------------------------------------------------------------
// FIFOs in the game data
//-----------------------------------------------------------------------------

// A FIFO with no writer blocks a plain open for ever; the player must treat
// each as a missing file and go on.
TEST(PlayerLimits, FifosWhereFilesBelongNeverBlock)
{
    ShotGame game;
    ASSERT_TRUE(game.ready(true));
    const std::string root = game.root();
    for (const std::string& path :
         {root + "/kelvo/bmp/backpic_B.bmp", root + "/kelvo/qzt/font/cp932.map", root + "/kelvo/sound/menu/next2.wav",
          game.dir() + "/brakmar2.ini", root + "/" + TRACK_TABLE[5].path}) {
        fs::remove(path);
        ASSERT_TRUE(make_fifo(path)) << path;
    }
    const ShotResult shot = game.take(DUMMY_ENV, TIMEOUT);
    ASSERT_EQ(shot.run.status, 0) << shot.run.err;
    ASSERT_EQ(shot.width, 1024);
    // No background bitmap: the cleared black shows; the rest is drawn.
    EXPECT_COLOUR_NEAR(shot.at(628, 300), (Rgb{0, 0, 0}));
    check_cells(shot, "Mission 01: Staging Base", 126, 236, 1);

    // The batch: the FIFO track is not listed, every listed one is saved.
    const ProgramRun r = run_player({root, "--export", "wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "saved " + std::to_string(SHOT_TRACK_ROWS.size() - 1) + " of " +
                         std::to_string(SHOT_TRACK_ROWS.size() - 1) + " tracks to " + game.dir() + "/music\n");
}

//-----------------------------------------------------------------------------
// Settings folder
//-----------------------------------------------------------------------------

TEST(PlayerLimits, SettingsAndMusicFolderBesideAGameFolderOutsideTheUsualLayout)
{
    struct Case {
        const char* game;
        const char* base;
        const char* not_here;
    };
    const Case cases[] = {
        {"data/a/b/c/mygame", "data/a/b/c", "data/a"},
        {"x/brakmar2/linux", "x/brakmar2", ""},
        {"y/game/brakmar2/linux", "y", "y/game/brakmar2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        TempPlayerGame temp;
        ASSERT_TRUE(temp.ok);
        const std::string top  = temp.dir() + "/" + c.game;
        const std::string base = temp.dir() + "/" + c.base;
        fs::create_directories(top + "/kelvo/bmp");
        const auto wav = make_pcm_wav(1, 8000, 16, pcm16_bytes({1, 2}));
        ASSERT_TRUE(write_text_file(top + "/" + TRACK_TABLE[0].path, std::string(wav.begin(), wav.end())));
        const ProgramRun r = run_player({top, "--export", "wav"}, temp.dir());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "saved 1 of 1 tracks to " + base + "/music\n");
        EXPECT_TRUE(fs::exists(base + "/music/01 - Main Menu.wav"));
        if (c.not_here[0]) {
            EXPECT_FALSE(fs::exists(temp.dir() + "/" + c.not_here + "/music"));
        }
    }
}

}  // namespace
