#pragma once
// A run's error text is a message and, where one is known, its cause on a
// second line (the disc check says there why an image does not match).

#include <string>

namespace vlm::launcher {

struct ErrorLines {
    std::string message;
    std::string cause; // empty when the error has no second line
};

// The error text of `message` with `cause` under it; the message alone when there is no cause.
inline std::string joinError(const std::string& message, const std::string& cause) {
    return cause.empty() ? message : message + "\n" + cause;
}

inline ErrorLines splitError(const std::string& error) {
    const std::size_t end = error.find('\n');
    if (end == std::string::npos) {
        return {error, {}};
    }
    return {error.substr(0, end), error.substr(end + 1)};
}

} // namespace vlm::launcher
