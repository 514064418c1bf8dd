#pragma once
// Helpers shared by the fuzz targets: a folder of this process's own that the
// targets write inputs into, and a failed promise that stops the fuzzer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace vlm::fuzz {

// A folder below the temporary folder, one per process, removed when it exits.
struct TempFolder {
    std::filesystem::path path;

    explicit TempFolder(std::string_view name)
        : path(std::filesystem::temp_directory_path() /
               ("vlm-" + std::string(name) + "-" + std::to_string(getpid()))) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Stops the run where a reader broke what it promises, saying which promise it was.
// (The builtins, as this Clang's library has no std::source_location.)
[[noreturn]] inline void broken(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    std::fprintf(stderr, "broken promise at %s:%d\n", file, line);
    __builtin_trap();
}

inline void check(bool kept, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (!kept) {
        broken(file, line);
    }
}

} // namespace vlm::fuzz
