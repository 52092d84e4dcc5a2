// export_all.cpp - the export of all models on one thread against four,
// side by side: writes a synthetic game folder (large models of about 50k
// triangles and 8 textures of 1024x1024, small ones, and files that do not
// load), then runs, alternately and for the same number of rounds,
//   this program as `bench_export_all --export ROOT OUT WORKERS`
// with 1 and with EXPORT_WORKERS workers, and prints the medians of the wall
// time and of the peak resident memory of each (from wait4), the speed-up,
// and whether both wrote the same files with the same bytes.
//
// Run: build/main/bench/bench_export_all [LARGE] [SMALL] [ROUNDS]   (default 8 24 5)

#include "viewer/catalog.h"

#include "bench/child_run.h"

#include "model/budget.h"
#include "tests/common/game_folder.h"
#include "tests/common/studio_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool same_trees(const fs::path& a, const fs::path& b)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(a, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path().lexically_relative(a).string());
    size_t in_b = 0;
    for (fs::recursive_directory_iterator it(b, ec), end; !ec && it != end; it.increment(ec))
        in_b += it->is_regular_file() ? 1 : 0;
    if (in_b != files.size()) return false;
    for (const std::string& f : files) {
        std::ifstream x(a / f, std::ios::binary), y(b / f, std::ios::binary);
        if (!y || !std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                              std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>()))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--export") == 0) {
        ViewerState state;
        state.library.catalog = build_catalog(argv[2]);
        const int n           = export_all_models_with(state, argv[3], false, std::atoi(argv[4]));
        std::printf("exported %d of %zu\n", n, state.library.catalog.size());
        return 0;
    }
    const int large  = argc > 1 ? std::atoi(argv[1]) : 8;
    const int small  = argc > 2 ? std::atoi(argv[2]) : 24;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    GameFolder game;
    if (!make_game_folder(game)) {
        std::fprintf(stderr, "cannot make the game folder\n");
        return 1;
    }
    const StudioDesc large_desc = make_large_model_desc();
    const StudioDesc small_desc = make_quad_model_desc();
    bool ok                     = true;
    for (int i = 0; i < large + small; ++i) {
        const std::string stem = (i < large ? "large" : "small") + std::to_string(i);
        ok                     = ok &&
             !place_model(game, "tarnhold/models/m/" + stem + "/" + stem + ".mdl", i < large ? large_desc : small_desc)
                  .empty();
        if (i % 4 == 0)  // a file that does not load between the models
            ok = ok && !place_file(game, "tarnhold/models/m/bad" + std::to_string(i) + ".mdl", {0}).empty();
    }
    if (!ok) {
        std::fprintf(stderr, "cannot write the models\n");
        remove_temp_dir(game.temp_dir);
        return 1;
    }
    const std::string self    = self_path();
    const fs::path out        = fs::path(game.temp_dir) / "out";
    const std::string workers = std::to_string(EXPORT_WORKERS);

    std::vector<double> time_one, time_many, peak_one, peak_many;
    bool same = true;
    for (int r = 0; r < rounds; ++r) {
        fs::remove_all(out);
        const ChildRun one  = run_child({self, "--export", game.root, (out / "one").string(), "1"});
        const ChildRun many = run_child({self, "--export", game.root, (out / "many").string(), workers});
        if (one.seconds < 0 || many.seconds < 0) {
            std::fprintf(stderr, "a run failed\n");
            remove_temp_dir(game.temp_dir);
            return 1;
        }
        same = same && same_trees(out / "one", out / "many");
        time_one.push_back(one.seconds);
        time_many.push_back(many.seconds);
        peak_one.push_back(one.peak_mib);
        peak_many.push_back(many.peak_mib);
    }
    remove_temp_dir(game.temp_dir);

    std::printf("%d large + %d small models, %d files that do not load; %d rounds, medians\n", large, small,
                (large + small + 3) / 4, rounds);
    std::printf("1 worker    %7.3f s   peak %7.1f MiB\n", median(time_one), median(peak_one));
    std::printf("%d workers   %7.3f s   peak %7.1f MiB   speed-up %.2f\n", EXPORT_WORKERS, median(time_many),
                median(peak_many), median(time_many) > 0 ? median(time_one) / median(time_many) : 0.0);
    std::printf("memory budget %.0f MiB; same files and bytes: %s\n", static_cast<double>(MEMORY_BUDGET) / 1048576.0,
                same ? "yes" : "NO");
    return same ? 0 : 1;
}
