#!/usr/bin/env python3
"""Derives the lossy UTF-8 vectors that utf8_lossy_test.cpp checks: each input with what
Python's own decoder makes of it, bytes.decode("utf-8", "replace"), which replaces each maximal
ill-formed subsequence with one U+FFFD.

The inputs are each kind of lead byte followed by each kind of next byte, every cut-short sequence,
and byte strings drawn with a fixed seed from an alphabet weighted towards the bytes where
decoders go wrong.

  utf8_lossy_vectors.py --check FILE   exits non-zero unless FILE holds exactly these vectors
  utf8_lossy_vectors.py                prints the vectors
  utf8_lossy_vectors.py --seeds DIR    writes a few of the inputs as fuzz seeds into DIR
"""

import os
import random
import sys

# Bytes around every boundary of the well-formed ranges.
EDGES = [0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
         0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC,
         0xFE, 0xFF]


def inputs():
    cases = [b"", b"\xef\xbb\xbf{}", "caf\u00e9 \u20ac \U0001F600".encode()]
    for lead in [edge for edge in EDGES if edge >= 0x80]:
        cases.append(bytes([lead]))
        for second in EDGES:
            cases.append(bytes([lead, second, 0x80, 0xBF, 0x41]))
    for good in ["\u00e9", "\u0800", "\ud7ff", "\ue000", "\uffff", "\U00010000", "\U0010ffff"]:
        encoded = good.encode()
        for cut in range(1, len(encoded)):
            cases.append(encoded[:cut])
            cases.append(encoded[:cut] + b"x")
            cases.append(encoded[:cut] + encoded)
    draw = random.Random(20261216)
    for _ in range(200):
        cases.append(bytes(draw.choice(EDGES) for _ in range(draw.randint(1, 12))))
    return cases


def vectors():
    return [f"{case.hex() or '-'} {case.decode('utf-8', 'replace').encode('utf-8').hex() or '-'}"
            for case in inputs()]


def main():
    expected = vectors()
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2]) as f:
            stored = [line.strip() for line in f if line.strip() and not line.startswith("#")]
        if stored != expected:
            sys.exit("the stored vectors differ from the derived ones")
        print(f"{len(expected)} vectors agree")
    elif len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        os.makedirs(sys.argv[2], exist_ok=True)
        for number, case in enumerate(inputs()[::40]):
            with open(os.path.join(sys.argv[2], f"python_vector_{number:02d}"), "wb") as f:
                f.write(case)
    else:
        print("# input(hex, - for empty) bytes.decode('utf-8', 'replace') as UTF-8 (hex, - for "
              "empty); from utf8_lossy_vectors.py")
        print("\n".join(expected))


main()
