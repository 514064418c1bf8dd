#pragma once
// What starting a child process differs in from one platform to another, one
// file each (child_process_posix.cpp, child_process_win32.cpp, chosen by CMake).

#include <string>
#include <string_view>
#include <vector>

namespace vlm::launcher::platform_child {

// What separates the folders of a search path.
char listSeparator();
// Whether two environment variable names name the same variable.
bool sameVariableName(std::string_view a, std::string_view b);
// The file names `program` is looked for under in each folder of the search path.
std::vector<std::string> programNames(std::string_view program);
// The variables that may hold the user's home folder, the one to prefer first.
std::vector<const char*> homeVariables();

} // namespace vlm::launcher::platform_child
