#pragma once
// Roboto Medium, compiled into the program at build time (resources/).

#include <cstddef>

namespace vlm::ui {

extern const unsigned char kUiFontData[];
extern const std::size_t kUiFontData_size;

} // namespace vlm::ui
