#pragma once
// Windows error codes with the system's own words. GCC 12's Windows runtime
// describes most codes of std::system_category as "Unknown error code".

#ifdef _WIN32

#include <string>
#include <system_error>

namespace vlm::launcher {

// The system's description of `code` (a GetLastError value), in UTF-8.
std::string windowsErrorText(unsigned long code);

// `code` as an error code that describes itself in those words.
std::error_code windowsError(unsigned long code);

} // namespace vlm::launcher

#endif
