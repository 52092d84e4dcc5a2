// export_vs_assimp.cpp - load + export of one large model by our viewer's
// headless --export, side by side with a general converter (Debian's
// assimp-utils: `assimp export M out.glb -fglb`) and with the IO floor
// (`cat` of the model file, then `cp` of our output).
//
// usage: bench_export_vs_assimp [ROUNDS] [--keep]     (default 11 rounds)
//   --keep leaves the game folder in place and prints its path (for profiling)
//
// Writes the large synthetic model (about 50k triangles, 128 bones, 20
// sequences of 100 frames, 4 textures of 512 x 512) into a temporary game
// folder, then runs the three alternately, ROUNDS times each, and prints the
// median wall time, processor time (user + system) and peak resident size of
// each with the ratios: of the medians, and the median of each round's own
// ratio (the runs of one round meet the same machine load). Each run
// is a child process timed from fork to exit; its peak memory comes from
// wait4. Without assimp on the PATH only ours and the floor are run.
#include "tests/common/game_folder.h"
#include "tests/common/studio_writer.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Run {
    double seconds     = 0;
    double cpu_seconds = 0;  // user + system
    long peak_kib      = 0;
    bool ok            = false;
};

// Runs argv with standard output to /dev/null (or to `out_path`).
Run run_child(const std::vector<std::string>& args, const char* out_path = "/dev/null")
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid  = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        const int fd      = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (fd >= 0) dup2(fd, 1);
        if (null_fd >= 0) dup2(null_fd, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds     = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_kib    = usage.ru_maxrss;
    run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

bool on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    size_t at        = 0;
    while (at <= dirs.size()) {
        const size_t end            = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? T() : values[values.size() / 2];
}

struct Series {
    const char* name;
    std::vector<double> seconds;
    std::vector<double> cpu;
    std::vector<long> peaks;
    int failures = 0;
    void add(const Run& run)
    {
        if (!run.ok) ++failures;
        seconds.push_back(run.seconds);
        cpu.push_back(run.cpu_seconds);
        peaks.push_back(run.peak_kib);
    }
    void print() const
    {
        std::printf("%-8s median %7.1f ms   cpu %7.1f ms   peak %6.1f MiB   (%zu runs, %d failed)\n", name,
                    median(seconds) * 1000.0, median(cpu) * 1000.0, static_cast<double>(median(peaks)) / 1024.0,
                    seconds.size(), failures);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 11;
    bool keep  = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--keep") keep = true;
        else rounds = std::max(1, std::atoi(argv[i]));
    }
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string viewer         = (self.parent_path().parent_path() / "viewer" / "BrakmarModelViewer").string();
    if (access(viewer.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "viewer not found at %s (build it first)\n", viewer.c_str());
        return 1;
    }
    GameFolder folder;
    if (!make_game_folder(folder)) {
        std::fprintf(stderr, "cannot make a game folder\n");
        return 1;
    }
    const std::string model = place_model(folder, "tarnhold/models/large.mdl", make_large_model_desc(20, 4, 512));
    if (model.empty()) {
        std::fprintf(stderr, "cannot write the large model\n");
        remove_temp_dir(folder.temp_dir);
        return 1;
    }
    const std::string ours_out   = folder.temp_dir + "/ours.glb";
    const std::string theirs_out = folder.temp_dir + "/assimp.glb";
    const std::string floor_out  = folder.temp_dir + "/floor.glb";
    const bool with_assimp       = on_path("assimp");

    Series ours{"ours", {}, {}, {}}, assimp{"assimp", {}, {}, {}}, floor{"floor", {}, {}, {}};
    std::vector<double> assimp_per_round, floor_per_round;  // each round's ratio
    for (int r = 0; r < rounds; ++r) {
        const Run mine = run_child({viewer, "--game", folder.root, "--model", "large", "--export", ours_out});
        ours.add(mine);
        if (with_assimp) {
            const Run theirs = run_child({"assimp", "export", model, theirs_out, "-fglb"});
            assimp.add(theirs);
            assimp_per_round.push_back(theirs.seconds / mine.seconds);
        }
        const Run cat = run_child({"cat", model});
        const Run cp  = run_child({"cp", ours_out, floor_out});
        Run io;
        io.ok          = cat.ok && cp.ok;
        io.seconds     = cat.seconds + cp.seconds;
        io.cpu_seconds = cat.cpu_seconds + cp.cpu_seconds;
        io.peak_kib    = std::max(cat.peak_kib, cp.peak_kib);
        floor.add(io);
        floor_per_round.push_back(mine.seconds / io.seconds);
    }

    std::error_code ec;
    std::printf("model %.1f MiB, our .glb %.1f MiB",
                static_cast<double>(std::filesystem::file_size(model, ec)) / 1048576.0,
                static_cast<double>(std::filesystem::file_size(ours_out, ec)) / 1048576.0);
    if (with_assimp)
        std::printf(", assimp's .glb %.1f MiB",
                    static_cast<double>(std::filesystem::file_size(theirs_out, ec)) / 1048576.0);
    std::printf("\n");
    ours.print();
    if (with_assimp) assimp.print();
    floor.print();
    const double t_ours = median(ours.seconds);
    if (with_assimp)
        std::printf("assimp / ours: %.2fx (cpu %.2fx; median of the rounds' ratios %.2fx)\n",
                    median(assimp.seconds) / t_ours, median(assimp.cpu) / median(ours.cpu), median(assimp_per_round));
    else std::printf("assimp not on the PATH (apt-get install assimp-utils): no ratio\n");
    std::printf("ours / floor: %.2fx (median of the rounds' ratios %.2fx)\n", t_ours / median(floor.seconds),
                median(floor_per_round));
    if (keep) std::printf("game folder kept: %s\n", folder.root.c_str());
    else remove_temp_dir(folder.temp_dir);
    return ours.failures == 0 ? 0 : 1;
}
