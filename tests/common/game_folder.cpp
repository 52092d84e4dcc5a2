// game_folder.cpp - temporary synthetic game folders for tests.
#include "tests/common/game_folder.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

std::string make_temp_dir(const std::string& prefix)
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) return "";
    std::random_device device;
    // The clock is mixed in because random_device may yield the same sequence on every run on some
    // platforms.
    std::mt19937_64 random(device() ^
                           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; attempt++) {
        fs::path dir = base / (prefix + "_" + std::to_string(random() % 1000000000ull));
        // create_directory returns false without an error when the folder already exists, so a
        // name in use leads to another try and the returned folder is newly made.
        if (fs::create_directory(dir, ec) && !ec) return dir.string();
    }
    return "";
}

void remove_temp_dir(const std::string& dir)
{
    if (dir.empty()) return;
    std::error_code ec;
    // The error_code overload reports failures without a filesystem exception, which matters
    // because a destructor calls this.
    fs::remove_all(dir, ec);
}

bool make_game_folder(GameFolder& folder, bool with_tex_folder)
{
    // Stored before the other steps, so after a later failure the caller can still remove what was
    // created.
    folder.temp_dir = make_temp_dir("brakmar_game");
    if (folder.temp_dir.empty()) return false;
    folder.root = (fs::path(folder.temp_dir) / "game" / "brakmar2" / "linux").string();
    std::error_code ec;
    for (const char* data : {"tarnhold", "quellmark", "ferrowind"}) {
        fs::create_directories(fs::path(folder.root) / data / "models", ec);
        // The error code is tested and not the return value, which is also false for folders that
        // already exist.
        if (ec) return false;
    }
    if (with_tex_folder) {
        fs::create_directories(fs::path(folder.root) / "quellmark" / "tex", ec);
        if (ec) return false;
    }
    return true;
}

namespace {

std::string prepare_path(const GameFolder& folder, const std::string& relative_path)
{
    // relative_path must not start at the filesystem root, since joining an absolute path would
    // discard folder.root.
    fs::path path = fs::path(folder.root) / relative_path;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return ec ? std::string() : path.string();
}

}  // namespace

std::string place_model(const GameFolder& folder, const std::string& relative_path, const StudioDesc& desc)
{
    std::string path = prepare_path(folder, relative_path);
    if (path.empty() || !write_studio_model(path, desc)) return "";
    return path;
}

std::string place_file(const GameFolder& folder, const std::string& relative_path, const std::vector<uint8_t>& bytes)
{
    std::string path = prepare_path(folder, relative_path);
    if (path.empty() || !write_bytes_file(path, bytes)) return "";
    return path;
}
