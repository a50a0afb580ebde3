#!/usr/bin/env python3
"""Flags font-alternating lines of manual pages whose words would run together.

`.BR`, `.IR` and their kin set their arguments one after another with no
space between, alternating the fonts: `.BR \\-\\-strip\\-components ; a folder`
typesets "--strip-components;afolderpart". Neither mandoc's lint nor groff
warns about it. A line is flagged where one argument ends with a letter or a
digit and the next begins with one: two words joined. A join meant as one
word says so with a \\& at its seam (`.RI name .tq\\& N`). Usage:
check-page-words.py PAGE... ; prints each such line and ends with status 1.
"""
import re
import shlex
import sys

ALTERNATING = {".BR", ".RB", ".IR", ".RI", ".BI", ".IB"}


def arguments(rest):
    # roff's quoting is close enough to the shell's for these lines once
    # backslashes are kept as they are.
    lexer = shlex.shlex(rest, posix=True)
    lexer.whitespace_split = True
    lexer.escape = ""
    lexer.quotes = '"'
    return list(lexer)


def plain(argument):
    """The argument as its letters typeset: escapes of fonts dropped, the rest one character each."""
    text = re.sub(r"\\f(\[[^\]]*\]|\(..|.)", "", argument)
    text = re.sub(r"\\\((..)", "-", text)
    text = re.sub(r"\\\[[^\]]*\]", "-", text)
    text = re.sub(r"\\&", "", text)
    return re.sub(r"\\(.)", r"\1", text)


def joined(words):
    for before, after in zip(words, words[1:]):
        if before.endswith("\\&") or after.startswith("\\&"):
            continue
        left, right = plain(before), plain(after)
        if left and right and left[-1].isalnum() and right[0].isalnum():
            return before, after
    return None


def main(pages):
    found = 0
    for page in pages:
        with open(page, encoding="utf-8") as text:
            for number, line in enumerate(text, 1):
                macro, _, rest = line.rstrip("\n").partition(" ")
                if macro not in ALTERNATING:
                    continue
                try:
                    pair = joined(arguments(rest))
                except ValueError:
                    continue
                if pair:
                    print(f"{page}:{number}: {pair[0]!r} and {pair[1]!r} run together: {line.strip()}")
                    found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
