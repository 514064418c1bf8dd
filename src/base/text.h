#pragma once
// Text helpers shared by the launcher and the game, and the reading of a whole
// small text file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vlm::base {

// Removes spaces, tabs, carriage returns and line feeds at both ends.
std::string_view trim(std::string_view text);

// The text without any carriage return or line feed.
std::string withoutLineBreaks(std::string text);

// ASCII letters made upper-case; every other byte stays.
char upperAscii(char c);
std::string upperAscii(std::string_view text);
bool equalIgnoringCase(std::string_view a, std::string_view b);

// The file's bytes; nothing when it cannot be opened or read, or is no regular
// file (a pipe or a device is refused at once, never waited on).
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// strtod and strtoul (base 16) in the "C" locale whatever locale the process
// runs in, so a desktop that writes "1,5" cannot change how files read; numbers
// read alike on every platform.
double strtodInC(const char* text, char** end);
// The same over [text, last), looking at no byte from `last` on: a reader of a
// long text pays for the number only, not for measuring the rest.
double strtodInC(const char* text, const char* last, char** end);
unsigned long hexInC(const char* text);

// A name (a path, a key, an entry) as a message shows it: a line break, a tab
// and every other control character written as "\n", "\t", "\r" or "\x1b",
// and a double quote as "\"", so no name splits a message's line or ends its
// quotes. Other bytes, UTF-8 and backslashes included, stay as they are.
std::string shownName(std::string_view name);
// The same for a path, in UTF-8.
std::string shownPath(const std::filesystem::path& path);

} // namespace vlm::base
