// platform.h - the two places where the model library and the viewer meet
// Windows and POSIX differently:
// - narrow text to a path: on Windows the programs' narrow text is UTF-8
//   (their manifest sets the UTF-8 code page, and the C++ library writes
//   paths back as UTF-8), while std::filesystem::path reads a std::string
//   with the C run-time's code page; elsewhere the bytes are the path;
// - the size of an open file in 64 bits (_fseeki64 on Windows, fseeko else);
// - opening a file for reading without blocking on a FIFO or a device.
//
// Entry points: path_from_narrow, open_file_size, open_regular_file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// Never fails: on Windows, text that is not UTF-8 is read as the C run-time
// reads it.
std::filesystem::path path_from_narrow(const std::string& text);

// The length of an open file, with the position back at its start; false
// when a seek or tell fails.
bool open_file_size(std::FILE* file, int64_t& size);

// The file opened for reading as raw bytes when it is a regular file (links
// followed); null otherwise. Never waits: a FIFO without a writer, a device
// or a folder is refused at once.
std::FILE* open_regular_file(const std::string& path);
