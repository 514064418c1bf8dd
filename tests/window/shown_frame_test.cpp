// What reaches the window: a frame whose draw lists match the frame shown is
// not drawn again, one that missed the window is, and a pad's stick at rest is
// no input.

#include "headless_ui.h"
#include "launcher/window/frame_pacer.h"
#include "launcher/window/shown_frame.h"

#include <SDL3/SDL_timer.h>
#include <functional>
#include <gtest/gtest.h>
#include <imgui.h>

namespace vlm::launcher {
namespace {

using ui::test::HeadlessUi;

struct Page {
    const char* label = "Play";
};

void drawPage(const Page& page) {
    ui::test::beginTestWindow();
    ImGui::TextUnformatted("Ready to play.");
    ImGui::Button(page.label);
    ImGui::End();
}

class ShownFrameTest : public testing::Test {
protected:
    // One frame of `page`; true when it would reach the window.
    bool frame(const Page& page) {
        ui.frame([&] { drawPage(page); });
        return shown.differs(*ImGui::GetDrawData());
    }

    HeadlessUi ui{1.0f, ImVec2(600, 400)};
    ShownFrame shown;
};

TEST_F(ShownFrameTest, OnlyAFrameThatLooksDifferentIsDrawn) {
    const struct {
        const char* name;
        std::function<void(HeadlessUi&)> input;
        Page page;
        bool drawn;
    } cases[] = {
        {"nothing happened", [](HeadlessUi&) {}, {}, false},
        {"the mouse moved over nothing", [](HeadlessUi& ui) { ui.mouseAt(ImVec2(500, 300)); }, {}, false},
        {"the mouse came over the button", [](HeadlessUi& ui) { ui.mouseAt(ImVec2(20, 40)); }, {}, true},
        {"the button's label changed", [](HeadlessUi&) {}, {"Cancel"}, true},
    };
    for (const auto& c : cases) {
        ui.mouseAt(ImVec2(590, 390));
        frame({});
        frame({}); // hover settles
        c.input(ui);
        EXPECT_EQ(frame(c.page), c.drawn) << c.name;
    }
}

TEST_F(ShownFrameTest, APictureNoLongerKnownIsDrawnAgain) {
    EXPECT_TRUE(frame({})) << "the first frame";
    EXPECT_FALSE(frame({}));
    shown.forget();
    EXPECT_TRUE(frame({})) << "after forget";

    ImGui::GetIO().DisplaySize = ImVec2(700, 400);
    EXPECT_TRUE(frame({})) << "a resized window";

    EXPECT_FALSE(frame({}));
    ImTextureData* atlas = ImGui::GetPlatformIO().Textures[0];
    atlas->SetStatus(ImTextureStatus_WantUpdates);
    EXPECT_TRUE(shown.differs(*ImGui::GetDrawData())) << "a texture waits for its upload";
    atlas->SetStatus(ImTextureStatus_OK);
}

TEST(WindowRepaint, TheWindowsOwnEventsAskForAPicture) {
    const struct {
        SDL_EventType type;
        bool repaints;
    } cases[] = {
        {SDL_EVENT_WINDOW_EXPOSED, true},
        {SDL_EVENT_WINDOW_RESTORED, true},
        {SDL_EVENT_MOUSE_MOTION, false},
        {SDL_EVENT_KEY_DOWN, false},
    };
    for (const auto& c : cases) {
        SDL_Event event{};
        event.type = c.type;
        EXPECT_EQ(repaintsWindow(event), c.repaints) << c.type;
    }
}

TEST(StickDeadZone, APadAtRestIsNoInput) {
    const struct {
        SDL_EventType type;
        Sint16 value;
        bool atRest;
    } cases[] = {
        {SDL_EVENT_GAMEPAD_AXIS_MOTION, 0, true},
        {SDL_EVENT_GAMEPAD_AXIS_MOTION, 300, true},
        {SDL_EVENT_GAMEPAD_AXIS_MOTION, -300, true},
        {SDL_EVENT_GAMEPAD_AXIS_MOTION, 7999, true},
        {SDL_EVENT_GAMEPAD_AXIS_MOTION, 8000, false},
        {SDL_EVENT_GAMEPAD_AXIS_MOTION, -32768, false},
        {SDL_EVENT_JOYSTICK_AXIS_MOTION, -300, true},
        // A trigger at rest, as a joystick reads it; a pushed stick's joystick
        // event comes with the gamepad event that counts.
        {SDL_EVENT_JOYSTICK_AXIS_MOTION, -32768, true},
        {SDL_EVENT_JOYSTICK_AXIS_MOTION, 20000, true},
        {SDL_EVENT_JOYSTICK_BUTTON_DOWN, 0, true},
        {SDL_EVENT_JOYSTICK_HAT_MOTION, 0, true},
        {SDL_EVENT_GAMEPAD_UPDATE_COMPLETE, 0, true},
        {SDL_EVENT_JOYSTICK_UPDATE_COMPLETE, 0, true},
        {SDL_EVENT_GAMEPAD_SENSOR_UPDATE, 0, true},
        {SDL_EVENT_GAMEPAD_BUTTON_DOWN, 0, false},
        {SDL_EVENT_GAMEPAD_ADDED, 0, false},
    };
    for (const auto& c : cases) {
        SDL_Event event{};
        event.type = c.type;
        if (c.type == SDL_EVENT_JOYSTICK_AXIS_MOTION) {
            event.jaxis.value = c.value;
        } else if (c.type == SDL_EVENT_GAMEPAD_AXIS_MOTION) {
            event.gaxis.value = c.value;
        }
        EXPECT_EQ(padNoise(event), c.atRest) << c.type << " " << c.value;
    }
}

// Nothing moves, so no frame is due once one was drawn; but a frame that never
// reached the window (no swapchain image while the driver was still busy with
// the last, a swapchain being made again after a resize) is drawn again, or the
// window would keep a lost picture until the next input.
TEST(FramePacerTest, AFrameThatMissedTheWindowIsDrawnAgain) {
    const struct {
        FrameOutcome outcome;
        bool drawnAgain;
    } cases[] = {
        {FrameOutcome::Shown, false},
        {FrameOutcome::Unchanged, false},
        {FrameOutcome::Missed, true},
    };
    for (const auto& c : cases) {
        FramePacer pacer(nullptr);
        pacer.frameDrawn(c.outcome);
        EXPECT_FALSE(pacer.frameDue(Motion::Still)) << "at once";
        SDL_Delay(300); // past the working rate's step, a quarter of a second
        EXPECT_EQ(pacer.frameDue(Motion::Still), c.drawnAgain) << static_cast<int>(c.outcome);
    }
}

} // namespace
} // namespace vlm::launcher
