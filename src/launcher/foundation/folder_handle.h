#pragma once
// Folders opened by the launcher and the files below them, reached one name at a
// time relative to the open folder, never through a link. Anyone who can write a
// workspace (a shared /tmp) could otherwise aim our writes anywhere with a link
// planted in it. Windows has no such calls: there each name is looked at
// before it is used, and a link or junction is removed, never followed.

#ifdef _WIN32
#include "launcher/foundation/folder_handle_win32.h"
#else
#include "launcher/foundation/folder_handle_posix.h"
#endif
