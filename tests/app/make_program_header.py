#!/usr/bin/env python3
"""Writes a made-up program file: the DOS header, and the PE signature with
the given machine type where the DOS header points; the rest is a text that
says what the file is. Installers and tests read nothing else of it.

    make_program_header.py <machine, e.g. 0xAA64> <size in bytes> <output>
"""
import pathlib
import struct
import sys


def main():
    machine = int(sys.argv[1], 0)
    size = int(sys.argv[2])
    output = pathlib.Path(sys.argv[3])
    header_at = 0x80
    data = bytearray(size)
    data[0:2] = b"MZ"
    struct.pack_into("<I", data, 0x3C, header_at)
    data[header_at:header_at + 6] = b"PE\0\0" + struct.pack("<H", machine)
    note = b"A made-up build for machine type 0x%04X: only its header is real." % machine
    data[0x100:0x100 + len(note)] = note
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_bytes(bytes(data[:size]))


if __name__ == "__main__":
    main()
