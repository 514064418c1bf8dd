#include "ui/widgets.h"

#include <cstdarg>

namespace vlm::ui {

bool segmented(const char*, int*, const char* const*, int, const bool*) {
    return false;
}
void sectionHeader(const char* title) {
    ImGui::TextUnformatted(title);
}
bool beginSettings(const char* id) {
    return ImGui::BeginTable(id, 2);
}
void settingRow(const char* label, const char*, const char*) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(label);
    ImGui::TableNextColumn();
}
void endSettings() {
    ImGui::EndTable();
}
void chip(const char* text, ImU32) {
    ImGui::TextUnformatted(text);
}
bool navItem(const char* label, Icon, bool) {
    return ImGui::Button(label);
}
bool iconButton(const char* label, Icon, bool) {
    return ImGui::Button(label);
}
bool toggle(const char* label, bool* value) {
    return ImGui::Checkbox(label, value);
}
bool menuItem(const char* label, const char* shortcut, bool selected, bool enabled) {
    return ImGui::MenuItem(label, shortcut, selected, enabled);
}
bool beginSubmenu(const char* label) {
    return ImGui::BeginMenu(label);
}
void keycap(const char* name) {
    ImGui::TextUnformatted(name);
}
void mutedText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ImGui::TextDisabledV(format, args);
    va_end(args);
}

} // namespace vlm::ui
