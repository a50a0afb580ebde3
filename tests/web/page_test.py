#!/usr/bin/python3
"""tq.html in a real headless Chromium, held to the tq it was built with.

Opens the page from disk and, for a table of archives, compares what it
lists and finds with `tq list --json` and `tq check`; each member it
downloads with `tq extract -O`, its zip (unpacked by bsdtar) and its folder
(through a stubbed picker) with `tq extract`; what it makes with `tq create`
byte for byte, both layouts; a sparse 3 GiB archive lists with the
renderer's resident memory under 100 MiB; and no request leaves the page.
A screenshot of each state goes to the output folder.

  page_test.py --tq build/tq --page build-page/tq.html --out DIR
Exit 77 (skipped) where Chromium, its driver or selenium is missing.
"""
import argparse
import base64
import filecmp
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("skipped: python3-selenium is not installed (it imports under /usr/bin/python3)")
    sys.exit(77)

# Generous: CI may be a busy machine of two cores. Waits end on an event.
LIMIT = 300

RESULTS = {"passed": 0, "failed": 0}


def check(ok, what, detail=""):
    if ok:
        RESULTS["passed"] += 1
        print("ok: " + what)
    else:
        RESULTS["failed"] += 1
        print("FAILED: " + what + ("\n  " + detail.replace("\n", "\n  ") if detail else ""))


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, capture_output=True)


# --- Archives --------------------------------------------------------------

def entry(offset, name):
    return struct.pack("<I", offset) + name.ljust(13, b"\0")


def plain_bytes(members):
    """A plain archive of (stored name, bytes), laid out by hand."""
    d = 17 * (len(members) + 1)
    at = 2 + d
    head = b""
    for name, data in members:
        head += entry(at, name)
        at += len(data)
    return struct.pack("<H", d) + head + b"\0" * 17 + b"".join(data for _, data in members)


def make_archives(tq, work):
    """The table: name -> path, each made by tq create or laid out by hand."""
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sample")
    sample_files = ["README.TXT", "TOOLS.TXT", "NOISE.BIN", "EMPTY.DAT"]
    files = os.path.join(work, "files")
    os.makedirs(files)
    for f in sample_files:
        shutil.copy(os.path.join(sample, f), files)
    archives = {}

    def create(name, args, cwd=files):
        path = os.path.join(work, name)
        made = run([tq, "create"] + args[:1] + [path] + args[1:], cwd=cwd) if args and args[0] == "--framed" \
            else run([tq, "create", path] + args, cwd=cwd)
        assert made.returncode == 0, made.stderr
        archives[name] = path

    create("SAMPLE.TQ", sample_files)
    create("FRAMED.TQ", ["--framed"] + sample_files)
    with open(os.path.join(work, "EMPTY.TQ"), "wb") as out:
        out.write(plain_bytes([]))
    archives["EMPTY.TQ"] = os.path.join(work, "EMPTY.TQ")
    tree = os.path.join(work, "tree")
    # Names hold 12 bytes, their folders too.
    os.makedirs(os.path.join(tree, "D", "O"))
    os.makedirs(os.path.join(tree, "B"))
    for rel, text in [("D/A.TXT", "a\n"), ("D/O/B.TXT", "bb\n"), ("D/C.TXT", "c"), ("B/C.COM", "\xcd\x20"),
                      ("TOP.TXT", "t")]:
        with open(os.path.join(tree, rel), "w", encoding="latin-1") as out:
            out.write(text)
    create("FOLDERS.TQ", ["D", "B", "TOP.TXT"], cwd=tree)
    cp437 = os.path.join(work, "cp437")
    os.makedirs(cp437)
    with open(os.path.join(cp437, "CAFÉ.TXT"), "w") as out:
        out.write("café\n")
    create("CP437.TQ", ["CAFÉ.TXT"], cwd=cp437)
    # A member whose offset lies inside the directory.
    damaged = bytearray(plain_bytes([(b"ONE.TXT", b"one\n"), (b"TWO.TXT", b"two\n")]))
    damaged[2:6] = struct.pack("<I", 3)
    with open(os.path.join(work, "DAMAGED.TQ"), "wb") as out:
        out.write(damaged)
    archives["DAMAGED.TQ"] = os.path.join(work, "DAMAGED.TQ")
    # The framed sample cut inside its last member of any size.
    with open(archives["FRAMED.TQ"], "rb") as whole:
        framed = whole.read()
    with open(os.path.join(work, "CUT.TQ"), "wb") as out:
        out.write(framed[: len(framed) - 1000])
    archives["CUT.TQ"] = os.path.join(work, "CUT.TQ")
    # Plain, whose members' bytes also chain as frames, with stray bytes behind.
    one = struct.pack("<I", 6) + b"first\n"
    two = struct.pack("<I", 7) + b"second\n" + b"XY"
    with open(os.path.join(work, "TWOWAY.TQ"), "wb") as out:
        out.write(plain_bytes([(b"ONE.BIN", one), (b"TWO.BIN", two)]))
    archives["TWOWAY.TQ"] = os.path.join(work, "TWOWAY.TQ")
    # Names tq extract refuses: a way out of the folder, and a file where
    # another member needs a folder.
    with open(os.path.join(work, "UNSAFE.TQ"), "wb") as out:
        out.write(plain_bytes([(b"..\\EVIL.TXT", b"evil\n"), (b"OK.TXT", b"ok\n"), (b"SUB", b"file\n"),
                               (b"SUB\\X.TXT", b"x\n")]))
    archives["UNSAFE.TQ"] = os.path.join(work, "UNSAFE.TQ")
    many = os.path.join(work, "many")
    os.makedirs(many)
    names = []
    for k in range(1926):
        names.append("M%04d.DAT" % k)
        with open(os.path.join(many, names[-1]), "w") as out:
            out.write("member %d\n" % k)
    create("MANY.TQ", names, cwd=many)
    return archives, files, tree


def sparse_archive(work, size, name="SPARSE.TQ"):
    """One member of size bytes, all of them a hole."""
    path = os.path.join(work, name)
    with open(path, "wb") as out:
        out.write(struct.pack("<H", 34) + entry(36, b"HOLE.BIN") + b"\0" * 17)
        out.truncate(36 + size)
    return path


# --- The browser -----------------------------------------------------------

class Page:
    def __init__(self, page, out, downloads):
        options = webdriver.ChromeOptions()
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=1280,1000", "--disable-background-networking",
                         "--disable-component-update", "--no-first-run", "--disable-sync"]:
            options.add_argument(argument)
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        service = Service(executable_path=shutil.which("chromedriver"))
        self.driver = webdriver.Chrome(options=options, service=service)
        self.service = service
        self.downloads = downloads
        self.out = out
        self.url = "file://" + os.path.abspath(page)
        self.driver.execute_cdp_cmd("Network.enable", {})
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": downloads, "eventsEnabled": True})
        self.driver.get(self.url)
        self.wait("return window.tqPage && window.tqPage.ready === true")
        self.shots = 0

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, condition, limit=LIMIT):
        return WebDriverWait(self.driver, limit, poll_frequency=0.05).until(lambda d: d.execute_script(condition))

    def shot(self, name):
        self.shots += 1
        self.driver.save_screenshot(os.path.join(self.out, "%02d-%s.png" % (self.shots, name)))

    def open(self, path, layout="0", page="437", check_bytes=True):
        self.js("document.getElementById('open-layout').value = arguments[0];"
                "document.getElementById('open-page').value = arguments[1];"
                "document.getElementById('open-file').value = '';", layout, page)
        self.driver.find_element(By.ID, "open-file").send_keys(path)
        self.wait("const p = window.tqPage; return p.opened !== null && (p.opened.kind !== 'tq' || "
                  "p.opened.damage !== '' || p.checked !== null)")
        return self.js("return window.tqPage.opened")

    def shown(self):
        """What the page shows: the rows, the verdict, the problems and notes."""
        return self.js("""
            const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
            return {
              rows: [...document.querySelectorAll('#members .member')].map((r) => ({
                name: r.querySelector('.name').textContent, offset: Number(r.dataset.offset),
                size: Number(r.dataset.size), k: Number(r.dataset.k)})),
              verdict: document.getElementById('verdict').textContent,
              problems: texts('#problems li'), notes: texts('#notes li'), leftOut: texts('#left-out li'),
              salvage: texts('#salvage li')};""")

    def handed(self, name):
        """The bytes of the blob the page last handed out under that name, in a
        file: what a download the worker's work starts carries, read without
        the browser's leave, which a headless one may hold back."""
        data = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const reader = new FileReader();
            reader.onload = () => done(reader.result.split(',')[1] || '');
            reader.readAsDataURL(window.tqPage.handed[arguments[0]]);""", name)
        path = os.path.join(self.downloads, "handed-" + name)
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return path

    def downloaded(self, name, since):
        """The file the page downloaded under that name, once it is whole."""
        path = os.path.join(self.downloads, name)
        WebDriverWait(self.driver, LIMIT, poll_frequency=0.05).until(
            lambda d: os.path.exists(path) and os.path.getmtime(path) >= since and
            not os.path.exists(path + ".crdownload"))
        return path

    def requests(self):
        """Every URL the page's processes asked for, from the DevTools log."""
        urls = []
        for record in self.driver.get_log("performance"):
            message = json.loads(record["message"])["message"]
            if message["method"] in ("Network.requestWillBeSent", "Network.webSocketCreated"):
                params = message["params"]
                urls.append(params.get("request", {}).get("url") or params.get("url", ""))
        return urls

    def renderer_rss(self):
        """The resident memory of each renderer process of this browser, in bytes."""
        children = {}
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    with open("/proc/%s/stat" % pid) as stat:
                        parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                    children.setdefault(parent, []).append(int(pid))
                except (OSError, ValueError):
                    pass
        found, todo = [], [self.service.process.pid]
        while todo:
            pid = todo.pop()
            for child in children.get(pid, []):
                todo.append(child)
                try:
                    with open("/proc/%d/cmdline" % child, "rb") as cmd:
                        line = cmd.read()
                    if b"--type=renderer" in line:
                        # Its own memory: what the renderer holds of the
                        # browser's shared binary and fonts is not the page's.
                        with open("/proc/%d/status" % child) as status:
                            for field in status:
                                if field.startswith("RssAnon:"):
                                    found.append(int(field.split()[1]) * 1024)
                except OSError:
                    pass
        return found

    def quit(self):
        self.driver.quit()


# --- The comparisons -------------------------------------------------------

def tq_lines(result):
    return [line for line in result.stdout.decode().splitlines() if line]


def tq_notes(result):
    return [line[len("tq: note: "):] for line in result.stderr.decode().splitlines() if line.startswith("tq: note: ")]


def compare_archive(page, tq, name, path, code_page="437"):
    folder = os.path.dirname(path)
    opened = page.open(path, page=code_page)
    shown = page.shown()
    page.shot("open-" + name + ("" if code_page == "437" else "-" + code_page))
    pages = [] if code_page == "437" else ["-e", code_page]
    checked = run([tq, "check"] + pages + [name], cwd=folder)
    listed = run([tq, "list", "--json"] + pages + [name], cwd=folder)
    if listed.returncode == 0:
        want = json.loads(listed.stdout)
        rows = [{"name": m["name"], "offset": m["offset"], "size": m["size"]} for m in want["members"]]
        got = [{"name": r["name"], "offset": r["offset"], "size": r["size"]} for r in shown["rows"]]
        check(got == rows, name + ": the members are tq list's", "page %s\ntq   %s" % (got[:5], rows[:5]))
        check(opened["layout"] == want["layout"] and opened["size"] == want["size"],
              name + ": the layout and size are tq list's", "%s %s" % (opened.get("layout"), want["layout"]))
    else:
        refusal = listed.stderr.decode().strip()
        check(opened.get("refusal") == refusal, name + ": the refusal is tq list's",
              "page %r\ntq   %r" % (opened.get("refusal"), refusal))
    lines = tq_lines(checked)
    if checked.returncode == 0:
        check(shown["verdict"] == lines[0] and shown["problems"] == [], name + ": the verdict is tq check's",
              "page %r\ntq   %r" % (shown["verdict"], lines))
    else:
        check(shown["problems"] == lines, name + ": the problems are tq check's",
              "page %r\ntq   %r" % (shown["problems"], lines))
    notes = [name + ": " + n if not n.startswith(name + ": ") else n for n in tq_notes(checked)]
    check(shown["notes"] == notes, name + ": the notes are tq check's", "page %r\ntq   %r" % (shown["notes"], notes))
    if checked.returncode != 0:
        salvaged = tq_lines(run([tq, "check", "--salvage", name], cwd=folder))
        lines_salvage = salvaged[len(lines):]
        check(shown["salvage"] == lines_salvage, name + ": what salvage takes is tq check --salvage's",
              "page %r\ntq   %r" % (shown["salvage"], lines_salvage))
    return opened


def compare_downloads(page, tq, name, path, work):
    """Each member downloaded, then a zip of all, then the folder save."""
    folder = os.path.dirname(path)
    opened = page.open(path)
    for k, member in enumerate(opened["members"]):
        since = time.time() - 1
        target = os.path.join(page.downloads, member["path"].split("/")[-1])
        if os.path.exists(target):
            os.remove(target)
        page.driver.find_elements(By.CSS_SELECTOR, "#members .member .get")[k].click()
        got = page.downloaded(member["path"].split("/")[-1], since)
        with open(got, "rb") as f:
            data = f.read()
        want = run([tq, "extract", "-O", name, member["name"]], cwd=folder).stdout
        check(data == want, "%s: member %s downloads as tq extract -O gives it" % (name, member["name"]))
    zip_name = os.path.splitext(name)[0] + ".zip"
    page.driver.find_element(By.ID, "zip-all").click()
    page.wait("return window.tqPage.zipped !== null")
    page.shot("zipped-" + name)
    words = page.js("return document.getElementById('unpack-status').textContent")
    check(page.js("return document.getElementById('zip-progress').value") == 100 and
          words.startswith("The zip is ready: " + zip_name), name + ": the zip's progress ends full, said in words",
          words)
    got = page.handed(zip_name)
    unzipped = os.path.join(work, "unzipped-" + name)
    extracted = os.path.join(work, "extracted-" + name)
    os.makedirs(unzipped)
    os.makedirs(extracted)
    check(run(["bsdtar", "-xf", got, "-C", unzipped]).returncode == 0, name + ": bsdtar unpacks the zip")
    run([tq, "extract", "-C", extracted, os.path.abspath(path)])
    check(same_tree(unzipped, extracted), name + ": the zip holds what tq extract writes")
    return extracted


def same_tree(a, b):
    compared = filecmp.dircmp(a, b)
    if compared.left_only or compared.right_only or compared.diff_files or compared.funny_files:
        return False
    match, mismatch, errors = filecmp.cmpfiles(a, b, compared.common_files, shallow=False)
    return not mismatch and not errors and all(same_tree(os.path.join(a, d), os.path.join(b, d))
                                               for d in compared.common_dirs)


# A folder picker that answers at once with a folder of its own, holding
# what is written to it, since a headless browser cannot be answered.
STUB_PICKER = """
  const made = {};
  function folder(prefix) {
    return {
      kind: 'directory',
      getDirectoryHandle: async (name, options) => folder(prefix + name + '/'),
      getFileHandle: async (name, options) => ({
        kind: 'file',
        createWritable: async () => {
          const parts = [];
          return {write: async (data) => { parts.push(data); },
                  close: async () => { made[prefix + name] = new Blob(parts); }};
        }})};
  }
  window.showDirectoryPicker = async () => folder('');
  window.tqMadeInFolder = made;
  document.getElementById('folder-picked').hidden = false;
"""


def compare_folder_save(page, name, path, extracted):
    page.open(path)
    page.js(STUB_PICKER)
    page.driver.find_element(By.ID, "pick-all").click()
    page.driver.find_element(By.ID, "folder-picked").click()
    page.wait("return window.tqPage.saved !== null")
    page.shot("saved-" + name)
    files = page.driver.execute_async_script("""
      const done = arguments[arguments.length - 1];
      const out = {};
      Promise.all(Object.entries(window.tqMadeInFolder).map(async ([name, blob]) => {
        const bytes = new Uint8Array(await blob.arrayBuffer());
        let text = '';
        for (const b of bytes) text += String.fromCharCode(b);
        out[name] = btoa(text);
      })).then(() => done(out));""")
    want = {}
    for top, _, names in os.walk(extracted):
        for n in names:
            full = os.path.join(top, n)
            with open(full, "rb") as f:
                want[os.path.relpath(full, extracted)] = f.read()
    got = {k: base64.b64decode(v) for k, v in files.items()}
    check(got == want, name + ": the folder picked holds what tq extract writes", "%s\n%s" % (sorted(got), sorted(want)))


def compare_make(page, tq, files, tree, work):
    for framed in (False, True):
        layout = "framed" if framed else "plain"
        names = ["README.TXT", "TOOLS.TXT", "NOISE.BIN", "EMPTY.DAT"]
        made = make_in_page(page, framed, files=[os.path.join(files, n) for n in names], name="MADE.TQ")
        want = os.path.join(work, "WANT-%s.TQ" % layout)
        run([tq, "create"] + (["--framed"] if framed else []) + [want] + names, cwd=files)
        with open(want, "rb") as f:
            want_bytes = f.read()
        check(made == want_bytes, "make, %s: the page's TQ file is tq create's, byte for byte" % layout)
        page.shot("made-" + layout)
        # A folder, walked and sorted as tq create walks it.
        made = make_in_page(page, framed, folder=os.path.join(tree, "D"), name="FOLDER.TQ")
        want = os.path.join(work, "WANTDIR-%s.TQ" % layout)
        run([tq, "create"] + (["--framed"] if framed else []) + [want, "D"], cwd=tree)
        with open(want, "rb") as f:
            want_bytes = f.read()
        check(made == want_bytes, "make, %s, a folder: the page's TQ file is tq create's, byte for byte" % layout,
              "page %r\ntq   %r" % (made[:120], want_bytes[:120]))
    # Names tq would refuse: the page refuses them in tq's words.
    refused = os.path.join(work, "refused")
    os.makedirs(refused)
    for n in ["LONGERTHANEIGHT.TEXT", "readme.txt", "README.TXT"]:
        with open(os.path.join(refused, n), "w") as out:
            out.write(n)
    names = ["LONGERTHANEIGHT.TEXT", "readme.txt", "README.TXT"]
    problems = make_in_page(page, False, files=[os.path.join(refused, n) for n in names], name="NO.TQ", refused=True)
    said = run([tq, "create", os.path.join(work, "NO.TQ")] + names, cwd=refused)
    lines = [line for line in said.stderr.decode().splitlines() if line]
    check(problems == lines, "make: refusals are tq create's words", "page %r\ntq   %r" % (problems, lines))
    check(not os.path.exists(os.path.join(page.downloads, "NO.TQ")), "make: a refused file is not written")
    # With short names, as tq create --short-names gives them.
    names = ["LONGERTHANEIGHT.TEXT", "README.TXT"]
    made = make_in_page(page, False, files=[os.path.join(refused, n) for n in names], name="SHORT.TQ", short=True)
    want = os.path.join(work, "WANT-SHORT.TQ")
    run([tq, "create", "--short-names", want] + names, cwd=refused)
    with open(want, "rb") as f:
        check(made == f.read(), "make, short names: the page's TQ file is tq create --short-names's")
    page.shot("make-refused")


def make_in_page(page, framed, files=None, folder=None, name="MADE.TQ", refused=False, short=False):
    page.driver.find_element(By.ID, "make-clear").click()
    if files:
        page.driver.find_element(By.ID, "make-files").send_keys("\n".join(files))
    if folder:
        page.driver.find_element(By.ID, "make-folder").send_keys(folder)
    page.driver.find_element(By.ID, "make-framed" if framed else "make-plain").click()
    if page.driver.find_element(By.ID, "make-short").is_selected() != short:
        page.driver.find_element(By.ID, "make-short").click()
    field = page.driver.find_element(By.ID, "make-name")
    field.clear()
    field.send_keys(name)
    page.driver.find_element(By.ID, "make-go").click()
    page.wait("return window.tqPage.made !== null")
    made = page.js("return window.tqPage.made")
    if refused:
        return made["problems"]
    if made["problems"]:
        return made["problems"]
    with open(page.handed(name), "rb") as f:
        return f.read()


def check_left_out(page, tq, path, work):
    """What tq refuses to extract is shown with its reason and left out of the zip."""
    name = os.path.basename(path)
    page.open(path)
    shown = page.shown()
    problems = [line[len(name) + 2:] for line in tq_lines(run([tq, "check", name], cwd=os.path.dirname(path)))]
    check(shown["leftOut"] == problems, name + ": what is left out, and why, is what tq check finds",
          "page %r\ntq   %r" % (shown["leftOut"], problems))
    page.driver.find_element(By.ID, "zip-all").click()
    page.wait("return window.tqPage.zipped !== null")
    page.shot("left-out")
    unzipped = os.path.join(work, "unzipped-" + name)
    os.makedirs(unzipped)
    run(["bsdtar", "-xf", page.handed("UNSAFE.zip"), "-C", unzipped])
    held = sorted(os.path.relpath(os.path.join(top, f), unzipped) for top, _, files in os.walk(unzipped) for f in files)
    check(held == ["OK.TXT", "SUB/X.TXT"], name + ": the zip holds only the members tq would write", "%r" % held)


def check_gone(page, path, work):
    """A file gone after it was picked is said to be unreadable, not damaged."""
    gone = os.path.join(work, "GONE.TQ")
    shutil.copy(path, gone)
    page.open(gone)
    os.remove(gone)
    page.js("window.tqPage.opened = null;"
            "document.getElementById('open-layout').dispatchEvent(new Event('change'))")
    page.wait("return document.getElementById('open-status').textContent.startsWith('tq: cannot read GONE.TQ: ')")
    check(page.js("return window.tqPage.opened") is None, "a file gone after it was picked is not read as damaged")


def check_drops(page, path):
    """A file dropped on either zone is taken as one picked."""
    page.open(path)
    page.js("""
      const file = document.getElementById('open-file').files[0];
      window.tqPage.opened = null;
      for (const zone of ['open-drop', 'make-drop']) {
        const transfer = new DataTransfer();
        transfer.items.add(new File([file], 'DROPPED.TQ'));
        document.getElementById(zone).dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));
      }""")
    page.wait("return window.tqPage.opened !== null && window.tqPage.opened.archive === 'DROPPED.TQ'")
    page.wait("return document.getElementById('make-list').textContent !== ''")
    check(page.js("return window.tqPage.opened.members.length") == 4, "a dropped TQ file opens")
    listed = page.js("return document.getElementById('make-list').textContent")
    check(listed == "DROPPED.TQ (%d bytes)" % os.path.getsize(path), "a file dropped to make a TQ file of is listed",
          listed)
    page.driver.find_element(By.ID, "make-clear").click()


def check_access(page, path):
    """Labels, the keyboard alone, and 200% zoom."""
    unlabelled = page.js("""
      return [...document.querySelectorAll('input, select, button')].filter((e) => {
        if (e.closest('[hidden]')) return false;
        const label = e.labels && e.labels.length > 0 ? e.labels[0].textContent.trim() : '';
        return !(label || (e.getAttribute('aria-label') || '').trim() ||
                 (e.tagName === 'BUTTON' && e.textContent.trim()));
      }).map((e) => e.outerHTML.slice(0, 80));""")
    check(unlabelled == [], "every control has a label", "%r" % unlabelled)
    page.open(path)
    # From the top of the page, Tab reaches the drop zone, a member's pick
    # and its download; Space picks it.
    page.js("document.activeElement.blur(); window.scrollTo(0, 0)")
    reached = set()
    for _ in range(80):
        ActionChains(page.driver).send_keys(Keys.TAB).perform()
        reached.add(page.js("const e = document.activeElement; return e.id || e.className"))
    check({"open-drop", "open-layout", "zip-all", "make-go", "name get"} <= reached and "member-0-pick" in reached,
          "the keyboard alone reaches every control", "%r" % sorted(reached))
    first = page.driver.find_element(By.CSS_SELECTOR, "#members .pick")
    page.js("arguments[0].focus()", first)
    ActionChains(page.driver).send_keys(Keys.SPACE).perform()
    check(first.is_selected(), "Space picks a member")
    # 200%: the same page in half the width, nothing wider than the window.
    page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": 640, "height": 500, "deviceScaleFactor": 2, "mobile": False})
    wide = page.js("return document.documentElement.scrollWidth - document.documentElement.clientWidth")
    check(wide <= 0, "the page reads at 200% zoom with no sideways scrolling", "%d pixels too wide" % wide)
    page.shot("zoom-200")
    page.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def memory_test(page_path, out, work, downloads):
    """A sparse 3 GiB archive, in a browser of its own: listed, then checked."""
    page = Page(page_path, out, downloads)
    try:
        sparse = sparse_archive(work, 3 * 1024 ** 3)
        page.driver.find_element(By.ID, "open-file").send_keys(sparse)
        page.wait("return window.tqPage.opened !== null")
        listed = page.renderer_rss()
        opened = page.js("return window.tqPage.opened")
        page.shot("sparse-3GiB-listed")
        page.wait("return window.tqPage.checked !== null")
        checked = page.renderer_rss()
        page.shot("sparse-3GiB-checked")
        mib = lambda sizes: [r // (1024 * 1024) for r in sizes]
        print("renderers resident: %s MiB listed, %s MiB checked" % (mib(listed), mib(checked)))
        check(opened["members"][0]["size"] == 3 * 1024 ** 3 and page.js("return window.tqPage.checked.problem") == "",
              "the sparse 3 GiB archive lists and checks")
        check(listed and max(listed) < 100 * 1024 * 1024,
              "listed, the renderer and its worker stay under 100 MiB resident", "%r MiB" % mib(listed))
        # Reading 3 GiB through must not keep what it read: it kept a gigabyte
        # and more when each piece was its own synchronous read. What the
        # collector has yet to free varies from run to run (50 to 300 MiB).
        check(max(checked) < 600 * 1024 * 1024, "checked, they do not keep what was read", "%r MiB" % mib(checked))
        os.remove(sparse)
        # A zip past 4 GiB would need ZIP64, which fflate does not write: it
        # is refused before it is begun.
        largest = sparse_archive(work, 0xFFFFFFFF - 36, "LARGEST.TQ")
        page.driver.find_element(By.ID, "open-file").send_keys(largest)
        page.wait("return window.tqPage.opened !== null && window.tqPage.opened.archive === 'LARGEST.TQ'")
        page.driver.find_element(By.ID, "zip-all").click()
        page.wait("return window.tqPage.zipped !== null")
        refusal = page.js("return window.tqPage.zipped.problem") or ""
        check(refusal.startswith("tq: will not zip 1 member of 4294967259 bytes: the zip would pass 4 GiB"),
              "a zip past 4 GiB is refused before it is begun", refusal)
        page.shot("zip-refused")
        os.remove(largest)
    finally:
        page.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tq", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--out", required=True)
    arguments = parser.parse_args()
    for tool in ("chromium", "chromedriver"):
        if not shutil.which(tool):
            print("skipped: %s is not installed (apt-get install chromium chromium-driver)" % tool)
            return 77
    if not os.path.exists(arguments.page):
        print("skipped: %s is not built (scripts/build-page.sh, with em++)" % arguments.page)
        return 77
    tq = os.path.abspath(arguments.tq)
    out = os.path.abspath(arguments.out)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    work = tempfile.mkdtemp(prefix="tq-page-")
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    memory_test(arguments.page, out, work, downloads)
    page = Page(arguments.page, out, downloads)
    try:
        page.shot("ready")
        archives, files, tree = make_archives(tq, work)
        for name, path in archives.items():
            compare_archive(page, tq, name, path)
        # The names read in another code page, as tq -e reads them.
        compare_archive(page, tq, "CP437.TQ", archives["CP437.TQ"], "850")
        compare_archive(page, tq, "CP437.TQ", archives["CP437.TQ"], "866")
        check_drops(page, archives["SAMPLE.TQ"])
        check_left_out(page, tq, archives["UNSAFE.TQ"], work)
        check_gone(page, archives["SAMPLE.TQ"], work)
        for name in ("SAMPLE.TQ", "FRAMED.TQ", "FOLDERS.TQ"):
            extracted = compare_downloads(page, tq, name, archives[name], work)
            compare_folder_save(page, name, archives[name], extracted)
        compare_make(page, tq, files, tree, work)
        check_access(page, archives["FOLDERS.TQ"])
        urls = page.requests()
        outside = [u for u in urls if not (u == page.url or u.startswith("blob:") or u.startswith("file://"))]
        check(outside == [], "no request leaves the page (the DevTools log of %d requests)" % len(urls), "%r" % outside)
        logs = [e for e in page.driver.get_log("browser") if e["level"] == "SEVERE"]
        check(logs == [], "the console holds no error", "%r" % logs)
    finally:
        page.quit()
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (RESULTS["passed"], RESULTS["failed"]))
    return 0 if RESULTS["failed"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
