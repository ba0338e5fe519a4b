#!/usr/bin/env python3
"""Writes src/base/code_page_tables.inc: for each Windows single-byte ANSI code page the
Unicode character of every byte from 0x80 to 0xFF (0 where the code page defines none), taken
from Python's own codecs. Run it again only to add a code page; the output is kept under
version control so that every build converts names with the same table. How letters of these
characters fold is Unicode's, in scripts/make-upper-case-table.py."""
import pathlib

CODE_PAGES = [874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258]


def row(code_page):
    values = []
    for byte in range(0x80, 0x100):
        try:
            text = bytes([byte]).decode("cp%d" % code_page)
            values.append(ord(text) if len(text) == 1 else 0)
        except UnicodeDecodeError:
            values.append(0)
    return values


def main():
    lines = ["// The upper half (bytes 0x80 to 0xFF) of each Windows ANSI code page, as Unicode (0 where",
             "// the code page has no character).",
             "// Written by scripts/make-code-page-tables.py.",
             ""]
    for code_page in CODE_PAGES:
        values = row(code_page)
        lines.append("{%d, {" % code_page)
        for start in range(0, 128, 8):
            lines.append("    " + ", ".join("0x%04X" % v for v in values[start:start + 8]) + ",")
        lines.append("}},")
    out = pathlib.Path(__file__).resolve().parent.parent / "src" / "base" / "code_page_tables.inc"
    out.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
