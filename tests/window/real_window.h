#pragma once
// The launcher in a real window on the virtual X display the window tests run
// on (headless.sh): started as a user starts it, driven with xdotool, looked at
// through ImageMagick's screenshots. Every wait is for something the window
// shows, bounded by a time long enough for a loaded two-core machine.

#include "support/test_support.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vlm::test {

// The system's Python, which has python3-xlib; one earlier on PATH may not.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

// How long the tests wait for what they expect before they give up.
inline constexpr double kWindowSeconds = 90;

struct Rgb {
    int r, g, b;
};
struct Rect {
    int x0, y0, x1, y1;
};

// A screenshot: its size and its pixels, three bytes each; empty when none was taken.
struct Shot {
    int width = 0;
    int height = 0;
    std::string rgb;

    bool empty() const { return rgb.empty(); }
    explicit operator bool() const { return !empty(); }
    // The pixels inside `rect` (clipped to the picture) for which `wanted` holds.
    int count(const Rect& rect, const std::function<bool(Rgb)>& wanted) const;
    int count(const Rect& rect, Rgb colour, int tolerance = 24) const;
    bool shows(const Rect& rect, Rgb colour, int pixels = 20) const { return count(rect, colour) >= pixels; }
    int distinctColours() const;
};

// The page whose sidebar icon is gold, -1 when none is, -2 when several are;
// `scale` is the display's.
int selectedPage(const Shot& shot, int scale = 1);

bool installed(const std::string& program);

// A screenshot of the window `id`; empty when none could be taken.
Shot windowShot(const std::string& id);
// The first screenshot of the window `id` that shows what `wanted` looks for
// within `seconds`; empty when none does.
Shot waitForShot(const std::string& id, const std::function<bool(const Shot&)>& wanted, double seconds);

// The id of the launcher's visible window, "" while there is none.
std::string launcherWindowId();

// Polls `done` until it holds, for at most `seconds`.
bool waitUntil(const std::function<bool()>& done, double seconds = kWindowSeconds);

// One launcher process and its window.
class LauncherWindow {
public:
    LauncherWindow(const std::vector<std::string>& args, const std::vector<std::string>& setEnv);
    // The terminate signal is a quit request to SDL: the window closes as when the user closes it.
    ~LauncherWindow();
    LauncherWindow(const LauncherWindow&) = delete;
    LauncherWindow& operator=(const LauncherWindow&) = delete;

    bool open() const { return !id_.empty(); }
    const std::string& id() const { return id_; }
    // Why no window opened: the launcher is stopped and its output returned.
    std::string failure();

    void click(int x, int y) const;
    // Types `text` as keys into the focused field.
    void typeText(const std::string& text) const;
    // Two clicks as a hurried hand gives them, 120 ms apart.
    void doubleClick(int x, int y) const;
    void moveMouse(int x, int y) const;
    // Presses the left button at (x0, y0), moves to (x1, y1), which may lie
    // outside the window, and lets go there, as a quick hand drags.
    void drag(int x0, int y0, int x1, int y1) const;
    // Sends `keys` and waits until the picture answers them (or a while has passed),
    // so that a run of keys is not read in fewer frames than a user's.
    void key(const std::string& keys) const;
    // `keys` with `modifier` held down, as a hand holds it: xdotool's own
    // "ctrl+Return" sent to a window can reach SDL without its modifier.
    void keyWith(const std::string& modifier, const std::string& keys) const;
    void resize(int width, int height) const;

    Shot shot() const;
    // Keeps the window's picture as a PNG for a person to look at.
    void save(const std::filesystem::path& png) const;
    // Waits for a shot for which `wanted` holds and returns it; empty after `seconds`.
    Shot waitFor(const std::function<bool(const Shot&)>& wanted, double seconds = kWindowSeconds) const;

    // Asks the window to close as a window manager does (WM_DELETE_WINDOW).
    bool close() const;
    // The exit code once the launcher has ended; -2 (and killed) when it did not within `seconds`.
    int exitCode(double seconds = kWindowSeconds);

private:
    std::unique_ptr<RunningProgram> program;
    std::string id_;
    bool ended = false;
};

} // namespace vlm::test
