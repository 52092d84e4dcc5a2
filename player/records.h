// records.h - the player's plain records: AudioClip (decoded audio), Voice
// (a buffer being played), CachedImage (a front-end bitmap as a texture) and
// CopyableAtomic, the atomic value they and the player's state share with
// the audio thread.
//
// Entry points: none (types only).
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <vector>

// A std::atomic that can be copied: a copy takes a relaxed snapshot of the
// value, so records holding one keep their implicit copy and assignment.
template <typename T>
struct CopyableAtomic : std::atomic<T> {
    using std::atomic<T>::atomic;
    using std::atomic<T>::operator=;

    CopyableAtomic() noexcept = default;
    CopyableAtomic(const CopyableAtomic& other) noexcept : std::atomic<T>(other.load(std::memory_order_relaxed)) {}
    CopyableAtomic& operator=(const CopyableAtomic& other) noexcept
    {
        this->store(other.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }
};

// Decoded audio at the source's own rate and channel count.
struct AudioClip {
    std::vector<int16_t> samples;  // interleaved, whole frames only
    int32_t channels = 0;          // 0 in a clip that holds nothing
    int32_t rate     = 0;          // frames per second
    int32_t bits     = 16;         // bits per sample of the source: 8 or 16
};

// A sample buffer being played (44.1 kHz stereo, interleaved). `position`
// and `active` are shared with the audio thread; copies take a snapshot.
struct Voice {
    std::vector<int16_t> samples;
    CopyableAtomic<uint64_t> position{0};  // index of the next int16 value
    CopyableAtomic<bool> active{false};
};

// A decoded front-end bitmap as a texture; null texture records a failure.
struct CachedImage {
    SDL_Texture* texture = nullptr;
    int32_t width        = 0;
    int32_t height       = 0;
};
