// The game's entry: checks that the boot file is the one its code was
// translated from, reports what it was started with, and runs the translated
// functions once.

#include "program.h"

#ifdef VLM_HAVE_SDL3
#include <SDL3/SDL.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// What the game was started with.
struct Arguments {
    std::string boot = VLM_DEFAULT_ELF;
    std::string iso = VLM_DEFAULT_ISO;
    std::string gs = "sdlgpu";
};

bool parseArguments(int argc, char** argv, Arguments& arguments, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--iso=")) {
            arguments.iso = arg.substr(6);
        } else if (arg.starts_with("--gs=")) {
            arguments.gs = arg.substr(5);
        } else if (!arg.starts_with("--")) {
            arguments.boot = arg;
        } else {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
    if (arguments.boot.empty()) {
        error = "no boot file given";
        return false;
    }
    return true;
}

bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t value = 0xcbf29ce484222325u;
    for (const char byte : bytes) {
        value = (value ^ static_cast<unsigned char>(byte)) * 0x100000001b3u;
    }
    return value;
}

std::string rendererReport(const std::string& gs) {
    if (gs != "sdlgpu") {
        return gs + " (unknown renderer)";
    }
#ifdef VLM_HAVE_SDL3
    const int version = SDL_GetVersion();
    return "sdlgpu (SDL " + std::to_string(SDL_VERSIONNUM_MAJOR(version)) + "." +
           std::to_string(SDL_VERSIONNUM_MINOR(version)) + "." +
           std::to_string(SDL_VERSIONNUM_MICRO(version)) + ")";
#else
    return "sdlgpu (not available: built without SDL3)";
#endif
}

std::string settingsReport() {
    const char* path = std::getenv("VLM_SETTINGS_FILE");
    if (path == nullptr || *path == '\0') {
        return "the default file";
    }
    std::string text;
    if (!readFile(path, text)) {
        std::error_code error;
        return std::string(path) +
               (std::filesystem::exists(path, error) ? " (cannot be read)" : " (none yet: defaults)");
    }
    return std::string(path) + " (" + std::to_string(text.size()) + " bytes)";
}

// One pass over every function from the entry on, in address order.
unsigned int runOnce() {
    vlm::game::Context context;
    for (std::size_t i = vlm::game::kProgram.entry; i < vlm::game::kProgram.functionCount; ++i) {
        vlm::game::kProgram.functions[i].run(context);
    }
    unsigned int sum = 0;
    for (const unsigned int value : context.r) {
        sum = sum * 31 + value;
    }
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    using vlm::game::kProgram;
    Arguments arguments;
    std::string error;
    if (!parseArguments(argc, argv, arguments, error)) {
        std::cerr << "vlm: " << error << "\nusage: vlm BOOT_FILE [--iso=IMAGE] [--gs=sdlgpu]\n";
        return 2;
    }
    std::string boot;
    if (!readFile(arguments.boot, boot)) {
        std::cerr << "vlm: cannot read the boot file " << arguments.boot << "\n";
        return 1;
    }
    if (boot.size() != kProgram.bootSize || fnv1a(boot) != kProgram.bootHash) {
        std::cerr << "vlm: " << arguments.boot << " is not the boot file this game was translated from\n";
        return 1;
    }
    std::size_t dataBytes = 0;
    for (std::size_t i = 0; i < kProgram.dataCount; ++i) {
        dataBytes += kProgram.data[i].size;
    }
    std::cout << kProgram.title << "\n"
              << "boot: " << arguments.boot << "\n"
              << "iso: " << (arguments.iso.empty() ? "none" : arguments.iso) << "\n"
              << "gs: " << rendererReport(arguments.gs) << "\n"
              << "settings: " << settingsReport() << "\n"
              << "program: " << kProgram.functionCount << " functions from "
              << kProgram.functions[kProgram.entry].name << ", " << kProgram.dataCount << " data blocks of "
              << dataBytes << " bytes, " << vlm::game::kVuManifest.count << " VU programs\n"
              << "checksum: " << runOnce() << "\n";
    return 0;
}
