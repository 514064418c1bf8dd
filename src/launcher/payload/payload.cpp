#include "launcher/payload/payload.h"

#include "base/text.h"
#include "launcher/foundation/file_text.h"
#include "launcher/foundation/homebrew.h"
#include "launcher/foundation/json.h"
#include "launcher/foundation/paths.h"

#include <SDL3/SDL.h>
#include <algorithm>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

// An empty text means the payload folder itself; an absolute one replaces it.
fs::path resolve(const fs::path& folder, const std::string& text) {
    return text.empty() ? folder : folder / utf8Path(text);
}

// CMake wants forward slashes on every platform.
std::string cmakePath(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// A tool left to the system has no path to test.
bool isComplete(const Payload& payload) {
    std::error_code ignored;
    return isRegularFile(payload.source / "setup.py") &&
           (payload.python.empty() || pathExists(payload.python)) &&
           (payload.cmake.empty() || fs::is_directory(payload.cmake, ignored));
}

constexpr std::array<const char*, 4> kForeignPythonVariables = {"PYTHONHOME", "PYTHONPATH", "PYTHONSTARTUP",
                                                                "PYTHONUSERBASE"};

} // namespace

std::optional<Payload> loadPayload(const fs::path& folder, std::string& error) {
    const std::string bytes = readText(folder / "payload.json");
    if (bytes.empty()) {
        error = "There is no payload.json in " + base::shownPath(folder) + ".";
        return std::nullopt;
    }
    JsonValue manifest;
    if (!parseJson(bytes, manifest, error)) {
        return std::nullopt;
    }

    Payload payload;
    payload.root = folder;
    payload.version = manifest["version"].text;
    payload.platform = manifest["platform"].text;
    const JsonValue& paths = manifest["paths"];
    payload.source = resolve(folder, paths["source"].text);
    payload.fetch = resolve(folder, paths["fetch"].text);
    payload.deps = resolve(folder, paths["deps"].text);
    for (const JsonValue& name : manifest["system"].items) {
        payload.systemTools.push_back(name.text);
    }
    const auto tool = [&](const char* name, const char* key) {
        const bool fromSystem = std::ranges::find(payload.systemTools, name) != payload.systemTools.end();
        return fromSystem ? fs::path() : resolve(folder, paths[key].text);
    };
    payload.python = tool("Python", "python");
    payload.cmake = tool("CMake", "cmake");
    payload.ninja = tool("Ninja", "ninja");
    payload.pkgconf = tool("pkgconf", "pkgconf");
    if (const std::string& recompiler = paths["recompiler"].text; !recompiler.empty()) {
        if (fs::path resolved = resolve(folder, recompiler); isRegularFile(resolved)) {
            payload.recompiler = std::move(resolved);
        }
    }
    for (const char* tool : kToolOrder) {
        if (const JsonValue& version = manifest["versions"][tool]; version.kind == JsonValue::Kind::String) {
            payload.versions.emplace_back(tool, version.text);
        }
    }
    for (const JsonValue& name : manifest["fetched"].items) {
        payload.fetched.push_back(name.text);
    }

    if (!isComplete(payload)) {
        error = "The payload in " + base::shownPath(folder) + " is incomplete.";
        return std::nullopt;
    }
    return payload;
}

std::optional<Payload> findPayload(std::string& problem) {
    problem.clear();
    const char* base = SDL_GetBasePath();
    if (base == nullptr) {
        return std::nullopt;
    }
    const fs::path folder = utf8Path(base) / "payload";
    std::string error;
    std::optional<Payload> payload = loadPayload(folder, error);
    // A build folder holds a "payload" folder of its own, without a manifest.
    if (!payload && pathExists(folder / "payload.json")) {
        if (error.ends_with('.')) {
            error.pop_back();
        }
        problem =
            "The release's payload/payload.json cannot be read: " + error + "; unpack the release again.";
    }
    return payload;
}

fs::path unpackedSource(const fs::path& workspace) {
    return workspace / "Velmora-source";
}

ChildEnvironment payloadEnvironment(const Payload& payload, const fs::path& repo) {
    ChildEnvironment environment;
    for (const fs::path& folder :
         {payload.python.parent_path(), payload.cmake, payload.ninja, payload.pkgconf.parent_path()}) {
        if (!folder.empty()) { // a tool of the system's own search path
            environment.paths.push_back(pathUtf8(folder));
        }
    }
    environment.variables = {{"PKG_CONFIG_PATH", pathUtf8(repo / "build" / "deps" / "lib" / "pkgconfig")}};
    // A conda or pyenv user's settings point the release's own Python at
    // another Python's library, and it dies before running a line.
    if (!payload.python.empty()) {
        environment.removed.assign(kForeignPythonVariables.begin(), kForeignPythonVariables.end());
    }
    return environment;
}

ChildEnvironment launcherEnvironment(const Payload* payload, const fs::path& repo) {
    if (payload != nullptr) {
        return payloadEnvironment(*payload, repo);
    }
    return {extraToolDirs(), {}};
}

std::vector<std::string> payloadCMakeArgs(const Payload& payload, const fs::path& repo) {
    std::vector<std::string> args = {"-DCMAKE_PREFIX_PATH=" + cmakePath(repo / "build" / "deps")};
    // CMake finds a tool that the system brings by itself.
    if (!payload.ninja.empty()) {
        args.push_back("-DCMAKE_MAKE_PROGRAM=" + cmakePath(payload.ninja / "ninja"));
    }
    if (!payload.pkgconf.empty()) {
        args.push_back("-DPKG_CONFIG_EXECUTABLE=" + cmakePath(payload.pkgconf));
    }
    args.emplace_back("-DPKG_CONFIG_ARGN=--define-prefix");
    if (!payload.python.empty()) {
        args.push_back("-DPython3_EXECUTABLE=" + cmakePath(payload.python));
    }
    args.push_back(std::string("-DCMAKE_IGNORE_PREFIX_PATH=") + kHomebrewHomes[0] + ";" + kHomebrewHomes[1]);
    args.push_back("-DCMAKE_IGNORE_PATH=" + homebrewLlvmFolders()[0] + ";" + homebrewLlvmFolders()[1]);
    // FetchContent looks for FETCHCONTENT_SOURCE_DIR_<NAME> of each "<name>-src" folder.
    constexpr std::string_view kSuffix = "-src";
    for (const std::string& entry : payload.fetched) {
        if (entry.size() > kSuffix.size() && entry.ends_with(kSuffix)) {
            args.push_back("-DFETCHCONTENT_SOURCE_DIR_" +
                           base::upperAscii(entry.substr(0, entry.size() - kSuffix.size())) + "=" +
                           cmakePath(repo / "build" / "fetch" / utf8Path(entry)));
        }
    }
    return args;
}

} // namespace vlm::launcher
