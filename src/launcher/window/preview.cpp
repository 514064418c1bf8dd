#include "launcher/window/preview.h"

#include "launcher/toolchain/install_offers.h"
#include "launcher/window/failure_preview.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vlm::launcher {

namespace {

DiscInfo exampleDisc() {
    return DiscInfo{.readable = true,
                    .problem = {},
                    .volume = "SLUS_99017",
                    .boot = "SLUS_990.17",
                    .size = 4'180'148'224,
                    .recognised = true};
}

// A row of the example report; a missing tool has no version.
ToolCheck exampleTool(const char* name, const char* purpose, const char* version, bool missing,
                      bool optional = false) {
    return ToolCheck{.name = name,
                     .purpose = purpose,
                     .found = !missing,
                     .version = missing ? "" : version,
                     .optional = optional};
}

// A Mac's offer for what is missing (the previews show the macOS pages). Homebrew
// would run at once, so its button gets no program: a preview never starts one.
void offerAsAMacDoes(ToolReport& report) {
    offerMacInstall(report, true);
    if (report.install && !report.install->waitsForInstaller) {
        report.install->argv.clear();
    }
}

// What a release's check reports: the system's compiler and the tools the release brings.
ToolReport releaseReport(const Payload& payload, bool missing) {
    ToolReport report;
    report.checks.push_back(exampleTool("C++ compiler", "Compiles the game", "21.0.0", missing));
    for (const auto& [name, version] : payload.versions) {
        report.checks.push_back(includedTool(name, version));
    }
    if (missing) {
        offerAsAMacDoes(report);
    }
    return report;
}

// What a checkout's check reports; the missing state lacks CMake, Ninja and SDL3.
ToolReport checkoutReport(bool missing) {
    ToolReport report;
    report.checks = {
        exampleTool("C++ compiler", "Compiles the game", "17.0.0", false),
        exampleTool("CMake", "Configures the build", "3.31.6", missing),
        exampleTool("Ninja", "Runs the build", "1.12.1", missing),
        exampleTool("Python", "Translates the game code", "3.13.1", false),
        exampleTool("pkg-config", "Finds SDL3 and FFmpeg", "2.5.1", false),
        exampleTool("SDL3", "Window, graphics, sound and controllers", "3.4.16", missing),
        exampleTool("FFmpeg", "Plays the movies; without it they show garbage", "62.11.100", false, true),
        exampleTool("LLVM", "Archives the compiled game faster", "21.1.0", false, true),
    };
    if (missing) {
        offerAsAMacDoes(report);
    }
    return report;
}

ToolReport exampleReport(const Payload* payload, bool missing) {
    return payload ? releaseReport(*payload, missing) : checkoutReport(missing);
}

// Every stage but the compile done, the compile at 47 %: running, or failed.
StageStates exampleBuild(bool failed) {
    struct Row {
        const char* detail;
        double seconds;
    };
    constexpr auto kRows = perStage<Row>(
        Row{"4.18 GB checked", 24}, Row{"4.18 GB copied", 4}, Row{"Version 2363922", 3},
        Row{"123 of 123", 21}, Row{"12,442 files", 5}, Row{"Ready", 36}, Row{"6,647 of 14,249", 222});
    StageStates stages;
    for (const Stage which : kStages) {
        stages[which].status = StageState::Status::Done;
        stages[which].progress = 1;
        stages[which].detail = kRows[which].detail;
        stages[which].seconds = kRows[which].seconds;
    }
    StageState& compile = stages[Stage::Compile];
    compile.status = failed ? StageState::Status::Failed : StageState::Status::Running;
    compile.progress = 0.47;
    compile.remaining = failed ? -1 : 214;
    return stages;
}

// Four compile lines of the running build; a failed one ends as an out-of-memory kill does.
std::vector<std::string> exampleLog(bool failed) {
    constexpr const char* kObjectDir =
        "/14249] Building CXX object "
        "src/runtime/CMakeFiles/vlm_generated.dir/__/__/build/generated/SLUS_990.17/";
    constexpr std::pair<const char*, const char*> kCompiled[] = {{"6644", "FUN_00255fe0_0x255fe0.cpp.o"},
                                                                 {"6645", "FUN_00256050_0x256050.cpp.o"},
                                                                 {"6646", "FUN_00255b70_0x255b70.cpp.o"},
                                                                 {"6647", "FUN_00256090_0x256090.cpp.o"}};
    std::vector<std::string> log;
    for (const auto& [number, object] : kCompiled) {
        log.push_back(std::string("[") + number + kObjectDir + object);
    }
    if (failed) {
        log.emplace_back("clang++: error: unable to execute command: Killed");
        log.emplace_back("ninja: build stopped: subcommand failed.");
    }
    return log;
}

} // namespace

const char* previewName(Preview preview) {
    const auto index = static_cast<std::size_t>(preview);
    return index < kPreviewCount ? kPreviews[index].name : "";
}

PreviewState previewState(Preview preview, const Payload* payload) {
    PreviewState state;
    state.disc = exampleDisc();
    state.report = exampleReport(payload, preview == Preview::ToolsMissing);
    if (const auto index = static_cast<std::size_t>(preview); index < kPreviewCount) {
        state.page = kPreviews[index].page;
    }
    switch (preview) {
    case Preview::DiscEmpty:
        state.disc.reset();
        break;
    case Preview::Building:
    case Preview::BuildFailed: {
        const bool failed = preview == Preview::BuildFailed;
        state.showDetails = true;
        state.run.stages = exampleBuild(failed);
        state.run.log = exampleLog(failed);
        if (failed) {
            state.run.error = std::string(stageTitle(Stage::Compile)) +
                              " failed; the log shows why. Running out of memory is the usual "
                              "cause: lower the compile jobs in Options and try again.";
        }
        break;
    }
    case Preview::BuildOutOfMemory:
    case Preview::BuildDiskFull:
    case Preview::BuildMissingPiece:
    case Preview::BuildToolCrashed:
        state.showDetails = true;
        state.run.stages = exampleBuild(true);
        state.run.log = exampleLog(false);
        exampleFailure(preview, state.run);
        break;
    case Preview::BuildUnfinished:
        exampleFailure(preview, state.run);
        break;
    case Preview::Play:
        for (StageState& stage : state.run.stages) {
            stage.status = StageState::Status::Done;
        }
        break;
    case Preview::DiscReady:
    case Preview::ToolsReady:
    case Preview::ToolsMissing:
    case Preview::Options:
    case Preview::Count:
        break;
    }
    return state;
}

} // namespace vlm::launcher
