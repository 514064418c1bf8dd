#include "launcher/window/failure_preview.h"

#include <string>
#include <vector>

namespace vlm::launcher {

namespace {

constexpr const char* kCompileFailed = "Compile the game failed; the log shows why.";
constexpr const char* kFailedObject =
    "FAILED: src/runtime/CMakeFiles/vlm_generated.dir/__/__/build/generated/SLUS_990.17/"
    "FUN_00256090_0x256090.cpp.o";
constexpr const char* kFailedCompile =
    "/usr/bin/c++ -O2 -c build/generated/SLUS_990.17/FUN_00256090_0x256090.cpp -o "
    "FUN_00256090_0x256090.cpp.o";

// A machine with the example job count, where memory set it.
SystemFacts exampleMachine() {
    SystemFacts facts;
    facts.jobs = kExampleJobs;
    facts.processors = 16;
    facts.memoryBytes = 8'589'934'592;
    facts.automaticJobs = true;
    facts.folder = std::string(kExampleWorkspace) + "/source/build";
    facts.freeBytes = 41'000'000;
    facts.neededBytes = 9'300'000'000;
    return facts;
}

// What the failing tool printed after Ninja named the failed edge.
std::vector<std::string> toolOutput(Preview preview) {
    switch (preview) {
    case Preview::BuildOutOfMemory:
        return {"c++: fatal error: Killed signal terminated program cc1plus", "compilation terminated."};
    case Preview::BuildDiskFull:
        return {"/usr/bin/ld: final link failed: No space left on device"};
    case Preview::BuildMissingPiece:
        return {
            "build/generated/SLUS_990.17/FUN_00256090_0x256090.cpp:4:10: fatal error: SDL3/SDL.h: No such "
            "file or directory",
            "    4 | #include <SDL3/SDL.h>", "compilation terminated."};
    case Preview::BuildToolCrashed:
        return {"build/generated/SLUS_990.17/FUN_00256090_0x256090.cpp:812:1: internal compiler error: "
                "Segmentation fault",
                "Please submit a full bug report, with preprocessed source."};
    default:
        return {};
    }
}

} // namespace

bool exampleFailure(Preview preview, PreviewRun& run) {
    if (preview == Preview::BuildUnfinished) {
        run.failure = unfinishedBuild();
        return true;
    }
    std::vector<std::string> output = toolOutput(preview);
    if (output.empty()) {
        return false;
    }
    std::vector<std::string> lines = {kFailedObject, kFailedCompile};
    lines.insert(lines.end(), output.begin(), output.end());
    lines.emplace_back("ninja: build stopped: subcommand failed.");
    run.failure = classifyFailure(1, "ninja", lines, exampleMachine());
    run.error = kCompileFailed;
    run.log.insert(run.log.end(), lines.begin(), lines.end());
    return true;
}

} // namespace vlm::launcher
