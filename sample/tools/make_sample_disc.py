#!/usr/bin/env python3
"""Makes the sample disc: a byte-reproducible ISO 9660 image laid out like the
game's disc, and the hashes.json that describes it, written into a source tree.

usage: make_sample_disc.py ISO TREE

The boot file SLUS_990.17 is a small program in the format that the sample
recompiler reads (thirdparty/PS2Recomp/ps2xRecomp/boot_file.h): a few hundred
functions with data between them, three large data blocks among it that hold
VU programs. Everything is derived from fixed seeds, so every run writes the
same bytes.
"""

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
FUNCTION_COUNT = 240
SMALL_GAP_EVERY = 4  # a small data block after every fourth function
LARGE_GAPS = {60: 360_000, 120: 380_000, 180: 400_000}  # after function n: bytes
VU_PROGRAMS_PER_LARGE_GAP = 2

MOVIE_SIZE = 64_012_345  # larger than what the launcher verifies file by file
DATE = "2004111700000000"  # YYYYMMDDhhmmsscc, GMT
EPOCH = "1100649600"  # the same moment, for SOURCE_DATE_EPOCH

# Operation number -> largest immediate, as the recompiler decodes them:
# li, addi, xori (16 bits), slli (shift 0..31), add (source register 0..31).
OPERATIONS = {1: 0xFFFF, 2: 0xFFFF, 3: 0xFFFF, 4: 31, 5: 31}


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


def function_code(stream: Stream) -> bytes:
    words = []
    for _ in range(3 + stream.below(30)):
        op = 1 + stream.below(len(OPERATIONS))
        reg = 1 + stream.below(31)
        imm = stream.below(OPERATIONS[op] + 1)
        words.append(op << 24 | reg << 16 | imm)
    words.append(0)  # ret
    return struct.pack(f"<{len(words)}I", *words)


def large_gap(stream: Stream, address: int, size: int) -> bytes:
    """Data with VU programs ("VUPG", a 32-bit length, the code) at 16-byte aligned addresses."""
    data = bytearray(stream.bytes(size))
    for n in range(VU_PROGRAMS_PER_LARGE_GAP):
        offset = (size * (n + 1) // (VU_PROGRAMS_PER_LARGE_GAP + 2)) & ~15
        offset += (-(address + offset)) % 16
        code = stream.bytes(256 + 16 * stream.below(32))
        data[offset:offset + 8 + len(code)] = b"VUPG" + struct.pack("<I", len(code)) + code
    return bytes(data)


def boot_file() -> bytes:
    code_stream, data_stream = Stream("functions"), Stream("data")
    image = bytearray()
    functions = []
    for n in range(FUNCTION_COUNT):
        code = function_code(code_stream)
        functions.append((LOAD_ADDRESS + len(image), len(code)))
        image += code
        if n in LARGE_GAPS:
            image += large_gap(data_stream, LOAD_ADDRESS + len(image), LARGE_GAPS[n])
        elif n % SMALL_GAP_EVERY == SMALL_GAP_EVERY - 1:
            image += data_stream.bytes(16 + 4 * data_stream.below(125))
    header = b"VLMB" + struct.pack("<III", LOAD_ADDRESS, LOAD_ADDRESS, len(functions))
    table = b"".join(struct.pack("<II", address, size) for address, size in functions)
    return header + table + bytes(image)


def text_file() -> bytes:
    lines = [f"MSG_{n:04d} Ashen Crown message {n}" for n in range(400)]
    return ("\n".join(lines) + "\n").encode()


def write_movie(path: pathlib.Path) -> None:
    block = Stream("movie").bytes(1 << 16)
    with open(path, "wb") as out:
        for _ in range(MOVIE_SIZE // len(block)):
            out.write(block)
        out.write(block[:MOVIE_SIZE % len(block)])


def write_files(root: pathlib.Path) -> None:
    """The disc's files, named as ISO 9660 level 1 stores them (upper case, 8.3)."""
    files = {
        "SYSTEM.CNF": SYSTEM_CNF.encode(),
        BOOT_NAME: boot_file(),
        "DATA/TEXT/ENGLISH.BIN": text_file(),
        "DATA/SOUND/BANK0.BIN": Stream("bank0").bytes(200_000),
        "DATA/SOUND/BANK1.BIN": Stream("bank1").bytes(150_000),
        "DATA/EMPTY.BIN": b"",
    }
    for name, data in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    (root / "MOVIES").mkdir()
    write_movie(root / "MOVIES" / "INTRO.PSS")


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


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    iso, tree = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    if shutil.which("xorriso") is None:
        print("make_sample_disc.py: xorriso is not installed", file=sys.stderr)
        return 1
    iso.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=iso.parent) as staging:
        root = pathlib.Path(staging)
        write_files(root)
        make_image(root, iso)
        write_hashes(root, iso, tree)
    return 0


if __name__ == "__main__":
    sys.exit(main())
