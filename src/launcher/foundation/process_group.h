#pragma once
// Whether a process group still has a process that runs. An exited child whose
// parent died waits as a zombie until an init reaps it, which some inits do
// only seconds later: it keeps the group's id alive but no longer runs.
#ifndef _WIN32
#include <sys/types.h>

namespace vlm::launcher {

// True while a process of `group` has not exited; where the system cannot list
// the group's members, while the group exists at all.
bool groupHasRunningProcess(pid_t group);

} // namespace vlm::launcher
#endif
