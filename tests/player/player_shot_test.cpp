// The one-frame shot of the real program on SDL's dummy video driver: the BMP
// it writes is read back with PIL and checked at the screen's coordinates
// (frame, banners, title, list bars, time digits, button tints, back button),
// in English and Japanese (glyph cells checked against Python's cp932 codec).
#include "tests/player/shot_checks.h"

namespace {

const std::vector<std::string> DUMMY_ENV = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

TEST(PlayerShot, EnglishScreenWithAPlayingTrack)
{
    ShotGame game;
    ASSERT_TRUE(game.ready(true));
    const ShotResult shot = game.take(DUMMY_ENV);
    ASSERT_EQ(shot.run.status, 0) << shot.run.err;
    ASSERT_EQ(shot.width, 1024);
    ASSERT_EQ(shot.height, 768);
    check_decoration(shot);
    check_english_list_and_panel(shot);
    // The help line with the key summary: nothing is hovered.
    check_cells(shot, "Up/Down pick, Enter plays", 262, 700, 1);
}

TEST(PlayerShot, JapaneseTextsUseTheFontCellsOfTheirCp932Codes)
{
    ShotGame game;
    ASSERT_TRUE(game.ready(true));
    ASSERT_TRUE(write_text_file(game.dir() + "/brakmar2.ini", "language = ja\n"));
    const ShotResult shot = game.take(DUMMY_ENV);
    ASSERT_EQ(shot.run.status, 0) << shot.run.err;
    // Subtitle at scale 2, centred at 512: 11 cells of 32.
    const std::string subtitle = "ミュージックプレイヤー";
    check_cells(shot, subtitle, 512 - 11 * 16, 40, 2);
    // The first track's title in the list (line 1, y 180) and the category header (line 0).
    check_cells(shot, "メインメニュー", 126, 184, 1);
    check_cells(shot, "ブラクマー", 78, 159, 1, {150, 230, 255});
    check_cells(shot, "再生中", 805 - 24, 130, 1, {150, 230, 255});
    check_cells(shot, "一時停止", 805 - 40, 356, 1.25f);
}

TEST(PlayerShot, NoTracksShowsTheNoMusicLineAndStillEndsWithZero)
{
    ShotGame game;
    ASSERT_TRUE(game.ready(false));
    const ShotResult shot = game.take(DUMMY_ENV);
    ASSERT_EQ(shot.run.status, 0) << shot.run.err;
    check_decoration(shot);
    // No list panel: the background shows where it would be.
    EXPECT_COLOUR_NEAR(shot.at(300, 300), BACKGROUND_COLOUR);
    // "No music found in the game folder", 33 cells at scale 1.5 centred at 512, y 380.
    check_cells(shot, "No music found in the game folder", 512 - 33 * 6, 380, 1.5f);
}

TEST(PlayerShot, UnwritableShotPathStillEndsWithZero)
{
    ShotGame game;
    ASSERT_TRUE(game.ready(false));
    const std::string path = game.dir() + "/no/such/folder/shot.bmp";
    const ProgramRun run   = run_program(BRAKMAR_PLAYER_EXE, {game.root(), "--shot", path}, "", DUMMY_ENV);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_binary_file(path).empty());
}

}  // namespace
