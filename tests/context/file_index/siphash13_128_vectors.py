#!/usr/bin/env python3
"""Derives the SipHash-1-3-128 vectors that siphash_test.cpp checks, and proves the derivation.

The vectors come from a small implementation written here from the algorithm's description, kept
apart from the C++ one. Its compression and finalisation rounds are checked against CPython's own
SipHash-1-3 (64-bit output), which is what hash() of bytes uses when PYTHONHASHSEED=0 gives the
all-zero key; the 128-bit mode then only adds the two documented 0xee/0xdd tweaks.

  siphash13_128_vectors.py --check FILE   exits non-zero unless FILE holds exactly these vectors
  siphash13_128_vectors.py                prints the vectors
"""

import os
import subprocess
import sys

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sip_round(v):
    v0, v1, v2, v3 = v
    v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
    v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16); v3 ^= v2
    v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21); v3 ^= v0
    v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
    return [v0, v1, v2, v3]


def siphash13(k0, k1, message, out_bytes):
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D,
         k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]
    if out_bytes == 16:
        v[1] ^= 0xEE
    padded = message + b"\0" * (7 - len(message) % 8) + bytes([len(message) & 0xFF])
    for i in range(0, len(padded), 8):
        m = int.from_bytes(padded[i:i + 8], "little")
        v[3] ^= m
        v = sip_round(v)
        v[0] ^= m
    v[2] ^= 0xEE if out_bytes == 16 else 0xFF
    out = b""
    for part in range(out_bytes // 8):
        if part == 1:
            v[1] ^= 0xDD
        for _ in range(3):
            v = sip_round(v)
        out += (v[0] ^ v[1] ^ v[2] ^ v[3]).to_bytes(8, "little")
    return out


def check_rounds_against_cpython():
    if sys.hash_info.algorithm != "siphash13":
        sys.exit("this Python does not hash with SipHash-1-3: " + sys.hash_info.algorithm)
    messages = [bytes(range(n)) for n in range(1, 64)] + [b"/index.html", b"/assets/app.js"]
    script = "import sys\nfor line in sys.stdin: print(hash(bytes.fromhex(line.strip())))\n"
    env = dict(os.environ, PYTHONHASHSEED="0")
    answer = subprocess.run([sys.executable, "-c", script], input="\n".join(m.hex() for m in messages),
                            capture_output=True, text=True, env=env, check=True).stdout.split()
    for message, text in zip(messages, answer, strict=True):
        mine = int.from_bytes(siphash13(0, 0, message, 8), "little")
        signed = mine - (1 << 64) if mine >= 1 << 63 else mine
        if signed == -1:
            signed = -2
        if signed != int(text):
            sys.exit(f"64-bit SipHash-1-3 disagrees with CPython for {message.hex()}")


def vectors():
    lines = []
    k0 = int.from_bytes(bytes(range(8)), "little")
    k1 = int.from_bytes(bytes(range(8, 16)), "little")
    for n in range(64):
        lines.append((k0, k1, bytes(range(n))))
    # Keys of the kind the file index uses: first word 0, paths as messages.
    for k1, path in [(0, b"/"), (1, b"/index.html"), (0xFFFFFFFFFFFFFFFF, b"/sw.js"),
                     (0x0123456789ABCDEF, b"/assets/index-C9p-IoSA.js"),
                     (0x9E3779B97F4A7C15, b"/docs/img/.gitkeep")]:
        lines.append((0, k1, path))
    return [f"{a:016x} {b:016x} {m.hex() or '-'} {siphash13(a, b, m, 16).hex()}"
            for a, b, m in lines]


def main():
    check_rounds_against_cpython()
    expected = vectors()
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2]) as f:
            stored = [line.strip() for line in f if line.strip() and not line.startswith("#")]
        if stored != expected:
            sys.exit("the stored vectors differ from the derived ones")
        print(f"{len(expected)} vectors agree")
    else:
        print("# k0 k1 message(hex, - for empty) output(16 bytes hex); from siphash13_128_vectors.py")
        print("\n".join(expected))


main()
