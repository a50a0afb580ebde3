#!/usr/bin/env python3
"""Times the tools against their floors, GNU tar and cp, in paired runs.

Usage: bench/run.py BUILD_DIR [--reps N] [--sets acbs] [--scratch DIR] [--keep]

BUILD_DIR holds the built tools and the bench's bare copy, tq_catcopy
(configure with -DTQ_BUILD_BENCH=ON); the bench times copies of them made in
the scratch folder, as an installation writes them. Needs Linux, Python 3,
GNU tar, GNU cp and GNU time as /usr/bin/time; installs nothing. The data
sets are made in a scratch folder on the disk being measured (default:
./tq-bench, removed afterwards unless --keep); the largest, (a) and (c),
need about 5 GiB free there.

Every contender runs once untimed (its outputs are checked against the
inputs). Then come REPS rounds; in each, every contender of the set runs
once, in an order shuffled anew each round (with a fixed seed), so that no
run always follows the same one. Every run's outputs are deleted as soon as
it ends, and every run starts with the dirty pages of all earlier runs
written back (sync), so it writes a new file into a quiet page cache that
still holds every input. A ratio is taken within each round, between two
runs that were close in time, and the table quotes the median of those
ratios: the machine's drift cancels. Peak memory is GNU time's maximum
resident set size over two further untimed runs; disk is what the outputs
take (st_blocks).
"""

import argparse
import filecmp
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

MIB = 1 << 20
GNU_TIME = "/usr/bin/time"

# name: (kind, members, bytes each, what it is, rounds per --reps): the small
# set's runs take milliseconds and vary most, so it gets more of them.
SETS = {
    "a": ("bulk", 100, 10 * MIB, "100 members of 10 MiB", 1),
    "c": ("bulk", 1, 1024 * MIB, "one member of 1 GiB", 1),
    "b": ("small", 1023, 4096, "1023 members of 4 KiB", 5),
    "s": ("sparse", 1, 2047 * MIB, "one member of 2047 MiB, all holes but 1 MiB", 1),
}

# The yardsticks of each kind of set, as ratio columns: the tool's time over
# theirs in the same direction and round.
REFERENCES = ("tar", "bare", "bare+dir", "bare+check", "bare+unnamed", "cp")
TOOLS = ("tqmake", "tqsplit", "tqpak")
PROGRAMS = TOOLS + ("tq", "tq_catcopy")

# tq's targets: (tool, direction) -> (yardstick, direction, the most the
# ratio may be). tq-framed is tq writing or reading the framed layout; the
# yardstick of check is cat reading the archive into /dev/null.
TQ_TARGETS = {
    "bulk": {("tq", "create"): ("tqmake", "create", 1.1), ("tq-framed", "create"): ("tqpak", "create", 1.1),
             ("tq", "extract"): ("tqsplit", "extract", 1.1), ("tq-framed", "extract"): ("tqpak", "extract", 1.1),
             ("tq", "check"): ("cat", "check", 1.1)},
    "sparse": {("tq", "create"): ("cp", "create", 3.0), ("tq", "extract"): ("cp", "extract", 3.0)},
}
TQ_TARGETS["small"] = TQ_TARGETS["bulk"]
SPARSE_DISK_KIB = 16 * 1024


class Contender:
    """One command, run in one folder, that creates or extracts one set."""

    def __init__(self, tool, direction, argv, cwd, outputs, answer=None):
        self.tool = tool
        self.direction = direction
        self.argv = argv
        self.cwd = cwd
        self.outputs = outputs  # removed before and after every run, outside the timing
        self.answer = answer  # standard input, for the interactive tools
        self.seconds = []
        self.peak_kib = 0
        self.disk_kib = 0

    def remove_outputs(self):
        for path in self.outputs:
            if path.is_dir():
                shutil.rmtree(path)
                path.mkdir()
            elif path.exists():
                path.unlink()

    def clear(self):
        self.remove_outputs()
        os.sync()

    def run(self, measure_memory=False, keep=False):
        """One run; returns its wall time. With measure_memory the command
        runs under GNU time, whose own start adds to the time, so such runs
        are never the timed ones. With keep its outputs stay, to be checked."""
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
        self.disk_kib = sum(disk_kib(p) for p in self.outputs)
        # Gone at once, so that a round's outputs never crowd the inputs out
        # of the page cache: each run of a bulk set writes a gigabyte.
        if not keep:
            self.remove_outputs()
        return seconds


def disk_kib(path):
    if path.is_dir():
        return sum(disk_kib(p) for p in path.iterdir())
    return os.stat(path).st_blocks // 2 if path.exists() else 0


def make_set(root, kind, members, size):
    src = root / "src"
    src.mkdir(parents=True)
    names = [f"M{i:04d}.DAT" for i in range(members)]
    for name in names:
        with open(src / name, "wb") as f:
            if kind == "sparse":
                # 1 MiB of data in the middle; the rest, the end included, holes.
                f.seek(size // 2)
                f.write(os.urandom(MIB))
                f.truncate(size)
                continue
            left = size
            while left:
                chunk = os.urandom(min(left, 16 * MIB))
                f.write(chunk)
                left -= len(chunk)
    (src / "FILES.LST").write_text("".join(n + "\n" for n in names))
    return src, names


def installed(build, into):
    """Copies of the programs, each written whole as an installation writes
    it, to be timed in place of the linker's own files. A linker writes its
    output in small pieces, and a program started from such a file took
    about 8% longer here than one started from a copy of the same bytes
    (a small set's check; the same for a copy written 4 KiB at a time, as
    for the linker's). No installed program pays that, and cat, from the
    system, does not."""
    into.mkdir()
    for name in PROGRAMS:
        if (build / name).exists():
            shutil.copy2(build / name, into / name)
    return into


def one_member_archive(build, root, src, names):
    """The small set's bytes as one member, in a TQ file tq makes (untimed):
    what its check costs beside the set's own shows what judging each name
    adds to reading the bytes."""
    whole = root / "ONE.DAT"
    with open(whole, "wb") as out:
        for name in names:
            out.write((src / name).read_bytes())
    archive = root / "one.tq"
    subprocess.run([str(build / "tq"), "create", "-q", str(archive), whole.name], cwd=root, check=True)
    whole.unlink()
    return archive


def contenders(build, root, kind, src, names, size, one=None):
    """The creating and extracting runs of the set's contenders that exist."""
    tool = lambda name: str(build / name)
    out = root / "out"
    out.mkdir()
    made = {name: root / f"new.{name.replace('+', '_')}" for name in TOOLS + ("tq", "tq-framed") + REFERENCES}
    kept = {k: v.with_suffix(v.suffix + ".in") for k, v in made.items()}
    # The plain layout's data starts behind the size word and the directory:
    # not on a page boundary, which the kernel's copy feels.
    head = str(2 + 17 * (len(names) + 1))
    bare = tool("tq_catcopy")
    # tqsplit's answers hold at most 99 characters: the archive by a relative name.
    runs = [
        Contender("tqmake", "create", [tool("tqmake")], src, [made["tqmake"]],
                  answer=f"{made['tqmake']} FILES.LST"),
        Contender("tqpak", "create", [tool("tqpak"), str(made["tqpak"]), "FILES.LST"], src, [made["tqpak"]]),
        Contender("tqsplit", "extract", [tool("tqsplit")], out, [out], answer=f"../{kept['tqmake'].name} OUT.LST"),
        Contender("tqpak", "extract", [tool("tqpak"), f"../{kept['tqpak'].name}"], out, [out]),
    ]
    # tq beside the DOS tool of each layout, and its check beside cat.
    runs += [
        Contender("tq", "create", [tool("tq"), "create", "-q", str(made["tq"])] + names, src, [made["tq"]]),
        Contender("tq", "extract", [tool("tq"), "extract", "-q", f"../{kept['tq'].name}"], out, [out]),
    ]
    if kind != "sparse":
        runs += [
            Contender("tq-framed", "create", [tool("tq"), "create", "-q", "--framed", str(made["tq-framed"])] + names,
                      src, [made["tq-framed"]]),
            Contender("tq-framed", "extract", [tool("tq"), "extract", "-q", f"../{kept['tq-framed'].name}"], out,
                      [out]),
            Contender("tq", "check", [tool("tq"), "check", str(kept["tq"])], root, []),
            Contender("cat", "check", ["cat", str(kept["tq"])], root, []),
        ]
        if one is not None:
            runs.append(Contender("tq", "check-one", [tool("tq"), "check", str(one)], root, []))
        runs += [
            # Each program's start alone, for what bounds a short check.
            Contender("tq", "start", [tool("tq"), "--version"], root, []),
            Contender("cat", "start", ["cat", "/dev/null"], root, []),
        ]
        runs += [
            Contender("tar", "create", ["tar", "-cf", str(made["tar"]), "-T", "FILES.LST"], src, [made["tar"]]),
            Contender("bare", "create", [bare, "cat", str(made["bare"]), "0"] + names, src, [made["bare"]]),
            Contender("bare+dir", "create", [bare, "cat", str(made["bare+dir"]), head] + names, src,
                      [made["bare+dir"]]),
            Contender("bare+check", "create", [bare, "checkcat", str(made["bare+check"]), head] + names, src,
                      [made["bare+check"]]),
            Contender("tar", "extract", ["tar", "-xf", f"../{kept['tar'].name}"], out, [out]),
            Contender("bare", "extract", [bare, "split", f"../{kept['bare'].name}", "0", str(size)] + names,
                      out, [out]),
            Contender("bare+dir", "extract",
                      [bare, "split", f"../{kept['bare+dir'].name}", head, str(size)] + names, out, [out]),
            Contender("bare+unnamed", "extract",
                      [bare, "unnamedsplit", f"../{kept['bare+dir'].name}", head, str(size)] + names, out, [out]),
        ]
    else:
        runs += [
            Contender("cp", "create", ["cp", "--sparse=always", names[0], str(made["cp"])], src, [made["cp"]]),
            Contender("cp", "extract", ["cp", "--sparse=always", f"../{kept['cp'].name}", names[0]], out, [out]),
        ]
    creator = {"tqsplit": "tqmake", "cat": "tq", "bare+unnamed": "bare+dir"}
    starts = lambda c: c.direction == "start"
    built = lambda c: not c.argv[0].startswith(str(build)) or Path(c.argv[0]).exists()
    missing = sorted({Path(c.argv[0]).name for c in runs if not built(c)})
    creators = {c.tool for c in runs if c.direction == "create" and built(c)}
    present = [c for c in runs
               if built(c) and (c.direction == "create" or starts(c) or creator.get(c.tool, c.tool) in creators)]
    return present, missing, made, kept, creator


def check_once(present, src, names, made, kept, creator, out):
    """The untimed first run: creators first, their output kept (moved, so a
    sparse one stays sparse) for the extractors; every extracted member must
    equal its source."""
    for c in [c for c in present if c.direction == "create"]:
        c.run(measure_memory=True, keep=True)
        os.replace(made[c.tool], kept[c.tool])
    for c in [c for c in present if c.direction != "create"]:
        c.run(measure_memory=True, keep=True)
        if c.direction in ("check", "check-one", "start"):
            continue
        for name in names:
            if not filecmp.cmp(src / name, out / name, shallow=False):
                sys.exit(f"{c.tool} extracted {name} wrongly")


def paired(c, other):
    """The median over the rounds of c's time over other's in that round."""
    return statistics.median(a / b for a, b in zip(c.seconds, other.seconds))


def report(set_name, present):
    rows = []
    by = {(c.tool, c.direction): c for c in present}
    for c in present:
        ratios = []
        for ref in REFERENCES:
            other = by.get((ref, c.direction))
            ratios.append(f"{paired(c, other):.2f}" if other else "-")
        rows.append((f"({set_name})", c.direction, c.tool, f"{statistics.median(c.seconds):.4f}", *ratios,
                     f"{c.peak_kib}", f"{c.disk_kib}"))
    return rows


def target_notes(set_name, kind, present):
    """Each target missed, with the floor that bounds it where one does."""
    notes = []
    by = {(c.tool, c.direction): c for c in present}
    for c in present:
        if c.tool not in TOOLS:
            continue
        say = lambda text: notes.append(f"({set_name}) {c.tool} {c.direction}: {text}")
        if kind == "bulk":
            bare, placed = by[("bare", c.direction)], by[("bare+dir", c.direction)]
            ratio = paired(c, bare)
            if ratio > 1.0:
                say(f"{ratio:.2f}x the aligned bare copy (target 1.0x); the bare copy at the archive's"
                    f" offsets takes {paired(placed, bare):.2f}x, the tool {paired(c, placed):.2f}x that")
        elif kind == "small":
            tar, bare = by[("tar", c.direction)], by[("bare", c.direction)]
            speedup, floor_speedup = 1 / paired(c, tar), 1 / paired(bare, tar)
            if speedup < 1.5 and not (floor_speedup < 1.5 and paired(c, bare) <= 1.1):
                checked = by.get(("bare+check", c.direction))
                bound = f"; the bare copy that checks first takes {paired(checked, bare):.2f}x it" if checked else ""
                say(f"{speedup:.2f}x faster than tar (target 1.5x, or within 1.1x of the bare floor where that"
                    f" is itself less than 1.5x ahead: it is {floor_speedup:.2f}x, the tool"
                    f" {paired(c, bare):.2f}x it{bound})")
        else:
            ratio = paired(c, by[("cp", c.direction)])
            if ratio > 3.0:
                say(f"{ratio:.2f}x cp --sparse=always (target 3x)")
            if c.disk_kib > 16 * 1024:
                say(f"{c.disk_kib} KiB on disk (target 16 MiB)")
        if c.peak_kib > 4096:
            say(f"peak {c.peak_kib} KiB (target 4096)")
    return notes


def tq_rows(set_name, kind, present):
    """Each of tq's ratios beside its target, and the notes of those missed."""
    rows, notes = [], []
    by = {(c.tool, c.direction): c for c in present}
    for (tool, direction), (ref, ref_direction, most) in TQ_TARGETS[kind].items():
        c, other = by.get((tool, direction)), by.get((ref, ref_direction))
        if c is None or other is None:
            continue
        ratio = paired(c, other)
        met = ratio <= most
        rows.append((f"({set_name})", direction, tool, ref, f"{ratio:.2f}", f"{most:.1f}", "met" if met else "MISSED"))
        if not met:
            notes.append(f"({set_name}) {tool} {direction}: {ratio:.2f}x {ref} (target {most:.1f}x)"
                         + tq_floor(by, c, other))
        if kind == "sparse" and c.disk_kib > SPARSE_DISK_KIB:
            notes.append(f"({set_name}) {tool} {direction}: {c.disk_kib} KiB on disk (target {SPARSE_DISK_KIB})")
    return rows, notes


def tq_floor(by, c, other):
    """What bounds a ratio of tq's that misses its target, where the bench
    has a yardstick for it: for extract, the bare split that writes each file
    unnamed and links it in, beside the plain bare split, which writes it in
    place as the DOS tools do; for check, how much later tq starts than cat
    (the medians of each program's start alone), and what tq's check of the
    same bytes as one member takes beside cat."""
    if c.direction == "check" and ("tq", "start") in by and ("cat", "start") in by:
        late = statistics.median(by[("tq", "start")].seconds) - statistics.median(by[("cat", "start")].seconds)
        one = by.get(("tq", "check-one"))
        judged = (f"; tq checks the same bytes as one member in {paired(one, other):.2f}x cat's time,"
                  f" so judging each member's name and place takes the rest") if one else ""
        return (f"; tq starts {late * 1000:.2f} ms later than cat, {late / statistics.median(other.seconds):.2f}"
                f" of cat's time, so {1 + late / statistics.median(other.seconds):.2f}x bounds it" + judged)
    unnamed, placed = by.get(("bare+unnamed", "extract")), by.get(("bare+dir", "extract"))
    if c.direction != "extract" or unnamed is None or placed is None:
        return ""
    return (f"; the bare split through unnamed files takes {paired(unnamed, placed):.2f}x the bare split,"
            f" {other.tool} {paired(other, placed):.2f}x it, tq {paired(c, unnamed):.2f}x the unnamed one")


def table(header, rows):
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(v.ljust(w) for v, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def machine():
    model = "?"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    return f"{os.cpu_count()} CPUs ({model}), Linux {platform.release()}"


def file_system(path):
    # findmnt tells ext4 from ext2; stat -f, its fallback, cannot.
    for argv in (["findmnt", "-n", "-o", "FSTYPE", "-T", str(path)], ["stat", "-f", "-c", "%T", str(path)]):
        if shutil.which(argv[0]):
            found = subprocess.run(argv, capture_output=True, text=True).stdout.strip()
            if found:
                return found
    return "?"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", type=Path, help="the build folder with the tools and tq_catcopy")
    parser.add_argument("--reps", type=int, default=7,
                        help="timed rounds (default 7; five times as many for set b)")
    parser.add_argument("--sets", default="acbs", help="which data sets, of a, c, b and s (default acbs)")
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
    scratch.mkdir(parents=True)
    where = f"{machine()}, {file_system(scratch)}"

    rows, notes, missing_all, tq_table = [], [], set(), []
    try:
        build = installed(build, scratch / "bin")
        for set_name in args.sets:
            kind, members, size, what, weight = SETS[set_name]
            reps = args.reps * weight
            root = scratch / set_name
            print(f"({set_name}) {what}: making the data set", file=sys.stderr)
            src, names = make_set(root, kind, members, size)
            one = one_member_archive(build, root, src, names) if kind == "small" and (build / "tq").exists() else None
            present, missing, made, kept, creator = contenders(build, root, kind, src, names, size, one)
            missing_all.update(missing)
            check_once(present, src, names, made, kept, creator, root / "out")
            print(f"({set_name}) timing {len(present)} contenders x {reps}", file=sys.stderr)
            # A new order every round: what a run leaves behind (a thousand
            # files just removed) slows the next, so none may always follow
            # the same one, as it would if the order only turned.
            order = random.Random(len(present))
            for rep in range(reps):
                for c in order.sample(present, len(present)):
                    c.seconds.append(c.run())
            for c in present:
                c.run(measure_memory=True)
                c.run(measure_memory=True)
                c.clear()
            rows += report(set_name, present)
            notes += target_notes(set_name, kind, present)
            tq_found, tq_notes = tq_rows(set_name, kind, present)
            tq_table += tq_found
            notes += tq_notes
            shutil.rmtree(root)
    finally:
        if not args.keep and scratch.exists():
            shutil.rmtree(scratch)

    header = ("set", "direction", "tool", "median s") + tuple(f"/ {r}" for r in REFERENCES) + ("peak KiB", "disk KiB")
    print(f"On {where}:\n")
    table(header, rows)
    if tq_table:
        print("\ntq beside the same work by the DOS tool of its layout, cat and cp (the median of the paired ratios):\n")
        table(("set", "direction", "tool", "yardstick", "ratio", "target", ""), tq_table)
    print(f"\n{args.reps} rounds ({args.reps * SETS['b'][4]} for set b). A ratio is the median over the rounds of"
          " the time over the yardstick's in the same round and direction.\nbare is the kernel's copy with every"
          " file on a page boundary, bare+dir the same with the data where the plain layout puts it,\nbare+check"
          " bare+dir with every input looked up, opened and closed first, as the packers check their lists.")
    if missing_all:
        print("not built, left out: " + ", ".join(sorted(missing_all)))
    print("targets missed:\n  " + "\n  ".join(notes) if notes else "every target met")


if __name__ == "__main__":
    main()
