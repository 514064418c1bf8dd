#pragma once
// Small drawing pieces that several pages share: the spinner, status badges,
// lines led by an icon and the width of an icon button.

#include "ui/icons.h"

#include <imgui.h>
#include <string>

namespace vlm::launcher {

// The turning gold arc that says work is under way, around `centre`.
void spinnerArc(ImDrawList* list, ImVec2 centre, float radius, double now);

// The spinner as a layout item with `text` beside it, centred on it.
void spinner(double now, const char* text);

// A filled circle with an icon in it: the marks of the stage rows and the tool table.
void badge(ImDrawList* list, ImVec2 centre, float radius, ImU32 fill, ui::Icon which, float iconSize,
           ImU32 colour);

// `text` wrapped at the window's edge, in `colour`.
void wrappedText(const char* text, ImU32 colour);

// An icon as a layout item and, on the same line after `spacing` font sizes
// (negative: the style's spacing), `text` in the same colour, wrapped at the
// window's edge when `wrap` is set.
void iconLine(ui::Icon which, float iconSize, float spacing, ImU32 colour, const char* text,
              bool wrap = true);

// A failure led by a warning sign, in red; nothing when `text` is empty.
void problemLine(const std::string& text);
// Its warning sign's size and the space after it, in font sizes.
inline constexpr float kProblemIcon = 1.2f;
inline constexpr float kProblemSpacing = 0.5f;

// How long a copy button reads "Copied".
inline constexpr double kCopiedSeconds = 2;

// A button that puts something on the clipboard: it reads "Copied" with a
// check mark for kCopiedSeconds after `copiedAt`, else `label`. True when pressed.
bool copyButton(const char* label, double now, double copiedAt);

// Gives the keyboard and gamepad focus to the item just drawn when `asked`,
// and clears `asked` once the item has it.
void takeFocusIfAsked(bool& asked);
// At the end of a frame: sets `asked` when the item that had the focus was not
// drawn (a field that closed, a button that went), so the page's main action
// takes the focus rather than no item at all.
void askFocusIfItWent(bool& asked);

// The width ui::iconButton gives `label`.
float iconButtonWidth(const char* label);

} // namespace vlm::launcher
