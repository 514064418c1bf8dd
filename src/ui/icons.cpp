#include "ui/icons.h"

#include "ui/palette.h"

#include <algorithm>
#include <cmath>

namespace vlm::ui {

namespace {

// Draws in icon units: (x, y) spans -0.5..0.5 of the icon's side, y down;
// lengths are fractions of the side; strokes are multiples of the base width.
class Pen {
public:
    Pen(ImDrawList* list, ImVec2 centre, float size, ImU32 colour)
        : list_(list), centre_(centre), size_(size), colour_(colour), stroke_(std::max(0.09f * size, 1.5f)) {}

    ImVec2 at(float x, float y) const { return ImVec2(centre_.x + x * size_, centre_.y + y * size_); }

    void outline(float x0, float y0, float x1, float y1, float rounding, float stroke = 1) const {
        list_->AddRect(at(x0, y0), at(x1, y1), colour_, rounding * size_, 0, stroke * stroke_);
    }
    void box(float x0, float y0, float x1, float y1, float rounding = 0) const {
        list_->AddRectFilled(at(x0, y0), at(x1, y1), colour_, rounding * size_);
    }
    void line(float x0, float y0, float x1, float y1, float stroke = 1) const {
        list_->AddLine(at(x0, y0), at(x1, y1), colour_, stroke * stroke_);
    }
    void circle(float x, float y, float radius, int segments = 0, float stroke = 1) const {
        list_->AddCircle(at(x, y), radius * size_, colour_, segments, stroke * stroke_);
    }
    void dot(float x, float y, float radius, ImU32 colour) const {
        list_->AddCircleFilled(at(x, y), radius * size_, colour);
    }
    void dot(float x, float y, float radius) const { dot(x, y, radius, colour_); }
    void arc(float x, float y, float radius, float from, float to, float stroke = 1) const {
        list_->PathArcTo(at(x, y), radius * size_, from, to);
        list_->PathStroke(colour_, 0, stroke * stroke_);
    }
    void triangle(ImVec2 a, ImVec2 b, ImVec2 c) const { list_->AddTriangleFilled(a, b, c, colour_); }
    void triangleOutline(ImVec2 a, ImVec2 b, ImVec2 c) const {
        list_->AddTriangle(a, b, c, colour_, stroke_);
    }

    void speaker() const {
        const ImVec2 points[] = {at(-0.44f, -0.12f), at(-0.26f, -0.12f), at(-0.04f, -0.32f),
                                 at(-0.04f, 0.32f),  at(-0.26f, 0.12f),  at(-0.44f, 0.12f)};
        list_->AddConvexPolyFilled(points, 6, colour_);
    }
    void polyline(const ImVec2* points, int count) const {
        list_->AddPolyline(points, count, colour_, 0, stroke_);
    }

private:
    ImDrawList* list_;
    ImVec2 centre_;
    float size_;
    ImU32 colour_;
    float stroke_;
};

void drawKeyboard(const Pen& pen) {
    pen.outline(-0.46f, -0.26f, 0.46f, 0.26f, 0.08f);
    constexpr float kKeyX[5][2] = {
        {-0.37f, -0.29f}, {-0.205f, -0.125f}, {-0.04f, 0.04f}, {0.125f, 0.205f}, {0.29f, 0.37f}};
    constexpr float kRowY[2][2] = {{-0.165f, -0.095f}, {-0.035f, 0.035f}};
    for (const auto& row : kRowY) {
        for (const auto& key : kKeyX) {
            pen.box(key[0], row[0], key[1], row[1]);
        }
    }
    pen.line(-0.2f, 0.14f, 0.2f, 0.14f);
}

void drawGear(const Pen& pen) {
    pen.circle(0, 0, 0.24f, 28, 1.2f);
    pen.circle(0, 0, 0.08f, 12);
    for (int tooth = 0; tooth < 8; ++tooth) {
        const float angle = static_cast<float>(tooth) * 0.78539816f;
        const float dx = std::cos(angle);
        const float dy = std::sin(angle);
        pen.line(0.30f * dx, 0.30f * dy, 0.43f * dx, 0.43f * dy, 1.7f);
    }
}

} // namespace

void drawIcon(ImDrawList* list, Icon which, ImVec2 centre, float size, ImU32 colour) {
    const Pen pen(list, centre, size, colour);
    switch (which) {
    case Icon::Display:
        pen.outline(-0.45f, -0.36f, 0.45f, 0.18f, 0.08f);
        pen.line(0, 0.18f, 0, 0.33f);
        pen.line(-0.2f, 0.35f, 0.2f, 0.35f);
        break;
    case Icon::Sound:
        pen.speaker();
        pen.arc(-0.04f, 0, 0.2f, -0.8f, 0.8f);
        pen.arc(-0.04f, 0, 0.36f, -0.8f, 0.8f);
        break;
    case Icon::Mute:
        pen.speaker();
        pen.line(0.12f, -0.14f, 0.4f, 0.14f);
        pen.line(0.12f, 0.14f, 0.4f, -0.14f);
        break;
    case Icon::Gamepad:
        pen.outline(-0.46f, -0.22f, 0.46f, 0.2f, 0.2f);
        pen.line(-0.3f, -0.01f, -0.12f, -0.01f);
        pen.line(-0.21f, -0.1f, -0.21f, 0.08f);
        pen.dot(0.16f, 0.04f, 0.055f);
        pen.dot(0.28f, -0.07f, 0.055f);
        break;
    case Icon::Sliders:
        pen.line(-0.42f, -0.26f, 0.42f, -0.26f);
        pen.dot(-0.14f, -0.26f, 0.09f);
        pen.line(-0.42f, 0, 0.42f, 0);
        pen.dot(0.2f, 0, 0.09f);
        pen.line(-0.42f, 0.26f, 0.42f, 0.26f);
        pen.dot(-0.02f, 0.26f, 0.09f);
        break;
    case Icon::Crown:
        pen.triangle(pen.at(-0.4f, 0.14f), pen.at(-0.42f, -0.26f), pen.at(-0.1f, 0.14f));
        pen.triangle(pen.at(-0.2f, 0.14f), pen.at(0, -0.36f), pen.at(0.2f, 0.14f));
        pen.triangle(pen.at(0.1f, 0.14f), pen.at(0.42f, -0.26f), pen.at(0.4f, 0.14f));
        pen.box(-0.4f, 0.08f, 0.4f, 0.3f, 0.04f);
        pen.dot(-0.42f, -0.28f, 0.065f);
        pen.dot(0, -0.38f, 0.065f);
        pen.dot(0.42f, -0.28f, 0.065f);
        pen.dot(0, 0.19f, 0.05f, packed(kJewelRed));
        break;
    case Icon::Camera:
        pen.outline(-0.44f, -0.2f, 0.44f, 0.3f, 0.08f);
        pen.box(-0.16f, -0.32f, 0.14f, -0.2f, 0.04f);
        pen.circle(0, 0.05f, 0.15f);
        break;
    case Icon::Pause:
        pen.box(-0.28f, -0.32f, -0.08f, 0.32f, 0.04f);
        pen.box(0.08f, -0.32f, 0.28f, 0.32f, 0.04f);
        break;
    case Icon::Play:
        pen.triangle(pen.at(-0.24f, -0.34f), pen.at(0.34f, 0), pen.at(-0.24f, 0.34f));
        break;
    case Icon::Keyboard:
        drawKeyboard(pen);
        break;
    case Icon::Info:
        pen.circle(0, 0, 0.4f);
        pen.dot(0, -0.17f, 0.05f);
        pen.line(0, -0.05f, 0, 0.22f);
        break;
    case Icon::Chart:
        pen.box(-0.38f, 0, -0.18f, 0.34f, 0.03f);
        pen.box(-0.1f, -0.3f, 0.1f, 0.34f, 0.03f);
        pen.box(0.18f, -0.12f, 0.38f, 0.34f, 0.03f);
        break;
    case Icon::Close:
        pen.line(-0.26f, -0.26f, 0.26f, 0.26f, 1.2f);
        pen.line(-0.26f, 0.26f, 0.26f, -0.26f, 1.2f);
        break;
    case Icon::Folder:
        pen.box(-0.44f, -0.3f, -0.08f, -0.14f, 0.05f);
        pen.outline(-0.44f, -0.2f, 0.44f, 0.3f, 0.06f);
        break;
    case Icon::ExternalLink:
        pen.outline(-0.38f, -0.26f, 0.24f, 0.36f, 0.05f);
        pen.line(-0.04f, 0.04f, 0.4f, -0.4f);
        pen.line(0.12f, -0.4f, 0.4f, -0.4f);
        pen.line(0.4f, -0.4f, 0.4f, -0.12f);
        break;
    case Icon::FastForward:
        pen.triangle(pen.at(-0.42f, -0.28f), pen.at(0, 0), pen.at(-0.42f, 0.28f));
        pen.triangle(pen.at(0, -0.28f), pen.at(0.42f, 0), pen.at(0, 0.28f));
        break;
    case Icon::Check:
        pen.line(-0.32f, 0.02f, -0.08f, 0.26f, 1.3f);
        pen.line(-0.08f, 0.26f, 0.34f, -0.24f, 1.3f);
        break;
    case Icon::Warning:
        pen.triangleOutline(pen.at(0, -0.4f), pen.at(0.42f, 0.34f), pen.at(-0.42f, 0.34f));
        pen.line(0, -0.12f, 0, 0.12f);
        pen.dot(0, 0.23f, 0.045f);
        break;
    case Icon::Refresh:
        pen.arc(0, 0, 0.32f, -2.6f, 2.1f);
        pen.triangle(pen.at(-0.42f, -0.36f), pen.at(-0.12f, -0.26f), pen.at(-0.36f, -0.06f));
        break;
    case Icon::Disc:
        pen.circle(0, 0, 0.42f, 40);
        pen.circle(0, 0, 0.11f, 16);
        pen.arc(0, 0, 0.27f, -2.5f, -1.4f, 0.8f);
        break;
    case Icon::Wrench:
        pen.line(-0.36f, 0.36f, 0.06f, -0.06f, 1.7f);
        pen.arc(0.17f, -0.17f, 0.2f, 0.4f, 5.1f, 1.3f);
        break;
    case Icon::Gear:
        drawGear(pen);
        break;
    case Icon::Copy: {
        pen.outline(-0.12f, -0.12f, 0.38f, 0.4f, 0.06f);
        const ImVec2 back[] = {pen.at(-0.12f, 0.14f), pen.at(-0.38f, 0.14f), pen.at(-0.38f, -0.38f),
                               pen.at(0.12f, -0.38f), pen.at(0.12f, -0.12f)};
        pen.polyline(back, 5);
        break;
    }
    default: // not an icon: draw nothing
        break;
    }
}

void icon(Icon which, float size, ImU32 colour) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    drawIcon(ImGui::GetWindowDrawList(), which, ImVec2(at.x + size / 2, at.y + size / 2), size, colour);
}

} // namespace vlm::ui
