#include "launcher/foundation/process_group.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef __linux__
#include <dirent.h>
#include <string>
#else
#include <sys/sysctl.h>
#include <vector>
#endif

namespace vlm::launcher {

namespace {

#ifdef __linux__
// The state and process group of /proc/<pid>/stat, past the command's name,
// which may itself hold spaces and parentheses.
bool readStat(const char* pid, char& state, long& group) {
    const std::string path = std::string("/proc/") + pid + "/stat";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return false;
    }
    char line[1024];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char* end = read ? std::strrchr(line, ')') : nullptr;
    long parent = 0;
    return end != nullptr && std::sscanf(end + 1, " %c %ld %ld", &state, &parent, &group) == 3;
}

// Zero when /proc cannot be listed.
int runningMembers(pid_t group, bool& listed) {
    DIR* proc = ::opendir("/proc");
    listed = proc != nullptr;
    int running = 0;
    while (proc != nullptr) {
        const dirent* entry = ::readdir(proc);
        if (entry == nullptr) {
            break;
        }
        char state = 0;
        long memberOf = 0;
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9' && readStat(entry->d_name, state, memberOf) &&
            memberOf == group && state != 'Z' && state != 'X') {
            ++running;
        }
    }
    if (proc != nullptr) {
        ::closedir(proc);
    }
    return running;
}
#else
int runningMembers(pid_t group, bool& listed) {
    int query[] = {CTL_KERN, KERN_PROC, KERN_PROC_PGRP, static_cast<int>(group)};
    std::size_t size = 0;
    listed = ::sysctl(query, 4, nullptr, &size, nullptr, 0) == 0;
    // Room for a few that start meanwhile.
    std::vector<kinfo_proc> members(size / sizeof(kinfo_proc) + 8);
    size = members.size() * sizeof(kinfo_proc);
    listed = listed && ::sysctl(query, 4, members.data(), &size, nullptr, 0) == 0;
    int running = 0;
    for (std::size_t i = 0; listed && i < size / sizeof(kinfo_proc); ++i) {
        running += members[i].kp_proc.p_stat != SZOMB ? 1 : 0;
    }
    return running;
}
#endif

} // namespace

bool groupHasRunningProcess(pid_t group) {
    if (::kill(-group, 0) != 0) {
        return false;
    }
    bool listed = false;
    const int running = runningMembers(group, listed);
    return !listed || running > 0;
}

} // namespace vlm::launcher
