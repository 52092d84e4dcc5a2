// files.cpp - path_from_narrow, open_file, open_regular_file,
// open_file_size, seek_file, read_whole_file and write_whole_file
// (see files.h).
//
// Index:
//   [SECTION] Narrow text to paths
//   [SECTION] Opening files
//   [SECTION] Sizes and seeks
//   [SECTION] Whole files
#include "base/files.h"

#include "base/text.h"

#if defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

//-----------------------------------------------------------------------------
// [SECTION] Narrow text to paths
//-----------------------------------------------------------------------------

std::filesystem::path path_from_narrow(const std::string& text)
{
#if defined(_WIN32)
    return is_valid_utf8(text) ? std::filesystem::u8path(text) : std::filesystem::path(text);
#else
    return std::filesystem::path(text);
#endif
}

//-----------------------------------------------------------------------------
// [SECTION] Opening files
//-----------------------------------------------------------------------------

std::FILE* open_file(const std::filesystem::path& path, const char* mode)
{
#if defined(_WIN32)
    wchar_t wide_mode[8] = {0};
    for (int i = 0; i < 7 && mode[i]; i++) wide_mode[i] = static_cast<wchar_t>(mode[i]);
    return _wfopen(path.c_str(), wide_mode);
#else
    return std::fopen(path.c_str(), mode);
#endif
}

#if defined(_WIN32)
// No FIFOs in a Windows folder: the open stream, kept when it is a plain file.
static std::FILE* keep_if_regular(std::FILE* file)
{
    if (!file) return nullptr;
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}
#else
// O_NONBLOCK: opening a FIFO that has no writer returns at once; the stream
// blocks as usual once it is known to be a regular file.
static std::FILE* open_if_regular(const char* path, const char* mode)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, mode);
    if (!file) ::close(fd);
    return file;
}
#endif

std::FILE* open_regular_file(const std::filesystem::path& path, const char* mode)
{
#if defined(_WIN32)
    return keep_if_regular(open_file(path, mode));
#else
    return open_if_regular(path.c_str(), mode);
#endif
}

std::FILE* open_regular_file(const std::string& path, const char* mode)
{
#if defined(_WIN32)
    return keep_if_regular(std::fopen(path.c_str(), mode));
#else
    return open_if_regular(path.c_str(), mode);
#endif
}

//-----------------------------------------------------------------------------
// [SECTION] Sizes and seeks
//-----------------------------------------------------------------------------

bool open_file_size(std::FILE* file, int64_t& size)
{
#if defined(_WIN32)
    if (_fseeki64(file, 0, SEEK_END) != 0) return false;
    size = _ftelli64(file);
    return size >= 0 && _fseeki64(file, 0, SEEK_SET) == 0;
#else
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    size = static_cast<int64_t>(ftello(file));
    return size >= 0 && fseeko(file, 0, SEEK_SET) == 0;
#endif
}

bool seek_file(std::FILE* file, int64_t offset)
{
#if defined(_WIN32)
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

//-----------------------------------------------------------------------------
// [SECTION] Whole files
//-----------------------------------------------------------------------------

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::FILE* f = open_regular_file(path);  // never blocks on a FIFO
    if (!f) return false;
    int64_t size = 0;
    // 64-bit size: a file of 2 GiB or more fails instead of wrapping around.
    if (!open_file_size(f, size) || size <= 0 || size >= (static_cast<int64_t>(1) << 31)) {
        std::fclose(f);
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    size_t got = std::fread(bytes.data(), 1, static_cast<size_t>(size), f);
    std::fclose(f);
    return got == static_cast<size_t>(size);
}

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return write_whole_file(path, bytes.data(), bytes.size());
}

bool write_whole_file(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = true;
    if (size > 0) ok = std::fwrite(data, 1, size, file) == size;
    if (std::fflush(file) != 0 || std::ferror(file)) ok = false;  // buffered bytes must reach the file too
    if (std::fclose(file) != 0) ok = false;
    return ok;
}
