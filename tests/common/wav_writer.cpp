// wav_writer.cpp - synthetic RIFF/WAVE files and generated PCM.
#include "tests/common/wav_writer.h"

#include <cmath>
#include <cstring>

void append_u16le(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

void append_u32le(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

std::vector<uint8_t> riff_chunk(const char id[4], const std::vector<uint8_t>& data, int64_t size_field, bool pad) {
    std::vector<uint8_t> out(id, id + 4);
    append_u32le(out, (uint32_t)(size_field < 0 ? (int64_t)data.size() : size_field));
    out.insert(out.end(), data.begin(), data.end());
    if (pad && (data.size() & 1)) out.push_back(0);
    return out;
}

std::vector<uint8_t> fmt_data(uint32_t format, uint32_t channels, uint32_t rate, uint32_t bits) {
    std::vector<uint8_t> d;
    append_u16le(d, format);
    append_u16le(d, channels);
    append_u32le(d, rate);
    append_u32le(d, rate * channels * (bits / 8));
    append_u16le(d, channels * (bits / 8));
    append_u16le(d, bits);
    return d;
}

std::vector<uint8_t> fmt_chunk(uint32_t format, uint32_t channels, uint32_t rate, uint32_t bits) {
    return riff_chunk("fmt ", fmt_data(format, channels, rate, bits));
}

std::vector<uint8_t> make_riff_wave(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    const uint32_t riff_size = (uint32_t)(out.size() - 8);
    std::memcpy(out.data() + 4, &riff_size, 4);   // little-endian host
    return out;
}

std::vector<uint8_t> make_pcm_wav(uint32_t channels, uint32_t rate, uint32_t bits, const std::vector<uint8_t>& data) {
    return make_riff_wave({fmt_chunk(1, channels, rate, bits), riff_chunk("data", data)});
}

std::vector<int16_t> sine_pcm16(uint32_t frames, uint32_t channels, uint32_t rate, double freq, double amplitude) {
    std::vector<int16_t> out((size_t)frames * channels);
    const double two_pi = 6.283185307179586;
    for (uint32_t f = 0; f < frames; f++)
        for (uint32_t c = 0; c < channels; c++)
            out[(size_t)f * channels + c] =
                (int16_t)std::lround(amplitude * std::sin(two_pi * freq * (c + 1) * (double)f / (double)rate));
    return out;
}

std::vector<uint8_t> pcm16_bytes(const std::vector<int16_t>& values) {
    std::vector<uint8_t> out;
    out.reserve(values.size() * 2);
    for (int16_t v : values) append_u16le(out, (uint16_t)v);
    return out;
}

std::vector<int16_t> pcm16_values(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); i++) out[i] = (int16_t)(uint16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return out;
}

std::vector<uint8_t> pcm8_bytes(const std::vector<int16_t>& values) {
    std::vector<uint8_t> out;
    out.reserve(values.size());
    for (int16_t v : values) out.push_back((uint8_t)(((uint16_t)v >> 8) ^ 0x80));
    return out;
}
