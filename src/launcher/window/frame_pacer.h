#pragma once
// When the window draws its next frame: never faster than the display shows
// them, a few a second while work is under way, and none while nothing moves.
// Worker threads wake the waiting loop with an SDL event of the launcher's own.

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_video.h>
#include <cstdint>
#include <cstdio>

namespace vlm::launcher {

// How much of the picture moves: what the next frame waits for.
enum class Motion : std::uint8_t {
    Still,   // nothing changes until an event comes
    Working, // work is under way (a spinner, a build's progress): a few frames a second
    Moving,  // the user is at it: every frame the display shows
};

// Whether `event` is only the noise of a pad at rest, which moves nothing on
// screen: a stick or trigger within its dead zone, a motion sensor's reading,
// the end of a pad's update, and every event of a pad as a joystick. The window
// reads pads as gamepads alone; their joystick events tell the same in raw
// values, where a trigger at rest reads -32768.
bool padNoise(const SDL_Event& event);

// What became of a frame drawn for the window.
enum class FrameOutcome : std::uint8_t {
    Shown,     // it reached the window
    Unchanged, // it looked as the one shown, which stays
    Missed,    // it never reached the window (no command buffer or swapchain image)
};

// Who woke the loop.
enum class WakeSource : std::uint8_t { Build, Other };

// Registers the wake-up event; until then, and again after disableWakeUps,
// wakeFrameLoop does nothing, as in the headless renders.
void enableWakeUps();
void disableWakeUps();
// Wakes the waiting frame loop; any thread. Wake-ups not yet seen are merged into one.
void wakeFrameLoop(WakeSource source);
// Whether `event` is a wake-up, and then its source; it counts as seen from now on.
bool wakeSourceOf(const SDL_Event& event, WakeSource& source);

// Paces the interactive loop. Its turn: waitForEvents, each event told as
// input or work, then a frame when frameDue says so, and frameDrawn after it.
// With VLM_FRAME_COUNT_FILE set, the count of frames shown is kept in that file
// for the benchmarks.
class FramePacer {
public:
    explicit FramePacer(SDL_Window* window);
    ~FramePacer();
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // Sleeps until an event arrives or the next frame is due, for at most a
    // second, then reads the pads. While a gamepad is connected it wakes to read
    // them as often as the display shows frames: SDL's own reading, which the
    // window road turns off, wakes every millisecond while a pad is open.
    void waitForEvents(Motion motion) const;
    // Input keeps the frames at the display's rate for a moment; the display's
    // own rate is read again when the window moves to another. A pad's noise
    // is no input.
    void input(const SDL_Event& event);
    // Work that changed what the window shows: frames at the working rate for a moment.
    void work();
    bool frameDue(Motion motion) const;
    // A frame that missed the window is owed: another follows at the working rate.
    void frameDrawn(FrameOutcome outcome);

private:
    Motion effective(Motion motion, std::uint64_t now) const;
    // When the next frame is due; ~0 for never.
    std::uint64_t dueAt(Motion motion, std::uint64_t now) const;
    void readRefresh();

    SDL_Window* window;
    std::uint64_t interval = 0; // of the display's refresh, in nanoseconds
    std::uint64_t lastFrame = 0;
    std::uint64_t inputUntil = 0; // the frames go on at the display's rate until then
    std::uint64_t workUntil = 0;  // and at the working rate until then
    bool owed = true;             // a frame the window still lacks: the first, or one that missed it
    std::uint64_t drawn = 0;
    std::FILE* countFile = nullptr;
};

} // namespace vlm::launcher
