// Runs the failure classifier over a whole build log, as if the build had
// failed at its end: a successful build's log must name no cause.
//   log_cause LAUNCHER_LOG
#include "base/text.h"
#include "launcher/foundation/paths.h"
#include "launcher/pipeline/build_failure.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace vlm::launcher;
    if (argc != 2) {
        std::fprintf(stderr, "usage: log_cause LAUNCHER_LOG\n");
        return 2;
    }
    const std::optional<std::string> text = vlm::base::readWholeFile(utf8Path(argv[1]));
    if (!text) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<std::string> lines;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    const FailureCause found = classifyFailure(1, "ninja", lines, {});
    std::printf("%zu lines; cause: %s; line: %s\n", lines.size(), failureKindName(found.kind),
                found.evidence.empty() ? "(none)" : found.evidence.c_str());
    return found.kind == FailureKind::Unknown && found.cause.empty() ? 0 : 1;
}
