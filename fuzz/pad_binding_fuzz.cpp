#include "gfx/pad_config.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Any text is either invalid or a binding that reads back the same once written.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto binding = vlm::gfx::padBindingFromString(text);
    if (binding && vlm::gfx::padBindingFromString(vlm::gfx::padBindingToString(*binding)) != binding) {
        __builtin_trap();
    }
    return 0;
}
