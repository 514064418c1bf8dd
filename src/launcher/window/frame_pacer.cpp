#include "launcher/window/frame_pacer.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_joystick.h>
#include <SDL3/SDL_stdinc.h>
#include <SDL3/SDL_timer.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>

namespace vlm::launcher {

namespace {

constexpr std::uint64_t kNever = ~std::uint64_t{0};
constexpr std::uint64_t kSecond = 1'000'000'000;
constexpr double kUnknownRefreshHz = 60;
// Work under way is drawn at most this often, as often as the theme's
// animations step: a software renderer spends some 20-40 ms of processor time
// on each frame, which over a long build would cost more than the build's 1 %.
constexpr std::uint64_t kWorkingStep = kSecond / 4;
// Dear ImGui needs a few frames after an input to settle (a click's press and
// release, hover and focus), and the window's cached disk tests half a second.
constexpr std::uint64_t kInputSettle = kSecond / 2;
constexpr std::uint64_t kWorkSettle = kSecond * 6 / 10;
constexpr std::uint64_t kLongestWait = kSecond;
// Dear ImGui's own gamepad navigation reads a stick only past this.
constexpr int kStickDeadZone = 8000;

std::atomic<Uint32> wakeType{0};
std::array<std::atomic<bool>, 2> wakePending{};

std::uint64_t stepOf(Motion motion, std::uint64_t interval) {
    switch (motion) {
    case Motion::Moving:
        return interval;
    case Motion::Working:
        return std::max(interval, kWorkingStep);
    case Motion::Still:
        break;
    }
    return kNever;
}

} // namespace

void enableWakeUps() {
    if (wakeType == 0) {
        wakeType = SDL_RegisterEvents(1);
    }
}

void disableWakeUps() {
    wakeType = 0;
}

void wakeFrameLoop(WakeSource source) {
    const Uint32 type = wakeType;
    const auto index = static_cast<std::size_t>(source);
    if (type == 0 || wakePending[index].exchange(true)) {
        return;
    }
    SDL_Event event{};
    event.type = type;
    event.user.code = static_cast<Sint32>(source);
    if (!SDL_PushEvent(&event)) {
        wakePending[index] = false;
    }
}

bool wakeSourceOf(const SDL_Event& event, WakeSource& source) {
    if (wakeType == 0 || event.type != wakeType) {
        return false;
    }
    source = static_cast<WakeSource>(event.user.code);
    wakePending[static_cast<std::size_t>(source)] = false;
    return true;
}

FramePacer::FramePacer(SDL_Window* window) : window(window) {
    readRefresh();
    if (const char* path = std::getenv("VLM_FRAME_COUNT_FILE")) {
        countFile = std::fopen(path, "w");
    }
}

FramePacer::~FramePacer() {
    if (countFile != nullptr) {
        std::fclose(countFile);
    }
}

void FramePacer::readRefresh() {
    const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(window));
    const double hz = mode != nullptr && mode->refresh_rate > 0 ? mode->refresh_rate : kUnknownRefreshHz;
    interval = static_cast<std::uint64_t>(static_cast<double>(kSecond) / hz);
}

Motion FramePacer::effective(Motion motion, std::uint64_t now) const {
    if (now < inputUntil) {
        return Motion::Moving;
    }
    if (now < workUntil || owed) {
        return std::max(motion, Motion::Working);
    }
    return motion;
}

std::uint64_t FramePacer::dueAt(Motion motion, std::uint64_t now) const {
    const std::uint64_t step = stepOf(effective(motion, now), interval);
    return step == kNever ? kNever : lastFrame + step;
}

void FramePacer::waitForEvents(Motion motion) const {
    const std::uint64_t now = SDL_GetTicksNS();
    const std::uint64_t due = dueAt(motion, now);
    if (due > now) {
        const std::uint64_t wait = std::min({due - now, kLongestWait, SDL_HasGamepad() ? interval : kNever});
        SDL_WaitEventTimeout(nullptr, static_cast<Sint32>((wait + 999'999) / 1'000'000));
    }
    SDL_UpdateJoysticks();
}

bool padNoise(const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_JOYSTICK_AXIS_MOTION:
    case SDL_EVENT_JOYSTICK_BALL_MOTION:
    case SDL_EVENT_JOYSTICK_HAT_MOTION:
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
    case SDL_EVENT_JOYSTICK_BUTTON_UP:
    case SDL_EVENT_JOYSTICK_BATTERY_UPDATED:
    case SDL_EVENT_JOYSTICK_UPDATE_COMPLETE:
    case SDL_EVENT_GAMEPAD_UPDATE_COMPLETE:
    case SDL_EVENT_GAMEPAD_SENSOR_UPDATE:
    case SDL_EVENT_SENSOR_UPDATE:
        return true;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
        return std::abs(static_cast<int>(event.gaxis.value)) < kStickDeadZone;
    default:
        return false;
    }
}

void FramePacer::input(const SDL_Event& event) {
    if (padNoise(event)) {
        return;
    }
    if (event.type == SDL_EVENT_WINDOW_DISPLAY_CHANGED) {
        readRefresh();
    }
    inputUntil = SDL_GetTicksNS() + kInputSettle;
}

void FramePacer::work() {
    workUntil = SDL_GetTicksNS() + kWorkSettle;
}

bool FramePacer::frameDue(Motion motion) const {
    const std::uint64_t now = SDL_GetTicksNS();
    return dueAt(motion, now) <= now;
}

void FramePacer::frameDrawn(FrameOutcome outcome) {
    lastFrame = SDL_GetTicksNS();
    owed = outcome == FrameOutcome::Missed;
    if (outcome != FrameOutcome::Shown) {
        return;
    }
    ++drawn;
    if (countFile != nullptr) {
        std::rewind(countFile);
        std::fprintf(countFile, "%llu\n", static_cast<unsigned long long>(drawn));
        std::fflush(countFile);
    }
}

} // namespace vlm::launcher
