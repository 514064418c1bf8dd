#!/usr/bin/env python3
"""Makes the sample disc: a byte-reproducible ISO 9660 image laid out like the
game's disc, and the hashes.json that describes it, written into a source tree.

usage: make_sample_disc.py [--size small|medium|large] [--KNOB VALUE ...] ISO TREE

The boot file SLUS_990.17 is a program in the format that the sample
recompiler reads (thirdparty/PS2Recomp/ps2xRecomp/boot_file.h): functions with
data between them, a few large data blocks among it that hold VU programs, and
optionally long functions whose translated files are slow to compile. The size
picks the knobs' defaults (see SIZES); each knob can also be given on its own.
Everything is derived from fixed seeds, so every run with the same knobs writes
the same bytes.
"""

import argparse
import dataclasses
import random

import hashlib
import json
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

BOOT_NAME = "SLUS_990.17"
SYSTEM_CNF = f"BOOT2 = cdrom0:\\{BOOT_NAME};1\r\nVER = 1.00\r\nVMODE = NTSC\r\n"

LOAD_ADDRESS = 0x00100000
SMALL_GAP_EVERY = 4  # a small data block after every fourth function
LARGE_GAP_STEP = 20_000  # each large data block is this much larger than the one before
VU_PROGRAMS_PER_LARGE_GAP = 2


@dataclasses.dataclass(frozen=True)
class Knobs:
    functions: int = 240  # functions in the boot file
    large_blocks: int = 3  # data blocks whose translated files exceed 2.1 MB
    large_bytes: int = 360_000  # bytes of the first of them
    long_functions: int = 0  # functions among the others whose files are slow to compile
    long_words: int = 100_000  # instructions in each of those
    middle_functions: int = 0  # functions among the others whose files are slow to compile but not large
    middle_words: int = 15_000  # instructions in each of those
    branch_every: int = 0  # one forward branch in every this many instructions of the long and middle ones
    data_files: int = 0  # extra small files on the disc, in nested folders
    movies: tuple = (64_012_345,)  # movie sizes; the first exceeds what the launcher verifies file by file
    changed_functions: int = 0  # functions that differ in one instruction, as in a new release


# What each size costs, on this project's 15-core machine with 15 jobs (see
# sample/README.md for the measured figures).
SIZES = {
    "small": Knobs(),
    "medium": Knobs(functions=1_500, large_blocks=6, long_functions=12, long_words=150_000, data_files=2_000,
                    movies=(64_012_345, 200_000_000)),
    "large": Knobs(functions=2_300, large_blocks=24, long_functions=36, long_words=90_000, middle_functions=1_000,
                   middle_words=16_000, branch_every=8, data_files=20_000, movies=(2_000_000_000, 900_000_000, 64_012_345)),
}
DATE = "2004111700000000"  # YYYYMMDDhhmmsscc, GMT
EPOCH = "1100649600"  # the same moment, for SOURCE_DATE_EPOCH

# Operation number -> largest immediate, as the recompiler decodes them:
# li, addi, xori (16 bits), slli (shift 0..31), add (source register 0..31).
OPERATIONS = {1: 0xFFFF, 2: 0xFFFF, 3: 0xFFFF, 4: 31, 5: 31}
BRANCH = 6  # bnez: skips its immediate's count of instructions when its register is not zero
LONGEST_BRANCH = 40


class Stream:
    """Deterministic bytes and numbers: SHA-256 of a seed and a counter."""

    def __init__(self, seed: str):
        self.seed = seed.encode()
        self.counter = 0
        self.buffer = b""

    def bytes(self, count: int) -> bytes:
        while len(self.buffer) < count:
            block = hashlib.sha256(self.seed + self.counter.to_bytes(8, "little")).digest()
            self.buffer += block
            self.counter += 1
        taken, self.buffer = self.buffer[:count], self.buffer[count:]
        return taken

    def below(self, limit: int) -> int:
        return int.from_bytes(self.bytes(4), "little") % limit


def instruction(op: int, reg: int, imm: int) -> int:
    return op << 24 | reg << 16 | imm


def function_code(stream: Stream) -> bytes:
    words = []
    for _ in range(3 + stream.below(30)):
        op = 1 + stream.below(len(OPERATIONS))
        reg = 1 + stream.below(31)
        imm = stream.below(OPERATIONS[op] + 1)
        words.append(instruction(op, reg, imm))
    words.append(0)  # ret
    return struct.pack(f"<{len(words)}I", *words)


def long_function_code(numbers: random.Random, count: int, branch_every: int) -> bytes:
    """A function of `count` instructions, from a faster generator than Stream
    (one 32-bit draw each), since there are millions of them in the large sizes.
    Every `branch_every`-th is a short branch forward, as translated code is
    full of them, and which is what makes such code slow to compile."""
    words = []
    for n in range(count):
        bits = numbers.getrandbits(32)
        reg = 1 + (bits >> 3) % 31
        if branch_every and n % branch_every == branch_every - 1:
            # Lands at the final ret at the furthest.
            words.append(instruction(BRANCH, reg, min(1 + (bits >> 8) % LONGEST_BRANCH, count - n - 1)))
            continue
        op = 1 + bits % len(OPERATIONS)
        words.append(instruction(op, reg, (bits >> 8) % (OPERATIONS[op] + 1)))
    words.append(0)  # ret
    return struct.pack(f"<{len(words)}I", *words)


def spread(count: int, among: int) -> list[int]:
    """`count` indexes evenly spread over range(among), none at 0."""
    return [among * (n + 1) // (count + 1) for n in range(min(count, among - 1))]


def large_gap(stream: Stream, address: int, size: int) -> bytes:
    """Data with VU programs ("VUPG", a 32-bit length, the code) at 16-byte aligned addresses."""
    data = bytearray(stream.bytes(size))
    for n in range(VU_PROGRAMS_PER_LARGE_GAP):
        offset = (size * (n + 1) // (VU_PROGRAMS_PER_LARGE_GAP + 2)) & ~15
        offset += (-(address + offset)) % 16
        code = stream.bytes(256 + 16 * stream.below(32))
        data[offset:offset + 8 + len(code)] = b"VUPG" + struct.pack("<I", len(code)) + code
    return bytes(data)


def boot_file(knobs: Knobs) -> bytes:
    code_stream, data_stream = Stream("functions"), Stream("data")
    long_numbers = random.Random(0x564C4D)
    large_gaps = {n: knobs.large_bytes + LARGE_GAP_STEP * i
                  for i, n in enumerate(spread(knobs.large_blocks, knobs.functions))}
    # Long functions sit between the large blocks, never right after one.
    long_functions = set(n + 1 for n in spread(knobs.long_functions, knobs.functions - 1)) - set(large_gaps)
    others = [n for n in range(knobs.functions) if n not in long_functions]
    middle_functions = set(others[n] for n in spread(knobs.middle_functions, len(others)))
    changed_functions = set(spread(knobs.changed_functions, knobs.functions))
    image = bytearray()
    functions = []
    for n in range(knobs.functions):
        if n in long_functions:
            code = long_function_code(long_numbers, knobs.long_words, knobs.branch_every)
        elif n in middle_functions:
            code = long_function_code(long_numbers, knobs.middle_words, knobs.branch_every)
        else:
            code = function_code(code_stream)
        if n in changed_functions:
            # One bit of the first instruction's immediate: the same size, so nothing else moves.
            code = struct.pack("<I", struct.unpack_from("<I", code)[0] ^ 1) + code[4:]
        functions.append((LOAD_ADDRESS + len(image), len(code)))
        image += code
        if n in large_gaps:
            image += large_gap(data_stream, LOAD_ADDRESS + len(image), large_gaps[n])
        elif n % SMALL_GAP_EVERY == SMALL_GAP_EVERY - 1:
            image += data_stream.bytes(16 + 4 * data_stream.below(125))
    header = b"VLMB" + struct.pack("<III", LOAD_ADDRESS, LOAD_ADDRESS, len(functions))
    table = b"".join(struct.pack("<II", address, size) for address, size in functions)
    return header + table + bytes(image)


def text_file() -> bytes:
    lines = [f"MSG_{n:04d} Ashen Crown message {n}" for n in range(400)]
    return ("\n".join(lines) + "\n").encode()


def write_movie(path: pathlib.Path, size: int) -> None:
    block = Stream("movie").bytes(1 << 16)
    with open(path, "wb") as out:
        for _ in range(size // len(block)):
            out.write(block)
        out.write(block[:size % len(block)])


def data_files(count: int) -> dict[str, bytes]:
    """Small files in folders three deep, as a game's areas, rooms and assets;
    each a different slice of one block, behind its own number."""
    block = Stream("assets").bytes(1 << 16)
    files = {}
    for n in range(count):
        area, room, asset = n // 1000, n // 50 % 20, n % 50
        start = n * 977 % (len(block) - 12_000)
        data = n.to_bytes(4, "little") + block[start:start + 1_000 + n * 7919 % 11_000]
        files[f"AREAS/AREA{area:03d}/ROOM{room:02d}/ASSET{asset:02d}.BIN"] = data
    return files


def movie_name(index: int) -> str:
    return "INTRO.PSS" if index == 0 else f"MOVIE{index:02d}.PSS"


def write_files(root: pathlib.Path, knobs: Knobs) -> None:
    """The disc's files, named as ISO 9660 level 1 stores them (upper case, 8.3)."""
    files = {
        "SYSTEM.CNF": SYSTEM_CNF.encode(),
        BOOT_NAME: boot_file(knobs),
        "DATA/TEXT/ENGLISH.BIN": text_file(),
        "DATA/SOUND/BANK0.BIN": Stream("bank0").bytes(200_000),
        "DATA/SOUND/BANK1.BIN": Stream("bank1").bytes(150_000),
        "DATA/EMPTY.BIN": b"",
        **data_files(knobs.data_files),
    }
    for name, data in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    (root / "MOVIES").mkdir()
    for index, size in enumerate(knobs.movies):
        write_movie(root / "MOVIES" / movie_name(index), size)


def make_image(root: pathlib.Path, iso: pathlib.Path) -> None:
    # Plain ISO 9660 as the console reads it: no Rock Ridge, no Joliet, fixed
    # texts and dates, so the image depends only on the files.
    iso.unlink(missing_ok=True)
    args = ["xorriso", "-as", "mkisofs", "-quiet", "--norock", "-iso-level", "1",
            "-V", "ASHEN_CROWN", "-sysid", "PLAYSTATION", "-A", "ASHEN CROWN",
            "-publisher", "VELMORA SAMPLE", "-p", "VELMORA SAMPLE",
            f"--modification-date={DATE}", "--set_all_file_dates", DATE,
            "-o", str(iso), str(root)]
    result = subprocess.run(args, env={**os.environ, "SOURCE_DATE_EPOCH": EPOCH},
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise SystemExit(f"make_sample_disc.py: xorriso failed:\n{result.stdout}")


def digest(path: pathlib.Path) -> dict:
    sha = hashlib.sha256()
    with open(path, "rb") as data:
        while chunk := data.read(1 << 22):
            sha.update(chunk)
    return {"size": path.stat().st_size, "sha256": sha.hexdigest()}


def write_hashes(root: pathlib.Path, iso: pathlib.Path, tree: pathlib.Path) -> None:
    files = {path.relative_to(root).as_posix(): digest(path)
             for path in sorted(root.rglob("*")) if path.is_file()}
    hashes = {"iso": digest(iso), "files": files}
    target = tree / "config" / BOOT_NAME / "hashes.json"
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text(json.dumps(hashes, indent=2, sort_keys=True) + "\n")


def parse_arguments() -> argparse.Namespace:
    parser = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1].removeprefix("usage: "))
    parser.add_argument("--size", choices=SIZES, default="small")
    for field in dataclasses.fields(Knobs):
        kind = int if field.type is int else lambda text: tuple(int(size) for size in text.split(","))
        parser.add_argument("--" + field.name.replace("_", "-"), type=kind, dest=field.name,
                            help="comma-separated sizes in bytes" if kind is not int else None)
    parser.add_argument("iso", type=pathlib.Path)
    parser.add_argument("tree", type=pathlib.Path)
    args = parser.parse_args()
    given = {field.name: getattr(args, field.name) for field in dataclasses.fields(Knobs)
             if getattr(args, field.name) is not None}
    args.knobs = dataclasses.replace(SIZES[args.size], **given)
    if args.knobs.functions < 2 or not args.knobs.movies:
        parser.error("at least two functions and one movie are needed")
    return args


def main() -> int:
    args = parse_arguments()
    iso, tree = args.iso, args.tree
    if shutil.which("xorriso") is None:
        print("make_sample_disc.py: xorriso is not installed", file=sys.stderr)
        return 1
    iso.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=iso.parent) as staging:
        root = pathlib.Path(staging)
        write_files(root, args.knobs)
        make_image(root, iso)
        write_hashes(root, iso, tree)
    return 0


if __name__ == "__main__":
    sys.exit(main())
