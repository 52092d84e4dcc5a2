// player_game.cpp - synthetic game folders for the music player and a
// program runner.
#include "tests/common/player_game.h"

#include "tests/common/game_folder.h"
#include "tests/common/wav_writer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Builds temporary game folders, fills them with test files, and runs programs or checks whose
// results a test can compare. make_player_game has to run before place_player_file, which resolves
// its paths below the root set there. The file writers share write_bytes, which creates missing
// parent folders and reports failure as false. run_program joins its arguments into one shell
// line, passes it to run_shell, and reads the redirected output back from a capture folder that it
// removes before returning.
bool make_player_game(PlayerGame& game)
{
    game.temp_dir = make_temp_dir("brakmar_player");
    if (game.temp_dir.empty()) return false;
    game.root = (fs::path(game.temp_dir) / "game" / "brakmar2" / "linux").string();
    std::error_code ec;
    fs::create_directories(fs::path(game.root) / "kelvo" / "bmp", ec);
    return !ec;
}

// Also runs when make_player_game failed after setting temp_dir, so a half-built folder is handed
// over for removal too.
TempPlayerGame::~TempPlayerGame() { remove_temp_dir(game.temp_dir); }

static bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, the fopen below fails and
    // reports it.
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so the file is closed even after a short write;
    // buffered bytes may fail to reach the disk only at this point.
    ok      = std::fclose(f) == 0 && ok;
    return ok;
}

std::string place_player_file(const PlayerGame& game, const std::string& relative, const std::vector<uint8_t>& bytes)
{
    const std::string path = (fs::path(game.root) / relative).string();
    return write_bytes(path, bytes) ? path : std::string();
}

bool place_menu_sounds(const std::string& folder)
{
    const char* names[] = {"next2.wav", "over3.wav", "cancel.wav", "reg_ok.wav"};
    double freq         = 600.0;
    for (const char* name : names) {
        const auto pcm = sine_pcm16(2205, 1, 22050, freq, 8000.0);
        if (!write_bytes((fs::path(folder) / "kelvo" / "sound" / "menu" / name).string(),
                         make_pcm_wav(1, 22050, 16, pcm16_bytes(pcm))))
            return false;
        freq += 200.0;
    }
    return true;
}

bool write_text_file(const std::string& path, const std::string& text)
{
    return write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> read_binary_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string read_text_file(const std::string& path)
{
    const auto bytes = read_binary_file(path);
    return std::string(bytes.begin(), bytes.end());
}

int run_shell(const std::string& command)
{
    const int raw = std::system(command.c_str());
    // system gives -1 or a wait status, not an exit code; a shell ended by a signal also yields
    // -1.
    return (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
}

ProgramRun run_program(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                       const std::vector<std::string>& env)
{
    const std::string capture = make_temp_dir("brakmar_run");
    const std::string out     = capture + "/stdout.txt";
    const std::string err     = capture + "/stderr.txt";
    std::string cmd;
    if (!cwd.empty()) cmd += "cd " + shell_quote(cwd) + " && ";
    // GNU time forks the program from its own small process, so the peak is
    // the program's alone (a child forked from this test would count the
    // test's own memory too).
    const std::string peak = capture + "/peak.txt";
    // Without this tool no peak file appears, read_text_file returns "" and peak_kib keeps its -1.
    if (access("/usr/bin/time", X_OK) == 0) cmd += "/usr/bin/time -q -f %M -o " + shell_quote(peak) + " ";
    cmd += "env";
    for (const std::string& e : env) cmd += " " + shell_quote(e);
    cmd += " " + shell_quote(exe);
    for (const std::string& a : args) cmd += " " + shell_quote(a);
    cmd += " >" + shell_quote(out) + " 2>" + shell_quote(err) + " </dev/null";
    ProgramRun run;
    run.status                  = run_shell(cmd);
    run.out                     = read_text_file(out);
    run.err                     = read_text_file(err);
    const std::string peak_text = read_text_file(peak);
    if (!peak_text.empty()) run.peak_kib = std::atol(peak_text.c_str());
    remove_temp_dir(capture);
    return run;
}

bool make_fifo(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    return mkfifo(path.c_str(), 0644) == 0;
}

bool check_in_child(const std::function<bool()>& check, unsigned seconds)
{
    // Empties the stdio buffers before the fork, or the child would inherit pending output and
    // could print it a second time.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The default action of SIGALRM kills the child, so WIFEXITED is false and a blocked check
        // counts as failed.
        alarm(seconds);
        // _exit skips the exit handlers and static destructors copied from the parent.
        _exit(check() ? 0 : 1);
    }
    int raw = 0;
    return pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}
