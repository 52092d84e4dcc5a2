// clip_util.h - AudioClip fixtures shared by the player's tests.
#pragma once

#include "player/player_globals.h"

#include <utility>
#include <vector>

inline AudioClip make_clip(int channels, int rate, std::vector<int16_t> samples)
{
    AudioClip clip;
    clip.channels = channels;
    clip.rate     = rate;
    clip.samples  = std::move(samples);
    return clip;
}
