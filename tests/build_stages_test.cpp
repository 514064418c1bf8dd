#include "launcher/foundation/paths.h"
#include "launcher/payload/payload.h"
#include "launcher/stages/build_stages.h"
#include "launcher/stages/compile_space.h"
#include "launcher/stages/disc_stages.h"
#include "launcher/stages/product_stages.h"
#include "support/pipeline_run.h"
#include "support/scoped_variable.h"
#include "support/test_support.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using Status = StageState::Status;
using test::readFile;
using test::writeFakeTool;
using test::writeFile;

constexpr Stage kRecompiler = Stage::BuildRecompiler;
constexpr Stage kTranslate = Stage::Translate;
constexpr Stage kConfigure = Stage::Configure;
constexpr Stage kCompile = Stage::Compile;

// The outcome of one pipeline run.
struct Outcome {
    StageStates stages;
    std::string error;
    bool succeeded = false;
    std::vector<std::string> commands; // the logged "$ ..." lines
};

Outcome runPipeline(const BuildBodies& bodies, const PipelineOptions& options,
                    const ChildEnvironment& environment) {
    Pipeline pipeline(buildSteps(bodies));
    const test::RunOutcome run = test::runToEnd(pipeline, options, environment);
    return {run.stages, run.error, run.succeeded, test::commandLines(run.log)};
}

// The four build stages; the disc and unpack stages succeed at once.
BuildBodies buildBodies() {
    return test::allSucceedBut<BuildBody>({{kRecompiler, buildRecompilerStage},
                                           {kTranslate, translateStage},
                                           {kConfigure, configureStage},
                                           {kCompile, compileStage}});
}

// Only the one stage runs for real.
BuildBodies onlyStage(Stage stage) {
    return test::allSucceedBut<BuildBody>({{stage, buildBodies()[stage]}});
}

// A new modification time at once, without waiting for the clock to move on.
void touch(const fs::path& path) {
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
}

// A source tree with every kind of translation input, a workspace with an
// extracted disc, and a tool folder whose cmake, ninja and python3 are scripts:
// cmake reports SDL3, ninja makes the game file when asked for "vlm", python3
// "translates" into 1,234 .cpp files (and one below a subfolder), or fails when
// FAIL_TRANSLATION is set.
struct FakeBuild {
    test::TempDir dir;
    fs::path repo = dir / "repo";
    fs::path workspace = dir / "work";
    fs::path disc = dir / "disc.iso";
    fs::path bin = dir / "bin";
    ChildEnvironment environment{{pathUtf8(bin)}, {}};
    fs::path python;

    FakeBuild() {
        for (const char* file :
             {"setup.py", "thirdparty/PS2Recomp/tools/vu_program_manifest.py", "config/SLUS_990.17/game.ini",
              "config/SLUS_990.17/more/extra.txt", "tools/dur3/emit.py", "tools/dur3/deep/isa.py",
              "tools/dur3/notes.txt", "README"}) {
            writeFile(repo / file, "x");
        }
        writeFile(
            repo / "config/SLUS_990.17/hashes.json",
            R"({"iso": {"size": 1, "sha256": "0000000000000000000000000000000000000000000000000000000000000000"}, "files": {"SLUS_990.17": {"size": 1, "sha256": "0000000000000000000000000000000000000000000000000000000000000000"},)"
            R"( "DATA/A.BIN": {"size": 1, "sha256": "0000000000000000000000000000000000000000000000000000000000000000"}}})");
        writeFile(recompilerPath(repo), "x");
        for (const char* file : {"SLUS_990.17", "DATA/A.BIN", "DATA/OTHER.BIN"}) {
            writeFile(extractedDisc(workspace) / file, "x");
        }
        writeFakeTool(bin / "cmake", R"(print "-- SDL3 GPU backend enabled")");
        writeFakeTool(bin / "ninja", "if \"$5\" = vlm; touch '" + pathUtf8(gamePath(repo)) + "'");
        const std::string out = pathUtf8(repo / "build" / "generated" / "SLUS_990.17");
        python = writeFakeTool(bin / "python3", "if \"${FAIL_TRANSLATION}\" != \"\"; exit 1\n"
                                                "touch '" +
                                                    out + "/sub/FUN_x.cpp' '" + out +
                                                    "/notes.txt'\n"
                                                    "numbered '" +
                                                    out + "/FUN_#.cpp' 1234");
    }

    PipelineOptions options() const {
        PipelineOptions options;
        options.repo = repo;
        options.workspace = workspace;
        options.disc = disc;
        options.jobs = 3;
        return options;
    }

    Outcome run(const BuildBodies& bodies) const { return runPipeline(bodies, options(), environment); }
};

// --- the tools each stage runs ---------------------------------------------

struct ModeCase {
    const char* name;
    bool release;
    bool prebuiltRecompiler;
};

void PrintTo(const ModeCase& mode, std::ostream* out) {
    *out << mode.name;
}

class BuildStagesModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(BuildStagesModeTest, RunsEachToolWithItsArgumentsInOrder) {
    const ModeCase& mode = GetParam();
    FakeBuild build;
    PipelineOptions options = build.options();
    const fs::path prebuilt = build.dir / "release" / "ps2_recomp";
    if (mode.release) {
        Payload payload;
        payload.version = "2.0.1";
        payload.source = build.repo;
        payload.python = build.python;
        payload.cmake = build.bin;
        payload.ninja = build.bin;
        payload.pkgconf = build.bin / "pkgconf";
        if (mode.prebuiltRecompiler) {
            writeFile(prebuilt, "x");
            payload.recompiler = prebuilt;
        }
        options.payload = payload;
    }
    const Outcome outcome = runPipeline(buildBodies(), options, build.environment);
    ASSERT_TRUE(outcome.succeeded) << outcome.error;

    // Below the repo or the workspace, with the platform's separators.
    const auto r = [&](const char* below) {
        return pathUtf8((build.repo / below).lexically_normal());
    };
    const auto w = [&](const char* below) {
        return pathUtf8((build.workspace / below).lexically_normal());
    };
    std::string extra;
    for (const std::string& arg :
         options.payload ? payloadCMakeArgs(*options.payload, build.repo) : std::vector<std::string>{}) {
        extra += " " + arg;
    }
    std::vector<std::string> expected;
    if (!mode.prebuiltRecompiler) {
        std::string include = r("cmake/VlmRecompiler.cmake"); // CMake reads its own separator
        std::replace(include.begin(), include.end(), '\\', '/');
        expected = {"$ cmake -S " + r("thirdparty/PS2Recomp") + " -B " + r("build/ps2recomp-standalone") +
                        " -G Ninja -DCMAKE_BUILD_TYPE=Release -DPS2X_BUILD_RUNTIME=OFF "
                        "-DPS2X_BUILD_STUDIO=OFF -DPS2X_BUILD_TEST=OFF -DCMAKE_PROJECT_PS2Recomp_INCLUDE=" +
                        include + extra,
                    "$ ninja -C " + r("build/ps2recomp-standalone") + " -j 3 ps2_recomp"};
    }
    const std::string recompiler =
        mode.prebuiltRecompiler ? pathUtf8(prebuilt) : pathUtf8(recompilerPath(build.repo));
    const std::string python = mode.release ? pathUtf8(build.python) : "python3";
    expected.push_back("$ " + python + " " + r("setup.py") + " recompile --version SLUS_990.17 --extracted " +
                       w("Extracted_Usa") + " --recompiler " + recompiler);
    expected.push_back("$ cmake -S " + pathUtf8(build.repo) + " -B " + r("build/game") +
                       " -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLM_LINK_GENERATED=ON "
                       "-DVLM_LINK_OVERLAYS=ON -DVLM_GFX_ENABLE_SDLGPU=ON" +
                       extra + (mode.release ? " -DVLM_COMPILER_CACHE=OFF" : "") + " -DVLM_MACOS_ELF=" +
                       w("Extracted_Usa/SLUS_990.17") + " -DVLM_MACOS_ISO=" + pathUtf8(build.disc));
    expected.push_back("$ ninja -C " + r("build/game") + " -j 3 vlm");
    EXPECT_EQ(outcome.commands, expected);

    const StageState& recompilerStage = outcome.stages[kRecompiler];
    EXPECT_EQ(recompilerStage.status, mode.prebuiltRecompiler ? Status::AlreadyDone : Status::Done);
    if (mode.prebuiltRecompiler) {
        EXPECT_EQ(recompilerStage.detail, "Comes with this release");
    }
    EXPECT_EQ(outcome.stages[kTranslate].detail, "1,234 files");
    EXPECT_EQ(outcome.stages[kConfigure].detail, "Ready");

    const BuiltFrom from{build.workspace, mode.release ? "2.0.1" : "", build.disc};
    EXPECT_EQ(readFile(build.repo / "build/game/launcher-built.txt"),
              pathUtf8(build.workspace) + "\n" + from.release + "\n" + pathUtf8(build.disc) + "\n");
    EXPECT_TRUE(launcherBuilt(build.repo, from));
}

INSTANTIATE_TEST_SUITE_P(Modes, BuildStagesModeTest,
                         testing::Values(ModeCase{"Checkout", false, false}, ModeCase{"Release", true, false},
                                         ModeCase{"ReleaseWithRecompiler", true, true}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// --- the translation fingerprint ---------------------------------------------

struct InputCase {
    const char* change;
    std::function<void(const FakeBuild&)> apply;
    bool translatesAgain;
};

TEST(TranslateStage, TranslatesAgainOnlyWhenAnInputChanges) {
    const std::vector<InputCase> cases = {
        {"touch the recompiler", [](const FakeBuild& b) { touch(recompilerPath(b.repo)); }, true},
        {"touch setup.py", [](const FakeBuild& b) { touch(b.repo / "setup.py"); }, true},
        {"touch the manifest tool",
         [](const FakeBuild& b) { touch(b.repo / "thirdparty/PS2Recomp/tools/vu_program_manifest.py"); },
         true},
        {"touch a nested configuration file",
         [](const FakeBuild& b) { touch(b.repo / "config/SLUS_990.17/more/extra.txt"); }, true},
        {"add a configuration file",
         [](const FakeBuild& b) { writeFile(b.repo / "config/SLUS_990.17/new.ini", ""); }, true},
        {"touch a nested helper", [](const FakeBuild& b) { touch(b.repo / "tools/dur3/deep/isa.py"); }, true},
        {"delete a helper", [](const FakeBuild& b) { fs::remove(b.repo / "tools/dur3/emit.py"); }, true},
        {"touch a disc file in the hashes",
         [](const FakeBuild& b) { touch(extractedDisc(b.workspace) / "DATA/A.BIN"); }, true},
        {"delete a disc file in the hashes",
         [](const FakeBuild& b) { fs::remove(extractedDisc(b.workspace) / "DATA/A.BIN"); }, true},
        {"delete the translated folder",
         [](const FakeBuild& b) { fs::remove_all(b.repo / "build/generated/SLUS_990.17"); }, true},
        {"touch a helper folder file that is not Python",
         [](const FakeBuild& b) { touch(b.repo / "tools/dur3/notes.txt"); }, false},
        {"touch another file of the tree", [](const FakeBuild& b) { touch(b.repo / "README"); }, false},
        {"touch a disc file not in the hashes",
         [](const FakeBuild& b) { touch(extractedDisc(b.workspace) / "DATA/OTHER.BIN"); }, false},
        {"touch a translated file",
         [](const FakeBuild& b) { touch(b.repo / "build/generated/SLUS_990.17/FUN_1.cpp"); }, false},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.change);
        const FakeBuild build;
        const BuildBodies bodies = onlyStage(kTranslate);
        ASSERT_EQ(build.run(bodies).stages[kTranslate].status, Status::Done);
        const StageState again = build.run(bodies).stages[kTranslate];
        ASSERT_EQ(again.status, Status::AlreadyDone);
        EXPECT_EQ(again.detail, "Translated before");

        c.apply(build);
        EXPECT_EQ(build.run(bodies).stages[kTranslate].status,
                  c.translatesAgain ? Status::Done : Status::AlreadyDone);
    }
}

TEST(TranslateStage, AFailedTranslationLeavesNoMarker) {
    FakeBuild build;
    const BuildBodies bodies = onlyStage(kTranslate);
    ASSERT_TRUE(build.run(bodies).succeeded);
    const fs::path marker = build.repo / "build/generated/launcher-translated.txt";
    ASSERT_TRUE(fs::is_regular_file(marker));

    touch(build.repo / "setup.py");
    build.environment.variables = {{"FAIL_TRANSLATION", "1"}};
    const Outcome failed = build.run(bodies);
    EXPECT_EQ(failed.stages[kTranslate].status, Status::Failed);
    EXPECT_FALSE(fs::exists(marker));

    // Undoing the change does not bring the old marker back: the next run translates.
    fs::last_write_time(build.repo / "setup.py",
                        fs::last_write_time(build.repo / "setup.py") + std::chrono::hours(1));
    build.environment.variables.clear();
    EXPECT_EQ(build.run(bodies).stages[kTranslate].status, Status::Done);
}

// --- the configure step's SDL check ------------------------------------------

struct ConfigureCase {
    const char* name;
    const char* cmakeLists; // after cmake_minimum_required and project
    bool succeeds;
    const char* error;
};

TEST(ConfigureStage, NeedsTheSdlLineFromASuccessfulConfigure) {
    if (!test::findOnPath("cmake")) {
        GTEST_SKIP() << "cmake is not installed";
    }
    const std::vector<ConfigureCase> cases = {
        {"SDL found", "message(STATUS \"SDL3 GPU backend enabled (SDL3 3.2.10)\")\n", true, ""},
        {"nothing said", "", false,
         "The game's build did not find SDL3 3.2 or newer, which it draws with. Install it (see Tools), then "
         "build "
         "again."},
        {"SDL found but configure failed",
         "message(STATUS \"SDL3 GPU backend enabled\")\nmessage(FATAL_ERROR no)\n", false,
         "Prepare the build failed; the log shows why."},
    };
    for (const ConfigureCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::writeSourceTree(dir / "repo");
        writeFile(dir / "repo/CMakeLists.txt",
                  std::string("cmake_minimum_required(VERSION 3.20)\nproject(game NONE)\n") + c.cmakeLists);
        PipelineOptions options;
        options.repo = dir / "repo";
        options.workspace = dir / "work";
        options.disc = dir / "disc.iso";
        const Outcome outcome = runPipeline(onlyStage(kConfigure), options, {});
        EXPECT_EQ(outcome.succeeded, c.succeeds);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.stages[kConfigure].status, c.succeeds ? Status::Done : Status::Failed);
        EXPECT_EQ(outcome.stages[kCompile].status, c.succeeds ? Status::Done : Status::Waiting);
    }
}

// A compiler cache on the tools' search path compiles the game (ccache before
// sccache); without one the configure is as it always was.
TEST(ConfigureStage, HandsACompilerCacheOnThePathToCMake) {
    const struct {
        const char* name;
        std::vector<const char*> caches;
        const char* used; // null: none
    } cases[] = {
        {"none", {}, nullptr},
        {"sccache", {"sccache"}, "sccache"},
        {"both", {"sccache", "ccache"}, "ccache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBuild build;
        const test::ScopedVariable path("PATH", pathUtf8(build.dir / "empty"));
        std::string launcher;
        for (const char* cache : c.caches) {
            const fs::path written = writeFakeTool(build.bin / cache, "exit 0");
            if (c.used != nullptr && std::string_view(cache) == c.used) {
                launcher = pathUtf8(written);
                std::replace(launcher.begin(), launcher.end(), '\\', '/');
            }
        }
        const Outcome outcome = build.run(onlyStage(kConfigure));
        ASSERT_TRUE(outcome.succeeded) << outcome.error;
        ASSERT_EQ(outcome.commands.size(), 1u);
        const std::string& configure = outcome.commands[0];
        const bool handed =
            configure.find(" -DCMAKE_C_COMPILER_LAUNCHER=" + launcher +
                           " -DCMAKE_CXX_COMPILER_LAUNCHER=" + launcher + " ") != std::string::npos;
        EXPECT_EQ(handed, c.used != nullptr) << configure;
        EXPECT_EQ(configure.find("COMPILER_LAUNCHER") != std::string::npos, c.used != nullptr) << configure;
    }
}

// CMake refuses a cache made in another folder; a tree that moved must still build.
TEST(ConfigureStage, ATreeThatMovedConfiguresAgain) {
    if (!test::findOnPath("cmake")) {
        GTEST_SKIP() << "cmake is not installed";
    }
    test::TempDir dir;
    const auto configure = [&](const fs::path& repo) {
        PipelineOptions options;
        options.repo = repo;
        options.workspace = dir / "work";
        options.disc = dir / "disc.iso";
        return runPipeline(onlyStage(kConfigure), options, {});
    };
    test::writeSourceTree(dir / "old");
    writeFile(dir / "old/CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(game NONE)\n"
                                          "message(STATUS \"SDL3 GPU backend enabled\")\n");
    ASSERT_TRUE(configure(dir / "old").succeeded);
    fs::rename(dir / "old", dir / "new");
    const Outcome moved = configure(dir / "new");
    EXPECT_TRUE(moved.succeeded) << moved.error;
    EXPECT_NE(readFile(dir / "new/build/game/CMakeCache.txt").find((dir / "new").string()),
              std::string::npos);
}

// --- whether a finished build is current -------------------------------------

struct CurrentCase {
    const char* change;
    std::function<void(BuiltFrom&, const fs::path& repo)> apply;
    bool current;
};

// --- the space the compile needs ------------------------------------------

TEST(CompileSpace, EstimatedFromTheSourcesUntilAFinishedCompileSaysHowMuch) {
    test::TempDir dir;
    const fs::path generated = dir / "generated";
    const fs::path game = dir / "game";
    writeFile(generated / "SLUS_990.17/FUN_a.cpp", std::string(1000, 'x'));
    writeFile(generated / "SLUS_990.17/FUN_b.cpp", std::string(3000, 'x'));
    CompilePlan plan;
    plan.files["SLUS_990.17/FUN_a.cpp"] = {1, true};
    plan.files["SLUS_990.17/FUN_b.cpp"] = {3, false};
    plan.files["SLUS_990.17/FUN_gone.cpp"] = {1, false};
    // The objects not compiled yet, and the library and game made of all of them.
    EXPECT_EQ(compileSpaceNeeded(generated, game, plan), (3000u + 4000u) / 2);

    writeFile(game / "FUN_a.o", std::string(500, 'o'));
    writeFile(game / "vlm", std::string(700, 'g'));
    rememberCompileSpace(game);
    EXPECT_EQ(compileSpaceNeeded(generated, game, plan), 0u);
    fs::remove(game / "vlm");
    EXPECT_EQ(compileSpaceNeeded(generated, game, plan), 700u);
}

TEST(CompileStage, ACompileThatCannotFitFailsBeforeNinjaStarts) {
    const test::SmallDisk small(std::uint64_t{6} << 20);
    if (!small.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const FakeBuild build;
    PipelineOptions options = build.options();
    options.repo = small.path() / "repo";
    writeFile(options.repo / "config/SLUS_990.17/hashes.json",
              test::readFile(build.repo / "config/SLUS_990.17/hashes.json"));
    writeFile(options.repo / "build/generated/SLUS_990.17/FUN_0.cpp", std::string(std::size_t{4} << 20, 'x'));
    const fs::path game = options.repo / "build" / "game";
    fs::create_directories(game);

    Pipeline pipeline(buildSteps(onlyStage(kCompile)));
    const test::RunOutcome run = test::runToEnd(pipeline, options, build.environment);
    EXPECT_TRUE(run.error.starts_with("Not enough space in " + pathUtf8(game) +
                                      ": the compile needs about 0.00 GB and 0.00 GB is free."))
        << run.error;
    EXPECT_EQ(run.errorCause, "Free some space there, then build again.");
    const std::optional<FailureCause> cause = pipeline.failure();
    ASSERT_TRUE(cause.has_value());
    EXPECT_EQ(cause->kind, FailureKind::DiskFull);
    EXPECT_EQ(cause->folder, pathUtf8(game));
    EXPECT_EQ(test::commandLines(run.log), std::vector<std::string>{});
}

TEST(LauncherBuilt, HoldsOnlyForTheSameWorkspaceReleaseAndDisc) {
    const std::vector<CurrentCase> cases = {
        {"nothing", [](BuiltFrom&, const fs::path&) {}, true},
        {"another workspace", [](BuiltFrom& f, const fs::path&) { f.workspace /= "moved"; }, false},
        {"another disc", [](BuiltFrom& f, const fs::path&) { f.disc = "other.iso"; }, false},
        {"another release", [](BuiltFrom& f, const fs::path&) { f.release = "2.0.2"; }, false},
        {"game deleted", [](BuiltFrom&, const fs::path& repo) { fs::remove(gamePath(repo)); }, false},
        {"boot file deleted",
         [](BuiltFrom& f, const fs::path&) { fs::remove(extractedDisc(f.workspace) / "SLUS_990.17"); },
         false},
        {"marker deleted", [](BuiltFrom&, const fs::path& repo) { fs::remove(builtMarker(repo)); }, false},
        {"marker with CR LF",
         [](BuiltFrom& f, const fs::path& repo) {
             writeFile(builtMarker(repo),
                       pathUtf8(f.workspace) + "\r\n" + f.release + "\r\n" + pathUtf8(f.disc) + "\r\n");
         },
         true},
        {"marker with a trailing space",
         [](BuiltFrom&, const fs::path& repo) {
             writeFile(builtMarker(repo), readFile(builtMarker(repo)) + " ");
         },
         false},
    };
    for (const CurrentCase& c : cases) {
        SCOPED_TRACE(c.change);
        test::TempDir dir;
        const fs::path repo = dir / "repo";
        BuiltFrom from{dir / "work", "2.0.1", dir / "disc.iso"};
        writeFile(gamePath(repo), "x");
        writeFile(extractedDisc(from.workspace) / "SLUS_990.17", "x");
        writeFile(extractedDisc(from.workspace / "moved") / "SLUS_990.17", "x");
        markBuilt(repo, from);
        c.apply(from, repo);
        EXPECT_EQ(launcherBuilt(repo, from), c.current);
    }
}

TEST(LauncherBuilt, FollowsTheLatestBuild) {
    FakeBuild build;
    PipelineOptions options = build.options();
    const fs::path otherDisc = build.dir / "other.iso";
    const fs::path movedWorkspace = build.dir / "moved";
    writeFile(extractedDisc(movedWorkspace) / "SLUS_990.17", "x");

    ASSERT_TRUE(runPipeline(buildBodies(), options, build.environment).succeeded);
    EXPECT_TRUE(launcherBuilt(build.repo, {build.workspace, "", build.disc}));

    options.disc = otherDisc;
    ASSERT_TRUE(runPipeline(buildBodies(), options, build.environment).succeeded);
    EXPECT_TRUE(launcherBuilt(build.repo, {build.workspace, "", otherDisc}));
    EXPECT_FALSE(launcherBuilt(build.repo, {build.workspace, "", build.disc}));

    options.workspace = movedWorkspace;
    ASSERT_TRUE(runPipeline(buildBodies(), options, build.environment).succeeded);
    EXPECT_TRUE(launcherBuilt(build.repo, {movedWorkspace, "", otherDisc}));
    EXPECT_FALSE(launcherBuilt(build.repo, {build.workspace, "", otherDisc}));
}

} // namespace
} // namespace vlm::launcher
