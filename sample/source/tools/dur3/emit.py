"""The generated C++ sources and how they are written."""

import pathlib

from . import isa

BYTES_PER_LINE = 16
HEX_BYTES = [f"0x{b:02x}" for b in range(256)]  # a data table's bytes, looked up rather than formatted


def function_name(address: int) -> str:
    return f"FUN_{address:08x}"


def gap_name(address: int) -> str:
    return f"gap_{address:08x}"


def header(boot_name: str) -> str:
    return f"// Translated from {boot_name} by setup.py recompile; do not edit.\n"


def string_literal(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def array(type_name: str, name: str, rows: list[str]) -> tuple[str, str]:
    """The definition of a table and the expression that points to it; C++ has
    no empty arrays, so an empty table is a null pointer."""
    if not rows:
        return "", "nullptr"
    return f"const {type_name} {name}[] = {{\n" + "".join(f"    {row},\n" for row in rows) + "};\n", name


def _data_table(name: str, data: bytes) -> str:
    rows = (", ".join(map(HEX_BYTES.__getitem__, data[i:i + BYTES_PER_LINE]))
            for i in range(0, len(data), BYTES_PER_LINE))
    body = ",\n    ".join(rows)
    return f"extern const unsigned char {name}[{len(data)}] = {{\n    {body}\n}};\n"


def function_source(boot_name: str, address: int, name: str, code: str) -> str:
    """code: the listing's instructions of the function."""
    lines = isa.function_body(code)
    body = "\n".join(lines)
    return (f"{header(boot_name)}#include \"context.h\"\n\nnamespace vlm::game {{\n\n"
            f"// {name}: {code.count(';') + 1} instructions at 0x{address:08x}\n"
            f"void {function_name(address)}(Context& ctx) {{\n{body}\n}}\n\n"
            "} // namespace vlm::game\n")


def data_source(boot_name: str, address: int, data: bytes) -> str:
    return (f"{header(boot_name)}\nnamespace vlm::game {{\n\n{_data_table(gap_name(address), data)}\n"
            "} // namespace vlm::game\n")


def write_sources(folder: pathlib.Path, sources: dict[str, str]) -> int:
    """Writes the sources whose text changed and removes .cpp files no longer
    generated, so an unchanged file keeps its time and is not compiled again.
    Returns the number of files written."""
    folder.mkdir(parents=True, exist_ok=True)
    for stale in folder.glob("*.cpp"):
        if stale.name not in sources:
            stale.unlink()
    written = 0
    for name, text in sources.items():
        path = folder / name
        if not path.is_file() or path.read_text(encoding="utf-8") != text:
            path.write_text(text, encoding="utf-8")
            written += 1
    return written
