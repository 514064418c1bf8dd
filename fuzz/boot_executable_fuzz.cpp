// Any SYSTEM.CNF text: bootExecutable must not crash or read out of bounds, and
// what it returns is part of one line of the text, free of the parts it strips.

#include "launcher/disc/disc_info.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string name = vlm::launcher::bootExecutable(text);
    const bool wellFormed = name.find_first_of("\n;") == std::string::npos &&
                            text.find(name) != std::string::npos &&
                            (name.empty() || (name.front() != '\\' && name.front() != '/'));
    if (!wellFormed) {
        std::abort();
    }
    return 0;
}
