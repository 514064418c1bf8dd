"""Finds the VU microprograms that a game keeps among its data, so the runtime
can upload them to the vector units. A program is stored at a 16-byte aligned
address as "VUPG", its length (32-bit little-endian) and that many bytes of code."""

import struct

MAGIC = b"VUPG"
ALIGNMENT = 16


def find_programs(data: bytes, address: int) -> list[tuple[int, int]]:
    """(address of the code, its length) for every program in `data`, which the
    game loads at `address`."""
    programs = []
    offset = (-address) % ALIGNMENT
    while offset + 8 <= len(data):
        if data[offset:offset + 4] == MAGIC:
            (length,) = struct.unpack_from("<I", data, offset + 4)
            if offset + 8 + length <= len(data):
                programs.append((address + offset + 8, length))
                offset += 8 + length
                offset += (-(address + offset)) % ALIGNMENT
                continue
        offset += ALIGNMENT
    return programs
