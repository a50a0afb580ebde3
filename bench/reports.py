#!/usr/bin/env python3
"""Times tq identify and tq list --hash against their floors in paired runs.

Usage: bench/reports.py BUILD_DIR [--reps N] [--scratch DIR] [--keep]

Needs Linux, Python 3, GNU find, xargs and head, and openssl; installs
nothing. In a scratch folder (default: ./tq-bench-reports) it makes a tree
of 10000 files (a third TQ files of a few members, a third zip files, a
third text) and a TQ file of one member of 1 GiB. Each pair runs in turn,
the order shuffled each round (a fixed seed); the table quotes the median
of the ratios taken within each round.

Targets:
- tq identify -r over the tree: at most 2x a bare walk that opens each file
  and reads its first 64 KiB (find -type f | xargs head -c 65536);
- tq list --hash sha256 of the 1 GiB archive: at most 1.1x
  openssl dgst -sha256 of the same file.
"""

import argparse
import io
import random
import shutil
import statistics
import struct
import subprocess
import sys
import time
import zipfile
from pathlib import Path


def plain_archive(members):
    """A plain TQ file: the size word, the entries and the terminator, then
    the members back to back."""
    directory = 17 * (len(members) + 1)
    at = 2 + directory
    head = struct.pack("<H", directory)
    for name, data in members:
        head += struct.pack("<I", at) + name.encode().ljust(13, b"\0")
        at += len(data)
    head += b"\0" * 17
    return head + b"".join(data for _, data in members)


def make_tree(root, files):
    rng = random.Random(40)
    words = "the quick brown fox jumps over a lazy dog archive folder member".split()
    for k in range(files):
        folder = root / f"D{k // 500:02d}"
        folder.mkdir(parents=True, exist_ok=True)
        text = " ".join(rng.choice(words) for _ in range(rng.randint(20, 2000))).encode()
        kind = k % 3
        if kind == 0:
            members = [(f"F{j}.TXT", text[j::3]) for j in range(rng.randint(1, 8))]
            (folder / f"A{k}.TQ").write_bytes(plain_archive(members))
        elif kind == 1:
            buffer = io.BytesIO()
            with zipfile.ZipFile(buffer, "w") as z:
                z.writestr("a.txt", text)
            (folder / f"Z{k}.ZIP").write_bytes(buffer.getvalue())
        else:
            (folder / f"T{k}.TXT").write_bytes(text)


def make_big(path, size):
    block = random.Random(41).randbytes(1 << 20)
    directory = 34
    with open(path, "wb") as out:
        out.write(struct.pack("<H", directory) + struct.pack("<I", 2 + directory) + b"BIG.BIN".ljust(13, b"\0"))
        out.write(b"\0" * 17)
        for _ in range(size // len(block)):
            out.write(block)


def timed(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", type=Path)
    parser.add_argument("--reps", type=int, default=7)
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--scratch", type=Path, default=Path("tq-bench-reports"))
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    tq = str((args.build / "tq").resolve())
    scratch = args.scratch.resolve()
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    try:
        make_tree(scratch / "tree", args.files)
        make_big(scratch / "BIG.TQ", 1 << 30)
        pairs = {
            "identify -r, 10000 files": (
                [tq, "identify", "-r", "tree"],
                ["sh", "-c", "find tree -type f -print0 | xargs -0 head -q -c 65536"],
                2.0,
            ),
            "list --hash sha256, 1 GiB": (
                [tq, "list", "--hash", "sha256", "BIG.TQ"],
                ["openssl", "dgst", "-sha256", "BIG.TQ"],
                1.1,
            ),
        }
        rng = random.Random(42)
        results = {name: ([], [], []) for name in pairs}
        for name, (mine, floor, _) in pairs.items():
            timed(mine, scratch)
            timed(floor, scratch)
        for _ in range(args.reps):
            order = list(pairs.items())
            rng.shuffle(order)
            for name, (mine, floor, _) in order:
                runs = [("mine", mine), ("floor", floor)]
                rng.shuffle(runs)
                took = {which: timed(command, scratch) for which, command in runs}
                results[name][0].append(took["mine"])
                results[name][1].append(took["floor"])
                results[name][2].append(took["mine"] / took["floor"])
        print(f"| {'what':<28} | {'tq (s)':>8} | {'floor (s)':>9} | {'ratio':>5} | target |")
        print(f"|{'-' * 30}|{'-' * 10}|{'-' * 11}|{'-' * 7}|--------|")
        failed = False
        for name, (_, _, target) in pairs.items():
            mine, floor, ratios = results[name]
            ratio = statistics.median(ratios)
            failed |= ratio > target
            print(f"| {name:<28} | {statistics.median(mine):8.3f} | {statistics.median(floor):9.3f} | "
                  f"{ratio:5.2f} | {target:.1f}x |")
        return 1 if failed else 0
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
