#!/usr/bin/env python3
"""Writes the payload test fixtures into the folder given as argument.

Preset data is a byte pattern that differs from block to block and from file
to file, so that a block stored under the wrong number or taken from the wrong
offset shows.
"""
import os
import sys


def pattern(size, variant):
    return bytes((n * 31 + (n // 64) * 7 + variant) & 0xFF for n in range(size))


FIXTURES = {
    "readme.txt": b"Read me: the plain payload file.\r\n",
    "notes.txt": b"Notes carried under a name with a colon.\r\n",
    "trailer.dat": b"Trailer: a resource name that ends in two underscores.\r\n",
    "demo.8bf": b"MZ stand-in for a plug-in whose name holds the component key.\r\n",
    "numeric.bin": b"A resource with a numeric identifier.\r\n",
    # 12 blocks of 64 bytes and 32 bytes more that must not be stored.
    "sketches.bin": pattern(12 * 64 + 32, 1),
    "bouquets.bin": pattern(16 * 128, 2),
    "patterns.bin": pattern(12 * 128, 3),
    # 14 whole blocks of 128 bytes and 5 bytes of a 15th.
    "short_bouquets.bin": pattern(14 * 128 + 5, 4),
    "first.txt": b"Installed before the failures.\r\n",
    "later.txt": b"Comes after the empty resource.\r\n",
    "empty.bin": b"",
}


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, data in FIXTURES.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
