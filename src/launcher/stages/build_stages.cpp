#include "launcher/stages/build_stages.h"

#include "launcher/foundation/compiler_cache.h"
#include "launcher/foundation/file_text.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/source_tree.h"
#include "launcher/foundation/text_format.h"
#include "launcher/pipeline/compile_plan.h"
#include "launcher/stages/compile_space.h"
#include "launcher/stages/disc_stages.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char* kExe = ".exe";
#else
constexpr const char* kExe = "";
#endif

constexpr const char* kSdlLine = "SDL3 GPU backend enabled";
constexpr const char* kNoSdl =
    "The game's build did not find SDL3 3.2 or newer, which it draws with. Install it "
    "(see Tools), then build again.";

fs::path recompilerBuildFolder(const fs::path& repo) {
    return repo / "build" / "ps2recomp-standalone";
}

fs::path generatedFolder(const fs::path& repo) {
    return repo / "build" / "generated";
}

fs::path translatedFolder(const fs::path& repo) {
    return generatedFolder(repo) / kBootName;
}

fs::path translationMarker(const fs::path& repo) {
    return generatedFolder(repo) / "launcher-translated.txt";
}

fs::path gameBuildFolder(const fs::path& repo) {
    return repo / "build" / "game";
}

// Every regular file below `folder` whose extension is `extension` (any, when empty).
void addFilesBelow(std::set<fs::path>& inputs, const fs::path& folder, const fs::path& extension) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored) && (extension.empty() || it->path().extension() == extension)) {
            inputs.insert(it->path());
        }
    }
}

// One record per input of the translation, in path order: path, size and time.
// Failed queries give their error values, so a missing input changes the text too.
std::string translationFingerprint(const StageContext& context, const BuildInputs& inputs) {
    const fs::path& repo = context.options.repo;
    std::set<fs::path> files = {inputs.recompiler, repo / "setup.py",
                                repo / "thirdparty" / "PS2Recomp" / "tools" / "vu_program_manifest.py"};
    addFilesBelow(files, repo / "config" / kBootName, {});
    addFilesBelow(files, repo / "tools" / "dur3", ".py");
    for (const auto& [name, file] : inputs.hashes["files"].members) {
        files.insert(inputs.extractedDisc / utf8Path(name));
    }
    std::string text;
    for (const fs::path& input : files) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(input, error);
        const auto time =
            static_cast<std::int64_t>(fs::last_write_time(input, error).time_since_epoch().count());
        text += pathUtf8(input) + "\n" + std::to_string(size) + " " + std::to_string(time) + "\n";
    }
    return text;
}

} // namespace

// A build folder that moved with its tree keeps the old folder names in its CMake
// cache, and CMake then refuses to configure it at all: such a cache is dropped
// so the configure starts afresh.
void forgetMovedCache(const fs::path& buildFolder) {
    constexpr std::string_view kKey = "CMAKE_CACHEFILE_DIR:INTERNAL=";
    const std::string cache = readText(buildFolder / "CMakeCache.txt");
    const std::size_t at = cache.find(kKey);
    if (at == std::string::npos) {
        return;
    }
    const std::size_t start = at + kKey.size();
    const fs::path recorded = utf8Path(cache.substr(start, cache.find_first_of("\r\n", start) - start));
    std::error_code error;
    if (fs::equivalent(recorded, buildFolder, error)) {
        return;
    }
    std::error_code ignored;
    fs::remove(buildFolder / "CMakeCache.txt", ignored);
    fs::remove_all(buildFolder / "CMakeFiles", ignored);
}

namespace {

std::uint64_t countSources(const fs::path& folder) {
    std::uint64_t count = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        count += it->path().extension() == ".cpp" ? 1 : 0;
    }
    return count;
}

} // namespace

fs::path recompilerPath(const fs::path& repo) {
    return recompilerBuildFolder(repo) / "ps2xRecomp" / (std::string("ps2_recomp") + kExe);
}

fs::path gamePath(const fs::path& repo) {
    return gameBuildFolder(repo) / "src" / "runtime" / (std::string("vlm") + kExe);
}

fs::path builtMarker(const fs::path& repo) {
    return gameBuildFolder(repo) / "launcher-built.txt";
}

std::string builtText(const BuiltFrom& from) {
    return pathUtf8(from.workspace) + "\n" + from.release + "\n" + pathUtf8(from.disc) + "\n";
}

void markBuilt(const fs::path& repo, const BuiltFrom& from) {
    // Best effort: a marker that cannot be written only makes the next run repeat the work.
    writeText(builtMarker(repo), builtText(from));
}

bool launcherBuilt(const fs::path& repo, const BuiltFrom& from) {
    std::string marker = readText(builtMarker(repo));
    std::erase(marker, '\r');
    return marker == builtText(from) && isRegularFile(gamePath(repo)) &&
           isRegularFile(extractedDisc(from.workspace) / kBootName);
}

bool buildRecompilerStage(StageContext& context, const BuildInputs& inputs) {
    const fs::path& repo = context.options.repo;
    if (inputs.recompiler != recompilerPath(repo)) {
        context.pipeline.skip(Stage::BuildRecompiler, "Comes with this release");
        return true;
    }
    forgetMovedCache(recompilerBuildFolder(repo));
    const std::string buildFolder = pathUtf8(recompilerBuildFolder(repo));
    std::string include = pathUtf8(repo / "cmake" / "VlmRecompiler.cmake");
    std::replace(include.begin(), include.end(), '\\', '/');
    std::vector<std::string> configure = {"cmake",
                                          "-S",
                                          pathUtf8(repo / "thirdparty" / "PS2Recomp"),
                                          "-B",
                                          buildFolder,
                                          "-G",
                                          "Ninja",
                                          "-DCMAKE_BUILD_TYPE=Release",
                                          "-DPS2X_BUILD_RUNTIME=OFF",
                                          "-DPS2X_BUILD_STUDIO=OFF",
                                          "-DPS2X_BUILD_TEST=OFF",
                                          "-DCMAKE_PROJECT_PS2Recomp_INCLUDE=" + include};
    configure.insert(configure.end(), inputs.cmakeArgs.begin(), inputs.cmakeArgs.end());
    return context.pipeline.command(Stage::BuildRecompiler, configure) &&
           context.pipeline.command(Stage::BuildRecompiler, {"ninja", "-C", buildFolder, "-j",
                                                             std::to_string(inputs.jobs), "ps2_recomp"});
}

bool translateStage(StageContext& context, const BuildInputs& inputs) {
    const fs::path& repo = context.options.repo;
    const std::string fingerprint = translationFingerprint(context, inputs);
    const fs::path marker = translationMarker(repo);
    std::error_code ignored;
    if (fs::is_directory(translatedFolder(repo), ignored) && readText(marker) == fingerprint) {
        context.pipeline.skip(Stage::Translate, "Translated before");
        return true;
    }
    // Gone before the work starts, so an interrupted translation never passes for a finished one.
    fs::remove(marker, ignored);
    const std::string python = context.options.payload && !context.options.payload->python.empty()
                                   ? pathUtf8(context.options.payload->python)
                                   : "python3";
    if (!context.pipeline.command(Stage::Translate,
                                  {python, pathUtf8(repo / "setup.py"), "recompile", "--version", kBootName,
                                   "--extracted", pathUtf8(inputs.extractedDisc), "--recompiler",
                                   pathUtf8(inputs.recompiler)})) {
        return false;
    }
    writeText(marker, fingerprint);
    context.pipeline.set(Stage::Translate, 1.0, thousands(countSources(translatedFolder(repo))) + " files");
    return true;
}

bool configureStage(StageContext& context, const BuildInputs& inputs) {
    const PipelineOptions& options = context.options;
    std::vector<std::string> args = {"cmake",
                                     "-S",
                                     pathUtf8(options.repo),
                                     "-B",
                                     pathUtf8(gameBuildFolder(options.repo)),
                                     "-G",
                                     "Ninja",
                                     "-DCMAKE_BUILD_TYPE=Release",
                                     "-DVLM_LINK_GENERATED=ON",
                                     "-DVLM_LINK_OVERLAYS=ON",
                                     "-DVLM_GFX_ENABLE_SDLGPU=ON"};
    args.insert(args.end(), inputs.cmakeArgs.begin(), inputs.cmakeArgs.end());
    if (options.payload) {
        args.emplace_back("-DVLM_COMPILER_CACHE=OFF");
    }
    if (inputs.compilerCache) {
        const std::vector<std::string> cache = compilerLauncherArgs(*inputs.compilerCache);
        args.insert(args.end(), cache.begin(), cache.end());
    }
    args.push_back("-DVLM_MACOS_ELF=" + pathUtf8(inputs.extractedDisc / kBootName));
    args.push_back("-DVLM_MACOS_ISO=" + pathUtf8(options.disc));

    forgetMovedCache(gameBuildFolder(options.repo));
    bool sdlFound = false;
    const auto watch = [&sdlFound](const std::string& line) {
        sdlFound = sdlFound || line.find(kSdlLine) != std::string::npos;
    };
    if (!context.pipeline.command(Stage::Configure, args, nullptr, watch)) {
        return false;
    }
    if (!sdlFound) {
        return context.pipeline.fail(kNoSdl);
    }
    context.pipeline.set(Stage::Configure, 1.0, "Ready");
    return true;
}

// Fails unless what the compile still writes fits beside what is free.
bool fitsTheCompile(StageContext& context, const fs::path& buildFolder, const CompilePlan& plan) {
    std::error_code failed;
    const fs::space_info space = fs::space(buildFolder, failed);
    if (failed) {
        return true; // the tools report a full disk in their own terms
    }
    const std::uint64_t needed = compileSpaceNeeded(generatedFolder(context.options.repo), buildFolder, plan);
    context.pipeline.expectSpace(needed); // a disk that fills meanwhile says what the compile needs
    if (needed <= space.available) {
        return true;
    }
    SystemFacts facts = context.pipeline.factsFor(Stage::Compile);
    facts.folder = pathUtf8(buildFolder);
    facts.freeBytes = space.available;
    facts.neededBytes = needed;
    FailureCause cause = diskFull(facts);
    cause.cause = "Free some space there, then build again."; // the message says how much
    return context.pipeline.failWithCause("Not enough space in " + pathUtf8(buildFolder) +
                                              ": the compile needs about " + gigabytes(needed) + " and " +
                                              gigabytes(space.available) + " is free.",
                                          std::move(cause));
}

bool compileStage(StageContext& context, const BuildInputs& inputs) {
    const PipelineOptions& options = context.options;
    const fs::path buildFolder = gameBuildFolder(options.repo);
    CompilePlan plan;
    plan.scan(generatedFolder(options.repo), buildFolder);
    // Ninja's own record of the last build: what each file took to compile.
    plan.learnTimes(readText(buildFolder / ".ninja_log"));
    plan.jobs = static_cast<unsigned>(std::max(options.jobs, 1));
    if (!fitsTheCompile(context, buildFolder, plan)) {
        return false;
    }
    // Without generated sources there is nothing to weigh: plain edge counts then.
    if (!context.pipeline.command(
            Stage::Compile, {"ninja", "-C", pathUtf8(buildFolder), "-j", std::to_string(inputs.jobs), "vlm"},
            plan.totalCost > 0 ? &plan : nullptr)) {
        return false;
    }
    rememberCompileSpace(buildFolder);
    markBuilt(options.repo,
              {options.workspace, options.payload ? options.payload->version : "", options.disc});
    return true;
}

} // namespace vlm::launcher
