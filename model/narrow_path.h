// narrow_path.h - narrow text to a path, the one place where the platforms
// differ: on Windows the programs' narrow text is UTF-8 (their manifest sets
// the UTF-8 code page, and the C++ library writes paths back as UTF-8), while
// std::filesystem::path reads a std::string with the C run-time's code page.
// Elsewhere the bytes are the path.
//
// Entry point: path_from_narrow.
#pragma once

#include <filesystem>
#include <string>

// Never fails: on Windows, text that is not UTF-8 is read as the C run-time
// reads it.
std::filesystem::path path_from_narrow(const std::string& text);
