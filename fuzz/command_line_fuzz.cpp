// Any argument vector (the input cut at null bytes) is refused with exit code
// 0 or 2, or read as options that, written out as arguments again, read back the same.

#include "fuzz_support.h"
#include "launcher/foundation/command_line.h"

#include <string>
#include <utility>
#include <vector>

using namespace vlm;

namespace {

std::optional<launcher::CommandLine> parsed(const std::vector<std::string>& args, int& exitCode) {
    // These pointers borrow from the strings in args, which must stay alive and unchanged until
    // parseCommandLine returns. No argument holds a null byte, so c_str() passes each one whole.
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    // Ends the array as main's argv does; the count passed below leaves it out.
    argv.push_back(nullptr);
    return launcher::parseCommandLine(static_cast<int>(args.size()), argv.data(), exitCode);
}

std::vector<std::string> written(const launcher::CommandLine& line) {
    std::vector<std::string> args = {"vlm-launcher", "--jobs", std::to_string(line.jobs)};
    const std::pair<const char*, const std::string*> texts[] = {{"--repo", &line.repo},
                                                                {"--disc", &line.disc},
                                                                {"--workspace", &line.workspace},
                                                                {"--snapshot", &line.snapshot},
                                                                {"--preview", &line.preview}};
    // Empty texts are written too, so the parser has to accept "--disc" followed by an empty
    // argument.
    for (const auto& [option, text] : texts) {
        args.push_back(option);
        args.push_back(*text);
    }
    if (line.build) {
        args.push_back("--build");
    }
    if (line.smoke) {
        args.push_back("--smoke");
    }
    return args;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args = {"vlm-launcher"};
    std::string_view rest = fuzz::asText(data, size);
    while (!rest.empty()) {
        // Without a further null byte, find gives npos and min turns it into the length left. The
        // bytes "a\0\0b" give "a", "" and "b", while a null at the very end adds no empty
        // argument.
        const std::size_t end = std::min(rest.find('\0'), rest.size());
        args.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    // Neither accepted code, so a refusal that leaves exitCode unset fails the check.
    int exitCode = -1;
    const std::optional<launcher::CommandLine> line = parsed(args, exitCode);
    if (!line) {
        fuzz::check(exitCode == 0 || exitCode == 2);
        return 0;
    }
    int again = -1;
    const std::optional<launcher::CommandLine> second = parsed(written(*line), again);
    // A refusal of the written arguments fails here as well, through the empty second.
    fuzz::check(second && second->repo == line->repo && second->disc == line->disc &&
                second->workspace == line->workspace && second->snapshot == line->snapshot &&
                second->preview == line->preview && second->jobs == line->jobs &&
                second->build == line->build && second->smoke == line->smoke);
    return 0;
}
