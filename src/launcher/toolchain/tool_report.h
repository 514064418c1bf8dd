#pragma once
// What a tool check found, row by row, and what the launcher offers to install:
// the values the tool check fills, the install offers complete and the Tools page shows.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vlm::launcher {

// An install the launcher can run itself, behind a button.
struct InstallAction {
    std::string label;
    std::string note; // what will happen, shown with the button
    std::vector<std::string> argv;
    // The command only opens an outside installer and returns; the window then
    // polls the tools until the compiler shows up.
    bool waitsForInstaller = false;
};

// One row of the report.
struct ToolCheck {
    // Every member has an initializer, so rows can name only the fields they set.
    std::string name{};
    std::string purpose{};
    bool found = false;
    std::string version{}; // digits and dots, or the whole answer line when it holds none
    std::string problem{}; // why the tool is not good enough; empty when it is
    bool optional = false;
    bool included = false; // the release brings it

    // Found, and good enough.
    bool passes() const { return found && problem.empty(); }
};

// The name of the Linux row for the window system's headers.
inline constexpr const char* kWindowHeadersName = "Window headers";

// The result of one check, with the offer for what is missing.
struct ToolReport {
    std::vector<ToolCheck> checks;
    std::string command; // to paste into a terminal; empty if none is offered
    std::string hint;
    std::optional<InstallAction> install;

    // Every row that is not optional is found and has no problem.
    bool ready() const {
        return std::all_of(checks.begin(), checks.end(),
                           [](const ToolCheck& check) { return check.optional || check.passes(); });
    }
};

} // namespace vlm::launcher
