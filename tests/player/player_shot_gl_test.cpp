// The one-frame shot of the real program in an X window (Xvfb), drawn by the
// accelerated renderer: the same screen checks as on the dummy driver.
#include "tests/player/shot_checks.h"

namespace {

TEST(PlayerShotWindowed, AcceleratedRendererDrawsTheSameScreen)
{
    ShotGame game;
    ASSERT_TRUE(game.ready(true));
    const ShotResult shot = game.take({"SDL_AUDIODRIVER=dummy"}, {"xvfb-run", "-a", "-s", "-screen 0 1920x1200x24"});
    ASSERT_EQ(shot.run.status, 0) << shot.run.err;
    ASSERT_EQ(shot.width, 1024);
    ASSERT_EQ(shot.height, 768);
    check_decoration(shot);
    check_english_list_and_panel(shot);
}

}  // namespace
