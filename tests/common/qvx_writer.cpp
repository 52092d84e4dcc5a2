// qvx_writer.cpp - synthetic .qvx material files.
#include "tests/common/qvx_writer.h"

#include <cstring>

static void put_le32_at(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; k++)
        bytes[at + k] = (uint8_t)((v >> (8 * k)) & 0xFF);
}

static void put_text32(std::vector<uint8_t>& bytes, size_t at, const std::string& text)
{
    std::memcpy(bytes.data() + at, text.data(), text.size() < 32 ? text.size() : 32);
}

std::vector<uint8_t> make_qvx(const QvxSpec& spec)
{
    const size_t header = 132;
    const size_t params_at = header;
    const size_t params_bytes = spec.params.size() * 64;
    const size_t flags_at = params_at + params_bytes;
    const size_t flags_bytes = spec.flags.size() * spec.flag_stride;
    std::vector<uint8_t> bytes(flags_at + flags_bytes, 0);

    put_le32_at(bytes, 0, spec.version);
    for (size_t i = 0; i < spec.params.size(); i++) {
        put_text32(bytes, params_at + i * 64, spec.params[i].key);
        put_text32(bytes, params_at + i * 64 + 32, spec.params[i].value);
    }
    for (size_t i = 0; i < spec.flags.size(); i++)
        if (spec.flag_stride >= 4)
            put_le32_at(bytes, flags_at + i * spec.flag_stride, spec.flags[i]);

    auto field = [](int64_t forced, size_t laid_out) {
        return (uint32_t)(int32_t)(forced == INT64_MIN ? (int64_t)laid_out : forced);
    };
    put_le32_at(bytes, 20, field(spec.params_offset, params_at));
    put_le32_at(bytes, 24, field(spec.params_size, params_bytes));
    put_le32_at(bytes, 28, field(spec.flags_offset, flags_at));
    put_le32_at(bytes, 32, field(spec.flags_size, flags_bytes));
    if (spec.total_size)
        bytes.resize(spec.total_size, 0);
    return bytes;
}
