#pragma once
// Shared by the tests: temporary folders, whole-file reads and writes, the peer
// data folder, and running a program with its output captured.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlm::test {

// A fresh folder below the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return root / relative; }

private:
    std::filesystem::path root;
};

// Creates parent folders as needed.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);
// Writes an executable shell script with `body` after its "#!/bin/sh" line.
void writeScript(const std::filesystem::path& path, const std::string& body);

// ../shared/peer/<name> beside the clone, or nothing when it is absent.
std::optional<std::filesystem::path> peerDir(const std::string& name);

std::filesystem::path launcherExe();
std::filesystem::path fixturesDir();

struct ProgramResult {
    int exitCode = -1; // -1: did not exit normally
    std::string out;
    std::string err;
};

// Runs `args` (program first, searched on PATH) with standard input closed,
// in `workingDir` when given, with `setEnv` ("NAME=value") added to the environment.
ProgramResult runProgram(const std::vector<std::string>& args, const std::filesystem::path& workingDir = {},
                         const std::vector<std::string>& setEnv = {});

// Lines of a text split at line feeds, without empty last line.
std::vector<std::string> splitLines(const std::string& text);

} // namespace vlm::test
