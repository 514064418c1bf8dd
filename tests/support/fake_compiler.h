#pragma once
// Makes this platform's C++ compiler check ask a stand-in doing `script`: c++ in
// `bin` (with xcode-select on macOS), or vswhere below a Program Files of the
// test's own on Windows, for as long as the object lives.

#include "launcher/foundation/paths.h"
#include "support/scoped_variable.h"
#include "support/test_support.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vlm::test {

class FakeCompiler {
public:
    FakeCompiler(const std::filesystem::path& bin, const std::string& script) {
#ifdef _WIN32
        const std::filesystem::path programFiles = bin / "Program Files (x86)";
        writeFakeTool(programFiles / "Microsoft Visual Studio" / "Installer" / "vswhere", script);
        writeFile(programFiles / "Windows Kits" / "10" / "Include" / "10.0.22621.0" / "um" / "Windows.h", "");
        variable.emplace("ProgramFiles(x86)", launcher::pathUtf8(programFiles));
#else
        writeFakeTool(bin / "c++", script);
#ifdef __APPLE__
        writeFakeTool(bin / "xcode-select", "print /Library/Developer/CommandLineTools");
#endif
#endif
    }

private:
    std::optional<ScopedVariable> variable;
};

} // namespace vlm::test
