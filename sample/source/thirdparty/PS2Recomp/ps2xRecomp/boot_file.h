#pragma once
// The boot file of a Velmora sample disc, a small program image. All numbers
// are 32-bit little-endian:
//
//   0        magic "VLMB"
//   4        load address: where the image starts in memory
//   8        entry address: the start of one of the functions
//   12       function count N
//   16       N records {address, size}: ascending, not overlapping, inside the
//            image, each size a positive multiple of 4
//   16 + 8N  the image, up to the end of the file
//
// Bytes of the image that no function covers are data.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ps2x {

// One function's place in the image.
struct Function {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
};

// A boot file that passed every check above.
struct BootFile {
    std::uint32_t loadAddress = 0;
    std::uint32_t entry = 0;
    std::vector<Function> functions;
    std::uint64_t imageOffset = 0; // where the image starts in `bytes`
    std::vector<std::uint8_t> bytes;

    std::uint64_t imageSize() const { return bytes.size() - imageOffset; }
    // The little-endian word at a memory address inside the image.
    std::uint32_t word(std::uint32_t address) const;
};

// "0x" and eight lowercase hex digits, as addresses are written in messages and listings.
std::string hexAddress(std::uint32_t address);

// 64-bit FNV-1a of the whole file, which the game checks its boot file against.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes);

bool readBootFile(const std::filesystem::path& path, BootFile& boot, std::string& error);

} // namespace ps2x
