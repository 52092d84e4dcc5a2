// export_all_budget_cli_test.cpp - the export of all models through the real
// program built with a 64 MiB budget: models that each fit the budget but
// not four at once are exported one or two at a time, so the run's peak
// memory (/usr/bin/time) stays within the budget over what the program
// needs for a tiny model, and every model is written.
#include "tests/common/crafted_models.h"
#include "tests/common/game_folder.h"
#include "tests/common/studio_writer.h"
#include "tests/model/export_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace export_checks;

namespace {

// A sanitizer build keeps freed memory in quarantine and pads every block:
// its peaks say nothing about the budget.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool PEAKS_MEAN_SOMETHING = false;
#else
const bool PEAKS_MEAN_SOMETHING = true;
#endif

const uint64_t SMALL_BUDGET = static_cast<uint64_t>(64) << 20;  // as the small build sets it
const uint64_t MARGIN       = static_cast<uint64_t>(16) << 20;  // allocator slack, stacks, one model file

struct MeasuredRun {
    CommandResult result;
    uint64_t peak = 0;  // bytes of resident memory at most
};

MeasuredRun export_all_measured(const TempGameFolder& game, const std::string& out, const std::string& dir)
{
    const std::string peak_file = dir + "/peak.txt";
    MeasuredRun run;
    run.result = run_command("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 /usr/bin/time -f %M -o " +
                             shell_quote(peak_file) + " " + shell_quote(BRAKMAR_SMALL_BUDGET_VIEWER_EXE) + " --game " +
                             shell_quote(game.root()) + " --export-all " + shell_quote(out));
    std::ifstream in(peak_file);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    run.peak = std::strtoull(last.c_str(), nullptr, 10) * 1024;
    return run;
}

bool place_files(const TempGameFolder& game, const std::string& relative, const StudioFiles& files)
{
    const fs::path path = fs::path(game.root()) / relative;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return write_studio_files(path.string(), files);
}

}  // namespace

TEST(ExportAllBudgetCli, ModelsThatFitOneByOneStayWithinTheBudgetTogether)
{
    const std::string dir = scratch_dir("export_all_budget");
    // What the small build needs for one quad: the floor.
    TempGameFolder tiny;
    ASSERT_FALSE(tiny.model("tarnhold/models/props/quad.mdl", make_quad_model_desc()).empty());
    const MeasuredRun floor = export_all_measured(tiny, dir + "/tiny", dir);
    ASSERT_EQ(floor.result.status, 0) << floor.result.output;
    ASSERT_GT(floor.peak, 0u);

    // Three textures of 1000 x 1000 each: 12 MB decoded and as many PNG bytes,
    // so four at once would pass the budget.
    TempGameFolder game;
    const int MODELS = 8;
    for (int i = 0; i < MODELS; ++i)
        ASSERT_TRUE(
            place_files(game, "tarnhold/models/props/p" + std::to_string(i) + ".mdl", crafted_shared_pixels(3, 1000)));
    const std::string out = dir + "/all";
    const MeasuredRun r   = export_all_measured(game, out, dir);
    EXPECT_EQ(r.result.status, 0) << r.result.output;
    EXPECT_NE(r.result.output.find("exported 8 of 8 models to " + out + "\n"), std::string::npos) << r.result.output;
    if (PEAKS_MEAN_SOMETHING) {
        EXPECT_LE(r.peak, floor.peak + SMALL_BUDGET + MARGIN)
            << "peak " << (r.peak >> 20) << " MiB, floor " << (floor.peak >> 20) << " MiB";
    }
    for (int i = 0; i < MODELS; ++i)
        EXPECT_TRUE(fs::is_regular_file(out + "/tarnhold/models/props/p" + std::to_string(i) + ".glb")) << i;
}
