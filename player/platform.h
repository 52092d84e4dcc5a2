// platform.h - where the player meets Windows and POSIX differently: opening
// a file named by a filesystem path (wide on Windows) and the size of an open
// file in 64 bits (_fseeki64 on Windows, fseeko else).
//
// Entry points: open_file, open_file_size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

// fopen for a path held as a filesystem path (wide on Windows).
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// The length of an open file, with the position back at its start; false
// when a seek or tell fails.
bool open_file_size(std::FILE* file, int64_t& size);
