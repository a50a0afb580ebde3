#!/usr/bin/env python3
"""tq's parts include only what lies below them, and no file of tq/ includes
one that includes it back (directly or through others).

The parts, lowest first: tq/lib (values, for every front end), tq/words (the
sentences), tq/place (the disk and the console, through host/), tq/bridges
(the only code that calls libarchive or libfuse3), tq/cli (the command line).
tq/lib and tq/words include nothing of host/ and no outside library but the
C++ standard library's."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PARTS = ["tq/lib", "tq/words", "tq/place", "tq/bridges", "tq/cli"]
PURE = {"tq/lib", "tq/words"}
INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]', re.M)


def part_of(path: str):
    for rank, part in enumerate(PARTS):
        if path.startswith(part + "/"):
            return rank, part
    return None, None


def main() -> int:
    files = sorted(p for p in (ROOT / "tq").rglob("*") if p.suffix in {".h", ".cpp", ".c"})
    graph = {}
    faults = []
    for file in files:
        name = file.relative_to(ROOT).as_posix()
        rank, part = part_of(name)
        graph[name] = []
        for kind, included in INCLUDE.findall(file.read_text(encoding="utf-8")):
            if kind == '"' and included.startswith("tq/"):
                graph[name].append(included)
                other_rank, other_part = part_of(included)
                if rank is not None and other_rank is not None and other_rank > rank:
                    faults.append(f"{name}: includes {included}, of {other_part}, which lies above {part}")
            if part in PURE:
                system = kind == "<" and "/" in included or included.startswith(("host/", "CLI/", "nlohmann/"))
                if included.startswith(("host/", "CLI/", "nlohmann/", "archive", "fuse")) or system:
                    faults.append(f"{name}: {part} includes {included}")
    # Cycles, by a depth-first walk of the files' includes.
    state = {}
    stack = []

    def walk(node):
        state[node] = "open"
        stack.append(node)
        for nxt in graph.get(node, []):
            if nxt not in graph:
                continue
            if state.get(nxt) == "open":
                cycle = stack[stack.index(nxt):] + [nxt]
                faults.append("includes run in a circle: " + " -> ".join(cycle))
            elif nxt not in state:
                walk(nxt)
        stack.pop()
        state[node] = "done"

    for node in graph:
        if node not in state:
            walk(node)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
