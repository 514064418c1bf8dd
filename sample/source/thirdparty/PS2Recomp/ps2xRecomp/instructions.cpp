#include "instructions.h"

#include <array>

namespace ps2x {

namespace {

constexpr std::uint32_t kRegisterCount = 32;

// One operation: its mnemonic and the largest immediate it takes.
struct Operation {
    const char* mnemonic;
    std::uint32_t maxImm;
};

// Indexed by the operation field. Shifts and register operands take 0..31.
constexpr std::array<Operation, 7> kOperations = {{
    {"ret", 0},
    {"li", 0xffff},
    {"addi", 0xffff},
    {"xori", 0xffff},
    {"slli", 31},
    {"add", kRegisterCount - 1},
    {"bnez", 0xffff},
}};

} // namespace

std::optional<Instruction> decode(std::uint32_t word) {
    const std::uint32_t op = word >> 24;
    if (op >= kOperations.size()) {
        return std::nullopt;
    }
    const Instruction instruction{kOperations[op].mnemonic, (word >> 16) & 0xff, word & 0xffff};
    if (instruction.reg >= kRegisterCount || instruction.imm > kOperations[op].maxImm) {
        return std::nullopt;
    }
    return instruction;
}

} // namespace ps2x
