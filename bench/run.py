#!/usr/bin/env python3
"""Times the tools against GNU tar and against a bare kernel copy.

Usage: bench/run.py BUILD_DIR [--reps N] [--sets abc] [--scratch DIR] [--keep]

BUILD_DIR holds the built tools and the bench's bare copy, tq_catcopy
(configure with -DTQ_BUILD_BENCH=ON). Needs Linux, Python 3 and GNU tar on
the PATH; installs nothing. The data sets are made in a scratch folder on the
disk being measured (default: ./tq-bench, removed afterwards unless --keep);
sets (a) and (c) need about 9 GiB free there.

Every contender runs once untimed (its outputs are checked against the
inputs), then REPS times in rotating order; the table quotes medians of the
wall time. Peak memory is GNU time's maximum resident set size (needs
/usr/bin/time: on Debian apt-get install time), taken over two further
untimed runs.
"""

import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

MIB = 1 << 20
GNU_TIME = "/usr/bin/time"

# name: (members, bytes each, what it is, runs per --reps): the small set's
# runs take milliseconds and vary most, so it gets more of them.
SETS = {
    "a": (100, 10 * MIB, "100 members of 10 MiB", 1),
    "b": (1023, 4096, "1023 members of 4 KiB", 5),
    "c": (1, 1024 * MIB, "one member of 1 GiB", 1),
}


class Contender:
    """One command, run in one folder, that creates or extracts one set."""

    def __init__(self, tool, direction, argv, cwd, outputs, answer=None):
        self.tool = tool
        self.direction = direction
        self.argv = argv
        self.cwd = cwd
        self.outputs = outputs  # removed before every run, outside the timing
        self.answer = answer  # standard input, for the interactive tools
        self.seconds = []
        self.peak_kib = 0

    def clear(self):
        for path in self.outputs:
            if path.is_dir():
                shutil.rmtree(path)
                path.mkdir()
            elif path.exists():
                path.unlink()
        os.sync()

    def run(self, measure_memory=False):
        """One run; returns its wall time. With measure_memory the command
        runs under GNU time, whose own start adds to the time, so such runs
        are never the timed ones."""
        self.clear()
        argv = self.argv
        if measure_memory:
            argv = [GNU_TIME, "-f", "%M", "-o", str(self.cwd / ".peak")] + argv
        stdin = subprocess.PIPE if self.answer is not None else subprocess.DEVNULL
        start = time.perf_counter()
        child = subprocess.Popen(argv, cwd=self.cwd, stdin=stdin,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if self.answer is not None:
            child.stdin.write(self.answer.encode())
            child.stdin.close()
        status = child.wait()
        seconds = time.perf_counter() - start
        err = child.stderr.read().decode(errors="replace")
        child.stderr.close()
        if status != 0:
            sys.exit(f"{self.tool} {self.direction} failed ({status}): {err}")
        if measure_memory:
            peak = self.cwd / ".peak"
            self.peak_kib = max(self.peak_kib, int(peak.read_text().split()[-1]))
            peak.unlink()
        return seconds


def make_set(root, members, size):
    src = root / "src"
    src.mkdir(parents=True)
    names = [f"M{i:04d}.DAT" for i in range(members)]
    for name in names:
        with open(src / name, "wb") as f:
            left = size
            while left:
                chunk = os.urandom(min(left, 16 * MIB))
                f.write(chunk)
                left -= len(chunk)
    (src / "FILES.LST").write_text("".join(n + "\n" for n in names))
    return src, names


def contenders(build, root, src, names, size):
    """The creating and extracting runs of every tool that is built."""
    tool = lambda name: build / name
    out = root / "out"
    out.mkdir()
    made = {  # what each creator writes, and the copy its extractor reads
        "tqmake": root / "new.tqm", "tqpak": root / "new.tqp",
        "tar": root / "new.tar", "bare copy": root / "new.cat", "bare+dir": root / "new.cad",
    }
    # The plain layout's data starts behind the size word and the directory:
    # not on a page boundary, which the kernel's copy feels.
    head = str(2 + 17 * (len(names) + 1))
    kept = {k: v.with_suffix(v.suffix + ".in") for k, v in made.items()}
    runs = [
        Contender("tqmake", "create", [str(tool("tqmake"))], src, [made["tqmake"]],
                  answer=f"{made['tqmake']} FILES.LST"),
        Contender("tqpak", "create", [str(tool("tqpak")), str(made["tqpak"]), "FILES.LST"], src,
                  [made["tqpak"]]),
        Contender("tar", "create", ["tar", "-cf", str(made["tar"]), "-T", "FILES.LST"], src,
                  [made["tar"]]),
        Contender("bare copy", "create", [str(tool("tq_catcopy")), "cat", str(made["bare copy"]), "0"] + names,
                  src, [made["bare copy"]]),
        Contender("bare+dir", "create", [str(tool("tq_catcopy")), "cat", str(made["bare+dir"]), head] + names,
                  src, [made["bare+dir"]]),
        # tqsplit's answers hold at most 99 characters: the archive by a
        # relative name.
        Contender("tqsplit", "extract", [str(tool("tqsplit"))], out, [out],
                  answer=f"../{kept['tqmake'].name} OUT.LST"),
        Contender("tqpak", "extract", [str(tool("tqpak")), f"../{kept['tqpak'].name}"], out, [out]),
        Contender("tar", "extract", ["tar", "-xf", f"../{kept['tar'].name}"], out, [out]),
        Contender("bare copy", "extract",
                  [str(tool("tq_catcopy")), "split", f"../{kept['bare copy'].name}", "0", str(size)] + names,
                  out, [out]),
        Contender("bare+dir", "extract",
                  [str(tool("tq_catcopy")), "split", f"../{kept['bare+dir'].name}", head, str(size)] + names,
                  out, [out]),
    ]
    creator = {"tqsplit": "tqmake", "tqpak": "tqpak", "tar": "tar", "bare copy": "bare copy", "bare+dir": "bare+dir"}
    built = lambda c: c.tool == "tar" or Path(c.argv[0]).exists()
    missing = sorted({Path(c.argv[0]).name for c in runs if not built(c)})
    creators = {c.tool for c in runs if c.direction == "create" and built(c)}
    present = [c for c in runs if built(c) and (c.direction == "create" or creator[c.tool] in creators)]
    return present, missing, made, kept, creator


def check_once(present, src, names, made, kept, creator, out):
    """The untimed first run: creators first, then the extractors on a kept
    copy of what they made; every extracted member must equal its source."""
    for c in [c for c in present if c.direction == "create"]:
        c.run(measure_memory=True)
        shutil.copyfile(made[c.tool], kept[c.tool])
    for c in [c for c in present if c.direction == "extract"]:
        c.run(measure_memory=True)
        for name in names:
            if not filecmp.cmp(src / name, out / name, shallow=False):
                sys.exit(f"{c.tool} extracted {name} wrongly")


def median(c):
    return statistics.median(c.seconds)


def report(set_name, present):
    rows = []
    by = {(c.tool, c.direction): c for c in present}
    for c in present:
        tar = by.get(("tar", c.direction))
        bare = by.get(("bare copy", c.direction))
        placed = by.get(("bare+dir", c.direction))
        rows.append((f"({set_name})", c.direction, c.tool, f"{median(c):.4f}",
                     f"{median(c) / median(tar):.2f}",
                     f"{median(c) / median(bare):.2f}",
                     f"{median(c) / median(placed):.2f}",
                     f"{c.peak_kib}"))
    return rows


def target_notes(set_name, present):
    notes = []
    by = {(c.tool, c.direction): c for c in present}
    for c in present:
        if c.tool in ("tar", "bare copy", "bare+dir"):
            continue
        if set_name in "ac":
            ratio = median(c) / median(by[("bare copy", c.direction)])
            if ratio > 1.15:
                notes.append(f"({set_name}) {c.tool} {c.direction}: {ratio:.2f}x the bare copy (target 1.15x)")
        else:
            speedup = median(by[("tar", c.direction)]) / median(c)
            if speedup < 1.5:
                notes.append(f"({set_name}) {c.tool} {c.direction}: {speedup:.2f}x faster than tar (target 1.5x)")
        if c.peak_kib >= 4096:
            notes.append(f"({set_name}) {c.tool} {c.direction}: peak {c.peak_kib} KiB (target below 4096)")
    return notes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", type=Path, help="the build folder with the tools and tq_catcopy")
    parser.add_argument("--reps", type=int, default=7,
                        help="timed runs of every contender (default 7; five times as many for set b)")
    parser.add_argument("--sets", default="abc", help="which data sets, of a, b and c (default abc)")
    parser.add_argument("--scratch", type=Path, default=Path("tq-bench"), help="scratch folder (default ./tq-bench)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()

    build = args.build.resolve()
    if shutil.which("tar") is None or b"GNU tar" not in subprocess.run(
            ["tar", "--version"], capture_output=True).stdout:
        sys.exit("needs GNU tar on the PATH")
    if b"Maximum resident" not in subprocess.run([GNU_TIME, "-v", "true"], capture_output=True).stderr:
        sys.exit(f"needs GNU time as {GNU_TIME} (Debian: apt-get install time)")
    if not (build / "tq_catcopy").exists():
        sys.exit(f"needs {build}/tq_catcopy: configure with -DTQ_BUILD_BENCH=ON and build")
    scratch = args.scratch.resolve()
    if scratch.exists():
        sys.exit(f"{scratch} exists; give a fresh --scratch folder")

    rows, notes, missing_all = [], [], set()
    try:
        for set_name in args.sets:
            members, size, what, weight = SETS[set_name]
            reps = args.reps * weight
            root = scratch / set_name
            print(f"({set_name}) {what}: making the data set", file=sys.stderr)
            src, names = make_set(root, members, size)
            present, missing, made, kept, creator = contenders(build, root, src, names, size)
            missing_all.update(missing)
            check_once(present, src, names, made, kept, creator, root / "out")
            print(f"({set_name}) timing {len(present)} contenders x {reps}", file=sys.stderr)
            for rep in range(reps):
                turn = rep % len(present)
                for c in present[turn:] + present[:turn]:
                    c.seconds.append(c.run())
            for c in present:
                c.run(measure_memory=True)
                c.clear()
            rows += report(set_name, present)
            notes += target_notes(set_name, present)
            shutil.rmtree(root)
    finally:
        if not args.keep and scratch.exists():
            shutil.rmtree(scratch)

    header = ("set", "direction", "tool", "median s", "/ tar", "/ bare", "/ bare+dir", "peak KiB")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(v.ljust(w) for v, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    print(f"\nMedians of {args.reps} timed runs ({args.reps * SETS['b'][3]} for set b); ratios are the time over"
          " tar's and over the bare copy's in the same direction.\nbare+dir is the bare copy with the data where"
          " the plain layout puts it, behind the size word and directory.")
    if missing_all:
        print("not built, left out: " + ", ".join(sorted(missing_all)))
    print("targets missed:\n  " + "\n  ".join(notes) if notes else "every target met")


if __name__ == "__main__":
    main()
