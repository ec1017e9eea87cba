#!/usr/bin/env python3
"""Writes the large payload file of the payload benchmark: <path> <MiB>."""
import os
import sys

path, mebibytes = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as out:
    for _ in range(mebibytes):
        out.write(os.urandom(1 << 20))
