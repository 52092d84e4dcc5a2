// wav_writer.cpp - synthetic RIFF/WAVE files and generated PCM.
#include "tests/common/wav_writer.h"

#include <cmath>
#include <cstring>

// Builds WAVE files in memory and fills them with generated 16-bit samples, with the same integer
// and noise sequences for the same arguments. The little-endian append helpers sit at the bottom:
// chunk builders use them for header fields, and make_riff_wave joins finished chunks behind a
// RIFF header whose size it patches last. The sample generators return interleaved frames, which
// pcm16_bytes or pcm8_bytes turn into the data bytes that make_pcm_wav wraps. No state is kept
// between calls. This helper keeps the low 16 bits of v and drops the rest.
void append_u16le(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void append_u32le(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A negative size_field writes the real data length; any other value is written as given while the
// data stays unchanged, so a chunk can declare a length it does not have.
std::vector<uint8_t> riff_chunk(const char id[4], const std::vector<uint8_t>& data, int64_t size_field, bool pad)
{
    std::vector<uint8_t> out(id, id + 4);
    append_u32le(out, static_cast<uint32_t>(size_field < 0 ? static_cast<int64_t>(data.size()) : size_field));
    out.insert(out.end(), data.begin(), data.end());
    // Padding follows the real length, not size_field, and is not counted in the size: 3 data
    // bytes give 8 + 3 + 1 = 12 bytes with a declared size of 3.
    if (pad && (data.size() & 1)) out.push_back(0);
    return out;
}

std::vector<uint8_t> fmt_data(uint32_t format, uint32_t channels, uint32_t rate, uint32_t bits)
{
    std::vector<uint8_t> d;
    append_u16le(d, format);
    append_u16le(d, channels);
    append_u32le(d, rate);
    // Byte rate, then block align. 44100 Hz, 2 channels and 16 bits give 176400 and 4; bits / 8
    // rounds down, so 12 bits count as one byte.
    append_u32le(d, rate * channels * (bits / 8));
    append_u16le(d, channels * (bits / 8));
    append_u16le(d, bits);
    return d;
}

std::vector<uint8_t> fmt_chunk(uint32_t format, uint32_t channels, uint32_t rate, uint32_t bits)
{
    return riff_chunk("fmt ", fmt_data(format, channels, rate, bits));
}

// Chunks are joined verbatim, so each must already carry its own header and padding.
std::vector<uint8_t> make_riff_wave(const std::vector<std::vector<uint8_t>>& chunks)
{
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    const uint32_t riff_size = static_cast<uint32_t>(out.size() - 8);
    std::memcpy(out.data() + 4, &riff_size, 4);  // little-endian host
    return out;
}

std::vector<uint8_t> make_pcm_wav(uint32_t channels, uint32_t rate, uint32_t bits, const std::vector<uint8_t>& data)
{
    return make_riff_wave({fmt_chunk(1, channels, rate, bits), riff_chunk("data", data)});
}

// Channel c plays freq * (c + 1), so channels differ. Nothing clamps the result: amplitude must
// stay within the int16_t range, and rate must not be 0.
std::vector<int16_t> sine_pcm16(uint32_t frames, uint32_t channels, uint32_t rate, double freq, double amplitude)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    const double two_pi = 6.283185307179586;
    for (uint32_t f = 0; f < frames; f++)
        for (uint32_t c = 0; c < channels; c++)
            out[static_cast<size_t>(f) * channels + c] = static_cast<int16_t>(std::lround(
                amplitude * std::sin(two_pi * freq * (c + 1) * static_cast<double>(f) / static_cast<double>(rate))));
    return out;
}

// Integer triangle wave that starts at -amplitude. With period 200 and amplitude 6000, t = 0 gives
// -6000, t = 50 gives 0 and t = 100 gives 6000. The period must not be 0.
static int32_t triangle(uint32_t t, uint32_t period, int32_t amplitude)
{
    const uint32_t phase = t % period;
    const int64_t half   = period / 2;
    const int64_t ramp = phase < half ? static_cast<int64_t>(phase) : static_cast<int64_t>(period) - phase;  // 0..half
    return static_cast<int32_t>((ramp * 2 - half) * amplitude / (half > 0 ? half : 1));
}

std::vector<int16_t> music_pcm16(uint32_t frames, uint32_t channels, uint32_t seed)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t f = 0; f < frames; f++) {
        const uint32_t section    = (f / 2500) % 7;  // 4: silence, 6: full scale, 2: wasted bits
        const int32_t swell       = 600 + static_cast<int32_t>(f / 37 % 400);  // 600..999 of 1000
        const uint32_t beat_phase = f % 22050;
        const int32_t beat        = beat_phase < 4000 ? static_cast<int32_t>(4000 - beat_phase) : 0;
        for (uint32_t c = 0; c < channels; c++) {
            // Advances for each sample, even in sections that overwrite v, so the noise at a given
            // position does not depend on the section rules. Unsigned wraparound is intended.
            noise     = noise * 1664525u + 1013904223u;
            int32_t v = triangle(f, 200 + 7 * c, 6000) + triangle(f + 31 * c, 133, 3000) + triangle(f, 67 + c, 1500);
            v         = v * swell / 1000 + triangle(f, 802, beat * 2) + static_cast<int32_t>(noise >> 24) - 128;
            if (section == 4) v = 0;
            if (section == 6) v = (noise >> 31) ? 32767 : -32768;
            // Clears the low four bits, rounding down: 37 becomes 32 and -1 becomes -16.
            if (section == 2 && c % 2 == 1) v &= ~15;  // wasted bits in odd channels
            if (v > 32767) v = 32767;
            if (v < -32768) v = -32768;
            out[static_cast<size_t>(f) * channels + c] = static_cast<int16_t>(v);
        }
    }
    return out;
}

std::vector<int16_t> chord_pcm16(uint32_t frames, uint32_t channels, uint32_t rate)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    uint32_t seed = 1;
    for (size_t f = 0; f < frames; f++) {
        const double t     = static_cast<double>(f) / static_cast<double>(rate);
        const double swell = 0.6 + 0.4 * std::sin(0.2 * t);
        // Decays from 1 to about 0.018 (e to the -4) and restarts every half second.
        const double beat  = std::exp(-8.0 * std::fmod(t, 0.5));
        for (uint32_t ch = 0; ch < channels; ch++) {
            seed               = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 16) / 65536.0 - 0.5) * 300.0;
            const double v =
                swell * (6000.0 * std::sin(6.2831853 * (220.0 + 3.0 * ch) * t) +
                         3000.0 * std::sin(6.2831853 * 330.0 * t + ch) + 1500.0 * std::sin(6.2831853 * 660.0 * t)) +
                8000.0 * beat * std::sin(6.2831853 * 55.0 * t) + noise;
            out[f * channels + ch] = static_cast<int16_t>(std::lround(v < -32768.0  ? -32768.0
                                                                      : v > 32767.0 ? 32767.0
                                                                                    : v));
        }
    }
    return out;
}

std::vector<uint8_t> pcm16_bytes(const std::vector<int16_t>& values)
{
    std::vector<uint8_t> out;
    out.reserve(values.size() * 2);
    for (int16_t v : values) append_u16le(out, static_cast<uint16_t>(v));
    return out;
}

// A trailing odd byte is ignored: 5 bytes give 2 values.
std::vector<int16_t> pcm16_values(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return out;
}

std::vector<uint8_t> pcm8_bytes(const std::vector<int16_t>& values)
{
    std::vector<uint8_t> out;
    out.reserve(values.size());
    // Keeps the high byte and flips its sign bit, since 8-bit WAVE samples are unsigned: -32768
    // becomes 0, 0 becomes 128 and 32767 becomes 255.
    for (int16_t v : values) out.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) ^ 0x80));
    return out;
}
