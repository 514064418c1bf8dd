#include "launcher/foundation/source_tree.h"
#include "launcher/shell/startup.h"
#include "launcher_version.h"
#include "support/test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <random>
#include <string_view>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using vlm::test::launcherExe;
using vlm::test::ProgramResult;
using vlm::test::runProgram;
using vlm::test::TempDir;
using vlm::test::writeFile;

std::optional<CommandLine> parse(std::vector<const char*> args, int& exitCode) {
    args.insert(args.begin(), "vlm-launcher");
    exitCode = -1;
    return parseCommandLine(static_cast<int>(args.size()), args.data(), exitCode);
}

TEST(CommandLineTest, ReadsEveryOption) {
    int code = 0;
    const auto line = parse({"--repo", "r", "--disc", "d.iso", "--workspace", "w", "--jobs", "12x", "--build",
                             "--snapshot", "s", "--preview", "p", "--smoke"},
                            code);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->repo, "r");
    EXPECT_EQ(line->disc, "d.iso");
    EXPECT_EQ(line->workspace, "w");
    EXPECT_EQ(line->jobs, 12);
    EXPECT_TRUE(line->build);
    EXPECT_EQ(line->snapshot, "s");
    EXPECT_EQ(line->preview, "p");
    EXPECT_TRUE(line->smoke);
}

TEST(CommandLineTest, ValuesAndRepeats) {
    int code = 0;
    // A value is the next argument whatever it looks like; a repeat replaces.
    auto line = parse({"--jobs", "--build", "--disc", "a", "--disc", "b", "--smoke", "--smoke"}, code);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->jobs, 0);
    EXPECT_FALSE(line->build);
    EXPECT_EQ(line->disc, "b");
    EXPECT_TRUE(line->smoke);

    line = parse({}, code);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->jobs, 0);
    EXPECT_TRUE(line->repo.empty());
}

TEST(CommandLineTest, UnknownOptionsStopParsing) {
    const std::pair<std::vector<const char*>, int> cases[] = {
        {{"--help"}, 0},
        {{"--build", "--help", "--nonsense"}, 0},
        {{"--helpx"}, 2},
        {{"--HELP"}, 2},
        {{"--jobs"}, 2},
        {{"--disc"}, 2},
        {{"--build", "--snapshot"}, 2},
        {{"-b"}, 2},
        {{""}, 2},
        {{"build"}, 2},
        {{"--repository", "x"}, 2},
    };
    for (const auto& [args, expected] : cases) {
        int code = -1;
        EXPECT_FALSE(parse(args, code)) << args.front();
        EXPECT_EQ(code, expected) << args.front();
    }
}

// What the command line rules give for an argument list: the code of the
// first argument that is not an option (or lacks its value), or the last
// --disc value and whether --build came.
struct Reading {
    std::optional<int> failure;
    std::string disc;
    bool build = false;
};

Reading readByTheRules(const std::vector<const char*>& args) {
    const std::string_view valued[] = {"--repo",     "--disc",    "--workspace",
                                       "--snapshot", "--preview", "--jobs"};
    Reading reading;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view argument = args[i];
        if (argument == "--build" || argument == "--smoke") {
            reading.build = reading.build || argument == "--build";
        } else if (std::find(std::begin(valued), std::end(valued), argument) != std::end(valued) &&
                   i + 1 < args.size()) {
            if (argument == "--disc") {
                reading.disc = args[i + 1];
            }
            ++i;
        } else {
            reading.failure = argument == "--help" ? 0 : 2;
            return reading;
        }
    }
    return reading;
}

TEST(CommandLineTest, AnyArgumentListParsesOrFails) {
    const char* pieces[] = {"--repo", "--disc",    "--jobs",     "--build",     "--smoke",
                            "--help", "--preview", "--snapshot", "--workspace", "x",
                            "",       "-",         "--",         "--jobs=3",    "\xff"};
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::vector<const char*> args;
        const int count = static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            args.push_back(pieces[random() % std::size(pieces)]);
        }
        const Reading expected = readByTheRules(args);
        int code = -1;
        const std::optional<CommandLine> line = parse(args, code);
        ASSERT_EQ(!line, expected.failure.has_value()) << testing::PrintToString(args);
        if (line) {
            EXPECT_EQ(line->disc, expected.disc);
            EXPECT_EQ(line->build, expected.build);
        } else {
            EXPECT_EQ(code, *expected.failure) << testing::PrintToString(args);
        }
    }
}

// A source tree is two regular files; anything else at those paths is not.
TEST(SourceTreeTest, MarkerNeedsBothRegularFiles) {
    TempDir dir;
    EXPECT_FALSE(isRepo(dir.path()));
    writeFile(dir / "setup.py", "");
    EXPECT_FALSE(isRepo(dir.path()));
    fs::create_directories(dir / "config" / "SLUS_990.17" / "hashes.json");
    EXPECT_FALSE(isRepo(dir.path()));
    fs::remove(dir / "config" / "SLUS_990.17" / "hashes.json");
    writeFile(dir / "config" / "SLUS_990.17" / "hashes.json", "{}");
    EXPECT_TRUE(isRepo(dir.path()));
}

TEST(SourceTreeTest, SearchWalksUpAtMostEightFolders) {
    TempDir dir;
    vlm::test::writeSourceTree(dir / "tree");
    fs::path deep = dir / "tree";
    std::vector<fs::path> levels{deep};
    for (int i = 1; i <= 8; ++i) {
        deep /= "d" + std::to_string(i);
        levels.push_back(deep);
    }
    fs::create_directories(deep);
    const fs::path tree = fs::weakly_canonical(dir / "tree");
    EXPECT_EQ(findRepo("", {levels[0]}), tree);
    EXPECT_EQ(findRepo("", {levels[7]}), tree);
    EXPECT_EQ(findRepo("", {levels[8]}), std::nullopt);
    // Each start gets its own walk; an empty start is passed over.
    EXPECT_EQ(findRepo("", {fs::path(), levels[8], levels[3]}), tree);
    // A hint is taken as given, without a search.
    EXPECT_EQ(findRepo((dir / "tree").string(), {}), dir / "tree");
    EXPECT_EQ(findRepo(levels[1].string(), {levels[1]}), std::nullopt);
}

// The built program, end to end.
class LauncherProgram : public ::testing::Test {
protected:
    LauncherProgram() {
        vlm::test::writeSourceTree(dir / "tree");
        fs::create_directories(dir / "outside");
    }

    ProgramResult run(std::vector<std::string> args, const fs::path& cwd, fs::path exe = launcherExe()) {
        args.insert(args.begin(), exe.string());
        return runProgram(args, cwd);
    }

    TempDir dir;
};

const std::string kUsageText = "usage: vlm-launcher [--repo DIR] [--disc ISO] [--workspace DIR] [--jobs N]\n"
                               "                    [--build | --snapshot DIR | --preview DIR | --smoke]\n";

TEST_F(LauncherProgram, ExitCodesAndMessages) {
    struct Case {
        std::vector<std::string> args;
        const char* cwd;
        int code;
        std::string err;
    };
    const std::string noTree = "not inside a Velmora source tree; pass --repo\n";
    const Case cases[] = {
        {{"--help"}, "outside", 0, kUsageText + "vlm-launcher " + kLauncherVersion + "\n"},
        {{"--frobnicate"}, "outside", 2, kUsageText},
        {{"--build", "--jobs"}, "outside", 2, kUsageText},
        {{"--build"}, "outside", 2, noTree},
        {{"--build"}, "tree", 2, "--build needs --disc\n"},
        {{"--build", "--disc", ""}, "tree", 2, "--build needs --disc\n"},
        {{"--build", "--repo", (dir / "outside").string(), "--disc", "x.iso"},
         "tree",
         2,
         "not inside a Velmora source tree: " + (dir / "outside").string() +
             " has no setup.py and config/SLUS_990.17/hashes.json\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult result = run(c.args, dir / c.cwd);
        EXPECT_EQ(result.exitCode, c.code) << c.args.front();
        EXPECT_EQ(result.err, c.err) << c.args.front();
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(LauncherProgram, JobsSwallowsBuildSoTheWindowRoadRuns) {
    // SDL's dummy video driver offers no GPU: the window road gives up at once, display or not.
    const std::vector<std::string> noGpu = {"SDL_VIDEO_DRIVER=dummy"};
    const ProgramResult result =
        runProgram({launcherExe().string(), "--jobs", "--build"}, dir / "tree", noGpu);
    EXPECT_NE(result.err.find("no window or GPU: "), std::string::npos) << result.err;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(runProgram({launcherExe().string(), "--smoke"}, dir / "tree", noGpu).exitCode, 77);
}

TEST_F(LauncherProgram, RepoNeedsTheHashFileAndIsNotSearchedUpward) {
    fs::create_directories(dir / "tree" / "sub" / "config");
    writeFile(dir / "tree" / "sub" / "setup.py", "");
    const ProgramResult result = run({"--build", "--repo", (dir / "tree" / "sub").string()}, dir / "tree");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "not inside a Velmora source tree: " + (dir / "tree" / "sub").string() +
                              " has no config/SLUS_990.17/hashes.json\n");
}

TEST_F(LauncherProgram, FindsTheTreeAboveTheProgramItself) {
    const fs::path near = dir / "tree" / "a" / "b" / "c";
    const fs::path far = dir / "tree" / "1" / "2" / "3" / "4" / "5" / "6" / "7" / "8";
    for (const fs::path& folder : {near, far}) {
        fs::create_directories(folder);
        fs::copy_file(launcherExe(), folder / "vlm-launcher");
    }
    EXPECT_EQ(run({"--build"}, dir / "outside", near / "vlm-launcher").err, "--build needs --disc\n");
    EXPECT_EQ(run({"--build"}, dir / "outside", far / "vlm-launcher").err,
              "not inside a Velmora source tree; pass --repo\n");
    EXPECT_EQ(run({"--build"}, near).err, "--build needs --disc\n");
    EXPECT_EQ(run({"--build"}, far).err, "not inside a Velmora source tree; pass --repo\n");
}

} // namespace
} // namespace vlm::launcher
