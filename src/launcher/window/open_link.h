#pragma once
// "Open log folder", "Report a problem" and "Game files" ask the system to open
// a folder or a web page. Where it cannot (no xdg-open, no handler), the page
// shows the path or address with a Copy button instead of doing nothing.

#include <string>

namespace vlm::launcher {

struct LinkFallback {
    std::string shown; // the path or address that did not open; empty while all opened
    double copiedAt = -10;
};

// Opens `url`; when that fails, keeps `shown` for drawLinkFallback.
void openLink(LinkFallback& fallback, const std::string& url, const std::string& shown);

// The path or address that did not open, with Copy; nothing when all opened.
void drawLinkFallback(LinkFallback& fallback, double now);

} // namespace vlm::launcher
