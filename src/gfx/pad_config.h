#pragma once
// Which keyboard keys, controller buttons and stick directions drive the
// virtual PS2 pad, and which controllers are listened to. Shared with the
// game, whose input layer reads these; the settings file stores them as text.

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_scancode.h>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vlm::gfx {

// The 24 inputs of the pad, in settings-file order.
enum class PadInput : std::uint8_t {
    Cross,
    Circle,
    Square,
    Triangle,
    Up,
    Down,
    Left,
    Right,
    L1,
    R1,
    L2,
    R2,
    L3,
    R3,
    Start,
    Select,
    LStickUp,
    LStickDown,
    LStickLeft,
    LStickRight,
    RStickUp,
    RStickDown,
    RStickLeft,
    RStickRight,
};

inline constexpr std::size_t kPadInputCount = 24;

// One row of kInputs: the bit the input sets in the pad's 16-bit button word
// (0 for stick directions, which feed the analogue sticks), its display name
// and its key in the settings file.
struct PadInputInfo {
    std::uint32_t mask;
    const char* name;
    const char* key;
};

// Indexed by PadInput.
inline constexpr std::array<PadInputInfo, kPadInputCount> kInputs = {{
    {0x4000, "Cross", "cross"},
    {0x2000, "Circle", "circle"},
    {0x8000, "Square", "square"},
    {0x1000, "Triangle", "triangle"},
    {0x0010, "D-pad up", "up"},
    {0x0040, "D-pad down", "down"},
    {0x0080, "D-pad left", "left"},
    {0x0020, "D-pad right", "right"},
    {0x0400, "L1", "l1"},
    {0x0800, "R1", "r1"},
    {0x0100, "L2", "l2"},
    {0x0200, "R2", "r2"},
    {0x0002, "L3", "l3"},
    {0x0004, "R3", "r3"},
    {0x0008, "Start", "start"},
    {0x0001, "Select", "select"},
    {0, "Left stick up", "lstick_up"},
    {0, "Left stick down", "lstick_down"},
    {0, "Left stick left", "lstick_left"},
    {0, "Left stick right", "lstick_right"},
    {0, "Right stick up", "rstick_up"},
    {0, "Right stick down", "rstick_down"},
    {0, "Right stick left", "rstick_left"},
    {0, "Right stick right", "rstick_right"},
}};

// One source for one pad input: a key, a gamepad button or one direction of a
// gamepad axis. A small value of 6 bytes, copied freely.
struct PadBinding {
    enum class Kind : std::uint8_t { None, Key, Button, Axis };

    Kind kind = Kind::None;
    std::uint16_t code = 0;    // SDL_Scancode, SDL_GamepadButton or SDL_GamepadAxis; 0 for None
    std::int8_t direction = 1; // which way an axis must move; +1 for every other kind

    static constexpr PadBinding key(SDL_Scancode scancode) {
        return {Kind::Key, static_cast<std::uint16_t>(scancode), 1};
    }
    static constexpr PadBinding button(SDL_GamepadButton button) {
        return {Kind::Button, static_cast<std::uint16_t>(button), 1};
    }
    static constexpr PadBinding axis(SDL_GamepadAxis axis, int direction) {
        return {Kind::Axis, static_cast<std::uint16_t>(axis),
                static_cast<std::int8_t>(direction < 0 ? -1 : 1)};
    }

    bool operator==(const PadBinding&) const = default;
};
static_assert(sizeof(PadBinding) == 6 && alignof(PadBinding) == 2);

// Which controllers drive the pad.
enum class ControllerSelection : std::uint8_t {
    Any,  // every connected controller
    One,  // only the one matching the identity fields of PadConfig
    None, // controllers are ignored
};

// Two binding slots per input, indexed by PadInput.
using PadBindingSlots = std::array<std::array<PadBinding, 2>, kPadInputCount>;

// The whole input configuration of the game. A constructed one has every
// binding unbound; defaults() fills in the shipped bindings.
struct PadConfig {
    PadBindingSlots controller_bindings{};
    PadBindingSlots keyboard_bindings{};
    bool keyboard = true;
    ControllerSelection controller = ControllerSelection::Any;
    std::string controller_guid; // SDL_GUIDToString form
    std::string controller_serial;
    std::string controller_name;
    // Preferred among several connected controllers with the same identity
    // while the game runs; never stored.
    std::uint32_t controller_id = 0;
    float stick_dead_zone = 0.125f;  // fraction of full stick travel, 0 to 0.5
    float trigger_threshold = 0.25f; // fraction of trigger travel that counts as pressed, 0.05 to 0.95
    bool invert_camera_x = false;
    bool invert_camera_y = false;

    static PadConfig defaults();

    bool operator==(const PadConfig&) const = default;
};

// From kInputs; 0 / "" for a value outside PadInput.
std::uint32_t padButtonMask(PadInput input);
const char* padInputName(PadInput input);
const char* padInputKey(PadInput input);

// "none", "key:<scancode name>", "button:<button name>" or "axis:<+|-><axis name>",
// with SDL's own names. A binding that SDL cannot name is written "none".
std::string padBindingToString(const PadBinding& binding);
// Empty when the text is not a valid binding; nothing inside is trimmed.
std::optional<PadBinding> padBindingFromString(std::string_view text);

} // namespace vlm::gfx
