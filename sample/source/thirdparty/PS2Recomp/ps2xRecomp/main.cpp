// ps2_recomp: reads a sample boot file, decodes its functions and writes a
// listing (JSON) of the functions, their instructions ("mnemonic reg imm", separated
// by ";") and the data gaps between them, which the translation turns into C++.

#include "boot_file.h"
#include "instructions.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#ifndef PS2X_BUILT_FOR
#define PS2X_BUILT_FOR "standalone"
#endif

namespace {

void writeRange(std::ostream& out, std::uint32_t address, std::uint64_t size) {
    out << "\"address\": " << address << ", \"size\": " << size;
}

// The function's instructions, or false with `error` naming the word that does not decode.
bool writeFunction(std::ostream& out, const ps2x::BootFile& boot, const ps2x::Function& function,
                   std::string& error) {
    out << "    {";
    writeRange(out, function.address, function.size);
    // One string rather than an array of arrays: a listing of millions of
    // instructions then reads in a fraction of the time.
    out << ", \"code\": \"";
    for (std::uint32_t offset = 0; offset < function.size; offset += 4) {
        const std::uint32_t address = function.address + offset;
        const auto instruction = ps2x::decode(boot.word(address));
        if (!instruction) {
            error = "unknown instruction at " + ps2x::hexAddress(address);
            return false;
        }
        // A branch lands on one of its own function's instructions.
        if (std::strcmp(instruction->mnemonic, "bnez") == 0 &&
            offset + 4 * (std::uint64_t(instruction->imm) + 1) >= function.size) {
            error = "branch past the end of its function at " + ps2x::hexAddress(address);
            return false;
        }
        out << (offset ? ";" : "") << instruction->mnemonic << ' ' << instruction->reg << ' '
            << instruction->imm;
    }
    out << "\"}";
    return true;
}

// The image's bytes that no function covers, in address order.
void writeGaps(std::ostream& out, const ps2x::BootFile& boot) {
    const char* separator = "\n";
    std::uint64_t next = boot.loadAddress;
    auto gapUpTo = [&](std::uint64_t end) {
        if (end > next) {
            out << separator << "    {";
            writeRange(out, static_cast<std::uint32_t>(next), end - next);
            out << "}";
            separator = ",\n";
        }
    };
    for (const ps2x::Function& function : boot.functions) {
        gapUpTo(function.address);
        next = std::uint64_t(function.address) + function.size;
    }
    gapUpTo(boot.loadAddress + boot.imageSize());
}

bool writeListing(const ps2x::BootFile& boot, std::ostream& out, std::string& error) {
    out << "{\n  \"boot\": {\"size\": " << boot.bytes.size() << ", \"image_offset\": " << boot.imageOffset
        << ", \"load_address\": " << boot.loadAddress << ", \"entry\": " << boot.entry
        << ", \"fnv1a\": " << ps2x::fnv1a(boot.bytes) << "},\n";
    out << "  \"functions\": [\n";
    for (std::size_t i = 0; i < boot.functions.size(); ++i) {
        if (!writeFunction(out, boot, boot.functions[i], error)) {
            return false;
        }
        out << (i + 1 < boot.functions.size() ? ",\n" : "\n");
    }
    out << "  ],\n  \"gaps\": [";
    writeGaps(out, boot);
    out << "\n  ]\n}\n";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "ps2_recomp " PS2X_VERSION " (" PS2X_BUILT_FOR ")\n";
        return 0;
    }
    if (argc != 3) {
        std::cerr << "usage: ps2_recomp BOOT_FILE LISTING\n       ps2_recomp --version\n";
        return 2;
    }
    ps2x::BootFile boot;
    std::string error;
    std::ostringstream listing;
    if (!ps2x::readBootFile(argv[1], boot, error) || !writeListing(boot, listing, error)) {
        std::cerr << "ps2_recomp: " << error << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << listing.str();
    out.close();
    if (!out) {
        std::cerr << "ps2_recomp: cannot write " << argv[2] << "\n";
        return 1;
    }
    std::cout << "ps2_recomp: " << boot.functions.size() << " functions listed in " << argv[2] << "\n";
    return 0;
}
