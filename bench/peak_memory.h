// peak_memory.h - the process's resident memory for the benchmarks (Linux:
// VmRSS and VmHWM from /proc/self/status; 0 where it cannot be read), and a
// reset of the peak so that the next one counts one step's own pages.
//
// Entry points: status_kib, reset_peak_resident.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

inline long status_kib(const char* key)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long value = 0;
    size_t n   = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0) value = std::atol(line + n);
    std::fclose(f);
    return value;
}

// Hands freed memory back first, so that the next peak counts the load's
// own pages rather than reused ones.
inline void reset_peak_resident()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return;
    std::fputs("5", f);
    std::fclose(f);
}
