#!/usr/bin/env python3
"""Times tq delete, add, rename and diff against their yardsticks, in paired rounds.

Usage: bench/editing.py BUILD_DIR [--reps N] [--scratch DIR] [--keep]

BUILD_DIR holds the built tq. Needs Linux, Python 3, GNU cp, cat and find;
installs nothing. The data set is made in a scratch folder (default
./tq-editing-bench, removed afterwards unless --keep), which needs about
3.1 GiB free: A.TQ, a plain archive of 1000 members of 1 GiB in all, the
folder it was made from, and one copy at a time. Every file is read once
before the rounds, so the page cache holds them. In each of REPS rounds,
every contender runs once, in an order shuffled anew each round (a fixed
seed), each behind a sync:
  cp       cp --reflink=never A.TQ B.TQ && sync B.TQ: every member moved
           and the result on the disk, as tq replaces an archive;
  delete   tq delete of one member of a fresh copy of A.TQ (the copy made
           and synced outside the timing);
  add      tq add of one small file to a fresh copy;
  rename   tq rename of one member of a fresh copy;
  read     cat of A.TQ and of every file of the folder to /dev/null:
           each side read once;
  diff     tq diff A.TQ FOLDER.
A ratio is taken within each round (delete, add and rename over cp, diff
over read) and the table quotes the median over the rounds.
"""

import argparse
import os
import platform
import random
import shutil
import statistics
import subprocess
import time
from pathlib import Path

MEMBERS = 1000
TOTAL = 1 << 30

# figure: (what, the bound)
TARGETS = {
    "delete / cp": ("tq delete of one member / cp --reflink=never A B && sync B", 1.1),
    "add / cp": ("tq add of one small file / the same", 1.1),
    "rename / cp": ("tq rename of one member / the same", 1.1),
    "diff / read": ("tq diff against the extracted folder / cat of both sides", 1.2),
}


def seconds(argv, **kwargs):
    subprocess.run(["sync"], check=True)
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - start


def make_set(scratch, tq):
    folder = scratch / "FOLDER"
    folder.mkdir()
    rng = random.Random(39)
    chunk = rng.randbytes(1 << 21)
    size = TOTAL // MEMBERS
    names = []
    for k in range(MEMBERS):
        name = f"M{k:04d}.DAT"
        at = rng.randrange(0, len(chunk) - size)
        (folder / name).write_bytes(chunk[at:at + size])
        names.append(name)
    subprocess.run([str(tq), "create", "-q", str(scratch / "A.TQ")] + names, check=True, cwd=folder)
    (scratch / "SMALL.TXT").write_bytes(b"a small file\n")
    return names


def fresh_copy(scratch):
    subprocess.run(["cp", "--reflink=never", str(scratch / "A.TQ"), str(scratch / "W.TQ")], check=True)
    subprocess.run(["sync", str(scratch / "W.TQ")], check=True)
    return scratch / "W.TQ"


def one_round(tq, scratch, rng):
    run = {}
    order = ["cp", "delete", "add", "rename", "read", "diff"]
    rng.shuffle(order)
    archive = scratch / "A.TQ"
    for what in order:
        if what == "cp":
            target = scratch / "B.TQ"
            run[what] = seconds(["sh", "-c", 'cp --reflink=never "$0" "$1" && sync "$1"', str(archive), str(target)])
            target.unlink()
        elif what in ("delete", "add", "rename"):
            copy = fresh_copy(scratch)
            argv = {
                "delete": [str(tq), "delete", "-q", str(copy), "M0500.DAT"],
                "add": [str(tq), "add", "-q", "-C", str(scratch), str(copy), "SMALL.TXT"],
                "rename": [str(tq), "rename", "-q", str(copy), "M0500.DAT", "R0500.DAT"],
            }[what]
            run[what] = seconds(argv)
            copy.unlink()
        elif what == "read":
            run[what] = seconds(["sh", "-c", 'cat "$0" >/dev/null && find "$1" -type f -exec cat {} + >/dev/null',
                                 str(archive), str(scratch / "FOLDER")])
        else:
            run[what] = seconds([str(tq), "diff", str(archive), str(scratch / "FOLDER")])
    return {
        "delete / cp": run["delete"] / run["cp"],
        "add / cp": run["add"] / run["cp"],
        "rename / cp": run["rename"] / run["cp"],
        "diff / read": run["diff"] / run["read"],
        "cp s": run["cp"],
        "read s": run["read"],
    }


def file_system(path):
    found = subprocess.run(["df", "-T", str(path)], check=True, capture_output=True, text=True).stdout.split("\n")
    return found[1].split()[1] if len(found) > 1 else "?"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", type=Path, help="the build folder with tq")
    parser.add_argument("--reps", type=int, default=7, help="rounds (default 7)")
    parser.add_argument("--scratch", type=Path, default=Path("tq-editing-bench"),
                        help="scratch folder (default ./tq-editing-bench)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()
    scratch = args.scratch.resolve()
    if scratch.exists():
        shutil.rmtree(scratch)
    scratch.mkdir(parents=True)
    try:
        tq = scratch / "tq"
        shutil.copy2(args.build / "tq", tq)  # started from a copy, as installed
        make_set(scratch, tq)
        subprocess.run(["sh", "-c", 'cat "$0" >/dev/null && find "$1" -type f -exec cat {} + >/dev/null',
                        str(scratch / "A.TQ"), str(scratch / "FOLDER")], check=True)
        subprocess.run([str(tq), "diff", str(scratch / "A.TQ"), str(scratch / "FOLDER")], check=True)
        rng = random.Random(39)
        rounds = [one_round(tq, scratch, rng) for _ in range(args.reps)]
        load = os.getloadavg()[0]
        print(f"{platform.node()}: {os.cpu_count()} CPUs, {file_system(scratch)}, {args.reps} rounds, "
              f"load {load:.1f}")
        print("| figure | this run | target | bounded by |")
        print("|---|---|---|---|")
        for key, (what, bound) in TARGETS.items():
            value = statistics.median(r[key] for r in rounds)
            print(f"| {what} | {value:.2f} | at most {bound} | {'met' if value <= bound else 'missed'} |")
        cp = statistics.median(r["cp s"] for r in rounds)
        read = statistics.median(r["read s"] for r in rounds)
        print(f"cp and sync: {cp:.2f} s; cat of both sides: {read:.2f} s")
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
