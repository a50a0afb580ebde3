#!/usr/bin/python3
"""The page's figures, in one run of headless Chromium.

  bench/page.py --tq build/tq --page build-page/tq.html [--rounds 5]

- listing 1926 members, from the input's change event to the last row
  painted (the worker ready at load): at most 100 ms;
- tq check of a 1 GiB archive against the same worker reading every slice
  of the file without tq: at most 1.2x;
- making a 300 MiB archive of 1000 files until its Blob is ready, against
  the same worker reading those files: at most 1.2x;
- tq.html itself: at most 4 MiB.
Each ratio is taken within a round and the median of the rounds is quoted.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import page_test  # noqa: E402
from page_test import By  # noqa: E402


def gib_archive(tq, work):
    """64 members of 16 MiB of random bytes: 1 GiB."""
    folder = os.path.join(work, "big")
    os.makedirs(folder)
    names = []
    for k in range(64):
        names.append("B%02d.BIN" % k)
        with open(os.path.join(folder, names[-1]), "wb") as out:
            out.write(os.urandom(16 * 1024 * 1024))
    path = os.path.join(work, "GIB.TQ")
    subprocess.run([tq, "create", path] + names, cwd=folder, check=True)
    shutil.rmtree(folder)
    return path


def many_files(work):
    """1000 files of 300 KiB and some: 300 MiB."""
    folder = os.path.join(work, "make")
    os.makedirs(folder)
    paths = []
    size = 300 * 1024 * 1024 // 1000
    for k in range(1000):
        paths.append(os.path.join(folder, "F%04d.DAT" % k))
        with open(paths[-1], "wb") as out:
            out.write(os.urandom(size))
    return paths


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tq", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    tq = os.path.abspath(arguments.tq)
    work = tempfile.mkdtemp(prefix="tq-page-bench-")
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    page = page_test.Page(arguments.page, work, downloads)
    try:
        archives, _, _ = page_test.make_archives(tq, work)
        gib = gib_archive(tq, work)
        files = many_files(work)
        listing, checking, making = [], [], []
        check_ms, read_ms, make_ms, files_ms = [], [], [], []
        for _ in range(arguments.rounds):
            page.open(archives["MANY.TQ"])
            page.wait("return window.tqPage.timings.painted !== undefined")
            listing.append(page.js("const t = window.tqPage.timings; return t.painted - t.changed"))

            page.open(gib)
            check_took = page.js("return window.tqPage.checked.ms")
            page.js("window.tqPage.floor = null; window.tqPage.waiters.push((m) => {"
                    " if (m.type === 'readAll') window.tqPage.floor = m.ms; });"
                    "window.tqPage.ask({type: 'readAll', file: document.getElementById('open-file').files[0]})")
            page.wait("return window.tqPage.floor !== null")
            check_ms.append(check_took)
            read_ms.append(page.js("return window.tqPage.floor"))
            checking.append(check_ms[-1] / read_ms[-1])

            page.driver.find_element(By.ID, "make-clear").click()
            page.driver.find_element(By.ID, "make-files").send_keys("\n".join(files))
            page.js("window.tqPage.made = null")
            page.driver.find_element(By.ID, "make-go").click()
            page.wait("return window.tqPage.made !== null")
            made = page.js("return window.tqPage.made")
            assert not made["problems"], made["problems"]
            page.js("window.tqPage.floor = null; window.tqPage.waiters.push((m) => {"
                    " if (m.type === 'readFiles') window.tqPage.floor = m.ms; });"
                    "window.tqPage.ask({type: 'readFiles', files: window.tqPage.makeFiles()})")
            page.wait("return window.tqPage.floor !== null")
            make_ms.append(made["ms"])
            files_ms.append(page.js("return window.tqPage.floor"))
            making.append(make_ms[-1] / max(files_ms[-1], 0.001))
            for name in os.listdir(downloads):
                os.remove(os.path.join(downloads, name))
        size = os.path.getsize(arguments.page)
        print("| figure | target | measured |")
        print("| --- | --- | --- |")
        print("| listing 1926 members, change event to last row painted | <= 100 ms | %.0f ms |"
              % statistics.median(listing))
        median = statistics.median
        print("| tq check of 1 GiB / the worker reading every slice | <= 1.2x | %.2fx (%.2f s / %.2f s) |"
              % (median(checking), median(check_ms) / 1000, median(read_ms) / 1000))
        print("| making 300 MiB of 1000 files / the worker reading them | <= 1.2x | %.3fx (%.0f ms / %.2f s) |"
              % (median(making), median(make_ms), median(files_ms) / 1000))
        print("| tq.html | <= 4 MiB | %.2f MiB |" % (size / 1024 / 1024))
        ok = (statistics.median(listing) <= 100 and statistics.median(checking) <= 1.2 and
              statistics.median(making) <= 1.2 and size <= 4 * 1024 * 1024)
    finally:
        page.quit()
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
