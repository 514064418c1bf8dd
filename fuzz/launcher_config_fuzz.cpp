// Any launcher.ini text reads as a record that, once written, reads back the
// same, and writing it again gives the same text.

#include "base/text.h"
#include "fuzz_support.h"
#include "launcher/foundation/launcher_config.h"

using namespace vlm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const launcher::LauncherConfig first = launcher::parseConfig(fuzz::asText(data, size));
    const std::string written = launcher::formatConfig(first);
    const launcher::LauncherConfig second = launcher::parseConfig(written);
    fuzz::check(second.disc == base::withoutLineBreaks(first.disc));
    fuzz::check(second.workspace == base::withoutLineBreaks(first.workspace));
    fuzz::check(second.jobs == first.jobs);
    fuzz::check(launcher::formatConfig(second) == written);
    return 0;
}
