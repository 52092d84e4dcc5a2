// text.cpp - the player's text helpers (pick_text, set_status).
#include "player/text.h"

#include "player/player_globals.h"

#include <cstdarg>
#include <cstdio>

const char* pick_text(const char* en_text, const char* ja_text) { return player.language == "ja" ? ja_text : en_text; }

// Returns a reference to one of the two arguments, so a caller that passes temporaries must use
// the result before that full expression ends.
const std::string& pick_text(const std::string& en_text, const std::string& ja_text)
{
    return player.language == "ja" ? ja_text : en_text;
}

void set_status(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);  // cuts to 511 bytes
    va_end(args);
    // When formatting fails the buffer's contents can't be relied on, so the status becomes empty
    // text.
    if (n < 0) buffer[0] = 0;
    player.status_text = buffer;
    player.status_time = SDL_GetTicks();
}
