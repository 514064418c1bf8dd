"""C++ for the EE instructions that ps2_recomp lists: one statement each on the
registers of the game's Context. A branch skips forward to a label in front of
the instruction it lands on, which ps2_recomp has checked lies inside the function."""

STATEMENTS = {
    "ret": "    return;",
    "li": "    ctx.r[%d] = %du;",
    "addi": "    ctx.r[%d] += %du;",
    "xori": "    ctx.r[%d] ^= %du;",
    "slli": "    ctx.r[%d] <<= %du;",
    "add": "    ctx.r[%d] += ctx.r[%d];",
}
BRANCH = "bnez"


class UnknownInstruction(Exception):
    """The listing holds an instruction this translation has no C++ for."""


def function_body(code: list) -> list[str]:
    targets = {index + 1 + imm for index, (mnemonic, _, imm) in enumerate(code) if mnemonic == BRANCH}
    lines = []
    for index, (mnemonic, reg, imm) in enumerate(code):
        if index in targets:
            lines.append(f"skip_{index}:;")
        if mnemonic == BRANCH:
            lines.append(f"    if (ctx.r[{int(reg)}] != 0u) goto skip_{index + 1 + imm};")
        elif mnemonic == "ret":
            lines.append(STATEMENTS[mnemonic])
        elif mnemonic in STATEMENTS:
            lines.append(STATEMENTS[mnemonic] % (reg, imm))
        else:
            raise UnknownInstruction(mnemonic)
    return lines
