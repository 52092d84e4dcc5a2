// platform.h - where the player meets Windows and POSIX differently: opening
// a file named by a filesystem path (wide on Windows), opening only regular
// files for reading without ever blocking on the open, and the size of an
// open file in 64 bits and seeking in it (_fseeki64 on Windows, fseeko else).
//
// Entry points: open_file, open_regular_file, open_file_size, seek_file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// fopen for a path held as a filesystem path (wide on Windows).
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// Opens a file for reading (mode "r" or "rb") only when it is a regular
// file; null for a FIFO, a device, a folder or anything else. The open never
// waits (POSIX: O_NONBLOCK, then fstat on the open descriptor, so the answer
// is about the file that was opened), and reads on the stream block as usual.
std::FILE* open_regular_file(const std::filesystem::path& path, const char* mode);
// The same for a path held as narrow text, opened as fopen takes it (on
// Windows the programs' narrow text is UTF-8, which std::filesystem::path
// would read in the C run-time's code page).
std::FILE* open_regular_file(const std::string& path, const char* mode);

// The length of an open file, with the position back at its start; false
// when a seek or tell fails.
bool open_file_size(std::FILE* file, int64_t& size);

// Moves an open file to a 64-bit offset from its start; false when it fails.
bool seek_file(std::FILE* file, int64_t offset);
