#pragma once
// The kit's widgets: free functions called every frame, results as return
// values, state held by the caller. Sizes follow the font size, so the scale
// given to applyStyle scales them all.

#include "ui/icons.h"

#include <imgui.h>

namespace vlm::ui {

// A row of equal segments filling the available width. `enabled` may be null
// (all enabled). True on the frame the user picks a different segment, which
// is then stored in *selected; clicking the selected one reports nothing.
bool segmented(const char* id, int* selected, const char* const* labels, int count,
               const bool* enabled = nullptr);

// An upper-case gold title with a faint rule to the right edge.
void sectionHeader(const char* title);

// A two-column table: labels on the left, controls on the right. Only when it
// returns true are rows added and endSettings called.
bool beginSettings(const char* id);
// Starts a row: label, optional chip beside it, optional description below.
// Leaves the cursor in the value column with the next item filling it.
void settingRow(const char* label, const char* description = nullptr, const char* chipText = nullptr);
void endSettings();

// A pill-shaped status label in `colour` (its alpha scales the whole pill);
// moves to the next line when the current one has no room.
void chip(const char* text, ImU32 colour);

// One sidebar row: icon and label, the selection cursor when selected. True
// when clicked or activated by keyboard or gamepad.
bool navItem(const char* label, Icon which, bool selected);

// A button with an icon before its label; `primary` makes it gold. True when
// pressed. As in Dear ImGui, what follows "##" is not shown and what follows
// "###" alone names the button, so it keeps its identity (and the focus)
// while its label changes.
bool iconButton(const char* label, Icon which, bool primary);

// Widgets of the game's menus.

// A switch that flips *value when clicked (true then). `label` is only its id.
bool toggle(const char* label, bool* value);

// ImGui::MenuItem with the selection cursor beside the hovered or focused item.
bool menuItem(const char* label, const char* shortcut = nullptr, bool selected = false, bool enabled = true);

// ImGui::BeginMenu with the same cursor; call ImGui::EndMenu only when true.
bool beginSubmenu(const char* label);

// A key cap showing `name`, for key bindings.
void keycap(const char* name);

// Formatted text in the style's disabled colour.
void mutedText(const char* format, ...) IM_FMTARGS(1);

} // namespace vlm::ui
