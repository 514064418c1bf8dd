// The process's resident memory, read the way `ps` reads it.
#pragma once

#include <fstream>
#include <string>

// In KiB; Linux only, 0 elsewhere.
inline long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value) {
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}
