// exe_folder.cpp - get_exe_folder: the running program's folder, else the
// current folder. The base path is asked of the system itself, so that a
// headless run loads no SDL: /proc/self/exe on Linux, GetModuleFileNameW on
// Windows, giving the same UTF-8 text, ending in a separator, as SDL's
// SDL_GetBasePath.

#include "exe_folder.h"

#include "base/game_root.h"

#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>

static std::string program_file()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &name[0], DWORD(name.size()));
        if (n == 0) return std::string();
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(name.size() * 2);  // cut short: try a longer buffer
    }
    const size_t slash = name.find_last_of(L'\\');
    if (slash == std::wstring::npos) return std::string();
    name.resize(slash + 1);
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), &text[0], size, nullptr, nullptr);
    return text;
}
#else
#include <unistd.h>

static std::string program_file()
{
    std::string name(1024, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", &name[0], name.size());
        if (n <= 0) return std::string();
        if (static_cast<size_t>(n) < name.size()) {
            name.resize(static_cast<size_t>(n));
            break;
        }
        name.resize(name.size() * 2);  // cut short: try a longer buffer
    }
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return std::string();
    name.resize(slash + 1);
    return name;
}
#endif

// The program's folder as UTF-8 text ending in a separator, freed with
// std::free; null when the system does not say.
static char* system_base_path()
{
    const std::string folder = program_file();
    if (folder.empty()) return nullptr;
    char* text = static_cast<char*>(std::malloc(folder.size() + 1));
    if (text) std::memcpy(text, folder.c_str(), folder.size() + 1);
    return text;
}

std::filesystem::path get_exe_folder() { return program_folder(system_base_path, std::free); }
