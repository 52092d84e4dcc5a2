// platform.cpp - path_from_narrow, open_file_size and open_regular_file
// (see platform.h).
#include "platform.h"

#include <sys/stat.h>
#include <sys/types.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

//-----------------------------------------------------------------------------
// [SECTION] Narrow text to paths
//-----------------------------------------------------------------------------

#if defined(_WIN32)
// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF.
static bool is_utf8(const std::string& text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        const unsigned c = *p++;
        if (c < 0x80) continue;
        // The lead byte fixes how many bytes follow, the lowest value that needs that length, and
        // the first payload bits. For C3 A9, extra is 1 and value starts at 3; the loop makes it 3
        // * 64 + 0x29 = 0xE9.
        int extra = 0;
        uint32_t min = 0, value = 0;
        if ((c & 0xE0) == 0xC0)      { extra = 1; min = 0x80;    value = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; min = 0x800;   value = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; min = 0x10000; value = c & 0x07; }
        else return false;
        // Tested before the loop reads ahead, so a sequence cut off by the end of the text is
        // refused without reading past it.
        if (end - p < extra) return false;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return false;
            value = (value << 6) | (*p & 0x3F);
        }
        // C0 80 decodes to 0, below its minimum of 0x80, and ED A0 80 decodes to 0xD800. Their
        // continuation bytes are well formed, so this test is what refuses them.
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    }
    return true;
}

std::filesystem::path path_from_narrow(const std::string& text) {
    return is_utf8(text) ? std::filesystem::u8path(text) : std::filesystem::path(text);
}
#else
std::filesystem::path path_from_narrow(const std::string& text) {
    return std::filesystem::path(text);
}
#endif

//-----------------------------------------------------------------------------
// [SECTION] File sizes
//-----------------------------------------------------------------------------

bool open_file_size(std::FILE* file, int64_t& size) {
#if defined(_WIN32)
    if (_fseeki64(file, 0, SEEK_END) != 0) return false;
    size = _ftelli64(file);
    // A failed tell gives -1, and size keeps that value when false is returned.
    return size >= 0 && _fseeki64(file, 0, SEEK_SET) == 0;
#else
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    size = int64_t(ftello(file));
    return size >= 0 && fseeko(file, 0, SEEK_SET) == 0;
#endif
}

//-----------------------------------------------------------------------------
// [SECTION] Opening files
//-----------------------------------------------------------------------------

std::FILE* open_regular_file(const std::string& path) {
#if defined(_WIN32)
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    struct _stat64 st;
    if (_fstat64(_fileno(file), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(file);
        return nullptr;
    }
    return file;
#else
    // O_NONBLOCK: opening a FIFO that has no writer returns at once.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // The open descriptor is examined, not the path, so the type tested belongs to the very file
    // that will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // Non-blocking mode serves the open alone. It is cleared, with the other flags kept, before
    // the stream reads through this descriptor.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    // On success the stream owns the descriptor and fclose closes it; on failure it still belongs
    // to this function.
    if (!file) ::close(fd);
    return file;
#endif
}
