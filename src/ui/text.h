#pragma once
// Text helpers shared by the launcher and the game.

#include <string_view>

namespace vlm::ui {

// Removes spaces, tabs, carriage returns and line feeds at both ends.
std::string_view trim(std::string_view text);

} // namespace vlm::ui
