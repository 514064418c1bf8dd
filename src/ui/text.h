#pragma once
// Text helpers shared by the launcher and the game.

#include <string_view>

namespace vlm::ui {

// Removes spaces, tabs, carriage returns and line feeds at both ends.
std::string_view trim(std::string_view text);

// strtod and strtoul (base 16) in the "C" locale whatever locale the process
// runs in, so a desktop that writes "1,5" cannot change how files read.
double strtodInC(const char* text, char** end);
unsigned long hexInC(const char* text);

} // namespace vlm::ui
