// fuzz_decode_audio.cpp - libFuzzer target for the player's track decoding
// (decode_audio_memory: RIFF/WAVE PCM, else MP3 through minimp3) followed by
// the conversion to the output format (convert_to_output_format, an SDL
// audio stream to 44.1 kHz stereo), as play_track does with a track file.
//
// A decode that succeeds must give whole frames of 1..8 channels (1..2 from
// MP3) at a positive rate; one that fails holds no samples. The converted
// buffer must be whole stereo frames, about as long as the clip at 44.1 kHz.
#include "fuzz_common.h"

#include "player/audio.h"
#include "player/decode.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioClip clip;
    const bool ok = decode_audio_memory(data, size, clip);
    if (!ok) {
        fuzz::check(clip.samples.empty(), "a failed decode holds no samples");
        return 0;
    }
    fuzz::check(clip.channels >= 1 && clip.channels <= 8 && clip.rate >= 1, "channels and rate");
    fuzz::check(clip.bits == 8 || clip.bits == 16, "bits");
    fuzz::check(clip.samples.size() % static_cast<size_t>(clip.channels) == 0, "whole frames");
    const bool wav = size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
    if (!wav) fuzz::check(clip.channels <= 2 && clip.bits == 16, "an MP3 stream is mono or stereo");

    const std::vector<int16_t> out = convert_to_output_format(clip);
    fuzz::check(out.size() % 2 == 0, "whole stereo frames");
    const double frames   = static_cast<double>(clip.samples.size() / static_cast<size_t>(clip.channels));
    const double expected = frames * OUTPUT_RATE / clip.rate;
    fuzz::check(static_cast<double>(out.size() / 2) <= expected * 1.01 + 4096, "no more output than the clip's length");
    return 0;
}
