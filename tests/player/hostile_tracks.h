// hostile_tracks.h - valid WAV shapes (the decoder takes them) whose 44.1 kHz
// stereo form is far beyond the memory budget, or whose rate SDL's stream
// cannot take: the player must refuse each with the bad-track status.
#pragma once

#include <cstdint>

struct HostileTrack {
    const char* what;
    uint32_t channels, rate, frames;
};

inline constexpr HostileTrack HOSTILE_TRACKS[] = {
    {"1 Hz, 6000 samples: 100 minutes at 44.1 kHz", 1, 1, 6000},
    {"1 Hz, 8000 samples: beyond SDL's sizes", 1, 1, 8000},
    {"4.2 MHz, six channels", 6, 4194304, 1000},
    {"860 MHz, six channels", 6, 860000000, 1000},
};
