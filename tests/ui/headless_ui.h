#pragma once
// A Dear ImGui context with the kit's font and style but no window or GPU:
// frames are fed a display size and simulated mouse and keyboard input, and
// texture requests are answered the way a renderer would.

#include <imgui.h>

namespace vlm::ui::test {

class HeadlessUi {
public:
    explicit HeadlessUi(float scale = 1.0f, ImVec2 display = ImVec2(1280, 800));
    ~HeadlessUi();
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    // One whole frame with draw() between NewFrame and Render.
    template <typename Draw>
    void frame(Draw&& draw) {
        begin();
        draw();
        end();
    }
    void begin();
    void end();

    // A left click at `at` over three frames (move, press, release), each
    // drawn with draw(); returns how many of them draw() returned true in.
    template <typename Draw>
    int click(ImVec2 at, Draw&& draw) {
        int reports = 0;
        mouseAt(at);
        frame([&] { reports += draw() ? 1 : 0; });
        mouseButton(true);
        frame([&] { reports += draw() ? 1 : 0; });
        mouseButton(false);
        frame([&] { reports += draw() ? 1 : 0; });
        return reports;
    }

    // Input takes effect in the next frame.
    void mouseAt(ImVec2 position);
    void mouseButton(bool down);
    void key(ImGuiKey key, bool down);

private:
    ImGuiContext* context_;
};

// A fixed, undecorated window covering `size` at the top-left corner, for
// widgets under test.
void beginTestWindow(const char* name = "test", ImVec2 size = ImVec2(600, 400));

} // namespace vlm::ui::test
