// text.h - byte-wise text helpers shared by the programs.
//
// Entry points: is_valid_utf8, lower_copy.
#pragma once

#include <string>

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF.
bool is_valid_utf8(const std::string& text);

// Copy with every byte passed through tolower as an unsigned char.
std::string lower_copy(const std::string& text);
