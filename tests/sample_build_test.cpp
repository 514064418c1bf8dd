// vlm-launcher --build on the sample source tree, end to end: real CMake, Ninja,
// Python and compilers, in checkout and release mode. A full build takes a while,
// so each test prepares one work folder and builds the sample in it at most once;
// its later steps run on what the earlier ones built.

#include "launcher/foundation/paths.h"
#include "launcher/foundation/text_format.h"
#include "launcher/pipeline/compile_plan.h"
#include "launcher/pipeline/pipeline.h"
#include "launcher/stages/build_stages.h"
#include "launcher/stages/disc_stages.h"
#include "support/test_support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::splitLines;
using test::writeFile;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Like `touch`: the file now looks edited.
void touch(const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now());
}

// What one run of vlm-launcher --build printed.
struct LauncherRun {
    int exitCode = -1;
    std::string out;

    // The last line printed about `stage`, after "[launcher] <title>: " and
    // without the " in N s" of a finished stage; empty when it was never printed.
    std::string stage(Stage which) const {
        const std::string prefix = std::string("[launcher] ") + stageTitle(which) + ": ";
        std::string last;
        for (const std::string& line : splitLines(out)) {
            if (line.starts_with(prefix)) {
                last = line.substr(prefix.size());
            }
        }
        const std::size_t in = last.rfind(" in ");
        if (in != std::string::npos && last.ends_with(" s") &&
            std::all_of(last.begin() + static_cast<std::ptrdiff_t>(in + 4), last.end() - 2,
                        [](char c) { return c >= '0' && c <= '9'; })) {
            last.resize(in);
        }
        return last;
    }
};

LauncherRun runLauncher(const std::vector<std::string>& args, const std::vector<std::string>& setEnv) {
    const test::ProgramResult result = test::runProgram(args, {}, setEnv);
    return {result.exitCode, result.out + result.err};
}

// The game's configure finds SDL3 where this build found it, as well as through
// whatever CMAKE_PREFIX_PATH the tests run with.
std::vector<std::string> sdlEnvironment() {
    const std::string dir = VLM_SDL3_DIR;
    return dir.empty() ? std::vector<std::string>{} : std::vector<std::string>{"SDL3_DIR=" + dir};
}

// A stage's expected text: exactly this, or this followed by ", " and a detail
// that the test does not pin down.
struct StageText {
    Stage stage;
    std::string text;
};

void expectStages(const LauncherRun& run, const std::vector<StageText>& expected) {
    for (const StageText& e : expected) {
        const std::string actual = run.stage(e.stage);
        EXPECT_TRUE(actual == e.text || actual.starts_with(e.text + ", "))
            << stageTitle(e.stage) << ": \"" << actual << "\", expected \"" << e.text << "\"\n"
            << run.out;
    }
}

// Stage lines come in stage order, and nothing follows the last line.
void expectOrderedEndingWith(const LauncherRun& run, const std::string& lastLine) {
    const std::vector<std::string> lines = splitLines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), lastLine) << run.out;
    std::size_t reached = 0;
    for (const std::string& line : lines) {
        for (std::size_t s = 0; s < kStageCount; ++s) {
            if (line.starts_with(std::string("[launcher] ") + stageTitle(kStages[s]) + ": ")) {
                EXPECT_GE(s, reached) << line << "\n" << run.out;
                reached = std::max(reached, s);
            }
        }
    }
}

std::size_t countFiles(const fs::path& dir, const std::string& extension, bool recursive) {
    std::size_t count = 0;
    std::error_code error;
    const auto counted = [&](const fs::directory_entry& entry) {
        count += entry.path().extension() == extension ? 1 : 0;
    };
    if (recursive) {
        std::for_each(fs::recursive_directory_iterator(dir, error), fs::recursive_directory_iterator(),
                      counted);
    } else {
        std::for_each(fs::directory_iterator(dir, error), fs::directory_iterator(), counted);
    }
    return count;
}

// What the Translate stage says after translating `repo`'s game.
std::string translated(const fs::path& repo) {
    return "done, " + thousands(countFiles(repo / "build/generated/SLUS_990.17", ".cpp", false)) + " files";
}

// The largest edge total that Ninja printed while compiling the game.
std::uint64_t compileEdges(const fs::path& launcherLog) {
    std::uint64_t edges = 0;
    bool inCompile = false;
    for (const std::string& line : splitLines(readFile(launcherLog))) {
        if (line.starts_with("== ")) {
            inCompile = line == std::string("== ") + stageTitle(Stage::Compile);
        }
        std::uint64_t done = 0;
        std::uint64_t total = 0;
        if (inCompile && parseNinjaProgress(line, done, total)) {
            edges = std::max(edges, total);
        }
    }
    return edges;
}

// Processes whose command line mentions `text`.
std::vector<std::string> processesMentioning(const std::string& text) {
    std::vector<std::string> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (!std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        std::string commandLine = readFile(entry.path() / "cmdline");
        std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
        if (contains(commandLine, text)) {
            found.push_back(pid + ": " + commandLine);
        }
    }
    return found;
}

// Processes that mention `text`, once the ones that were told to stop have had a
// moment to go: a compiler that got the stop can still be on its way out when
// Ninja, which waited only for its shell, has ended.
std::vector<std::string> processesLeftMentioning(const std::string& text) {
    std::vector<std::string> found = processesMentioning(text);
    for (int i = 0; i < 100 && !found.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        found = processesMentioning(text);
    }
    return found;
}

std::string logLineStartingWith(const fs::path& launcherLog, const std::string& start) {
    for (const std::string& line : splitLines(readFile(launcherLog))) {
        if (line.starts_with(start)) {
            return line;
        }
    }
    return {};
}

// A work folder made by sample/prepare.sh: WORK/source, a copy of the sample
// tree, and WORK/disc.iso, the sample disc that its hashes describe.
class SampleBuild : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"xorriso", "python3", "cmake", "ninja", "c++"}) {
            if (!test::findOnPath(tool)) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        std::vector<std::string> prepare = {"sh", std::string(VLM_SOURCE_DIR) + "/sample/prepare.sh"};
        for (const std::string& option : prepareOptions()) {
            prepare.push_back(option);
        }
        prepare.push_back(pathUtf8(work));
        const test::ProgramResult prepared = test::runProgram(prepare);
        ASSERT_EQ(prepared.exitCode, 0) << prepared.out << prepared.err;
    }

    // The knobs of sample/prepare.sh; none for the small sample.
    virtual std::vector<std::string> prepareOptions() const { return {}; }

    // --build on the checkout in WORK/source.
    LauncherRun buildCheckout(const fs::path& workspace, const fs::path& image,
                              const std::vector<std::string>& setEnv = sdlEnvironment(),
                              std::vector<std::string> wrapper = {}) const {
        wrapper.push_back(pathUtf8(test::launcherExe()));
        for (const std::string& arg : checkoutArgs(workspace, image, jobs)) {
            wrapper.push_back(arg);
        }
        return runLauncher(wrapper, setEnv);
    }

    std::vector<std::string> checkoutArgs(const fs::path& workspace, const fs::path& image,
                                          int jobCount) const {
        return {"--build",          "--repo", pathUtf8(repo),           "--disc",
                pathUtf8(image),    "--jobs", std::to_string(jobCount), "--workspace",
                pathUtf8(workspace)};
    }

    std::string checked() const { return "done, " + gigabytes(fs::file_size(disc)) + " checked"; }

    test::TempDir dir;
    fs::path work = dir.path();
    fs::path repo = work / "source";
    fs::path disc = work / "disc.iso";
    int jobs = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
};

// --- checkout mode ----------------------------------------------------------

// What the translated game's one pass over its functions leaves in the
// registers, worked out from the boot file itself (its format is in
// sample/source/thirdparty/PS2Recomp/ps2xRecomp/boot_file.h): the checksum the
// game prints when its translation means what the instructions do.
std::optional<unsigned int> interpretedChecksum(const std::string& boot) {
    auto word = [&](std::size_t offset) -> std::optional<std::uint32_t> {
        if (offset + 4 > boot.size()) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = value << 8 | static_cast<unsigned char>(boot[offset + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    const auto load = word(4), entry = word(8), count = word(12);
    if (!load || !entry || !count) {
        return std::nullopt;
    }
    const std::size_t image = 16 + 8 * std::size_t(*count);
    unsigned int r[32] = {};
    bool running = false;
    for (std::size_t f = 0; f < *count; ++f) {
        const auto address = word(16 + 8 * f), size = word(20 + 8 * f);
        if (!address || !size) {
            return std::nullopt;
        }
        running = running || *address == *entry;
        for (std::size_t at = 0; running && at < *size; at += 4) {
            const auto instruction = word(image + *address - *load + at);
            if (!instruction) {
                return std::nullopt;
            }
            const unsigned op = *instruction >> 24, reg = (*instruction >> 16) & 0xff,
                           imm = *instruction & 0xffff;
            switch (op) {
            case 0:
                at = *size;
                break; // ret
            case 1:
                r[reg] = imm;
                break;
            case 2:
                r[reg] += imm;
                break;
            case 3:
                r[reg] ^= imm;
                break;
            case 4:
                r[reg] <<= imm;
                break;
            case 5:
                r[reg] += r[imm];
                break;
            case 6:
                at += r[reg] != 0 ? 4 * std::size_t(imm) : 0;
                break; // bnez: skips imm instructions
            default:
                return std::nullopt;
            }
        }
    }
    unsigned int sum = 0;
    for (const unsigned int value : r) {
        sum = sum * 31 + value;
    }
    return sum;
}

// A sample whose long functions branch, as translated code does: the branches
// translate to jumps that land where the instruction says, so the game's one
// pass computes what the boot file means.
class BranchingSampleBuild : public SampleBuild {
protected:
    std::vector<std::string> prepareOptions() const override {
        return {"--functions",        "24", "--long-functions", "2",   "--long-words",   "3000",
                "--middle-functions", "4",  "--middle-words",   "500", "--branch-every", "5"};
    }
};

TEST_F(BranchingSampleBuild, BranchesLandWhereTheInstructionsSay) {
    const LauncherRun run = buildCheckout(work, disc);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const fs::path generated = repo / "build/generated/SLUS_990.17";
    int branching = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(generated)) {
        branching += contains(readFile(file.path()), " goto skip_") ? 1 : 0;
    }
    EXPECT_EQ(branching, 6) << "the long and middle functions' files";

    const fs::path boot = extractedDisc(work) / "SLUS_990.17";
    const std::optional<unsigned int> expected = interpretedChecksum(readFile(boot));
    ASSERT_TRUE(expected);
    const test::ProgramResult game = test::runProgram({pathUtf8(gamePath(repo)), pathUtf8(boot)});
    EXPECT_EQ(game.exitCode, 0) << game.out << game.err;
    EXPECT_TRUE(contains(game.out, "\nchecksum: " + std::to_string(*expected) + "\n")) << game.out;
}

struct ChangeCase {
    const char* change;
    std::function<void(const fs::path& repo, const fs::path& extracted)> apply;
    bool translates;
    bool rebuildsRecompiler;
    const char* compile; // the compile stage's outcome
};

TEST_F(SampleBuild, CheckoutBuildsOnceThenRedoesOnlyWhatChanged) {
    {
        SCOPED_TRACE("first run");
        const LauncherRun run = buildCheckout(work, disc);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(run.out.starts_with("[launcher] building into " + pathUtf8(work) + " with " +
                                        std::to_string(jobs) + " jobs\n"))
            << run.out;
        expectStages(run, {{Stage::CheckDisc, checked()},
                           {Stage::CopyDisc, "done"},
                           {Stage::Unpack, "already done, Using this checkout"},
                           {Stage::BuildRecompiler, "done"},
                           {Stage::Translate, translated(repo)},
                           {Stage::Configure, "done, Ready"},
                           {Stage::Compile, "done"}});
        expectOrderedEndingWith(run, "[launcher] ready: " + pathUtf8(gamePath(repo)));
        // Nothing in a whole successful build reads as a cause or an error line.
        const std::vector<std::string> lines = splitLines(readFile(work / "launcher.log"));
        const FailureCause found = classifyFailure(1, "ninja", lines, {});
        EXPECT_EQ(found.kind, FailureKind::Unknown) << found.evidence;
        EXPECT_EQ(found.cause, "");
    }
    {
        SCOPED_TRACE("the game");
        const fs::path settings = dir / "settings.ini";
        writeFile(settings, "[video]\n");
        const std::string boot = pathUtf8(extractedDisc(work) / "SLUS_990.17");
        const test::ProgramResult game =
            test::runProgram({pathUtf8(gamePath(repo)), boot, "--iso=" + pathUtf8(disc), "--gs=sdlgpu"}, {},
                             {"VLM_SETTINGS_FILE=" + pathUtf8(settings)});
        EXPECT_EQ(game.exitCode, 0) << game.out << game.err;
        for (const std::string& received :
             {"boot: " + boot, "iso: " + pathUtf8(disc), "settings: " + pathUtf8(settings) + " (8 bytes)"}) {
            EXPECT_TRUE(contains(game.out, "\n" + received + "\n")) << received << "\n" << game.out;
        }
        EXPECT_TRUE(contains(game.out, "\ngs: sdlgpu (SDL 3.")) << game.out;
    }
    {
        SCOPED_TRACE("second run, nothing changed");
        const LauncherRun run = buildCheckout(work, disc);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        expectStages(run, {{Stage::CheckDisc, checked()},
                           {Stage::CopyDisc, "already done, Copied before"},
                           {Stage::Unpack, "already done, Using this checkout"},
                           {Stage::BuildRecompiler, "done, Up to date"},
                           {Stage::Translate, "already done, Translated before"},
                           {Stage::Configure, "done, Ready"},
                           {Stage::Compile, "done, Up to date"}});
        expectOrderedEndingWith(run, "[launcher] ready: " + pathUtf8(gamePath(repo)));
    }

    // Each input of the translation is tried one by one in build_stages_test;
    // these changes pass through the stages before it. Each runs on what the one
    // before built.
    // A translation that writes the same text again leaves the game compiled.
    const std::vector<ChangeCase> changes = {
        {"edit the recompiler's source",
         [](const fs::path& r, const fs::path&) { touch(r / "thirdparty/PS2Recomp/ps2xRecomp/main.cpp"); },
         true, true, "done, Up to date"},
        {"touch a disc file named in the hashes",
         [](const fs::path&, const fs::path& e) { touch(e / "DATA/TEXT/ENGLISH.BIN"); }, true, false,
         "done, Up to date"},
        {"edit the game's runtime",
         [](const fs::path& r, const fs::path&) { touch(r / "src/runtime/main.cpp"); }, false, false,
         "done, 2 of 2"},
        {"add a file to the extracted disc",
         [](const fs::path&, const fs::path& e) { writeFile(e / "DATA/EXTRA.BIN", "x"); }, false, false,
         "done, Up to date"},
        // A new name for the first function: its file and the table of names change.
        {"rename a function in the game's configuration",
         [](const fs::path& r, const fs::path&) {
             const fs::path config = r / "config/SLUS_990.17/game.ini";
             std::string text = readFile(config);
             text.replace(text.find("= start"), 7, "= boot");
             writeFile(config, text);
         },
         true, false, "done, 3 of 3"},
    };
    for (const ChangeCase& c : changes) {
        SCOPED_TRACE(c.change);
        c.apply(repo, extractedDisc(work));
        const LauncherRun run = buildCheckout(work, disc);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        expectStages(
            run, {{Stage::CopyDisc, "already done, Copied before"},
                  {Stage::Translate, c.translates ? translated(repo) : "already done, Translated before"}});
        EXPECT_EQ(run.stage(Stage::BuildRecompiler) != "done, Up to date", c.rebuildsRecompiler) << run.out;
        EXPECT_EQ(run.stage(Stage::Compile), c.compile) << run.out;
    }

    {
        SCOPED_TRACE("the build follows the workspace and the disc");
        const fs::path moved = dir / "moved";
        fs::create_directories(moved);
        fs::copy(extractedDisc(work), extractedDisc(moved), fs::copy_options::recursive);
        EXPECT_TRUE(launcherBuilt(repo, {work, "", disc}));
        EXPECT_FALSE(launcherBuilt(repo, {moved, "", disc}));
        const LauncherRun movedRun = buildCheckout(moved, disc);
        ASSERT_EQ(movedRun.exitCode, 0) << movedRun.out;
        expectStages(movedRun, {{Stage::CopyDisc, "already done, Copied before"}});
        EXPECT_TRUE(launcherBuilt(repo, {moved, "", disc}));
        EXPECT_FALSE(launcherBuilt(repo, {work, "", disc}));

        const fs::path otherDisc = dir / "other.iso";
        fs::copy_file(disc, otherDisc);
        EXPECT_FALSE(launcherBuilt(repo, {moved, "", otherDisc}));
        const LauncherRun otherRun = buildCheckout(moved, otherDisc);
        ASSERT_EQ(otherRun.exitCode, 0) << otherRun.out;
        EXPECT_TRUE(launcherBuilt(repo, {moved, "", otherDisc}));
        EXPECT_FALSE(launcherBuilt(repo, {moved, "", disc}));
    }
}

// A copy of the tree that lost a header of the game's own sources: the build
// names it, and offers no tool for it.
TEST_F(SampleBuild, AMissingGameHeaderIsNamed) {
    ASSERT_TRUE(fs::remove(repo / "src/runtime/context.h"));
    const LauncherRun run = buildCheckout(work, disc);
    EXPECT_EQ(run.exitCode, 1);
    expectStages(run, {{Stage::Configure, "done, Ready"}, {Stage::Compile, "failed"}});
    EXPECT_TRUE(contains(run.out,
                         "\n[launcher] FAILED: Compile the game failed; the log shows why.\n[launcher] The "
                         "build cannot find context.h, which the game needs.\n"))
        << run.out;
    EXPECT_TRUE(
        contains(readFile(work / "launcher.log"), "\nCause: missing piece: The build cannot find context.h"));
}

TEST_F(SampleBuild, StopDuringTheCompileThenResume) {
    const fs::path objects = repo / "build/game";
    std::uint64_t stoppedEdges = 0;
    {
        SCOPED_TRACE("stopped");
        std::vector<std::string> args = {pathUtf8(test::launcherExe())};
        // Two jobs keep the compile going long after the first objects appear.
        for (const std::string& arg : checkoutArgs(work, disc, 2)) {
            args.push_back(arg);
        }
        test::RunningProgram program(args, sdlEnvironment());
        ASSERT_TRUE(program.waitFor("[launcher] Compile the game: running", 300)) << program.output();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (countFiles(objects, ".o", true) < 10 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        program.signal(SIGTERM);
        const LauncherRun run{program.wait(), program.output()};
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(processesLeftMentioning(pathUtf8(work)), std::vector<std::string>{});
        expectStages(run, {{Stage::Translate, translated(repo)}, {Stage::Compile, "failed"}});
        EXPECT_TRUE(contains(run.out, "\n[launcher] stopping\n")) << run.out;
        EXPECT_TRUE(contains(run.out, "\n[launcher] FAILED: Cancelled.\n")) << run.out;
        EXPECT_FALSE(contains(run.out, "[launcher] ready:")) << run.out;
        EXPECT_FALSE(launcherBuilt(repo, {work, "", disc}));
        stoppedEdges = compileEdges(work / "launcher.log");
        EXPECT_GE(stoppedEdges, countFiles(repo / "build/generated/SLUS_990.17", ".cpp", false));
    }
    {
        SCOPED_TRACE("resumed");
        const LauncherRun run = buildCheckout(work, disc);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        expectStages(run, {{Stage::Translate, "already done, Translated before"}, {Stage::Compile, "done"}});
        const std::uint64_t resumedEdges = compileEdges(work / "launcher.log");
        EXPECT_GT(resumedEdges, 0u);
        EXPECT_LT(resumedEdges, stoppedEdges);
        EXPECT_TRUE(launcherBuilt(repo, {work, "", disc}));
    }
}

TEST_F(SampleBuild, ConfigureWithoutSdlFailsAndKeepsTheTranslation) {
    // Nothing but the environment leads CMake to SDL3 on the machines we test on.
    const std::vector<std::string> withoutSdl = {"env",      "-u", "CMAKE_PREFIX_PATH", "-u",
                                                 "SDL3_DIR", "-u", "SDL3_ROOT"};
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "second run" : "first run");
        const LauncherRun run = buildCheckout(work, disc, {}, withoutSdl);
        if (contains(readFile(work / "launcher.log"), "SDL3 GPU backend enabled")) {
            GTEST_SKIP() << "CMake finds SDL3 here without being told where";
        }
        EXPECT_EQ(run.exitCode, 1);
        expectStages(run, {{Stage::Translate, again ? "already done, Translated before" : translated(repo)},
                           {Stage::Configure, "failed"}});
        EXPECT_EQ(run.stage(Stage::Compile), "");
        EXPECT_TRUE(contains(run.out, "\n[launcher] FAILED: The game's build did not find SDL3 3.2 or newer, "
                                      "which it draws with. Install it (see Tools), then build again.\n"))
            << run.out;
    }
}

// --- release mode -------------------------------------------------------------

// A copy of the program in WORK/bin with a payload beside it whose source is the
// prepared tree and whose tools are this machine's.
class SampleReleaseBuild : public SampleBuild {
protected:
    void SetUp() override {
        SampleBuild::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const std::optional<fs::path> cmake = test::findOnPath("cmake");
        const std::optional<fs::path> ninja = test::findOnPath("ninja");
        const std::optional<fs::path> pkgconf = test::findOnPath("pkg-config");
        if (!pkgconf) {
            GTEST_SKIP() << "pkg-config is not installed";
        }
        const test::ProgramResult python =
            test::runProgram({"python3", "-c", "import sys; print(sys.executable)"});
        ASSERT_EQ(python.exitCode, 0) << python.err;

        fs::create_directories(payload);
        fs::copy_file(test::launcherExe(), program);
        // The tools stand in folders of their own, as a release brings them: the
        // clock-skew repair walks the folder that holds the cmake folder.
        for (const auto& [folder, tool] :
             {std::pair{tools / "cmake/bin", *cmake}, std::pair{tools / "ninja", *ninja}}) {
            fs::create_directories(folder);
            fs::create_symlink(tool, folder / tool.filename());
        }
        fs::create_directories(payload / "fetch");
        fs::create_directories(payload / "deps");
        paths = R"("source": ")" + pathUtf8(repo) + R"(", "fetch": "fetch", "deps": "deps", "python": ")" +
                pathUtf8(python.out.substr(0, python.out.find('\n'))) + R"(", "cmake": "tools/cmake/bin",)" +
                R"( "ninja": "tools/ninja", "pkgconf": ")" + pathUtf8(*pkgconf) + R"(")";
        writeManifest("");
    }

    void writeManifest(const std::string& morePaths) const {
        writeFile(payload / "payload.json", R"({"version": ")" + std::string(kVersion) +
                                                R"(", "platform": "linux", "paths": {)" + paths + morePaths +
                                                "}}");
    }

    LauncherRun buildRelease() const {
        return runLauncher({pathUtf8(program), "--build", "--disc", pathUtf8(disc), "--workspace",
                            pathUtf8(work), "--jobs", std::to_string(jobs)},
                           sdlEnvironment());
    }

    static constexpr const char* kVersion = "0.1-sample";
    fs::path program = work / "bin/vlm-launcher";
    fs::path payload = work / "bin/payload";
    fs::path tools = payload / "tools";
    fs::path velmora = work / "Velmora-source";
    std::string paths;
};

TEST_F(SampleReleaseBuild, UnpacksOnceAndUsesAPrebuiltRecompiler) {
    const fs::path launcherLog = work / "launcher.log";
    {
        SCOPED_TRACE("first run");
        const LauncherRun run = buildRelease();
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(run.out.starts_with("[launcher] building into " + pathUtf8(work) + " with " +
                                        std::to_string(jobs) + " jobs, from release " + kVersion + "\n"))
            << run.out;
        expectStages(run, {{Stage::CheckDisc, checked()},
                           {Stage::CopyDisc, "done"},
                           {Stage::Unpack, std::string("done, Version ") + kVersion},
                           {Stage::BuildRecompiler, "done"},
                           {Stage::Translate, translated(velmora)},
                           {Stage::Configure, "done, Ready"},
                           {Stage::Compile, "done"}});
        expectOrderedEndingWith(run, "[launcher] ready: " + pathUtf8(gamePath(velmora)));
        const std::string configure =
            logLineStartingWith(launcherLog, "$ cmake -S " + pathUtf8(velmora) + " ");
        EXPECT_TRUE(contains(configure, " -DVLM_COMPILER_CACHE=OFF ")) << configure;
        EXPECT_TRUE(launcherBuilt(velmora, {work, kVersion, disc}));
    }
    {
        SCOPED_TRACE("second run, nothing changed");
        const LauncherRun run = buildRelease();
        ASSERT_EQ(run.exitCode, 0) << run.out;
        expectStages(run, {{Stage::Unpack, "already done, Unpacked before"},
                           {Stage::BuildRecompiler, "done, Up to date"},
                           {Stage::Translate, "already done, Translated before"},
                           {Stage::Compile, "done, Up to date"}});
    }
    {
        SCOPED_TRACE("with a prebuilt recompiler");
        fs::copy_file(recompilerPath(velmora), payload / "ps2_recomp");
        writeManifest(R"(, "recompiler": "ps2_recomp")");
        const LauncherRun run = buildRelease();
        ASSERT_EQ(run.exitCode, 0) << run.out;
        expectStages(run, {{Stage::Unpack, "already done, Unpacked before"},
                           {Stage::BuildRecompiler, "already done, Comes with this release"},
                           {Stage::Translate, translated(velmora)}});
        EXPECT_EQ(logLineStartingWith(launcherLog, "$ cmake -S " + pathUtf8(velmora / "thirdparty")), "");
        EXPECT_TRUE(launcherBuilt(velmora, {work, kVersion, disc}));
    }
}

} // namespace
} // namespace vlm::launcher
