#!/usr/bin/env python3
"""Writes src/base/upper_case_table.inc: every character of the Basic Multilingual Plane whose
upper case is one other character, with that character, ascending. A character whose upper
case is longer (the German sharp s becomes "SS") is left out, so it stays itself, as in the
upper-case table a Windows file system compares names with. That table has one entry per
UTF-16 unit, which is why the characters beyond the BMP are not listed: the file system folds
none of them.

The mapping is Python's own (str.upper), so it follows the Unicode version of the Python that
runs this script; the file names that version. Run it again only to move to another Unicode
version; the output is kept under version control so that every build compares names alike."""
import pathlib
import unicodedata


def pairs():
    for code in range(0x10000):
        if 0xD800 <= code <= 0xDFFF:
            continue  # surrogates are halves of characters, not characters
        ch = chr(code)
        upper = ch.upper()
        if len(upper) == 1 and upper != ch:
            yield code, ord(upper)


def main():
    lines = ["// Characters of the Basic Multilingual Plane and their one-character upper case, ascending,",
             "// from Unicode %s." % unicodedata.unidata_version,
             "// Written by scripts/make-upper-case-table.py.",
             ""]
    row = []
    for code, upper in pairs():
        row.append("{0x%04X, 0x%04X}," % (code, upper))
        if len(row) == 6:
            lines.append(" ".join(row))
            row = []
    if row:
        lines.append(" ".join(row))
    out = pathlib.Path(__file__).resolve().parent.parent / "src" / "base" / "upper_case_table.inc"
    out.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
