#pragma once
// A gamepad attached inside SDL as if one were plugged in, for the window road
// run in the same process.

#include <SDL3/SDL.h>
#include <chrono>
#include <thread>

namespace vlm::test {

// A pad of the common layout, attached inside SDL as a device would be. SDL's
// joystick list belongs to the main thread, which runs the window road: the pad
// is attached and detached there, and only its buttons and axes are set from here.
class VirtualPad {
public:
    VirtualPad() {
        SDL_RunOnMainThread(
            [](void* self) {
                SDL_VirtualJoystickDesc desc;
                SDL_INIT_INTERFACE(&desc);
                desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
                desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
                desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
                desc.name = "Velmora test pad";
                const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
                static_cast<VirtualPad*>(self)->joystick = id != 0 ? SDL_OpenJoystick(id) : nullptr;
            },
            this, true);
    }
    ~VirtualPad() {
        if (joystick != nullptr) {
            SDL_RunOnMainThread(
                [](void* self) {
                    SDL_Joystick* joystick = static_cast<VirtualPad*>(self)->joystick;
                    const SDL_JoystickID id = SDL_GetJoystickID(joystick);
                    SDL_CloseJoystick(joystick);
                    SDL_DetachVirtualJoystick(id);
                },
                this, true);
        }
    }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    explicit operator bool() const { return joystick != nullptr; }

    // A stick or trigger's position, as the device reports it.
    void axis(SDL_GamepadAxis which, Sint16 value) const {
        SDL_SetJoystickVirtualAxis(joystick, which, value);
    }

    // Held for a few frames, as a thumb does.
    void press(SDL_GamepadButton button) const {
        SDL_SetJoystickVirtualButton(joystick, button, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        SDL_SetJoystickVirtualButton(joystick, button, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
    }

private:
    SDL_Joystick* joystick = nullptr;
};

} // namespace vlm::test
