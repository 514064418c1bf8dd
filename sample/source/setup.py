#!/usr/bin/env python3
"""Velmora's build front end, as far as the sample tree needs it:

  setup.py recompile --version SLUS_990.17 --extracted DIR --recompiler EXE

runs the recompiler on DIR/SLUS_990.17 and translates its listing, with the
game's configuration from config/SLUS_990.17, into C++ sources in
build/generated/SLUS_990.17, which the game's CMake project compiles."""

import argparse
import json
import pathlib
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches

TREE = pathlib.Path(__file__).resolve().parent
sys.path[:0] = [str(TREE / "tools"), str(TREE / "thirdparty" / "PS2Recomp" / "tools")]

import vu_program_manifest  # noqa: E402
from dur3 import emit, game_config, isa, tables  # noqa: E402


class SetupError(Exception):
    """A failure to report in one line."""


def run_recompiler(recompiler: pathlib.Path, boot: pathlib.Path, listing: pathlib.Path) -> dict:
    listing.parent.mkdir(parents=True, exist_ok=True)
    try:
        result = subprocess.run([str(recompiler), str(boot), str(listing)])
    except OSError as error:
        raise SetupError(f"cannot start {recompiler}: {error.strerror}") from None
    if result.returncode != 0:
        raise SetupError(f"{recompiler.name} failed on {boot}")
    return json.loads(listing.read_text(encoding="utf-8"))


def translate(version: str, listing: dict, boot: bytes, config: game_config.GameConfig) -> dict[str, str]:
    """All generated sources by file name."""
    load_address, image_offset = listing["boot"]["load_address"], listing["boot"]["image_offset"]
    sources = {}
    functions = []
    for function in listing["functions"]:
        address = function["address"]
        name = config.symbols.get(address, emit.function_name(address))
        try:
            sources[emit.function_name(address) + ".cpp"] = emit.function_source(version, address, name,
                                                                                 function["code"])
        except isa.UnknownInstruction as unknown:
            raise SetupError(f"no translation for the instruction {unknown} at 0x{address:08x}") from None
        functions.append((address, name))
    gaps = []
    programs = []
    for gap in listing["gaps"]:
        address, size = gap["address"], gap["size"]
        start = image_offset + address - load_address
        data = boot[start:start + size]
        sources[emit.gap_name(address) + ".cpp"] = emit.data_source(version, address, data)
        programs += vu_program_manifest.find_programs(data, address)
        gaps.append((address, size))
    sources["function_table.cpp"] = tables.function_table(version, config.title, listing["boot"], functions, gaps)
    sources["vu_programs.cpp"] = tables.vu_programs(version, programs)
    return sources


def recompile(args: argparse.Namespace) -> None:
    config = game_config.load(TREE / "config" / args.version)
    boot_path = args.extracted / args.version
    listing = run_recompiler(args.recompiler, boot_path, TREE / "build" / "recomp" / f"{args.version}.json")
    sources = translate(args.version, listing, boot_path.read_bytes(), config)
    written = emit.write_sources(TREE / "build" / "generated" / args.version, sources)
    print(f"Translated {config.title} ({config.serial}): {len(sources)} files, {written} changed")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    recompile_parser = commands.add_parser("recompile", help="translate the game's code into C++")
    recompile_parser.add_argument("--version", required=True, help="the boot file's name, such as SLUS_990.17")
    recompile_parser.add_argument("--extracted", required=True, type=pathlib.Path,
                                  help="folder holding the disc's files")
    recompile_parser.add_argument("--recompiler", required=True, type=pathlib.Path,
                                  help="the ps2_recomp executable")
    args = parser.parse_args()
    try:
        recompile(args)
    except (SetupError, game_config.ConfigError, OSError, ValueError, KeyError) as error:
        print(f"setup.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
