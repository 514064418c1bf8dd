#pragma once
// The draw lists of the frame the window shows now. A frame whose lists are the
// same draws the same picture: the GPU work and the present are skipped, which
// on a software renderer is nearly all of a frame's cost (mouse motion over a
// still page, a gamepad's noise).

#include <SDL3/SDL_events.h>
#include <vector>

struct ImDrawData;

namespace vlm::launcher {

class ShownFrame {
public:
    // True when `data` would show something else than the frame shown last (or
    // textures wait for an upload); it is then taken as the frame shown.
    bool differs(const ImDrawData& data);
    // The window's picture is no longer known (exposed, or a frame not shown):
    // the next frame is drawn whatever it holds.
    void forget();

private:
    std::vector<unsigned char> shown;
    std::vector<unsigned char> next;
};

// Whether the window needs its picture drawn again although nothing changed.
bool repaintsWindow(const SDL_Event& event);

} // namespace vlm::launcher
