#include "ui/settings.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Whatever a file holds, what it reads as must read back the same once written.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vlm::ui::Settings first;
    vlm::ui::parseSettings(text, first);
    const std::string written = vlm::ui::serializeSettings(first);
    vlm::ui::Settings second;
    vlm::ui::parseSettings(written, second);
    if (vlm::ui::serializeSettings(second) != written) {
        __builtin_trap();
    }
    return 0;
}
