/*
 * Runs the kit's widgets through whole Dear ImGui frames with no display and checks what they
 * report, store and draw. The usual path is one frame to lay a widget out and note its position,
 * then a simulated click or key press, with the number of true returns compared to the expected
 * count. What a widget does not return is read from the vertex colours of the window's draw list,
 * the last item's rectangle or Dear ImGui's internal state. Each table case makes its own
 * HeadlessUi, so focus, window sizes and animations start afresh.
 */
#include "headless_ui.h"
#include "ui/palette.h"
#include "ui/widgets.h"

#include <functional>
#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace vlm::ui {
namespace {

using test::beginTestWindow;
using test::HeadlessUi;

// Compares the whole packed value, so the same gold at another alpha does not count.
bool hasColour(const ImDrawList& list, ImU32 colour) {
    for (const ImDrawVert& vertex : list.VtxBuffer) {
        if (vertex.col == colour) {
            return true;
        }
    }
    return false;
}

const char* const kLabels[] = {"Low", "Medium", "High"};

// One segmented row in the test window, remembering where it was drawn.
struct SegmentedRow {
    int selected = 0;
    // Null leaves the segments enabled; otherwise it points to one flag for each segment.
    const bool* enabled = nullptr;
    // No more than 3, the length of kLabels; the tests also pass 0 and -1 for a row without
    // segments.
    int count = 3;
    ImVec2 origin{};
    float width = 0;
    bool selectedFill = false;
    float reservedWidth = 0;

    bool draw() {
        beginTestWindow();
        // Taken before the widget moves the cursor: this corner and the width left are what
        // centreOf works from.
        origin = ImGui::GetCursorScreenPos();
        width = ImGui::GetContentRegionAvail().x;
        const bool changed = segmented("quality", &selected, kLabels, count, enabled);
        // Read straight after the widget, since any later item would replace it as the last one.
        reservedWidth = ImGui::GetItemRectSize().x;
        selectedFill = hasColour(*ImGui::GetWindowDrawList(), packed(kGold, 50));
        ImGui::End();
        return changed;
    }
    // Meaningful only after draw has run. The width is split evenly: in a row 300 wide with three
    // segments, segment 2 has its centre 2.5 * 300 / 3 = 250 from the left.
    ImVec2 centreOf(int segment) const {
        return ImVec2(origin.x + (static_cast<float>(segment) + 0.5f) * width / static_cast<float>(count),
                      origin.y + ImGui::GetFrameHeight() / 2);
    }
};

TEST(Segmented, AClickOnAnotherEnabledSegmentChangesTheValueAndReportsOnce) {
    const bool middleOff[] = {true, false, true};
    struct Case {
        const char* what;
        int selected;
        const bool* enabled;
        int clicked;
        int expected;
        int reports;
    };
    const Case cases[] = {
        {"another segment", 0, nullptr, 2, 2, 1},
        {"the selected segment", 1, nullptr, 1, 1, 0},
        {"a disabled segment", 0, middleOff, 1, 0, 0},
        {"an enabled one beside a disabled one", 0, middleOff, 2, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessUi ui;
        SegmentedRow row;
        row.selected = c.selected;
        row.enabled = c.enabled;
        // Lays the row out once, so that centreOf has a position to click.
        ui.frame([&] { row.draw(); });
        EXPECT_EQ(ui.click(row.centreOf(c.clicked), [&] { return row.draw(); }), c.reports);
        EXPECT_EQ(row.selected, c.expected);
    }
}

TEST(Segmented, NoSegmentsOrAnIndexOutOfRangeHighlightsNothingButReservesTheRow) {
    for (const int count : {0, -1, 3}) {
        SCOPED_TRACE(count);
        HeadlessUi ui;
        SegmentedRow row;
        row.count = count;
        // An index past the three labels. A click on segment 0 is then still a change, hence one
        // report when there are segments.
        row.selected = 5;
        ui.frame([&] { EXPECT_FALSE(row.draw()); });
        EXPECT_FALSE(row.selectedFill);
        EXPECT_EQ(ui.click(row.centreOf(0), [&] { return row.draw(); }), count > 0 ? 1 : 0);
        EXPECT_FLOAT_EQ(row.reservedWidth, row.width);
    }
    // The counterpart with a valid index: it shows that the fill colour looked for above does
    // appear when a segment is selected.
    HeadlessUi ui;
    SegmentedRow row;
    ui.frame([&] { row.draw(); });
    EXPECT_TRUE(row.selectedFill);
}

TEST(Chip, MovesToTheNextLineOnlyWhenTheRestOfTheLineIsTooNarrow) {
    struct Case {
        float windowWidth;
        bool nextLine;
    };
    for (const Case& c : {Case{600, false}, Case{150, true}}) {
        SCOPED_TRACE(c.windowWidth);
        HeadlessUi ui;
        ui.frame([&] {
            beginTestWindow("test", ImVec2(c.windowWidth, 300));
            ImGui::TextUnformatted("Compiler");
            const float textY = ImGui::GetItemRectMin().y;
            ImGui::SameLine();
            chip("Missing", IM_COL32(230, 80, 80, 255));
            // The 5 pixels allow a chip on the same line to sit a little lower than the text; a
            // wrapped one lies a whole line further down.
            EXPECT_EQ(ImGui::GetItemRectMin().y > textY + 5, c.nextLine);
            ImGui::End();
        });
    }
}

TEST(Settings, TheLabelColumnIsAShareOfTheWidthBetween8And15FontSizes) {
    struct Case {
        float windowWidth;
        float fontSizes; // expected width in font sizes; 0: 38 % of the room
    };
    // With a 17-pixel font the limits are 136 and 255 pixels. 38 % of a 300-pixel window is at
    // most 114, so the lower limit holds; 600 gives at most 228, between the two; 2000 goes far
    // past the upper one.
    for (const Case& c : {Case{300, 8}, Case{600, 0}, Case{2000, 15}}) {
        SCOPED_TRACE(c.windowWidth);
        HeadlessUi ui(1.0f, ImVec2(2100, 800));
        ui.frame([&] {
            beginTestWindow("test", ImVec2(c.windowWidth, 300));
            const float font = ImGui::GetFontSize();
            const float room = ImGui::GetContentRegionAvail().x;
            // Stops here if the table did not open, because GetCurrentTable would then be null
            // below.
            ASSERT_TRUE(beginSettings("settings"));
            settingRow("Resolution", "How many pixels the game draws.", "Restart");
            const float width = ImGui::GetCurrentTable()->Columns[0].WidthRequest;
            EXPECT_FLOAT_EQ(width, c.fontSizes > 0 ? c.fontSizes * font : 0.38f * room);
            // The row leaves the table in its second column, ready for the setting's control.
            EXPECT_EQ(ImGui::TableGetColumnIndex(), 1);
            endSettings();
            ImGui::End();
        });
    }
}

TEST(SectionHeader, DrawsTheRuleOnlyWhenThereIsRoomBesideTheTitle) {
    struct Case {
        float windowWidth;
        bool rule;
    };
    for (const Case& c : {Case{600, true}, Case{140, false}}) {
        SCOPED_TRACE(c.windowWidth);
        HeadlessUi ui;
        ui.frame([&] {
            beginTestWindow("test", ImVec2(c.windowWidth, 300));
            sectionHeader("Display settings");
            EXPECT_EQ(hasColour(*ImGui::GetWindowDrawList(), packed(kGold, 71)), c.rule);
            ImGui::End();
        });
    }
}

// The widgets that act like buttons, each drawn first in the test window.
struct Pressable {
    const char* name;
    std::function<bool()> draw;
};

const Pressable kPressables[] = {
    {"navItem",
     [] {
         return navItem("Tools", Icon::Wrench, false);
     }},
    {"selected navItem",
     [] {
         return navItem("Disc", Icon::Disc, true);
     }},
    {"iconButton",
     [] {
         return iconButton("Browse", Icon::Folder, false);
     }},
    {"primary iconButton",
     [] {
         return iconButton("Start building", Icon::Play, true);
     }},
};

TEST(Pressables, AClickReportsOnce) {
    for (const Pressable& widget : kPressables) {
        SCOPED_TRACE(widget.name);
        HeadlessUi ui;
        ImVec2 centre{};
        const auto draw = [&] {
            beginTestWindow();
            const bool pressed = widget.draw();
            // Has to be read before End, which puts another item in place of the widget as the
            // last one.
            centre = ImGui::GetCurrentContext()->LastItemData.Rect.GetCenter();
            ImGui::End();
            return pressed;
        };
        ui.frame(draw);
        EXPECT_EQ(ui.click(centre, draw), 1);
        // A point away from the widget: a click that misses it must not be reported.
        EXPECT_EQ(ui.click(ImVec2(590, 390), draw), 0);
    }
}

TEST(Pressables, KeyboardActivationReportsOnce) {
    for (const Pressable& widget : kPressables) {
        SCOPED_TRACE(widget.name);
        HeadlessUi ui;
        int reports = 0;
        const auto draw = [&] {
            beginTestWindow();
            // Adds up over all frames, so a widget that fired on both press and release would be
            // caught with 2.
            reports += widget.draw() ? 1 : 0;
            ImGui::End();
        };
        // Tab moves the keyboard focus onto the widget, Space activates it.
        ui.frame(draw);
        for (const ImGuiKey key : {ImGuiKey_Tab, ImGuiKey_Space}) {
            for (const bool down : {true, false}) {
                ui.key(key, down);
                ui.frame(draw);
            }
            // One more frame after the release, as Dear ImGui settles a keyboard move in the frame
            // after it was asked for.
            ui.frame(draw);
        }
        EXPECT_EQ(reports, 1);
    }
}

TEST(Toggle, AClickFlipsTheValueAndTheKnobFollows) {
    HeadlessUi ui;
    bool value = false;
    ImVec2 centre{};
    float knob = -1;
    const auto draw = [&] {
        beginTestWindow();
        const bool clicked = toggle("##vsync", &value);
        // Not the middle, despite the name: a point 5 pixels in from the top left corner, which is
        // enough to hit the toggle.
        centre = ImGui::GetItemRectMin();
        centre.x += 5;
        centre.y += 5;
        // The knob's position is kept in the window's storage under the toggle's ID, from 0 for
        // off to 1 for on. The default of -1 tells a missing entry from a knob at rest.
        knob = ImGui::GetStateStorage()->GetFloat(ImGui::GetItemID(), -1);
        ImGui::End();
        return clicked;
    };
    ui.frame(draw);
    EXPECT_FLOAT_EQ(knob, 0);
    EXPECT_EQ(ui.click(centre, draw), 1);
    EXPECT_TRUE(value);
    // The value flips at once but the knob slides, so right after the click it is still on its
    // way.
    EXPECT_GT(knob, 0);
    EXPECT_LT(knob, 1);
    // One frame at a time, as the knob moves only when the toggle is drawn.
    for (int i = 0; i < 60; ++i) {
        ui.frame(draw);
    }
    EXPECT_FLOAT_EQ(knob, 1);
}

TEST(SqueezedWindow, WidgetsThatFillTheWidthStillDrawWithNoRoomLeft) {
    HeadlessUi ui;
    int selected = 0;
    bool value = false;
    ui.frame([&] {
        // Narrower than its padding: no room at all for content.
        beginTestWindow("test", ImVec2(1, 1));
        // Confirms the premise first; with room left, the calls below would not reach the case
        // meant here.
        EXPECT_LE(ImGui::GetContentRegionAvail().x, 0);
        // Getting through these calls is the main check: Dear ImGui asserts on some sizes that
        // come from an empty width, such as an InvisibleButton of size zero.
        EXPECT_FALSE(segmented("quality", &selected, kLabels, 3));
        EXPECT_FALSE(navItem("Tools", Icon::Wrench, false));
        EXPECT_FALSE(toggle("##vsync", &value));
        ImGui::End();
    });
}

} // namespace
} // namespace vlm::ui
