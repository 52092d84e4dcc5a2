// platform.cpp - open_file and open_file_size (see platform.h).
#include "player/platform.h"

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
    wchar_t wide_mode[8] = {0};
    for (int i = 0; i < 7 && mode[i]; i++) wide_mode[i] = (wchar_t)mode[i];
    return _wfopen(path.c_str(), wide_mode);
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool open_file_size(std::FILE* file, int64_t& size) {
#if defined(_WIN32)
    if (_fseeki64(file, 0, SEEK_END) != 0) return false;
    size = _ftelli64(file);
    return size >= 0 && _fseeki64(file, 0, SEEK_SET) == 0;
#else
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    size = (int64_t)ftello(file);
    return size >= 0 && fseeko(file, 0, SEEK_SET) == 0;
#endif
}
