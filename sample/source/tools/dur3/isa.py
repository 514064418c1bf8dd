"""C++ for the EE instructions that ps2_recomp lists ("mnemonic reg imm", in
decimal, separated by ";"): one statement each on the registers of the game's
Context. A branch skips forward to a label in front of the instruction it lands
on. Large games list millions of instructions, so each costs one lookup and
one format."""

import re

STATEMENTS = {
    "ret": "    return;%.0s%.0s",  # its operands print as nothing
    "li": "    ctx.r[%s] = %su;",
    "addi": "    ctx.r[%s] += %su;",
    "xori": "    ctx.r[%s] ^= %su;",
    "slli": "    ctx.r[%s] <<= %su;",
    "add": "    ctx.r[%s] += ctx.r[%s];",
    "bnez": "%.0s%.0s",  # written below, once the target is known
}
BRANCH = "bnez"
LISTING = re.compile(r"[a-z]+ \d+ \d+(?:;[a-z]+ \d+ \d+)*")


class UnknownInstruction(Exception):
    """The listing holds an instruction this translation has no C++ for."""


def function_body(code: str) -> list[str]:
    if not LISTING.fullmatch(code):
        raise UnknownInstruction(code[:40])
    listed = [instruction.split(" ") for instruction in code.split(";")]
    try:
        lines = [STATEMENTS[mnemonic] % (reg, imm) for mnemonic, reg, imm in listed]
    except KeyError as unknown:
        raise UnknownInstruction(unknown.args[0]) from None
    if BRANCH not in code:
        return lines
    targets = set()
    for index, (mnemonic, reg, imm) in enumerate(listed):
        if mnemonic == BRANCH:
            target = index + 1 + int(imm)
            if target >= len(listed):
                raise UnknownInstruction(f"{mnemonic} {reg} {imm} (past the function's end)")
            targets.add(target)
            lines[index] = f"    if (ctx.r[{reg}] != 0u) goto skip_{target};"
    return [f"skip_{index}:;\n{line}" if index in targets else line for index, line in enumerate(lines)]
