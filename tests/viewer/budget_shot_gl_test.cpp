// budget_shot_gl_test.cpp - the window's one-frame shot (--shot) of crafted
// models under Xvfb, with the viewer built for a 64 MiB budget: the draw
// lists count against it, so a model whose triangles would skin into more
// than the budget is drawn as far as it fits, one too large to hold twice
// is not shown, and the shot's peak memory
// (/usr/bin/time) stays within the budget over a tiny model's.
#include "tests/common/crafted_models.h"
#include "tests/common/game_folder.h"
#include "tests/common/studio_writer.h"
#include "tests/model/export_checks.h"
#include "tests/viewer/budget_runs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace budget_runs;
using namespace export_checks;

namespace {

// Runs a one-frame shot on an X server of its own.
MeasuredRun run_shot(const TempGameFolder& game, const std::string& model, const std::string& dir)
{
    fs::remove(dir + "/" + model + ".png");
    return run_measured("xvfb-run -a -n " + std::to_string(3000 + getpid() % 20000) + " -s \"-screen 0 640x480x24\"",
                        "--game " + shell_quote(game.root()) + " --model " + model + " --size 64x64 --shot " +
                            shell_quote(dir + "/" + model + ".png"),
                        dir);
}

}  // namespace

TEST(BudgetShot, DrawListsStayWithinTheBudget)
{
    const std::string dir = scratch_dir("budget_shot");
    TempGameFolder game;
    ASSERT_TRUE(game.ok);
    game.model("tarnhold/models/props/quad.mdl", make_quad_model_desc());
    const MeasuredRun floor = run_shot(game, "quad", dir);
    ASSERT_EQ(floor.result.status, 0) << floor.result.output;
    ASSERT_GT(floor.peak, 0u);

    struct Case {
        const char* what;
        StudioFiles files;
    };
    const Case cases[] = {
        // 6 MB decoded, 25 MB of draw lists.
        {"fits", crafted_shared_triangles(64, 64, 34)},
        // 25 MB decoded, 100 MB of draw lists: drawn as far as they fit.
        {"cut", crafted_shared_triangles(64, 256, 34)},
        // 56 MB of pixels: twice that in the window, and once more in GL: not shown.
        {"pixels", crafted_shared_pixels(14, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(place_files(game, std::string("tarnhold/models/props/") + c.what + ".mdl", c.files));
        const MeasuredRun shot = run_shot(game, c.what, dir);
        EXPECT_EQ(shot.result.status, 0) << shot.result.output;
        EXPECT_EQ(shot.result.output, "wrote " + dir + "/" + c.what + ".png\n");
        EXPECT_LE(shot.peak, floor.peak + SMALL_BUDGET + MARGIN)
            << "peak " << (shot.peak >> 20) << " MiB, floor " << (floor.peak >> 20) << " MiB";
        const CommandResult check = run_command("pngcheck -q " + shell_quote(dir + "/" + c.what + ".png"));
        EXPECT_EQ(check.status, 0) << check.output;
    }
}
