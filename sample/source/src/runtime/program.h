#pragma once
// The translated game as the runtime sees it: tables that setup.py generates
// (function_table.cpp and vu_programs.cpp) over the translated functions and
// the data blocks of the boot file.

#include "context.h"

#include <cstddef>
#include <cstdint>

namespace vlm::game {

// One translated function.
struct FunctionEntry {
    std::uint32_t address;
    const char* name;
    void (*run)(Context&);
};

// Bytes of the boot file that no function covers, kept as they are.
struct DataBlock {
    std::uint32_t address;
    const unsigned char* bytes;
    std::size_t size;
};

// Where a VU program lies among the data.
struct VuProgram {
    std::uint32_t address;
    std::uint32_t size;
};

// Everything translated from one boot file.
struct Program {
    const char* title;
    std::uint64_t bootSize; // the boot file it was translated from
    std::uint64_t bootHash; // 64-bit FNV-1a of that file
    const FunctionEntry* functions;
    std::size_t functionCount;
    std::size_t entry; // index into functions
    const DataBlock* data;
    std::size_t dataCount;
};

// The VU programs that the runtime uploads.
struct VuManifest {
    const VuProgram* programs;
    std::size_t count;
};

extern const Program kProgram;
extern const VuManifest kVuManifest;

} // namespace vlm::game
