#!/usr/bin/env python3
"""Times tq mount against its yardsticks, in paired rounds.

Usage: bench/mount.py BUILD_DIR [--reps N] [--scratch DIR] [--keep]

BUILD_DIR holds the built tq, with mount (libfuse3), and the bench's null
file system tq_nullfs (-DTQ_BUILD_BENCH=ON). Needs Linux, Python 3,
/dev/fuse, GNU ls, find and cat, and root or fusermount3; installs nothing.
The data sets are made in a scratch folder (default ./tq-mount-bench, removed
afterwards unless --keep), which needs about 2.2 GiB free:
  MANY.TQ  1926 members (tq create's most) of 4 to 64 KiB in 42 folders,
           beside the tree it was made from;
  BIG.TQ   one member of 1 GiB, beside the file as tq extract writes it
           (and a copy on /dev/shm, where it has room);
  EMPTY.TQ no member.
Every file is read once before the rounds, so the page cache holds the
archives and the trees ("cache warm"). In each of REPS rounds:
  mount    tq mount of MANY.TQ, from its start to its return; tq list of
           MANY.TQ; and tq mount of EMPTY.TQ (the FUSE session's own start),
           each a fresh process, less the start of /bin/true measured in the
           same round; each mount is unmounted outside the timing;
  first    every file read once (find -type f -exec cat) over a fresh mount
           of MANY.TQ, beside the same over a fresh mount of the null file
           system showing the tree (tq_nullfs: the same tree answered from
           memory, the same cache settings, the same threads and the same
           small files cached unasked) and over the tree itself;
  seq      cat of the 1 GiB member through a fresh mount: the first read
           reaches tq (the archive in the page cache, the mount's own cache
           empty), beside the same through a fresh mount of the null file
           system; read once more, untimed, it is then timed warm; beside
           cat of the extracted file, and of its copy on tmpfs, whose page
           cache holds pages of 4 KiB where ext4's holds larger folios;
  random   10000 reads of 4 KiB at random members and offsets (opened
           before the timing) through a fresh mount of MANY.TQ, the first
           pass reaching tq; every member is then read through the mount,
           and another 10000 are timed warm, beside the same on the tree;
  ls, find ls -lR and find of the mount, once to warm it and then timed,
           beside the same on the tree.
A ratio is taken within each round and the table quotes the median over the
rounds. The mount process's peak resident memory (VmHWM), its threads and
the requests it received during the warm passes (syscr of /proc/PID/io: one
read of /dev/fuse a request; members' bytes are spliced, which syscr does
not count) are read from /proc, and the largest is quoted.
"""

import argparse
import os
import platform
import random
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

KIB = 1 << 10
MIB = 1 << 20
MEMBERS = 1926
FOLDERS = 42
PIECES = 10000
PIECE = 4 * KIB
MEMORY_KIB = 16 * KIB
THREADS = 5  # kMountThreads and the one that waits for the stop signals

# figure: (what, the target's word, the bound)
TARGETS = {
    "mount ms": ("tq mount of 1926 members, ms", "at most", 50.0),
    "mount / (list + empty)": ("tq mount / (tq list + tq mount of an empty archive)", "at most", 2.0),
    "first / null": ("every file read once, fresh mount: time through tq / the null fs", "at most", 1.2),
    "first / tree": ("every file read once, fresh mount: time through tq / the tree", "at most", 3.0),
    "seq first / null": ("1 GiB member, first read through a fresh mount: speed of tq / the null fs", "at least", 0.9),
    "seq warm": ("1 GiB member, speed through the mount / cat of the file", "at least", 0.8),
    "random warm": ("10000 random 4 KiB reads, speed through the mount / the tree", "at least", 0.8),
    "ls -lR": ("ls -lR, time on the mount / on the tree", "at most", 2.0),
    "find": ("find, time on the mount / on the tree", "at most", 2.0),
}
# Measured beside them: what tq's own read path does, the kernel's cache of
# the mount empty.
INFO = {
    "seq first": "1 GiB member, first read through a fresh mount / cat of the file (speed)",
    "null first / tree": "every file read once, fresh mount of the null fs: time / the tree",
    "seq tmpfs": "1 GiB member, cat of its copy on tmpfs / cat of the file (speed)",
    "random first": "10000 random 4 KiB reads, first pass through a fresh mount / the tree (speed)",
    "true ms": "the start of /bin/true, taken off each process's time",
    "list ms": "tq list of MANY.TQ, ms",
    "empty ms": "tq mount of EMPTY.TQ, ms",
}


def seconds(argv, **kwargs):
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - start


def make_tree(root):
    """1926 files of 4 to 64 KiB in 42 folders, of fixed pseudo-random bytes."""
    rng = random.Random(26)
    names = []
    block = rng.randbytes(64 * KIB + 4096)
    for k in range(MEMBERS):
        folder = root / f"D{k % FOLDERS:02d}"
        folder.mkdir(parents=True, exist_ok=True)
        path = folder / f"{k:04d}.DAT"  # D41\\1427.DAT: the name field's 12 bytes
        size = rng.randrange(4 * KIB, 64 * KIB + 1)
        at = rng.randrange(0, 4096)
        path.write_bytes(block[at:at + size])
        names.append(path.relative_to(root))
    return names


def make_big(path):
    rng = random.Random(1)
    chunk = rng.randbytes(MIB)
    with open(path, "wb") as out:
        for k in range(1024):
            out.write(chunk[k:] + chunk[:k])


def read_all(path):
    subprocess.run(["cat", str(path)], check=True, stdout=subprocess.DEVNULL)


def read_tree(root):
    subprocess.run(["find", str(root), "-type", "f", "-exec", "cat", "{}", "+"], check=True,
                   stdout=subprocess.DEVNULL)


class Mount:
    """tq mount -f on a folder of its own, for the process's figures; or,
    given null, the null file system showing that tree."""

    def __init__(self, tq, archive, folder, null=None):
        self.folder = folder
        folder.mkdir(exist_ok=True)
        argv = [str(null), str(archive), str(folder)] if null else [str(tq), "mount", "-f", str(archive), str(folder)]
        self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(1000):
            if os.path.ismount(folder):
                return
            time.sleep(0.005)
        raise RuntimeError(f"{folder} did not show the mount")

    def status(self):
        found = {}
        for line in Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            key, _, value = line.partition(":")
            found[key] = value.strip()
        return int(found["VmHWM"].split()[0]), int(found["Threads"])

    def reads(self):
        for line in Path(f"/proc/{self.process.pid}/io").read_text().splitlines():
            if line.startswith("syscr:"):
                return int(line.split()[1])
        return 0

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        if self.process.wait(timeout=30) != 0:
            raise RuntimeError("the foreground mount did not end cleanly")


def random_reads(root, names, seed):
    """Seconds for PIECES reads of 4 KiB at random members and offsets."""
    rng = random.Random(seed)
    handles = [os.open(root / name, os.O_RDONLY) for name in names]
    sizes = [os.fstat(h).st_size for h in handles]
    plan = []
    for _ in range(PIECES):
        k = rng.randrange(len(handles))
        plan.append((handles[k], rng.randrange(0, sizes[k] - PIECE + 1) & ~(PIECE - 1)))
    pread = os.pread
    start = time.perf_counter()
    for handle, at in plan:
        pread(handle, PIECE, at)
    took = time.perf_counter() - start
    for h in handles:
        os.close(h)
    return took


def one_round(tq, null, scratch, names, rep, figures, peaks, tmpfs):
    many, big, empty = scratch / "MANY.TQ", scratch / "BIG.TQ", scratch / "EMPTY.TQ"
    point = scratch / "mnt"
    point.mkdir(exist_ok=True)
    run = {}
    order = ["true", "list", "empty", "mount"]
    turn = rep % len(order)
    for what in order[turn:] + order[:turn]:
        if what == "true":
            run[what] = seconds(["/bin/true"])
        elif what == "list":
            run[what] = seconds([str(tq), "list", str(many)])
        else:
            run[what] = seconds([str(tq), "mount", str(many if what == "mount" else empty), str(point)])
            subprocess.run([str(tq), "unmount", str(point)], check=True)
    start = run["true"]
    figures["true ms"].append(start * 1000)
    figures["list ms"].append((run["list"] - start) * 1000)
    figures["empty ms"].append((run["empty"] - start) * 1000)
    figures["mount ms"].append((run["mount"] - start) * 1000)
    figures["mount / (list + empty)"].append((run["mount"] - start) / (run["list"] + run["empty"] - 2 * start))

    # The first pass over a fresh mount, of tq and of the null file system in
    # turn, and the tree.
    took = {}
    order = ["tq", "null", "tree"]
    turn = rep % len(order)
    for what in order[turn:] + order[:turn]:
        if what == "tree":
            took[what] = seconds(["find", str(scratch / "tree"), "-type", "f", "-exec", "cat", "{}", "+"])
            continue
        mounted = Mount(tq, many if what == "tq" else scratch / "tree", scratch / "mmany",
                        null if what == "null" else None)
        took[what] = seconds(["find", str(mounted.folder), "-type", "f", "-exec", "cat", "{}", "+"])
        if what == "tq":
            peaks.append(mounted.status() + (0,))
        mounted.stop()
    figures["first / null"].append(took["tq"] / took["null"])
    figures["first / tree"].append(took["tq"] / took["tree"])
    figures["null first / tree"].append(took["null"] / took["tree"])

    mounted = Mount(tq, scratch / "out", scratch / "mbig", null)
    null_first = seconds(["cat", str(mounted.folder / "BIG.BIN")])
    mounted.stop()
    mounted = Mount(tq, big, scratch / "mbig")
    first = seconds(["cat", str(mounted.folder / "BIG.BIN")])
    figures["seq first / null"].append(null_first / first)
    read_all(mounted.folder / "BIG.BIN")
    before = mounted.reads()
    warm = seconds(["cat", str(mounted.folder / "BIG.BIN")])
    warm_reads = mounted.reads() - before
    plain = seconds(["cat", str(scratch / "out" / "BIG.BIN")])
    figures["seq first"].append(plain / first)
    figures["seq warm"].append(plain / warm)
    if tmpfs:
        figures["seq tmpfs"].append(plain / seconds(["cat", str(tmpfs)]))
    peaks.append(mounted.status() + (warm_reads,))
    mounted.stop()

    mounted = Mount(tq, many, scratch / "mmany")
    first = random_reads(mounted.folder, names, rep)
    read_tree(mounted.folder)
    before = mounted.reads()
    warm = random_reads(mounted.folder, names, rep + 1000)
    warm_reads = mounted.reads() - before
    plain = random_reads(scratch / "tree", names, rep + 1000)
    figures["random first"].append(plain / first)
    figures["random warm"].append(plain / warm)
    for tool, argv in (("ls -lR", ["ls", "-lR"]), ("find", ["find"])):
        seconds(argv + [str(mounted.folder)])
        through = seconds(argv + [str(mounted.folder)])
        beside = seconds(argv + [str(scratch / "tree")])
        figures[tool].append(through / beside)
    peaks.append(mounted.status() + (warm_reads,))
    mounted.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", type=Path, help="the build folder with tq")
    parser.add_argument("--reps", type=int, default=11, help="timed rounds (default 11)")
    parser.add_argument("--scratch", type=Path, default=Path("tq-mount-bench"),
                        help="scratch folder (default ./tq-mount-bench)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()

    tq = (args.build / "tq").resolve()
    null = (args.build / "tq_nullfs").resolve()
    if not null.exists():
        sys.exit(f"needs {null}: build with -DTQ_BUILD_BENCH=ON")
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        sys.exit("needs /dev/fuse")
    scratch = args.scratch.resolve()
    if scratch.exists():
        sys.exit(f"{scratch} exists; give a fresh --scratch folder")
    scratch.mkdir(parents=True)
    figures = {name: [] for name in list(TARGETS) + list(INFO)}
    peaks = []
    tmpfs = None
    load_before = os.getloadavg()
    try:
        print("making the data sets", file=sys.stderr)
        names = make_tree(scratch / "tree")
        folders = sorted({str(name.parent) for name in names})
        subprocess.run([str(tq), "create", "-q", "../MANY.TQ"] + folders, check=True, cwd=scratch / "tree")
        (scratch / "big").mkdir()
        make_big(scratch / "big" / "BIG.BIN")
        subprocess.run([str(tq), "create", "-q", "../BIG.TQ", "BIG.BIN"], check=True, cwd=scratch / "big")
        subprocess.run([str(tq), "extract", "-q", "-C", "out", "BIG.TQ"], check=True, cwd=scratch)
        shm = Path("/dev/shm")
        if shm.is_dir() and shutil.disk_usage(shm).free > 1536 * MIB:
            tmpfs = shm / f"tq-mount-bench-{os.getpid()}.bin"
            shutil.copyfile(scratch / "out" / "BIG.BIN", tmpfs)
            read_all(tmpfs)
        # The size word of one entry and that entry, empty.
        (scratch / "EMPTY.TQ").write_bytes(struct.pack("<H", 17) + bytes(17))
        for path in ("MANY.TQ", "BIG.TQ", "out/BIG.BIN"):
            read_all(scratch / path)
        read_tree(scratch / "tree")
        for rep in range(args.reps):
            print(f"round {rep + 1} of {args.reps}", file=sys.stderr)
            one_round(tq, null, scratch, names, rep, figures, peaks, tmpfs)
    finally:
        for folder in ("mnt", "mbig", "mmany"):
            if os.path.ismount(scratch / folder):
                subprocess.run(["umount", "-l", str(scratch / folder)])
        if not args.keep and scratch.exists():
            shutil.rmtree(scratch)
        if tmpfs:
            tmpfs.unlink()

    load_after = os.getloadavg()
    print(f"On {os.cpu_count()} CPUs, Linux {platform.release()}; load average {load_before[0]:.1f} before,"
          f" {load_after[0]:.1f} after; {args.reps} rounds, the median of each figure:\n")
    rows = []
    missed = []
    for name, (what, word, bound) in TARGETS.items():
        value = statistics.median(figures[name])
        met = value <= bound if word == "at most" else value >= bound
        rows.append((what, f"{value:.2f}", f"{word} {bound:g}", "met" if met else "missed"))
        if not met:
            missed.append(what)
    peak_kib = max(p[0] for p in peaks)
    threads = max(p[1] for p in peaks)
    rows.append(("peak resident memory of the mount process (VmHWM), MiB", f"{peak_kib / KIB:.1f}",
                 f"at most {MEMORY_KIB / KIB:g}", "met" if peak_kib <= MEMORY_KIB else "missed"))
    rows.append(("threads of the mount process", str(threads), f"at most {THREADS}",
                 "met" if threads <= THREADS else "missed"))
    rows.append(("requests the mount process received during the warm passes, the most in a round",
                 str(max(p[2] for p in peaks)), "", ""))
    for name, what in INFO.items():
        if figures[name]:
            rows.append((what, f"{statistics.median(figures[name]):.2f}", "", ""))
    widths = [max(len(r[i]) for r in rows) for i in range(4)]
    for r in rows:
        print("| " + " | ".join(v.ljust(w) for v, w in zip(r, widths)) + " |")
    print("\ntargets missed: " + ", ".join(missed) if missed else "\nevery target met")


if __name__ == "__main__":
    main()
