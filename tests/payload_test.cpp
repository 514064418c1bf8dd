#include "launcher/foundation/paths.h"
#include "launcher/payload/payload.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// A payload folder laid out as a release ships it; each test writes its own manifest.
class PayloadFolder : public testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "src" / "setup.py", "");
        writeFile(dir / "tools" / "python3", "");
        writeFile(dir / "tools" / "cmake" / "cmake", "");
        writeFile(dir / "tools" / "ninja" / "ninja", "");
        writeFile(dir / "tools" / "pkgconf", "");
        writeFile(dir / "tools" / "recompiler", "");
    }

    std::optional<Payload> load(const std::string& manifest) {
        writeFile(dir / "payload.json", manifest);
        return loadPayload(dir.path(), error);
    }

    static std::string manifestWith(const std::string& extraPaths, const std::string& cmake = "tools/cmake") {
        return R"({"version":"1.2.0","platform":"linux-x64","paths":{"source":"src","fetch":"fetch",)"
               R"("deps":"deps","python":"tools/python3","cmake":")" +
               cmake + R"(","ninja":"tools/ninja","pkgconf":"tools/pkgconf")" + extraPaths + "}}";
    }

    TempDir dir;
    std::string error;
};

TEST_F(PayloadFolder, UnusableManifestsSayWhy) {
    const std::string folder = pathUtf8(dir.path());
    const std::string missing = "There is no payload.json in " + folder + ".";
    const std::string incomplete = "The payload in " + folder + " is incomplete.";
    const std::pair<std::string, std::string> cases[] = {
        {"", missing},
        {"{", "expected a string at offset 1"},
        // Every path resolves to the folder itself, which holds no setup.py.
        {"{}", incomplete},
        {manifestWith("", "tools/cmake/cmake"), incomplete},
        {manifestWith("", "tools/absent"), incomplete},
        {R"({"paths":{"source":"tools","python":"tools/python3","cmake":"tools/cmake"}})", incomplete},
        {R"({"paths":{"source":"src","python":"tools/python4","cmake":"tools/cmake"}})", incomplete},
    };
    for (const auto& [manifest, message] : cases) {
        error.clear();
        EXPECT_FALSE(load(manifest)) << manifest;
        EXPECT_EQ(error, message) << manifest;
    }
    fs::remove(dir / "payload.json");
    EXPECT_FALSE(loadPayload(dir.path(), error));
    EXPECT_EQ(error, missing);
}

// A release that leaves its build tools to the player's system names them and
// no paths for them: complete without them, nothing of theirs on the search
// path or in CMake's arguments.
TEST_F(PayloadFolder, ToolsLeftToTheSystemHaveNoPaths) {
    const std::optional<Payload> payload =
        load(R"({"version":"2","paths":{"source":"src","python":"tools/python3","ninja":"tools/ninja"},)"
             R"("system":["Python","CMake","Ninja","pkgconf"]})");
    ASSERT_TRUE(payload) << error;
    EXPECT_EQ(payload->systemTools, (std::vector<std::string>{"Python", "CMake", "Ninja", "pkgconf"}));
    for (const fs::path& tool : {payload->python, payload->cmake, payload->ninja, payload->pkgconf}) {
        EXPECT_TRUE(tool.empty()) << tool;
    }
    EXPECT_TRUE(payloadEnvironment(*payload, "/w").paths.empty());
    EXPECT_TRUE(payloadEnvironment(*payload, "/w").removed.empty())
        << "the system's Python keeps its settings";
    EXPECT_EQ(
        payloadCMakeArgs(*payload, "/w"),
        (std::vector<std::string>{"-DCMAKE_PREFIX_PATH=/w/build/deps", "-DPKG_CONFIG_ARGN=--define-prefix",
                                  "-DCMAKE_IGNORE_PREFIX_PATH=/opt/homebrew;/usr/local",
                                  "-DCMAKE_IGNORE_PATH=/opt/homebrew/opt/llvm/bin;/usr/local/opt/llvm/bin"}));
}

// A path as a JSON string holds it: forward slashes, which Windows reads too.
std::string jsonPath(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return {text.begin(), text.end()};
}

TEST_F(PayloadFolder, CompleteManifestResolvesPathsAgainstTheFolder) {
    const TempDir elsewhere;
    writeFile(elsewhere / "python", "");
    const std::string absolutePython = jsonPath(elsewhere / "python");
    const std::optional<Payload> payload =
        load(R"({"version":"1.2.0","platform":"linux-x64","fetched":["a-src",7,"b-src"],)"
             R"("paths":{"source":"src","fetch":"fetch","deps":"deps","python":")" +
             absolutePython + R"(","cmake":"tools/cmake","ninja":"tools/ninja","pkgconf":"tools/pkgconf"}})");
    ASSERT_TRUE(payload) << error;
    EXPECT_EQ(payload->root, dir.path());
    EXPECT_EQ(payload->version, "1.2.0");
    EXPECT_EQ(payload->platform, "linux-x64");
    EXPECT_EQ(payload->source, dir / "src");
    EXPECT_EQ(payload->fetch, dir / "fetch");
    EXPECT_EQ(payload->deps, dir / "deps");
    EXPECT_EQ(payload->python, elsewhere / "python");
    EXPECT_EQ(payload->cmake, dir / "tools/cmake");
    EXPECT_EQ(payload->ninja, dir / "tools/ninja");
    EXPECT_EQ(payload->pkgconf, dir / "tools/pkgconf");
    EXPECT_TRUE(payload->recompiler.empty());
    EXPECT_TRUE(payload->versions.empty());
    EXPECT_EQ(payload->fetched, (std::vector<std::string>{"a-src", "", "b-src"}));
}

TEST_F(PayloadFolder, RecompilerOnlyWhenItIsAnExistingFile) {
    const std::pair<std::string, fs::path> cases[] = {
        {R"(,"recompiler":"tools/recompiler")", dir / "tools/recompiler"},
        {R"(,"recompiler":")" + jsonPath(dir / "tools/recompiler") + "\"", dir / "tools/recompiler"},
        {R"(,"recompiler":"tools/absent")", {}},
        {R"(,"recompiler":"tools")", {}},
        {R"(,"recompiler":"")", {}},
        {R"(,"recompiler":5)", {}},
    };
    for (const auto& [extra, recompiler] : cases) {
        const std::optional<Payload> payload = load(manifestWith(extra));
        ASSERT_TRUE(payload) << error;
        EXPECT_EQ(payload->recompiler, recompiler) << extra;
    }
}

TEST_F(PayloadFolder, VersionsAreStringsInToolOrder) {
    std::string manifest = manifestWith("");
    manifest.insert(
        1, R"("versions":{"FFmpeg":"7.1","CMake":"3.31.6","Ninja":1.12,"Python":null,"Clang":"19"},)");
    const std::optional<Payload> payload = load(manifest);
    ASSERT_TRUE(payload) << error;
    using Versions = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(payload->versions, (Versions{{"CMake", "3.31.6"}, {"FFmpeg", "7.1"}}));
}

TEST(PayloadTools, CMakeArgumentsPointIntoTheUnpackedSource) {
    Payload payload;
    payload.python = "/p/python/bin/python3";
    payload.ninja = "/p/ninja";
    payload.pkgconf = "/p/bin/pkgconf";
    payload.fetched = {"lib-src", "x", "-src", "a-src", "lib", "Sdl_Image-src"};
    const fs::path repo = "/w/Velmora-source";
    const std::vector<std::string> expected = {
        "-DCMAKE_PREFIX_PATH=/w/Velmora-source/build/deps",
        "-DCMAKE_MAKE_PROGRAM=/p/ninja/ninja",
        "-DPKG_CONFIG_EXECUTABLE=/p/bin/pkgconf",
        "-DPKG_CONFIG_ARGN=--define-prefix",
        "-DPython3_EXECUTABLE=/p/python/bin/python3",
        "-DCMAKE_IGNORE_PREFIX_PATH=/opt/homebrew;/usr/local",
        "-DCMAKE_IGNORE_PATH=/opt/homebrew/opt/llvm/bin;/usr/local/opt/llvm/bin",
        "-DFETCHCONTENT_SOURCE_DIR_LIB=/w/Velmora-source/build/fetch/lib-src",
        "-DFETCHCONTENT_SOURCE_DIR_A=/w/Velmora-source/build/fetch/a-src",
        "-DFETCHCONTENT_SOURCE_DIR_SDL_IMAGE=/w/Velmora-source/build/fetch/Sdl_Image-src",
    };
    EXPECT_EQ(payloadCMakeArgs(payload, repo), expected);
}

TEST(PayloadTools, EnvironmentPutsTheToolFoldersFirst) {
    Payload payload;
    payload.python = "/p/python/bin/python3";
    payload.cmake = "/p/cmake/bin";
    payload.ninja = "/p/ninja";
    payload.pkgconf = "/p/pkgconf/bin/pkgconf";
    const ChildEnvironment environment = payloadEnvironment(payload, unpackedSource("/w"));
    EXPECT_EQ(environment.paths,
              (std::vector<std::string>{"/p/python/bin", "/p/cmake/bin", "/p/ninja", "/p/pkgconf/bin"}));
    using Variables = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(environment.variables,
              (Variables{{"PKG_CONFIG_PATH", pathUtf8(utf8Path("/w") / "Velmora-source" / "build" / "deps" /
                                                      "lib" / "pkgconfig")}}));
    // The release's Python ignores the settings of the player's own Pythons.
    EXPECT_EQ(environment.removed,
              (std::vector<std::string>{"PYTHONHOME", "PYTHONPATH", "PYTHONSTARTUP", "PYTHONUSERBASE"}));
}

} // namespace
} // namespace vlm::launcher
