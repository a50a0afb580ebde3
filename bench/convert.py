#!/usr/bin/env python3
"""Times tq convert against libarchive's own tool in paired runs.

Usage: bench/convert.py BUILD_DIR [--reps N] [--scratch DIR] [--keep]

Needs Linux, Python 3, bsdtar (Debian's libarchive-tools), xz, zstd and
gzip; installs nothing. A text set (400 files of 50 kB of words) is made in
a scratch folder (default: ./tq-bench-convert), as a tar, compressed three
ways, and as a TQ file. Each pair runs in turn, the order turning each
round, every run starting with its outputs deleted and the dirty pages
written back; the table quotes the median of the ratios taken within each
round.

Targets:
- tq convert of the .tar.xz, .tar.zst and .tar.gz to TQ: at most 1.1x
  bsdtar -cf OUT.tar @SRC followed by a copy of OUT.tar (the same data
  decompressed, then written once more);
- tq convert of the TQ file to .zip and .tar.gz: at most 1.1x
  bsdtar -a -cf OUT @SRC.tar, SRC.tar a tar of the same members.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path


def make_set(root):
    src = root / "src"
    src.mkdir(parents=True)
    rng = random.Random(1)
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(5000)]
    for i in range(400):
        lines, size = [], 0
        while size < 50000:
            line = " ".join(rng.choice(words) for _ in range(12)) + "\n"
            lines.append(line)
            size += len(line)
        (src / f"T{i:03d}.TXT").write_text("".join(lines))
    names = sorted(p.name for p in src.iterdir())
    subprocess.run(["tar", "cf", str(root / "SRC.tar")] + names, cwd=src, check=True)
    subprocess.run(["xz", "-k", "-6", "-T2", str(root / "SRC.tar")], check=True)
    subprocess.run(["zstd", "-q", "-k", str(root / "SRC.tar")], check=True)
    subprocess.run(["gzip", "-k", str(root / "SRC.tar")], check=True)


def timed(argv, outputs):
    for out in outputs:
        if out.exists():
            out.unlink()
    os.sync()
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("--reps", type=int, default=7)
    parser.add_argument("--scratch", type=Path, default=Path("tq-bench-convert"))
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    tq = str(args.build.resolve() / "tq")
    root = args.scratch.resolve()
    if root.exists():
        shutil.rmtree(root)
    make_set(root)
    subprocess.run([tq, "create", "-q", str(root / "T.TQ"), "."], cwd=root / "src", check=True)
    out_tq, out_tar, out_copy = root / "OUT.TQ", root / "OUT.tar", root / "OUT2.tar"
    pairs = []
    for z in ("xz", "zst", "gz"):
        source = str(root / f"SRC.tar.{z}")
        pairs.append((f"convert .tar.{z} to TQ", ([tq, "convert", "-q", source, str(out_tq)], [out_tq]),
                      (["sh", "-c", f'bsdtar -cf "$1" @"$2" && cp "$1" "$3"', "sh", str(out_tar), source, str(out_copy)],
                       [out_tar, out_copy])))
    for ext in ("zip", "tar.gz"):
        a, b = root / f"A.{ext}", root / f"B.{ext}"
        pairs.append((f"convert TQ to .{ext}", ([tq, "convert", "-q", str(root / "T.TQ"), str(a)], [a]),
                      (["bsdtar", "-a", "-cf", str(b), "@" + str(root / "SRC.tar")], [b])))
    print(f"{'work':28} {'tq s':>8} {'other s':>8} {'ratio':>6}  target")
    failed = False
    for label, (tq_argv, tq_out), (other_argv, other_out) in pairs:
        timed(tq_argv, tq_out)
        timed(other_argv, other_out)
        ratios, mine, theirs = [], [], []
        for rep in range(args.reps):
            order = [(tq_argv, tq_out, mine), (other_argv, other_out, theirs)]
            if rep % 2:
                order.reverse()
            for argv, outs, into in order:
                into.append(timed(argv, outs))
            ratios.append(mine[-1] / theirs[-1])
        ratio = statistics.median(ratios)
        failed = failed or ratio > 1.1
        print(f"{label:28} {statistics.median(mine):8.3f} {statistics.median(theirs):8.3f} {ratio:6.2f}  1.10x"
              f"{'' if ratio <= 1.1 else '  MISSED'}")
    if not args.keep:
        shutil.rmtree(root)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
