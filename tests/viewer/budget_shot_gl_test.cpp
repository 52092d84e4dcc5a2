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

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace export_checks;

namespace {

const uint64_t SMALL_BUDGET = uint64_t(64) << 20;   // as the small build sets it
const uint64_t MARGIN = uint64_t(16) << 20;

struct Shot {
    CommandResult result;
    uint64_t peak = 0;
};

Shot run_shot(const TempGameFolder& game, const std::string& model, const std::string& dir)
{
    const std::string png = dir + "/" + model + ".png", peak_file = dir + "/peak.txt";
    fs::remove(png);
    Shot shot;
    shot.result = run_command("xvfb-run -a -n " + std::to_string(3000 + getpid() % 20000) +
                              " -s \"-screen 0 640x480x24\" timeout 120 /usr/bin/time -f %M -o " +
                              shell_quote(peak_file) + " " + shell_quote(BRAKMAR_SMALL_BUDGET_VIEWER_EXE) +
                              " --game " + shell_quote(game.root()) + " --model " + model +
                              " --size 64x64 --shot " + shell_quote(png));
    std::ifstream in(peak_file);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    shot.peak = std::strtoull(last.c_str(), nullptr, 10) * 1024;
    return shot;
}

bool place_files(const TempGameFolder& game, const std::string& relative, const StudioFiles& files)
{
    const fs::path path = fs::path(game.root()) / relative;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return write_studio_files(path.string(), files);
}

}  // namespace

TEST(BudgetShot, DrawListsStayWithinTheBudget)
{
    const std::string dir = scratch_dir("budget_shot");
    TempGameFolder game;
    ASSERT_TRUE(game.ok);
    game.model("tarnhold/models/props/quad.mdl", make_quad_model_desc());
    const Shot floor = run_shot(game, "quad", dir);
    ASSERT_EQ(floor.result.status, 0) << floor.result.output;
    ASSERT_GT(floor.peak, 0u);

    struct Case { const char* what; StudioFiles files; };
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
        const Shot shot = run_shot(game, c.what, dir);
        EXPECT_EQ(shot.result.status, 0) << shot.result.output;
        EXPECT_EQ(shot.result.output, "wrote " + dir + "/" + c.what + ".png\n");
        EXPECT_LE(shot.peak, floor.peak + SMALL_BUDGET + MARGIN)
            << "peak " << (shot.peak >> 20) << " MiB, floor " << (floor.peak >> 20) << " MiB";
        const CommandResult check = run_command("pngcheck -q " + shell_quote(dir + "/" + c.what + ".png"));
        EXPECT_EQ(check.status, 0) << check.output;
    }
}
