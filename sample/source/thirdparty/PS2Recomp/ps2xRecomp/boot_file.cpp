#include "boot_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace ps2x {

namespace {

constexpr std::uint64_t kHeaderSize = 16;
constexpr std::uint64_t kRecordSize = 8;

std::uint32_t readWord(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
    return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
           std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}

bool checkFunctions(const BootFile& boot, std::string& error) {
    // 64-bit ends, so a function near the top of the address space cannot wrap.
    const std::uint64_t imageEnd = boot.loadAddress + boot.imageSize();
    std::uint64_t previousEnd = boot.loadAddress;
    bool entryFound = false;
    for (const Function& function : boot.functions) {
        const std::uint64_t end = std::uint64_t(function.address) + function.size;
        if (function.size == 0 || function.size % 4 != 0 || function.address % 4 != 0 ||
            function.address < previousEnd || end > imageEnd) {
            error = "function " + hexAddress(function.address) +
                    " is misaligned, overlaps another or lies outside the image";
            return false;
        }
        entryFound = entryFound || function.address == boot.entry;
        previousEnd = end;
    }
    if (!entryFound) {
        error = "the entry address is not the start of a function";
        return false;
    }
    return true;
}

} // namespace

std::string hexAddress(std::uint32_t address) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", address);
    return text;
}

std::uint32_t BootFile::word(std::uint32_t address) const {
    return readWord(bytes, imageOffset + (address - loadAddress));
}

bool readBootFile(const std::filesystem::path& path, BootFile& boot, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    boot.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::vector<std::uint8_t>& bytes = boot.bytes;
    if (bytes.size() < kHeaderSize || std::string(bytes.begin(), bytes.begin() + 4) != "VLMB") {
        error = path.string() + " is not a boot file";
        return false;
    }
    boot.loadAddress = readWord(bytes, 4);
    boot.entry = readWord(bytes, 8);
    const std::uint64_t count = readWord(bytes, 12);
    boot.imageOffset = kHeaderSize + count * kRecordSize;
    if (boot.imageOffset > bytes.size()) {
        error = path.string() + " ends inside its function table";
        return false;
    }
    boot.functions.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t record = kHeaderSize + i * kRecordSize;
        boot.functions.push_back({readWord(bytes, record), readWord(bytes, record + 4)});
    }
    if (!checkFunctions(boot, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    return true;
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t value = 0xcbf29ce484222325u;
    for (const std::uint8_t byte : bytes) {
        value = (value ^ byte) * 0x100000001b3u;
    }
    return value;
}

} // namespace ps2x
