#pragma once
// The file:// address of a folder, for asking the system's file browser to open it.

#include <string>
#include <string_view>

namespace vlm::launcher {

// `path` is UTF-8 text. Backslashes become "/", a path that does not start with
// "/" gets one ("C:/Games" -> "/C:/Games"), and every byte but ASCII letters,
// digits and "-._~/:" is percent-encoded, so spaces, "#" and "%" in a folder's
// name reach the file browser as part of the name.
std::string fileUrl(std::string_view path);

} // namespace vlm::launcher
