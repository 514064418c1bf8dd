#include "real_window.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <sys/wait.h>
#include <thread>

namespace vlm::test {

namespace {

// The sidebar at the 17 px font: the icons' centres, one entry every
// 2.3 font sizes plus the item spacing.
constexpr int kSidebarIconX = 94;
constexpr double kFirstEntryY = 165.4;
constexpr double kEntryPitch = 47.1;
constexpr int kPages = 5;

int entryY(int page) {
    return static_cast<int>(kFirstEntryY + kEntryPitch * page + 0.5);
}

// A binary PPM ("P6 W H 255" and the pixels), as ImageMagick writes it.
Shot parsePpm(const std::string& bytes) {
    Shot shot;
    std::size_t at = 0;
    auto number = [&]() {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
        }
        int value = 0;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
            value = value * 10 + (bytes[at++] - '0');
        }
        return value;
    };
    if (bytes.rfind("P6", 0) != 0) {
        return shot;
    }
    at = 2;
    const int width = number();
    const int height = number();
    const int maximum = number();
    ++at; // the one white space before the pixels
    const std::size_t size = std::size_t(width) * std::size_t(height) * 3;
    if (maximum != 255 || width <= 0 || height <= 0 || bytes.size() < at + size) {
        return shot;
    }
    shot.width = width;
    shot.height = height;
    shot.rgb = bytes.substr(at, size);
    return shot;
}

// Whether the child `pid` has not ended yet; it stays waitable either way.
bool running(int pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

} // namespace

int Shot::count(const Rect& rect, const std::function<bool(Rgb)>& wanted) const {
    int found = 0;
    const auto* pixels = reinterpret_cast<const unsigned char*>(rgb.data());
    for (int y = std::max(rect.y0, 0); y < std::min(rect.y1, height); ++y) {
        for (int x = std::max(rect.x0, 0); x < std::min(rect.x1, width); ++x) {
            const unsigned char* p = pixels + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            found += wanted({p[0], p[1], p[2]}) ? 1 : 0;
        }
    }
    return found;
}

int Shot::count(const Rect& rect, Rgb colour, int tolerance) const {
    return count(rect, [&](Rgb p) {
        return std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
               std::abs(p.b - colour.b) <= tolerance;
    });
}

int Shot::distinctColours() const {
    std::set<int> seen;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        seen.insert((static_cast<unsigned char>(rgb[i]) << 16) |
                    (static_cast<unsigned char>(rgb[i + 1]) << 8) | static_cast<unsigned char>(rgb[i + 2]));
    }
    return static_cast<int>(seen.size());
}

int selectedPage(const Shot& shot, int scale) {
    int selected = -1;
    for (int page = 0; page < kPages; ++page) {
        const int x = kSidebarIconX * scale;
        const int y = entryY(page) * scale;
        const Rect square{x - 10 * scale, y - 10 * scale, x + 10 * scale, y + 10 * scale};
        const int gold = shot.count(square, [](Rgb p) { return p.r > 204 && p.g > 153 && p.b < 115; });
        if (gold > 10) {
            selected = selected == -1 ? page : -2;
        }
    }
    return selected;
}

bool installed(const std::string& program) {
    return findOnPath(program).has_value();
}

bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

LauncherWindow::LauncherWindow(const std::vector<std::string>& args, const std::vector<std::string>& setEnv) {
    // Xvfb starts afresh when its last client leaves; a launcher that starts in
    // that moment finds no display, and a second start a moment later finds it.
    for (int start = 0; start < 3; ++start) {
        program = std::make_unique<RunningProgram>(args, setEnv);
        // Mapped, not merely created: a window that is not on screen takes no input and has no picture.
        // A launcher that has ended (no display or GPU here) opens none.
        waitUntil([&] {
            id_ = launcherWindowId();
            return !id_.empty() || !running(program->pid());
        });
        if (!id_.empty() || running(program->pid())) {
            return;
        }
        program->wait();
        if (program->output().find("No available video device") == std::string::npos) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

LauncherWindow::~LauncherWindow() {
    if (!ended) {
        program->signal(SIGTERM);
        program->wait();
    }
}

std::string LauncherWindow::failure() {
    program->signal(SIGKILL);
    program->wait();
    ended = true;
    return program->output();
}

void LauncherWindow::click(int x, int y) const {
    runProgram({"xdotool", "mousemove", "--window", id_, std::to_string(x), std::to_string(y), "click", "1"});
}

void LauncherWindow::moveMouse(int x, int y) const {
    // "--": a place left of or above the window is a negative number, not an option.
    runProgram({"xdotool", "mousemove", "--window", id_, "--", std::to_string(x), std::to_string(y)});
}

void LauncherWindow::drag(int x0, int y0, int x1, int y1) const {
    const auto pause = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };
    moveMouse(x0, y0);
    runProgram({"xdotool", "mousedown", "1"});
    pause();
    moveMouse((x0 + x1) / 2, (y0 + y1) / 2);
    pause();
    moveMouse(x1, y1);
    pause();
    runProgram({"xdotool", "mouseup", "1"});
    pause();
}

void LauncherWindow::typeText(const std::string& text) const {
    // A brisk typist's pace: at 30 ms a key the last keys of a path were lost in
    // the slower sanitizer builds.
    runProgram({"xdotool", "type", "--window", id_, "--delay", "120", text});
}

void LauncherWindow::doubleClick(int x, int y) const {
    runProgram({"xdotool", "mousemove", "--window", id_, std::to_string(x), std::to_string(y), "click",
                "--repeat", "2", "--delay", "120", "1"});
}

void LauncherWindow::key(const std::string& keys) const {
    const Shot before = shot();
    runProgram({"xdotool", "key", "--window", id_, keys});
    waitFor([&](const Shot& now) { return now.rgb != before.rgb; }, 5);
}

void LauncherWindow::keyWith(const std::string& modifier, const std::string& keys) const {
    runProgram({"xdotool", "keydown", "--window", id_, modifier});
    key(keys);
    runProgram({"xdotool", "keyup", "--window", id_, modifier});
}

void LauncherWindow::resize(int width, int height) const {
    runProgram({"xdotool", "windowsize", "--sync", id_, std::to_string(width), std::to_string(height)});
}

Shot windowShot(const std::string& id) {
    // Bounded: given a window that has gone, import waits for a click to choose another.
    return parsePpm(runProgram({"timeout", "30", "import", "-window", id, "-depth", "8", "ppm:-"}).out);
}

Shot waitForShot(const std::string& id, const std::function<bool(const Shot&)>& wanted, double seconds) {
    Shot found;
    waitUntil(
        [&] {
            Shot now = windowShot(id);
            if (now.empty() || !wanted(now)) {
                return false;
            }
            found = std::move(now);
            return true;
        },
        seconds);
    return found;
}

std::string launcherWindowId() {
    const ProgramResult found =
        runProgram({"xdotool", "search", "--onlyvisible", "--name", "^Velmora Launcher$"});
    return found.out.substr(0, found.out.find('\n'));
}

Shot LauncherWindow::shot() const {
    return windowShot(id_);
}

void LauncherWindow::save(const std::filesystem::path& png) const {
    std::filesystem::create_directories(png.parent_path());
    runProgram({"timeout", "30", "import", "-window", id_, png.string()});
}

Shot LauncherWindow::waitFor(const std::function<bool(const Shot&)>& wanted, double seconds) const {
    return waitForShot(id_, wanted, seconds);
}

bool LauncherWindow::close() const {
    return runProgram({kSystemPython, VLM_CLOSE_WINDOW_SCRIPT, id_}).exitCode == 0;
}

int LauncherWindow::exitCode(double seconds) {
    if (ended) {
        return -1;
    }
    ended = true;
    const auto began = std::chrono::steady_clock::now();
    // Never printed: this reads the output until it ends with the launcher or the time is up.
    program->waitFor("\x01", seconds);
    if (std::chrono::steady_clock::now() - began >= std::chrono::duration<double>(seconds)) {
        program->signal(SIGKILL);
        program->wait();
        return -2;
    }
    return program->wait();
}

} // namespace vlm::test
