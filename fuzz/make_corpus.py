#!/usr/bin/env python3
"""Writes the seed corpus: small valid and damaged lists and archives for
each fuzz target, in fuzz/corpus/<target>/. The files are committed; run this
again only to change them."""

import bz2
import gzip
import lzma
import pathlib
import shutil
import struct
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"

# The member files every run finds in its folder (fuzz/drivers.cpp).
A = b"abc"
B = bytes((i * 131 + 7) & 0xFF for i in range(8001))


def entry(offset, name):
    name = name.encode() if isinstance(name, str) else name
    return struct.pack("<I", offset) + name.ljust(13, b"\0")[:13]


def plain(members, first=None):
    """The plain layout: members back to back behind the directory."""
    d = 17 * (len(members) + 1)
    offset = 2 + d if first is None else first
    directory = b""
    data = b""
    for name, body in members:
        directory += entry(offset, name)
        offset += len(body)
        data += body
    return struct.pack("<H", d) + directory + entry(0, "") + data


def framed(members):
    """The framed layout: every member behind its 32-bit length."""
    d = 17 * (len(members) + 1)
    offset = 2 + d
    directory = b""
    data = b""
    for name, body in members:
        directory += entry(offset, name)
        frame = struct.pack("<I", len(body)) + body
        offset += len(frame)
        data += frame
    return struct.pack("<H", d) + directory + entry(0, "") + data


def lists():
    return {
        "empty": b"",
        "three": b"A\nB\nE\n",
        "one-line": b"A B\tE",
        "crlf-ctrl-z": b"A\r\nB\r\n\x1aE\r\n",
        "white-space": b" \t\r\n\v\f ",
        "nul-inside": b"A\0junk B",
        "nul-first": b"A \0B E",
        "too-long": b"ABCDEFGHIJKLM\n",
        "too-long-to-show": b"A " + b"N" * 1100 + b" B\n",
        "twelve": b"ABCDEFGHIJKL\n",
        "high-byte": b"A\x80B\x7fE\n",
        "folder": b"A D\n",
        "archive-itself": b"A T.TQ\n",
        "list-itself": b"LIST\n",
        "list-archive": b"OUT.TQ\n",
        "missing": b"A nosuchfile\n",
        "too-big": b"B B B\n",
        "twice": b"A A B\n",
        "device": b"/dev/zero\n",
        "1023-names": b"A\n" * 1023,
        "1024-names": b"E " * 1024,
        "1927-names": b"E\n" * 1927,
    }


def plain_archives():
    ok = plain([("A", A), ("B.TXT", b"hello"), ("E", b"")])
    d = struct.pack("<H", 17 * 3)
    return {
        "worked-example": plain([("A", b"abc"), ("B", b"defgh")]),
        "no-members": plain([]),
        "three": ok,
        "cut-in-size-word": ok[:1],
        "cut-in-directory": ok[:30],
        "cut-in-member": ok[:-3],
        "size-word-0": struct.pack("<H", 0) + ok[2:],
        "size-word-16": struct.pack("<H", 16) + ok[2:],
        "size-word-not-17s": struct.pack("<H", 17 * 3 + 5) + ok[2:] + b"\0" * 5,
        "size-word-max": struct.pack("<H", 0xFFFF) + ok[2:],
        "empty-last": plain([("A", A), ("E", b"")]),
        "1025-bytes": plain([("M", bytes(range(256)) * 4 + b"!")]),
        "2048-bytes": plain([("M", b"x" * 2048)]),
        "decreasing": d + entry(100, "A") + entry(60, "B") + entry(0, "") + b"x" * 60,
        "past-end": d + entry(55, "A") + entry(5000, "B") + entry(0, "") + b"x" * 10,
        "before-directory": plain([("A", b"abc")], first=0),
        "name-no-nul": d + entry(55, b"ABCDEFGHIJKLM") + entry(58, "B") + entry(0, "") + b"abcde",
        "empty-name-inside": d + entry(55, "") + entry(58, "B") + entry(0, "") + b"abcde",
        "junk-after-nul": d + entry(55, b"A\0junk") + entry(58, "B") + entry(0, "") + b"abcde",
        "parent": plain([("../x", b"abc")]),
        "parent-back": plain([("a\\..\\x", b"abc")]),
        "absolute": plain([("/tmp/x", b"abc")]),
        "absolute-back": plain([("\\x", b"abc")]),
        "drive": plain([("C:x", b"abc")]),
        "device-name": plain([("NUL.TXT", b"abc"), ("con", b"d")]),
        "subfolder": plain([("sub/x", b"abc")]),
        "the-archive": plain([("IN.TQ", b"abc")]),
        "the-list": plain([("OUT.LST", b"abc")]),
        "a-folder": plain([("D", b"abc")]),
        "dot": plain([(".", b"abc")]),
        "twice": plain([("A", b"1"), ("A", b"22")]),
    }


def framed_archives():
    ok = framed([("A", A), ("B.TXT", b"hello"), ("E", b"")])
    d = struct.pack("<H", 17 * 3)
    return {
        "worked-example": framed([("A", b"abc"), ("B", b"defgh")]),
        "no-members": framed([]),
        "three": ok,
        "cut-in-size-word": ok[:1],
        "cut-in-directory": ok[:30],
        "cut-in-length": ok[:57],
        "cut-in-member": ok[:-3],
        "8001-bytes": framed([("M", B)]),
        "negative-length": d + entry(53, "A") + entry(57, "B") + entry(0, "") + struct.pack("<I", 0x80000000)
        + struct.pack("<I", 1) + b"z",
        "length-past-end": d + entry(53, "A") + entry(0, "") + entry(0, "") + struct.pack("<I", 1000) + b"abc",
        "offset-past-end": d + entry(5000, "A") + entry(0, "") + entry(0, ""),
        "out-of-order": d + entry(60, "A") + entry(53, "B") + entry(0, "") + struct.pack("<I", 3) + b"xyz"
        + struct.pack("<I", 2) + b"ab",
        "shared-frame": d + entry(53, "A") + entry(53, "B") + entry(0, "") + struct.pack("<I", 2) + b"hi",
        "1024-entries": struct.pack("<H", 17 * 1024) + entry(17410, "A") + entry(0, "") + b"\0" * (17 * 1022)
        + struct.pack("<I", 1) + b"!",
        "1025-entries": struct.pack("<H", 17 * 1025) + ok[2:],
        "no-terminator": struct.pack("<H", 17 * 2) + b"".join(entry(0, "N%d" % i) for i in range(40)),
        "no-terminator-in-1024": struct.pack("<H", 17 * 1024) + b"".join(entry(0, "N%d" % i) for i in range(1024)),
        "size-word-disagrees": struct.pack("<H", 17) + ok[2:],
        "parent": framed([("../x", b"abc")]),
        "parent-back": framed([("a\\..\\x", b"abc")]),
        "absolute": framed([("/tmp/x", b"abc")]),
        "absolute-back": framed([("\\x", b"abc")]),
        "drive": framed([("C:x", b"abc")]),
        "subfolder": framed([("sub/x", b"abc")]),
        "the-archive": framed([("IN.TQ", b"abc")]),
        "a-folder": framed([("D", b"abc")]),
        "twice": framed([("A", b"1"), ("A", b"22")]),
        "name-no-nul": d + entry(53, b"ABCDEFGHIJKLM") + entry(0, "") + entry(0, "") + struct.pack("<I", 1) + b"x",
    }


def bsdtar_made(fmt, options, files):
    """An archive bsdtar writes of the files (name, bytes), in its format."""
    with tempfile.TemporaryDirectory() as folder:
        names = []
        for name, data in files:
            path = pathlib.Path(folder) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
            names.append(name.split("/")[0])
        out = pathlib.Path(folder) / "out"
        subprocess.run(["bsdtar", "--format", fmt, *options, "-cf", str(out), "-C", folder,
                        *sorted(set(names))], check=True)
        return out.read_bytes()


def other_sources():
    """Sources of other formats, whole, cut and spoiled, for convert's
    reading (bsdtar writes them)."""
    files = [("A.TXT", b"alpha\n"), ("B.TXT", b"beta beta\n"), ("D/C.TXT", b"gamma\n")]
    tar = bsdtar_made("ustar", [], files)
    cpio = bsdtar_made("newc", [], files)
    odc = bsdtar_made("odc", [], files)
    zipped = bsdtar_made("zip", [], files)
    stored = bsdtar_made("zip", ["--options", "zip:compression=store"], files)
    seven = bsdtar_made("7zip", [], files)
    iso = bsdtar_made("iso9660", ["--options", "iso9660:!pad,iso9660:!joliet"], [("A/X.TXT", b"x\n"), ("B/Y.TXT", b"y\n")])
    bad_sum = bytearray(tar)
    bad_sum[1024 + 148] ^= 1
    bad_magic = bytearray(cpio)
    bad_magic[cpio.index(b"070701", 10) + 2] ^= 0x20
    bad_crc = bytearray(stored)
    bad_crc[stored.index(b"beta")] ^= 0x20
    return {
        "tar": tar[:3584],
        "tar-cut-header": tar[:1088],
        "tar-cut-padding": tar[:576],
        "tar-bad-checksum": bytes(bad_sum)[:3584],
        "tar-gz": gzip.compress(tar, mtime=0),
        "tar-bz2": bz2.compress(tar),
        "tar-xz": lzma.compress(tar),
        "cpio": cpio,
        "cpio-odc": odc,
        "cpio-bad-magic": bytes(bad_magic),
        "zip": zipped,
        "zip-stored-bad-crc": bytes(bad_crc),
        "7z": seven,
        "7z-cut": seven[: len(seven) - 10],
        "iso9660": iso,
    }


def write(target, files):
    folder = CORPUS / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for name, data in files.items():
        (folder / name).write_bytes(data)


def main():
    write("tqmake_list", lists())
    write("tqpak_list", lists())
    write("tqsplit", plain_archives())
    write("tqpak_extract", framed_archives())
    both = {"plain-" + name: data for name, data in plain_archives().items()}
    both.update({"framed-" + name: data for name, data in framed_archives().items()})
    both["padded"] = framed([("A", A), ("B", B)]) + b"\x1a" * 100
    both["look-alike"] = plain([("Z", b"\0\0\0\0")])
    both["stray-newline"] = framed([("A", A), ("B", B)]) + b"\n"
    both["stray-junk"] = framed([("A", A), ("B.TXT", b"hello"), ("E", b"")]) + b"JUNK"
    both["chain-then-64"] = plain([("A", b"\0" * 4), ("B", b"\0" * 64)])
    both["control-name"] = plain([("A\x1b[2J", b"x"), ("\x80\xe1", b"y"), ("A B", b""), ("a b", b"")])
    write("tq_read", both)
    write("other_formats", other_sources())


if __name__ == "__main__":
    main()
