// text.h - the player's text helpers: the display language's pick and the
// status line.
//
// Entry points: pick_text, set_status.
#pragma once

#include <string>

// ja_text when `language` is exactly "ja", else en_text.
const char* pick_text(const char* en_text, const char* ja_text);
const std::string& pick_text(const std::string& en_text, const std::string& ja_text);

// Formats into a 512-byte buffer (cut to 511 bytes), sets status_text and
// status_time = SDL_GetTicks().
void set_status(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
