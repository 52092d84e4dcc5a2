// catalog.cpp - the catalog walk against find(1), side by side: writes a
// synthetic game folder of 10,000 files (tests/common/catalog_tree), then
// times, alternately and for the same number of rounds,
//   ours:  this program run again as `bench_catalog --walk ROOT` (one
//          build_catalog, the count printed), and build_catalog in process;
//   find:  `find ROOT -iname '*.mdl'`, output to /dev/null;
// and prints the medians and the ratios ours / find.
//
// Run: build/main/bench/bench_catalog [FILES] [ROUNDS]   (default 10000 21)

#include "viewer/catalog.h"

#include "bench/child_run.h"

#include "tests/common/catalog_tree.h"
#include "tests/common/game_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--walk") == 0) {
        std::printf("%zu\n", build_catalog(argv[2]).size());
        return 0;
    }
    const int files  = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;

    GameFolder game;
    if (!make_game_folder(game) || write_catalog_tree(game.root, files) < 0) {
        std::fprintf(stderr, "cannot write the tree\n");
        remove_temp_dir(game.temp_dir);
        return 1;
    }
    const std::string self = self_path();
    const size_t models    = build_catalog(game.root).size();  // also warms the page cache

    std::vector<double> ours_child, ours_inproc, find_child;
    for (int r = 0; r < rounds; ++r) {
        const double f                = run_child({"find", game.root, "-iname", "*.mdl"}).seconds;
        const double c                = run_child({self, "--walk", game.root}).seconds;
        const Clock::time_point start = Clock::now();
        const size_t n                = build_catalog(game.root).size();
        const double i                = seconds_since(start);
        if (f < 0 || c < 0 || n != models) {
            std::fprintf(stderr, "a run failed\n");
            remove_temp_dir(game.temp_dir);
            return 1;
        }
        find_child.push_back(f);
        ours_child.push_back(c);
        ours_inproc.push_back(i);
    }
    remove_temp_dir(game.temp_dir);

    const double f = median(find_child), c = median(ours_child), i = median(ours_inproc);
    std::printf("tree: %d files, %zu catalog entries; %d rounds, medians\n", files, models, rounds);
    std::printf("find -iname '*.mdl'          %8.4f s\n", f);
    std::printf("ours, bench_catalog --walk   %8.4f s   ratio %.2f\n", c, f > 0 ? c / f : 0.0);
    std::printf("ours, build_catalog in process %6.4f s   ratio %.2f\n", i, f > 0 ? i / f : 0.0);
    return 0;
}
