/*
 * Pins the look of the theme down to numbers: outline geometry and alpha bytes, the style table,
 * the palette slots and the embedded font. The functions that only compute outlines are checked
 * against worked values first; the drawing functions then run inside a headless frame and are
 * judged by the vertex colours they leave in a draw list. HeadlessUi must exist before a test
 * touches the style, the fonts or a draw list, since all of these belong to the Dear ImGui context
 * it sets up.
 */
#include "headless_ui.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/ui_font.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace vlm::ui {
namespace {

using test::beginTestWindow;
using test::HeadlessUi;

// Alpha is the top byte of a packed colour, so the shift alone leaves 0 to 255 with nothing to
// mask off.
int alphaOf(ImU32 colour) {
    return static_cast<int>(colour >> IM_COL32_A_SHIFT);
}

// Colours of a draw list's visible vertices, in the order they were added.
std::vector<ImU32> visibleColours(const ImDrawList& list) {
    std::vector<ImU32> colours;
    for (const ImDrawVert& vertex : list.VtxBuffer) {
        // Only runs collapse: A, A, B, A gives A, B, A. The fringe of an anti-aliased stroke has
        // alpha 0, and skipping it before the comparison keeps one stroke a single run.
        if (alphaOf(vertex.col) != 0 && (colours.empty() || colours.back() != vertex.col)) {
            colours.push_back(vertex.col);
        }
    }
    return colours;
}

const ImVec2 kMin(100, 100);
const ImVec2 kMax(300, 200);

TEST(Chrome, ShadowRingsFadeOutwardAndFallBelowThePanel) {
    const int kAlphaBytes[9] = {56, 44, 34, 25, 17, 11, 6, 2, 0};
    const auto rings = shadowOutlines(kMin, kMax, 10, 1);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i + 1);
        // Ring 1 grows by 1.6 pixels and ring 9 by 14.4. The drop of 2 moves both y edges, so ring
        // 1 has its top at 100 - 1.6 + 2 = 100.4 and its bottom at 200 + 1.6 + 2 = 203.6.
        const float grow = 1.6f * static_cast<float>(i + 1);
        EXPECT_EQ(rings[i].colour, packed(kShadow, kAlphaBytes[i]));
        EXPECT_FLOAT_EQ(rings[i].min.x, kMin.x - grow);
        EXPECT_FLOAT_EQ(rings[i].min.y, kMin.y - grow + 2);
        EXPECT_FLOAT_EQ(rings[i].max.y, kMax.y + grow + 2);
        EXPECT_FLOAT_EQ(rings[i].rounding, 10 + grow);
        EXPECT_FLOAT_EQ(rings[i].thickness, 1.8f);
    }
    // The outermost ring stays inside the 24-pixel margin decorateWindow clips to.
    EXPECT_NEAR(kMin.x - rings[8].min.x, 14.4f, 1e-4);
    // The bottom is the tightest side: 14.4 of growth and 2 of drop make 16.4, and half of the 1.8
    // stroke lies outside the outline, so the shadow reaches 17.3.
    EXPECT_NEAR(rings[8].max.y - kMax.y, 16.4f, 1e-4);
    EXPECT_LT(rings[8].max.y - kMax.y + rings[8].thickness / 2, 24);
    for (const Outline& ring : shadowOutlines(kMin, kMax, 10, 0)) {
        EXPECT_EQ(alphaOf(ring.colour), 0);
    }
}

TEST(Chrome, FrameOutlinesHaveTheirAlphaBytesAndNeverANegativeCorner) {
    struct Case {
        float alpha;
        int edge, border, highlight;
    };
    // The bytes scale with the alpha argument: at 0.5, the full 150, 240 and 46 become 75, 120 and
    // 23.
    for (const Case& c : {Case{1, 150, 240, 46}, Case{0.5f, 75, 120, 23}, Case{0, 0, 0, 0}}) {
        SCOPED_TRACE(c.alpha);
        const auto frame = frameOutlines(kMin, kMax, 10, c.alpha);
        EXPECT_EQ(frame[0].colour, packed(kEdge, c.edge));
        EXPECT_EQ(frame[1].colour, packed(kInkBorder, c.border));
        EXPECT_EQ(frame[2].colour, packed(kWhite, c.highlight));
    }
    struct Corner {
        float rounding, edge, highlight;
    };
    // The edge has a radius one more than the border's and the highlight four less, held at 0: a
    // rounding of 2 gives 3, 2 and 0, where plain subtraction would give -2.
    for (const Corner& c : {Corner{10, 11, 6}, Corner{4, 5, 0}, Corner{2, 3, 0}, Corner{0, 1, 0}}) {
        SCOPED_TRACE(c.rounding);
        const auto frame = frameOutlines(kMin, kMax, c.rounding, 1);
        EXPECT_FLOAT_EQ(frame[0].rounding, c.edge);
        EXPECT_FLOAT_EQ(frame[1].rounding, c.rounding);
        EXPECT_FLOAT_EQ(frame[2].rounding, c.highlight);
    }
    const auto frame = frameOutlines(kMin, kMax, 10, 1);
    // The offsets match the radii: the edge lies 1 pixel outside the panel, at x 99, and the
    // highlight 4 inside it, with its bottom at y 196.
    EXPECT_FLOAT_EQ(frame[0].min.x, kMin.x - 1);
    EXPECT_FLOAT_EQ(frame[2].max.y, kMax.y - 4);
    EXPECT_FLOAT_EQ(frame[1].thickness, 2);
}

TEST(Chrome, DrawnLayersUseTheOutlinesColoursAndAlphaZeroDrawsNothing) {
    HeadlessUi ui;
    ui.frame([] {
        ImDrawList list(ImGui::GetDrawListSharedData());
        // This list belongs to no window, so it holds nothing but what the test draws. It needs a
        // reset and a clip rectangle before its first use, and again before each later check, or
        // vertices of the previous drawing would be counted too.
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        drawFrame(&list, kMin, kMax, 10, 1);
        // Comparing a sequence also fixes the paint order: the edge goes down first and the
        // highlight last, over the others.
        EXPECT_EQ(visibleColours(list),
                  (std::vector<ImU32>{packed(kEdge, 150), packed(kInkBorder, 240), packed(kWhite, 46)}));

        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        drawShadow(&list, kMin, kMax, 10, 1);
        EXPECT_EQ(visibleColours(list).size(), 8u); // the ninth ring rounds to alpha 0
        EXPECT_EQ(visibleColours(list).front(), packed(kShadow, 56));

        for (auto draw : {drawShadow, drawFrame}) {
            list._ResetForNewFrame();
            list.PushClipRectFullScreen();
            draw(&list, kMin, kMax, 10, 0);
            // Counts raw vertices instead of visible colours, so even fully transparent geometry
            // would fail here.
            EXPECT_EQ(list.VtxBuffer.Size, 0);
        }
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        drawCursor(&list, ImVec2(50, 50), 10, 1);
        EXPECT_EQ(visibleColours(list), (std::vector<ImU32>{packed(kEdge, 170), packed(kInk, 255)}));
    });
}

TEST(Chrome, BeginWindowDecoratesOnlyAnOpenWindow) {
    HeadlessUi ui;
    for (const bool collapsed : {false, true}) {
        SCOPED_TRACE(collapsed);
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(100, 100));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::SetNextWindowCollapsed(collapsed);
            // Each pass gives the window its own name, so nothing Dear ImGui remembers about the
            // open one carries over to the collapsed one.
            const bool open = beginWindow(collapsed ? "collapsed" : "open");
            EXPECT_EQ(open, !collapsed);
            const std::vector<ImU32> colours = visibleColours(*ImGui::GetWindowDrawList());
            // The window's own background and title add colours as well, so the test asks only
            // whether the strongest shadow ring and the outer edge are present, not where in the
            // order they come.
            const std::set<ImU32> seen(colours.begin(), colours.end());
            EXPECT_EQ(seen.count(packed(kShadow, 56)), collapsed ? 0u : 1u);
            EXPECT_EQ(seen.count(packed(kEdge, 150)), collapsed ? 0u : 1u);
            // Dear ImGui wants End after each Begin, even when the window is collapsed and Begin
            // returned false.
            ImGui::End();
        });
    }
}

TEST(Style, SizesAreTheTableAtScaleOneAndDoubleAtTwoWithoutCompounding) {
    HeadlessUi ui(2.0f);
    // A reference to the live style, so the checks after applyStyle further down see the new
    // values.
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_FLOAT_EQ(style.WindowPadding.x, 32);
    EXPECT_FLOAT_EQ(style.WindowPadding.y, 28);
    EXPECT_FLOAT_EQ(style.WindowRounding, 20);
    EXPECT_FLOAT_EQ(style.FramePadding.x, 20);
    EXPECT_FLOAT_EQ(style.ItemSpacing.y, 16);
    EXPECT_FLOAT_EQ(style.ScrollbarSize, 24);
    EXPECT_FLOAT_EQ(style.GrabMinSize, 28);
    EXPECT_FLOAT_EQ(style.TabRounding, 14);
    EXPECT_FLOAT_EQ(style.CellPadding.y, 10);
    // Dear ImGui leaves border widths and alignments unscaled.
    EXPECT_FLOAT_EQ(style.WindowBorderSize, 2);
    EXPECT_FLOAT_EQ(style.DisabledAlpha, 0.45f);
    EXPECT_FLOAT_EQ(style.FontScaleMain, 2);
    // The base size of 17 times the main scale of 2 gives 34.
    ui.frame([] { EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 34); });

    // Going from scale 2 down to 1, and twice over, shows that a call starts from the unscaled
    // table: scaling the present values by 1 would leave the horizontal padding at 32 instead of
    // 16.
    applyStyle(1.0f);
    applyStyle(1.0f);
    struct Size {
        const char* name;
        float value, expected;
    };
    // Copies the values out of the style, so it has to be built after the calls above.
    const Size sizes[] = {
        {"DisabledAlpha", style.DisabledAlpha, 0.45f},
        {"WindowPadding.x", style.WindowPadding.x, 16},
        {"WindowPadding.y", style.WindowPadding.y, 14},
        {"WindowRounding", style.WindowRounding, 10},
        {"WindowBorderSize", style.WindowBorderSize, 2},
        {"WindowTitleAlign.x", style.WindowTitleAlign.x, 0.5f},
        {"ChildRounding", style.ChildRounding, 8},
        {"ChildBorderSize", style.ChildBorderSize, 1},
        {"PopupRounding", style.PopupRounding, 9},
        {"PopupBorderSize", style.PopupBorderSize, 2},
        {"FramePadding.x", style.FramePadding.x, 10},
        {"FramePadding.y", style.FramePadding.y, 6},
        {"FrameRounding", style.FrameRounding, 7},
        {"FrameBorderSize", style.FrameBorderSize, 0},
        {"ItemSpacing.x", style.ItemSpacing.x, 10},
        {"ItemSpacing.y", style.ItemSpacing.y, 8},
        {"ItemInnerSpacing.x", style.ItemInnerSpacing.x, 8},
        {"ItemInnerSpacing.y", style.ItemInnerSpacing.y, 6},
        {"CellPadding.x", style.CellPadding.x, 8},
        {"CellPadding.y", style.CellPadding.y, 5},
        {"IndentSpacing", style.IndentSpacing, 20},
        {"ScrollbarSize", style.ScrollbarSize, 12},
        {"ScrollbarRounding", style.ScrollbarRounding, 8},
        {"GrabMinSize", style.GrabMinSize, 14},
        {"GrabRounding", style.GrabRounding, 7},
        {"TabRounding", style.TabRounding, 7},
        {"TabBorderSize", style.TabBorderSize, 0},
        {"SelectableTextAlign.y", style.SelectableTextAlign.y, 0.5f},
        {"SeparatorTextBorderSize", style.SeparatorTextBorderSize, 1},
        {"FontSizeBase", style.FontSizeBase, 17},
        {"FontScaleMain", style.FontScaleMain, 1},
    };
    for (const Size& size : sizes) {
        EXPECT_FLOAT_EQ(size.value, size.expected) << size.name;
    }
    ui.frame([] { EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 17); });
}

TEST(Style, ColoursComeFromThePaletteAndTheRestFromTheDarkPreset) {
    HeadlessUi ui;
    const ImVec4* colours = ImGui::GetStyle().Colors;
    // A separate style as the reference: StyleColorsDark fills the one it is given and leaves the
    // context's own untouched.
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    // Packed to bytes before comparing, which absorbs the rounding between a byte and its float
    // form.
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(colours[ImGuiCol_WindowBg]), packed(kNight, 232));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(colours[ImGuiCol_Border]), packed(kInkBorder, 240));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(colours[ImGuiCol_CheckMark]), packed(kGold));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(colours[ImGuiCol_ModalWindowDimBg]), IM_COL32(0, 0, 10, 140));
    std::vector<ImGuiCol> kept = {ImGuiCol_PlotLinesHovered, ImGuiCol_TreeLines, ImGuiCol_DragDropTarget,
                                  ImGuiCol_NavWindowingHighlight, ImGuiCol_TabDimmedSelectedOverline};
    // Colours that newer versions of Dear ImGui add.
#if IMGUI_VERSION_NUM >= 19240
    kept.push_back(ImGuiCol_UnsavedMarker);
#endif
#if IMGUI_VERSION_NUM >= 19250
    kept.push_back(ImGuiCol_DragDropTargetBg);
#endif
    // These slots must equal the preset bit for bit; giving one a palette colour means taking it
    // out of this list.
    for (const ImGuiCol slot : kept) {
        EXPECT_EQ(std::memcmp(&colours[slot], &dark.Colors[slot], sizeof(ImVec4)), 0) << slot;
    }
}

TEST(Fonts, OneRobotoFontAt17PixelsFromTheEmbeddedBytes) {
    // A TrueType file starts with version 1.0.
    ASSERT_GT(kUiFontData_size, 100'000u);
    // Compared by length, because the signature contains zero bytes that would end a string
    // comparison.
    EXPECT_EQ(std::memcmp(kUiFontData, "\x00\x01\x00\x00", 4), 0);
    HeadlessUi ui;
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ASSERT_EQ(atlas.Fonts.Size, 1);
    EXPECT_FLOAT_EQ(atlas.Fonts[0]->LegacySize, 17);
    ASSERT_EQ(atlas.Sources.Size, 1);
    // Dear ImGui 1.92 copies data it is told it does not own, so the static
    // bytes are never freed; the copy must be the embedded font.
    ASSERT_EQ(static_cast<std::size_t>(atlas.Sources[0].FontDataSize), kUiFontData_size);
    EXPECT_EQ(std::memcmp(atlas.Sources[0].FontData, kUiFontData, kUiFontData_size), 0);
    ui.frame([] {
        beginTestWindow();
        EXPECT_GT(ImGui::CalcTextSize("Velmora").x, 40); // glyphs, not empty boxes
        ImGui::End();
    });
}

} // namespace
} // namespace vlm::ui
