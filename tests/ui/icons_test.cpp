#include "headless_ui.h"
#include "ui/icons.h"
#include "ui/palette.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace vlm::ui {
namespace {

using test::beginTestWindow;
using test::HeadlessUi;

constexpr ImU32 kJewel = packed(kJewelRed);

// A draw list of its own inside a frame; without anti-aliasing every stroke
// is one quad whose width is exactly the stroke's.
class IconCanvas {
public:
    IconCanvas() : list_(ImGui::GetDrawListSharedData()) {}

    const ImDrawList& draw(Icon which, float size, ImU32 colour) {
        list_._ResetForNewFrame();
        list_.Flags = ImDrawListFlags_None;
        list_.PushClipRectFullScreen();
        drawIcon(&list_, which, ImVec2(100, 100), size, colour);
        return list_;
    }

private:
    ImDrawList list_;
};

std::set<ImU32> coloursOf(const ImDrawList& list) {
    std::set<ImU32> colours;
    for (const ImDrawVert& vertex : list.VtxBuffer) {
        colours.insert(vertex.col);
    }
    return colours;
}

TEST(Icons, EveryIconDrawsInTheGivenColourAndOnlyTheCrownsJewelIsRed) {
    HeadlessUi ui;
    ui.frame([] {
        IconCanvas canvas;
        constexpr ImU32 kColour = IM_COL32(110, 140, 255, 77);
        for (int value = 0; value < kIconCount; ++value) {
            SCOPED_TRACE(value);
            const Icon which = static_cast<Icon>(value);
            const std::set<ImU32> colours = coloursOf(canvas.draw(which, 32, kColour));
            const std::set<ImU32> expected =
                which == Icon::Crown ? std::set<ImU32>{kColour, kJewel} : std::set<ImU32>{kColour};
            EXPECT_EQ(colours, expected);
        }
        // A fully transparent crown still shows its jewel.
        EXPECT_EQ(coloursOf(canvas.draw(Icon::Crown, 32, IM_COL32(0, 0, 0, 0))), std::set<ImU32>{kJewel});
    });
}

TEST(Icons, AValueThatNamesNoIconDrawsNothingButIconStillReservesItsItem) {
    HeadlessUi ui;
    ui.frame([] {
        IconCanvas canvas;
        for (const int value : {kIconCount, kIconCount + 1, 255}) {
            EXPECT_EQ(canvas.draw(static_cast<Icon>(value), 32, IM_COL32_WHITE).VtxBuffer.Size, 0) << value;
        }
        beginTestWindow();
        const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        icon(static_cast<Icon>(200), 24, IM_COL32_WHITE);
        EXPECT_EQ(ImGui::GetWindowDrawList()->VtxBuffer.Size, before);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 24);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 24);
        ImGui::End();
    });
}

TEST(Icons, StrokesFollowTheSizeButNeverGoBelowOneAndAHalfPixels) {
    HeadlessUi ui;
    ui.frame([] {
        IconCanvas canvas;
        struct Case {
            float size, stroke;
        };
        // Close strokes at 1.2 times the base width of max(0.09 x size, 1.5).
        for (const Case& c : {Case{8, 1.8f}, Case{16, 1.8f}, Case{40, 4.32f}, Case{100, 10.8f}}) {
            SCOPED_TRACE(c.size);
            const ImDrawList& list = canvas.draw(Icon::Close, c.size, IM_COL32_WHITE);
            ASSERT_GE(list.VtxBuffer.Size, 4);
            const ImVec2 a = list.VtxBuffer[0].pos;
            const ImVec2 b = list.VtxBuffer[3].pos;
            EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), c.stroke, 0.01);
        }
    });
}

TEST(Icons, IconIsCentredInTheItemItReserves) {
    HeadlessUi ui;
    ui.frame([] {
        beginTestWindow();
        const ImDrawList& list = *ImGui::GetWindowDrawList();
        const int first = list.VtxBuffer.Size;
        icon(Icon::Pause, 40, IM_COL32_WHITE);
        const ImVec2 min = ImGui::GetItemRectMin();
        float low = 1e9f;
        float high = -1e9f;
        for (int i = first; i < list.VtxBuffer.Size; ++i) {
            low = std::min(low, list.VtxBuffer[i].pos.x);
            high = std::max(high, list.VtxBuffer[i].pos.x);
        }
        // The pause bars span -0.28..0.28 of the side around the centre.
        EXPECT_NEAR((low + high) / 2, min.x + 20, 1.0);
        EXPECT_NEAR(high - low, 0.56f * 40, 1.5);
        ImGui::End();
    });
}

} // namespace
} // namespace vlm::ui
