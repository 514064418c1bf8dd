/*
 * Supplies the shipped bindings of the virtual pad and converts single bindings to settings text
 * and back. A constant table, laid out in PadInput order, is copied into a fresh PadConfig by
 * defaults(). The mask, name and key getters share one bounds-checked lookup in kInputs, so a
 * value outside the enum gives 0 or an empty string. The two text functions mirror each other:
 * both use SDL's names after a "key:", "button:" or "axis:" prefix, so a change to the format in
 * one must be made in the other.
 */
#include "gfx/pad_config.h"

#include <SDL3/SDL_keyboard.h>

namespace vlm::gfx {
namespace {

// Kind None, code 0 and direction +1, the same value that "none" is parsed to.
constexpr PadBinding kUnbound{};

// The shipped bindings, in PadInput order; every controller slot 2 is unbound.
struct DefaultBinding {
    PadBinding controller;
    PadBinding keyboard;
    PadBinding keyboardSecond;
};

// Leaving out the last argument leaves the second keyboard slot unbound.
constexpr DefaultBinding buttonRow(SDL_GamepadButton pad, SDL_Scancode key, PadBinding second = kUnbound) {
    return {PadBinding::button(pad), PadBinding::key(key), second};
}

constexpr DefaultBinding axisRow(SDL_GamepadAxis pad, int direction, SDL_Scancode key) {
    return {PadBinding::axis(pad, direction), PadBinding::key(key), kUnbound};
}

// Rows are matched to inputs by position alone: row 10, counted from 0, is the left trigger
// because L2 is 10. Moving an enumerator means moving its row here and in kInputs. A surplus row
// does not compile, but a lacking one would silently leave the last input unbound. SDL's vertical
// stick axes are negative upwards, hence -1 for the up rows, and triggers only move in the
// positive direction.
constexpr std::array<DefaultBinding, kPadInputCount> kDefaultBindings = {{
    buttonRow(SDL_GAMEPAD_BUTTON_SOUTH, SDL_SCANCODE_X, PadBinding::key(SDL_SCANCODE_SPACE)),
    buttonRow(SDL_GAMEPAD_BUTTON_EAST, SDL_SCANCODE_C, PadBinding::key(SDL_SCANCODE_ESCAPE)),
    buttonRow(SDL_GAMEPAD_BUTTON_WEST, SDL_SCANCODE_Z, PadBinding::key(SDL_SCANCODE_KP_0)),
    buttonRow(SDL_GAMEPAD_BUTTON_NORTH, SDL_SCANCODE_V, PadBinding::key(SDL_SCANCODE_KP_1)),
    buttonRow(SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_SCANCODE_UP),
    buttonRow(SDL_GAMEPAD_BUTTON_DPAD_DOWN, SDL_SCANCODE_DOWN),
    buttonRow(SDL_GAMEPAD_BUTTON_DPAD_LEFT, SDL_SCANCODE_LEFT),
    buttonRow(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, SDL_SCANCODE_RIGHT),
    buttonRow(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, SDL_SCANCODE_Q),
    buttonRow(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, SDL_SCANCODE_E),
    axisRow(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, +1, SDL_SCANCODE_LSHIFT),
    axisRow(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, +1, SDL_SCANCODE_RSHIFT),
    buttonRow(SDL_GAMEPAD_BUTTON_LEFT_STICK, SDL_SCANCODE_R),
    buttonRow(SDL_GAMEPAD_BUTTON_RIGHT_STICK, SDL_SCANCODE_F),
    buttonRow(SDL_GAMEPAD_BUTTON_START, SDL_SCANCODE_RETURN),
    buttonRow(SDL_GAMEPAD_BUTTON_BACK, SDL_SCANCODE_TAB),
    axisRow(SDL_GAMEPAD_AXIS_LEFTY, -1, SDL_SCANCODE_W),
    axisRow(SDL_GAMEPAD_AXIS_LEFTY, +1, SDL_SCANCODE_S),
    axisRow(SDL_GAMEPAD_AXIS_LEFTX, -1, SDL_SCANCODE_A),
    axisRow(SDL_GAMEPAD_AXIS_LEFTX, +1, SDL_SCANCODE_D),
    axisRow(SDL_GAMEPAD_AXIS_RIGHTY, -1, SDL_SCANCODE_I),
    axisRow(SDL_GAMEPAD_AXIS_RIGHTY, +1, SDL_SCANCODE_K),
    axisRow(SDL_GAMEPAD_AXIS_RIGHTX, -1, SDL_SCANCODE_J),
    axisRow(SDL_GAMEPAD_AXIS_RIGHTX, +1, SDL_SCANCODE_L),
}};

// Guards against numbers cast to PadInput: 23 is the last valid index, and 24 or more gives
// nullptr.
const PadInputInfo* inputInfo(PadInput input) {
    const auto index = static_cast<std::size_t>(input);
    return index < kInputs.size() ? &kInputs[index] : nullptr;
}

// Runs one of SDL's name lookups. SDL reads C strings, so a name with a NUL
// inside would be cut short and match a name it is not.
template <typename Code>
std::optional<Code> lookup(std::string_view name, Code (*find)(const char*), Code invalid) {
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // A string_view need not end in a NUL, so the name is copied into a string that does. The copy
    // lives until the end of this statement, long enough for the call.
    const Code code = find(std::string(name).c_str());
    return code == invalid ? std::nullopt : std::optional<Code>(code);
}

} // namespace

PadConfig PadConfig::defaults() {
    PadConfig config;
    for (std::size_t input = 0; input < kPadInputCount; ++input) {
        // Only slot 0 is set; slot 1 keeps the unbound value it was constructed with. The other
        // settings keep their initializers from PadConfig.
        config.controller_bindings[input][0] = kDefaultBindings[input].controller;
        config.keyboard_bindings[input] = {kDefaultBindings[input].keyboard,
                                           kDefaultBindings[input].keyboardSecond};
    }
    return config;
}

std::uint32_t padButtonMask(PadInput input) {
    const PadInputInfo* info = inputInfo(input);
    // A 0 is returned for stick directions as well, so it does not by itself mean an invalid
    // input.
    return info ? info->mask : 0;
}

const char* padInputName(PadInput input) {
    const PadInputInfo* info = inputInfo(input);
    return info ? info->name : "";
}

const char* padInputKey(PadInput input) {
    const PadInputInfo* info = inputInfo(input);
    return info ? info->key : "";
}

std::string padBindingToString(const PadBinding& binding) {
    switch (binding.kind) {
    case PadBinding::Kind::Axis:
        if (const char* name = SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(binding.code))) {
            // The sign comes before the name, so the left stick's Y axis with direction -1 becomes
            // "axis:-lefty". Without it the two directions of one axis would read the same.
            return std::string(binding.direction < 0 ? "axis:-" : "axis:+") + name;
        }
        break;
    case PadBinding::Kind::Button:
        if (const char* name = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(binding.code))) {
            return std::string("button:") + name;
        }
        break;
    case PadBinding::Kind::Key:
        // SDL gives an empty string, not null, for a scancode without a name. Without the *name
        // test that would be written as a bare "key:", which the parser rejects.
        if (const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(binding.code)); name && *name) {
            return std::string("key:") + name;
        }
        break;
    case PadBinding::Kind::None:
        break;
    }
    return "none";
}

std::optional<PadBinding> padBindingFromString(std::string_view text) {
    if (text == "none") {
        // A valid, unbound binding, distinct from the empty optional that stands for unreadable
        // text.
        return PadBinding{};
    }
    // Split at the first colon only, as a key's name may hold one itself: "key:Keypad :" gives the
    // prefix "key" and the name "Keypad :".
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view prefix = text.substr(0, colon);
    const std::string_view name = text.substr(colon + 1);
    if (prefix == "button") {
        const auto button = lookup(name, SDL_GetGamepadButtonFromString, SDL_GAMEPAD_BUTTON_INVALID);
        return button ? std::optional(PadBinding::button(*button)) : std::nullopt;
    }
    if (prefix == "axis") {
        // The size test comes first, so name[0] is read only when it exists, and a lone sign
        // without an axis name is refused. For "-lefty" the sign gives direction -1 and "lefty" is
        // looked up.
        if (name.size() < 2 || (name[0] != '+' && name[0] != '-')) {
            return std::nullopt;
        }
        const auto axis = lookup(name.substr(1), SDL_GetGamepadAxisFromString, SDL_GAMEPAD_AXIS_INVALID);
        return axis ? std::optional(PadBinding::axis(*axis, name[0] == '-' ? -1 : 1)) : std::nullopt;
    }
    if (prefix == "key") {
        const auto scancode = lookup(name, SDL_GetScancodeFromName, SDL_SCANCODE_UNKNOWN);
        return scancode ? std::optional(PadBinding::key(*scancode)) : std::nullopt;
    }
    // Prefixes are compared exactly, so "Key:X" ends here, as does " key:X" with its leading
    // space.
    return std::nullopt;
}

} // namespace vlm::gfx
