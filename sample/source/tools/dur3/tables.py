"""The two generated tables that tie the translated files together for the
runtime (src/runtime/program.h): function_table.cpp and vu_programs.cpp."""

from . import emit


def function_table(boot_name: str, title: str, boot: dict, functions: list[tuple[int, str]],
                   gaps: list[tuple[int, int]]) -> str:
    """boot: the listing's facts of the boot file (its size, entry and FNV-1a,
    which the runtime checks it against); functions: (address, name) in address
    order; gaps: (address, size)."""
    declarations = [f"void {emit.function_name(a)}(Context& ctx);" for a, _ in functions]
    declarations += [f"extern const unsigned char {emit.gap_name(a)}[{size}];" for a, size in gaps]
    function_rows = [f"{{0x{a:08x}u, {emit.string_literal(name)}, {emit.function_name(a)}}}"
                     for a, name in functions]
    gap_rows = [f"{{0x{a:08x}u, {emit.gap_name(a)}, {size}}}" for a, size in gaps]
    function_array, function_pointer = emit.array("FunctionEntry", "kFunctions", function_rows)
    gap_array, gap_pointer = emit.array("DataBlock", "kData", gap_rows)
    entry_index = [a for a, _ in functions].index(boot["entry"])
    return (f"{emit.header(boot_name)}#include \"program.h\"\n\nnamespace vlm::game {{\n\n"
            + "\n".join(declarations) + "\n\nnamespace {\n\n" + function_array + "\n" + gap_array
            + "\n} // namespace\n\n"
            + f"const Program kProgram = {{{emit.string_literal(title)}, {boot['size']}u, 0x{boot['fnv1a']:016x}u,\n"
            + f"                           {function_pointer}, {len(functions)}, {entry_index},\n"
            + f"                           {gap_pointer}, {len(gaps)}}};\n\n"
            + "} // namespace vlm::game\n")


def vu_programs(boot_name: str, programs: list[tuple[int, int]]) -> str:
    rows = [f"{{0x{address:08x}u, {size}u}}" for address, size in programs]
    table, pointer = emit.array("VuProgram", "kVuPrograms", rows)
    return (f"{emit.header(boot_name)}#include \"program.h\"\n\nnamespace vlm::game {{\n\n"
            f"namespace {{\n\n{table}\n}} // namespace\n\n"
            f"const VuManifest kVuManifest = {{{pointer}, {len(programs)}}};\n\n"
            "} // namespace vlm::game\n")

