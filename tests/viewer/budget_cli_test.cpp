// budget_cli_test.cpp - crafted models that ask for far more memory or time
// than their size, through the real program's headless --export. A build of
// the viewer with a 64 MiB budget runs them on small files: each run ends
// with its message or a valid file, and its peak memory (/usr/bin/time)
// stays within the budget over what the program needs for a tiny model.
#include "model/budget.h"
#include "tests/common/crafted_models.h"
#include "tests/common/dds_writer.h"
#include "tests/common/game_folder.h"
#include "tests/common/qvx_writer.h"
#include "tests/common/studio_writer.h"
#include "tests/model/export_checks.h"
#include "tests/viewer/budget_runs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace budget_runs;
using namespace export_checks;

namespace {

const char* const HEADLESS = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";

std::string export_args(const TempGameFolder& game, const std::string& model, const std::string& out)
{
    return "--game " + shell_quote(game.root()) + " --model " + model + " --export " + shell_quote(out);
}

// What the small build needs for the quad: the floor of every limit below.
uint64_t baseline_peak(const std::string& dir)
{
    TempGameFolder game;
    game.model("tarnhold/models/props/quad.mdl", make_quad_model_desc());
    MeasuredRun r = run_measured(HEADLESS, export_args(game, "quad", dir + "/quad.glb"), dir);
    EXPECT_EQ(r.result.status, 0) << r.result.output;
    return r.peak;
}

}  // namespace

TEST(BudgetCli, CraftedModelsEndWithinTheBudget)
{
    const std::string dir = scratch_dir("budget_cli_crafted");
    const uint64_t floor  = baseline_peak(dir);
    ASSERT_GT(floor, 0u);

    struct Case {
        const char* what;
        StudioFiles files;
        int status;
        const char* output;  // start of the program's one line
    };
    const Case cases[] = {
        // The export streams its BIN data to the file, so a large file needs
        // little more than the model itself:
        // 512 bones x 64 sequences x 24 frames: 22 MB decoded, a ~90 MB file.
        {"wide animation", crafted_wide_animation(512, 64, 24), 0, "exported "},
        // 14 textures of 1000 x 1000 on one pixel block: 56 MB decoded, as many PNG bytes.
        {"shared pixels", crafted_shared_pixels(14, 1000), 0, "exported "},
        // 64 body parts x 64 meshes x 32 triangles of one list: 6 MB decoded, 100 MB exported.
        {"shared triangles", crafted_shared_triangles(64, 64, 34), 0, "exported "},
        // Four times as many meshes: 25 MB decoded, but the vertices and keys
        // the export holds (some 130 MB) do not fit.
        {"shared triangles x4", crafted_shared_triangles(64, 256, 34), 1, "model too large to export ("},
        // Over the budget already when decoded: 64 x 256 meshes of that list.
        {"decoded too large", crafted_shared_triangles(64, 1024, 34), 1, "model too large to decode ("},
        // 32768 meshes, each starting at another of 100000 one-corner commands: loads
        // in time linear in the file and exports one triangle per mesh.
        {"command walk", crafted_command_walk(8, 4096, 100000), 0, "exported "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempGameFolder game;
        ASSERT_TRUE(place_files(game, "tarnhold/models/props/crafted.mdl", c.files));
        const std::string out = dir + "/crafted.glb";
        fs::remove(out);
        const MeasuredRun r = run_measured(HEADLESS, export_args(game, "crafted", out), dir);
        EXPECT_EQ(r.result.status, c.status) << r.result.output;
        EXPECT_EQ(r.result.output.rfind(c.output, 0), 0u) << r.result.output;
        EXPECT_EQ(r.result.output.find('\n'), r.result.output.size() - 1) << r.result.output;
        EXPECT_LE(r.peak, floor + SMALL_BUDGET + MARGIN)
            << "peak " << (r.peak >> 20) << " MiB, floor " << (floor >> 20) << " MiB";
        if (c.status == 0) {
            // Crafted geometry may be degenerate; the file must still be valid.
            const CommandResult valid =
                validate_glb(shell_quote(out), std::string(DESIGN_INFOS) + ",ACCESSOR_INDEX_TRIANGLE_DEGENERATE");
            EXPECT_EQ(valid.status, 0) << valid.output;
        } else {
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

TEST(BudgetCli, GearThatWidensTheAnimationIsRefused)
{
    // A one-bone body with 100000 frames merged with a 255-bone part: 714 MB
    // of widened frames. The merge is refused before it grows anything.
    const std::string dir = scratch_dir("budget_cli_gear");
    const uint64_t floor  = baseline_peak(dir);
    TempGameFolder game;
    ASSERT_TRUE(
        place_files(game, "tarnhold/models/player/bd_cm_c1/bd_cm_c1.mdl", crafted_wide_animation(1, 1, 100000)));
    ASSERT_TRUE(
        place_files(game, "tarnhold/models/attachment/c/01_head/ap_cm_wide.mdl", crafted_wide_animation(255, 1, 1)));
    const std::string out = dir + "/dressed.glb";
    const MeasuredRun r   = run_measured(HEADLESS, export_args(game, "bd_cm_c1", out) + " --parts ap_cm_wide", dir);
    EXPECT_EQ(r.result.status, 1) << r.result.output;
    EXPECT_EQ(r.result.output.rfind("gear parts too large to merge (", 0), 0u) << r.result.output;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_LE(r.peak, floor + SMALL_BUDGET + MARGIN);
    // Without the part the body exports.
    const MeasuredRun plain = run_measured(HEADLESS, export_args(game, "bd_cm_c1", out), dir);
    EXPECT_EQ(plain.result.status, 0) << plain.result.output;
}

TEST(BudgetCli, TinyFpsStillGivesIncreasingKeyTimes)
{
    // An fps of 1e-39 with 18 frames: key times f / fps would overflow; the
    // sequence counts as 30 fps and the file validates without a warning.
    const std::string dir = scratch_dir("budget_cli_fps");
    TempGameFolder game;
    StudioDesc desc              = make_quad_model_desc();
    desc.sequences[0].fps        = 1e-39f;
    desc.sequences[0].num_frames = 18;
    game.model("tarnhold/models/props/slow.mdl", desc);
    const std::string out = dir + "/slow.glb";
    const CommandResult r = run_command(std::string(HEADLESS) + " timeout 120 " + shell_quote(BRAKMAR_VIEWER_EXE) +
                                        " " + export_args(game, "slow", out));
    ASSERT_EQ(r.status, 0) << r.output;
    const CommandResult valid = validate_glb(shell_quote(out));
    EXPECT_EQ(valid.status, 0) << valid.output;
    EXPECT_NE(valid.output.find("errors=0 warnings=0"), std::string::npos) << valid.output;
}

TEST(BudgetCli, FifosInTheGameFolderAreNotWaitedOn)
{
    // The model's .qvx, its texture companion and a DDS are FIFOs without a
    // writer: the export goes ahead as if they were missing.
    const std::string dir = scratch_dir("budget_cli_fifo");
    TempGameFolder game(true);
    StudioDesc desc         = make_simple_model_desc();
    desc.textures_in_t_file = true;
    const std::string model = game.model("tarnhold/models/props/cube.mdl", desc);
    const std::string stem  = model.substr(0, model.size() - 4);
    fs::remove(stem + "T.mdl");
    for (const std::string& p : {stem + ".qvx", stem + "T.mdl", game.root() + "/quellmark/tex/cube.dds"})
        ASSERT_EQ(mkfifo(p.c_str(), 0600), 0) << p;
    const std::string out = dir + "/cube.glb";
    const CommandResult r = run_command(std::string(HEADLESS) + " timeout 120 " + shell_quote(BRAKMAR_VIEWER_EXE) +
                                        " " + export_args(game, "cube", out));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "exported " + out + "\n");
}

TEST(BudgetCli, ColourSetsThatWouldNotFitKeepTheirPixels)
{
    // 20 materials whose colour set 2 is one 2048 x 2048 DDS (16 MB of pixels
    // each, 320 MB in all): --gear 2 takes what fits and the export either
    // fits or is refused, the peak within the budget.
    const std::string dir = scratch_dir("budget_cli_colour");
    const uint64_t floor  = baseline_peak(dir);
    TempGameFolder game(true);
    ASSERT_TRUE(place_files(game, "tarnhold/models/props/sets.mdl", crafted_shared_pixels(20, 8)));
    ASSERT_FALSE(game.file("quellmark/tex/plain.dds", make_dds_solid(8, 8, 90, 90, 90)).empty());
    ASSERT_FALSE(game.file("quellmark/tex/huge.dds", make_dds_solid(2048, 2048, 250, 0, 0)).empty());
    QvxDesc qvx;
    for (int k = 0; k < 20; k++) {
        qvx.params.push_back({"diffuseMap", "plain"});
        qvx.params.push_back({"1diffuseMap", "huge"});
    }
    ASSERT_FALSE(game.file("tarnhold/models/props/sets.qvx", make_qvx(qvx)).empty());
    const std::string out = dir + "/sets.glb";
    struct Case {
        const char* gear;
        uint64_t least;
    };
    const Case cases[] = {
        {"1", 0}, {"2", static_cast<uint64_t>(16) << 20},  // at least one colour set was taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gear);
        fs::remove(out);
        const MeasuredRun r = run_measured(HEADLESS, export_args(game, "sets", out) + " --gear " + c.gear, dir);
        EXPECT_LE(r.peak, floor + SMALL_BUDGET + MARGIN) << "peak " << (r.peak >> 20) << " MiB";
        if (c.least > 0) {
            EXPECT_GE(r.peak, floor + c.least) << "peak " << (r.peak >> 20) << " MiB";
        }
        if (r.result.status == 0) {
            EXPECT_EQ(r.result.output, "exported " + out + "\n");
            const CommandResult valid =
                validate_glb(shell_quote(out), std::string(DESIGN_INFOS) + "," + UNUSED_MATERIAL_INFO);
            EXPECT_EQ(valid.status, 0) << valid.output;
        } else {
            EXPECT_EQ(r.result.output.rfind("model too large to export (", 0), 0u) << r.result.output;
        }
    }
}
