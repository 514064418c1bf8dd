#include "launcher/foundation/json.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Any bytes must give a value or a message ending in an offset inside the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vlm::launcher::JsonValue value;
    std::string error;
    if (!vlm::launcher::parseJson(text, value, error)) {
        const std::size_t at = error.rfind(' ');
        if (error.empty() || at == std::string::npos || std::stoul(error.substr(at + 1)) > size) {
            __builtin_trap();
        }
    }
    return 0;
}
