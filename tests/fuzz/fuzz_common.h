// fuzz_common.h - what every libFuzzer target here shares: the trap on a
// broken invariant, one scratch folder per process (removed at exit), whole
// files in and out, and the split of one input into two files.
//
// Entry points: check, fuzz_dir, write_fuzz_file, read_fuzz_file,
// split_at_marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fuzz {

// A broken invariant traps, so libFuzzer reports the input as a crash. The
// text says which one on standard error.
inline void check(bool condition, const char* what = "")
{
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    __builtin_trap();
}

inline void remove_fuzz_dir();

// This process's scratch folder under /tmp, made on first use.
inline const std::string& fuzz_dir()
{
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/brakmar_fuzz_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
        std::atexit(remove_fuzz_dir);
    }
    return dir;
}

inline void remove_fuzz_dir()
{
    std::error_code ec;
    std::filesystem::remove_all(fuzz_dir(), ec);  // links are removed, never followed
}

inline bool write_fuzz_file(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline bool write_fuzz_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return write_fuzz_file(path, bytes.data(), bytes.size());
}

// Empty when the file cannot be read.
inline std::vector<uint8_t> read_fuzz_file(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(f);
    return bytes;
}

// The input before the first `marker` at or after byte `from`, and from the
// marker on (the marker stays with the second part, so a file magic can
// serve as the marker). Without the marker the whole input is the first part.
struct InputParts {
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
};

inline InputParts split_at_marker(const uint8_t* data, size_t size, const char* marker, size_t from = 0)
{
    const size_t n = std::strlen(marker);
    size_t at      = size;
    for (size_t i = from; n <= size && i + n <= size; i++)
        if (std::memcmp(data + i, marker, n) == 0) {
            at = i;
            break;
        }
    InputParts parts;
    parts.first.assign(data, data + at);
    parts.second.assign(data + at, data + size);
    return parts;
}

}  // namespace fuzz
