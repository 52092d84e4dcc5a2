// qvx_writer.cpp - synthetic .qvx material files.
#include "tests/common/qvx_writer.h"

#include <cstring>

// Lays out a .qvx file in a zero-filled buffer: make_qvx works out where each section starts, then
// places records and little-endian header fields at absolute offsets through two helpers. These
// write in place, so the buffer must have its laid-out size first.
static void put_le32_at(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; k++) bytes[at + k] = static_cast<uint8_t>((v >> (8 * k)) & 0xFF);
}

static void put_text32(std::vector<uint8_t>& bytes, size_t at, const std::string& text)
{
    // Text of 32 bytes or more fills the field and leaves no NUL.
    std::memcpy(bytes.data() + at, text.data(), text.size() < 32 ? text.size() : 32);
}

std::vector<uint8_t> make_qvx(const QvxDesc& desc)
{
    const size_t header       = 132;
    const size_t params_at    = header;
    const size_t params_bytes = desc.params.size() * 64;
    const size_t flags_at     = params_at + params_bytes;
    const size_t flags_bytes  = desc.flags.size() * desc.flag_stride;
    std::vector<uint8_t> bytes(flags_at + flags_bytes, 0);

    put_le32_at(bytes, 0, desc.version);
    for (size_t i = 0; i < desc.params.size(); i++) {
        put_text32(bytes, params_at + i * 64, desc.params[i].key);
        put_text32(bytes, params_at + i * 64 + 32, desc.params[i].value);
    }
    for (size_t i = 0; i < desc.flags.size(); i++)
        if (desc.flag_stride >= 4) put_le32_at(bytes, flags_at + i * desc.flag_stride, desc.flags[i]);

    // INT64_MIN selects the laid-out value; a forced -1 is stored as 0xFFFFFFFF.
    auto field = [](int64_t forced, size_t laid_out) {
        return static_cast<uint32_t>(
            static_cast<int32_t>(forced == INT64_MIN ? static_cast<int64_t>(laid_out) : forced));
    };
    put_le32_at(bytes, 20, field(desc.params_offset, params_at));
    put_le32_at(bytes, 24, field(desc.params_size, params_bytes));
    put_le32_at(bytes, 28, field(desc.flags_offset, flags_at));
    put_le32_at(bytes, 32, field(desc.flags_size, flags_bytes));
    // Comes last, so the header still describes the full layout after a cut.
    if (desc.total_size) bytes.resize(desc.total_size, 0);
    return bytes;
}
