// options.cpp - reading numbers from command-line words the way the C
// run-time's atoi does, without its undefined overflow.
//
// Entry point: read_int_prefix (used by main's command line and by the
// --body list of the windowed start-up).
#include "options.h"

#include <climits>
#include <cstdlib>

bool read_int_prefix(const char* text, int& value, const char** end)
{
    char* stop = nullptr;
    long v = std::strtol(text, &stop, 10);
    if (end)
        *end = stop;
    if (stop == text)
        return false;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    value = static_cast<int>(v);
    return true;
}
