// flac_vs_peer.cpp - the paired benchmark of the track export and of the
// player's start-up, each run as a separate process, alternately:
//   1. the real player's headless "--export flac" of a game folder holding
//      one 10-minute 44.1 kHz stereo WAV track, against `flac -0 -f` on the
//      same WAV file: median wall times, their ratio, both output sizes and
//      the player's peak resident memory;
//   2. the player's start-up to its first frame (its state, a software
//      renderer on SDL's dummy video driver, the first draw of the screen)
//      with the 33 tracks of the table at 60 s each, against the same with
//      tracks of 0.1 s: median wall times, their ratio and peak memory.
// Usage: bench_flac_vs_peer [runs] (default 7 of each).
#include "player/player_globals.h"
#include "player/screen.h"
#include "tests/common/player_assets.h"
#include "tests/common/game_folder.h"
#include "tests/common/player_game.h"
#include "tests/common/wav_writer.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct RunResult {
    bool ok            = false;
    double seconds     = 0;
    long peak_kib      = 0;  // ru_maxrss of the child
    double cpu_seconds = 0;  // user + system time of the child, all its threads
};

// Waits for a forked child: wall time since start, success, its own peak
// memory (wait4, so earlier children do not count).
RunResult wait_for_child(pid_t pid, std::chrono::steady_clock::time_point start)
{
    RunResult r;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.seconds     = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.ok          = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peak_kib    = usage.ru_maxrss;
    r.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 +
                    static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
    return r;
}

// Runs argv with the extra environment, output discarded.
RunResult run_timed(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid  = fork();
    if (pid < 0) return RunResult();
    if (pid == 0) {
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return wait_for_child(pid, start);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

uintmax_t file_size_of(const std::string& path)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

const std::vector<std::string> HEADLESS = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

// 1. The export against the reference encoder.
bool bench_export(int runs)
{
    TempPlayerGame game;
    if (!game.ok) return false;
    const uint32_t frames  = 44100u * 600u;
    const std::string wav  = place_player_file(game.game, TRACK_TABLE[0].path,
                                               make_pcm_wav(2, 44100, 16, pcm16_bytes(chord_pcm16(frames, 2, 44100))));
    const std::string ours = game.dir() + "/music/01 - Main Menu.flac";
    const std::string peer = game.dir() + "/peer.flac";
    std::vector<double> our_times, peer_times, our_cpu, peer_cpu;
    long peak = 0;
    for (int i = 0; i < runs; i++) {
        const RunResult a = run_timed({BRAKMAR_PLAYER_EXE, game.root(), "--export", "flac"}, HEADLESS);
        const RunResult b = run_timed({"flac", "-0", "-f", "-s", "-o", peer, wav}, {});
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "run failed: ours %d, flac -0 %d\n", a.ok, b.ok);
            return false;
        }
        our_times.push_back(a.seconds);
        peer_times.push_back(b.seconds);
        our_cpu.push_back(a.cpu_seconds);
        peer_cpu.push_back(b.cpu_seconds);
        peak = std::max(peak, a.peak_kib);
    }
    const double t_ours = median(our_times), t_peer = median(peer_times);
    std::printf("export flac, 10 min 44.1 kHz stereo WAV (%d runs each, medians)\n", runs);
    std::printf("  ours      %.3f s  (processor %.3f s)  %ju bytes  peak %.1f MiB\n", t_ours, median(our_cpu),
                file_size_of(ours), peak / 1024.0);
    std::printf("  flac -0   %.3f s  (processor %.3f s)  %ju bytes\n", t_peer, median(peer_cpu), file_size_of(peer));
    std::printf("  time ratio ours / flac -0: %.3f (%.1fx faster)\n", t_ours / t_peer, t_peer / t_ours);
    std::printf("  size ratio ours / flac -0: %.3f\n",
                static_cast<double>(file_size_of(ours)) / static_cast<double>(file_size_of(peer)));
    return true;
}

// One player start-up to its first frame, in a child process: the state
// that main builds (game folder, every track present), a software renderer
// on SDL's dummy video driver, and the first draw of the screen, which loads
// the bitmaps and finds the length of every visible track.
RunResult first_frame_in_child(const std::string& root)
{
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid  = fork();
    if (pid < 0) return RunResult();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) _exit(2);
        init_player_globals();
        player.game_folder = root;
        for (int row = 0; row < TRACK_COUNT; row++) player.available_tracks.push_back(row);
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_ARGB8888);
        player.renderer     = SDL_CreateSoftwareRenderer(target);
        if (!player.renderer) _exit(3);
        SDL_SetRenderDrawBlendMode(player.renderer, SDL_BLENDMODE_BLEND);
        bool quit = false;
        draw_player_frame(quit);
        SDL_RenderPresent(player.renderer);
        _exit(player.track_lengths.size() == static_cast<size_t>(TRACK_COUNT) ? 0 : 4);
    }
    return wait_for_child(pid, start);
}

// 2. The first frame with real-length tracks against tiny ones.
bool bench_start_up(int runs)
{
    TempPlayerGame real_game, tiny_game;
    if (!real_game.ok || !tiny_game.ok) return false;
    const auto real_track        = make_pcm_wav(2, 44100, 16, pcm16_bytes(chord_pcm16(44100u * 60u, 2, 44100)));
    const auto tiny_track        = make_pcm_wav(2, 44100, 16, pcm16_bytes(chord_pcm16(4410u, 2, 44100)));
    const std::string source_dir = std::filesystem::path(__FILE__).parent_path().parent_path().string();
    for (TempPlayerGame* g : {&real_game, &tiny_game}) {
        place_player_bitmaps(g->root());
        place_cp932_map(g->root(), source_dir);
    }
    for (int row = 0; row < TRACK_COUNT; row++) {
        place_player_file(real_game.game, TRACK_TABLE[row].path, real_track);
        place_player_file(tiny_game.game, TRACK_TABLE[row].path, tiny_track);
    }
    std::vector<double> real_times, tiny_times;
    long real_peak = 0, tiny_peak = 0;
    for (int i = 0; i < runs; i++) {
        const RunResult a = first_frame_in_child(real_game.root());
        const RunResult b = first_frame_in_child(tiny_game.root());
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "first-frame run failed\n");
            return false;
        }
        real_times.push_back(a.seconds);
        tiny_times.push_back(b.seconds);
        real_peak = std::max(real_peak, a.peak_kib);
        tiny_peak = std::max(tiny_peak, b.peak_kib);
    }
    const double t_real = median(real_times), t_tiny = median(tiny_times);
    std::printf("player start-up to the first frame, 33 tracks (%d runs each, medians)\n", runs);
    std::printf("  60 s tracks   %.3f s  peak %.1f MiB\n", t_real, real_peak / 1024.0);
    std::printf("  0.1 s tracks  %.3f s  peak %.1f MiB\n", t_tiny, tiny_peak / 1024.0);
    std::printf("  start-up ratio real / tiny: %.3f\n", t_real / t_tiny);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    init_player_globals();
    const bool ok = bench_export(runs) && bench_start_up(runs);
    return ok ? 0 : 1;
}
