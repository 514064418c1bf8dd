#pragma once
// "Open log folder", "Report a problem" and "Game files" ask the system to open
// a folder or a web page. Where it cannot (no xdg-open, no handler), the page
// shows the path or address with a Copy button instead of doing nothing.

#include <string>

namespace vlm::launcher {

class Effects;

struct LinkFallback {
    std::string shown; // the path or address that did not open; empty while all opened
    double copiedAt = -10;
};

// Opens `url` through `effects`; when that fails, keeps `shown` for drawLinkFallback.
void openLink(Effects& effects, LinkFallback& fallback, const std::string& url, const std::string& shown);

// The path or address that did not open, with Copy; nothing when all opened.
void drawLinkFallback(Effects& effects, LinkFallback& fallback, double now);

} // namespace vlm::launcher
