// budget_runs.h - runs of the viewer built with the small budget, with their
// peak memory from GNU time (which forks the program from its own small
// process, so the peak is the program's alone), and the placing of crafted
// model files in a synthetic game folder. Shared by the budget tests.
#pragma once

#include "tests/common/game_folder.h"
#include "tests/model/export_checks.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace budget_runs {

const uint64_t SMALL_BUDGET = static_cast<uint64_t>(64) << 20;  // as tests/viewer/small_budget.cmake sets it
const uint64_t MARGIN       = static_cast<uint64_t>(16) << 20;  // allocator slack, stacks, one texture

struct MeasuredRun {
    export_checks::CommandResult result;
    uint64_t peak = 0;  // bytes of resident memory at most
};

// `prefix` goes in front of GNU time (an X server of its own, say).
inline MeasuredRun run_measured(const std::string& prefix, const std::string& args, const std::string& dir)
{
    const std::string peak_file = dir + "/peak.txt";
    MeasuredRun run;
    run.result = export_checks::run_command(prefix + " timeout 120 /usr/bin/time -q -f %M -o " +
                                            export_checks::shell_quote(peak_file) + " " +
                                            export_checks::shell_quote(BRAKMAR_SMALL_BUDGET_VIEWER_EXE) + " " + args);
    std::ifstream in(peak_file);
    uint64_t kib = 0;
    in >> kib;
    run.peak = kib * 1024;
    return run;
}

// Writes the files at root/relative, creating folders.
inline bool place_files(const TempGameFolder& game, const std::string& relative, const StudioFiles& files)
{
    const std::filesystem::path path = std::filesystem::path(game.root()) / relative;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    return write_studio_files(path.string(), files);
}

}  // namespace budget_runs
