// files.h - whole files and the places where Windows and POSIX open files
// differently:
// - narrow text to a path: on Windows the programs' narrow text is UTF-8
//   (their manifest sets the UTF-8 code page, and the C++ library writes
//   paths back as UTF-8), while std::filesystem::path reads a std::string
//   with the C run-time's code page; elsewhere the bytes are the path;
// - opening a file named by a filesystem path (wide on Windows);
// - opening only regular files for reading, never blocking on the open;
// - the size of an open file in 64 bits and seeking in it (_fseeki64 on
//   Windows, fseeko else).
//
// Entry points: path_from_narrow, open_file, open_regular_file,
// open_file_size, seek_file, read_whole_file, write_whole_file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Never fails: on Windows, text that is not UTF-8 is read as the C run-time
// reads it.
std::filesystem::path path_from_narrow(const std::string& text);

// fopen for a path held as a filesystem path (wide on Windows).
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// Opens a file for reading (mode "r" or "rb") only when it is a regular
// file (links followed); null for a FIFO, a device, a folder or anything
// else. The open never waits (POSIX: O_NONBLOCK, then fstat on the open
// descriptor, so the answer is about the file that was opened), and reads on
// the stream block as usual.
std::FILE* open_regular_file(const std::filesystem::path& path, const char* mode);
// The same for a path held as narrow text, opened as fopen takes it (on
// Windows the programs' narrow text is UTF-8, which std::filesystem::path
// would read in the C run-time's code page).
std::FILE* open_regular_file(const std::string& path, const char* mode = "rb");

// The length of an open file, with the position back at its start; false
// when a seek or tell fails.
bool open_file_size(std::FILE* file, int64_t& size);

// Moves an open file to a 64-bit offset from its start; false when it fails.
bool seek_file(std::FILE* file, int64_t offset);

// Whole file into bytes. False (bytes untouched) when it cannot be opened,
// is empty or is 2 GiB or more; false after a short read.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes);

// Replaces the file at path with bytes. True when every byte reached the file.
bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool write_whole_file(const std::string& path, const uint8_t* data, size_t size);
