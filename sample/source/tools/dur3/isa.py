"""C++ for the EE instructions that ps2_recomp lists: one statement each on the
registers of the game's Context."""

STATEMENTS = {
    "ret": "return;",
    "li": "ctx.r[{reg}] = {imm}u;",
    "addi": "ctx.r[{reg}] += {imm}u;",
    "xori": "ctx.r[{reg}] ^= {imm}u;",
    "slli": "ctx.r[{reg}] <<= {imm}u;",
    "add": "ctx.r[{reg}] += ctx.r[{imm}];",
}


class UnknownInstruction(Exception):
    """The listing holds an instruction this translation has no C++ for."""


def function_body(code: list) -> list[str]:
    lines = []
    for mnemonic, reg, imm in code:
        if mnemonic not in STATEMENTS:
            raise UnknownInstruction(mnemonic)
        lines.append("    " + STATEMENTS[mnemonic].format(reg=int(reg), imm=int(imm)))
    return lines
