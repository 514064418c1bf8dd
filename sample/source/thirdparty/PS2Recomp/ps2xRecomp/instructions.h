#pragma once
// The EE code of a sample boot file: one instruction per 32-bit word, made of
// an operation (bits 24-31), a register (bits 16-23) and an immediate (bits 0-15).
// "bnez" skips `imm` instructions forward when its register is not zero.

#include <cstdint>
#include <optional>

namespace ps2x {

// One decoded instruction.
struct Instruction {
    const char* mnemonic = "";
    std::uint32_t reg = 0;
    std::uint32_t imm = 0;
};

// Empty for an unknown operation or an operand out of range.
std::optional<Instruction> decode(std::uint32_t word);

} // namespace ps2x
