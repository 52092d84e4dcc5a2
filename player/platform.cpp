// platform.cpp - open_file, open_regular_file, open_file_size and seek_file
// (see platform.h).
#include "player/platform.h"

#if defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Gives the player one set of file calls over the Windows and POSIX ones. open_regular_file goes
// through keep_if_regular on Windows, which checks a stream already open, and through
// open_if_regular elsewhere, which checks a descriptor before making a stream of it. Failures come
// back as null or false, and the caller closes any stream it receives.
std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
    wchar_t wide_mode[8] = {0};
    // At most 7 characters are copied, so the last element stays zero and ends the string.
    for (int i = 0; i < 7 && mode[i]; i++) wide_mode[i] = (wchar_t)mode[i];
    return _wfopen(path.c_str(), wide_mode);
#else
    return std::fopen(path.c_str(), mode);
#endif
}

#if defined(_WIN32)
// No FIFOs in a Windows folder: the open stream, kept when it is a plain file.
static std::FILE* keep_if_regular(std::FILE* file) {
    if (!file) return nullptr;
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}
#else
static std::FILE* open_if_regular(const char* path, const char* mode) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status;
    // The flags are read first so that only O_NONBLOCK is cleared and the others are kept.
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, mode);
    // fdopen takes over the descriptor only when it succeeds; after a failure it would leak unless
    // closed here.
    if (!file) ::close(fd);
    return file;
}
#endif

std::FILE* open_regular_file(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
    return keep_if_regular(open_file(path, mode));
#else
    return open_if_regular(path.c_str(), mode);
#endif
}

std::FILE* open_regular_file(const std::string& path, const char* mode) {
#if defined(_WIN32)
    return keep_if_regular(std::fopen(path.c_str(), mode));
#else
    return open_if_regular(path.c_str(), mode);
#endif
}

bool open_file_size(std::FILE* file, int64_t& size) {
#if defined(_WIN32)
    if (_fseeki64(file, 0, SEEK_END) != 0) return false;
    // A failed tell gives -1, which the test below rejects; size has been overwritten by then.
    size = _ftelli64(file);
    return size >= 0 && _fseeki64(file, 0, SEEK_SET) == 0;
#else
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    size = (int64_t)ftello(file);
    return size >= 0 && fseeko(file, 0, SEEK_SET) == 0;
#endif
}

bool seek_file(std::FILE* file, int64_t offset) {
#if defined(_WIN32)
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return fseeko(file, (off_t)offset, SEEK_SET) == 0;
#endif
}
