#!/usr/bin/env python3
"""The example blocks of the project's documents, for the tests that run them.

Every fenced block in README.md and docs/*.md names what it holds in its info string:

    sh      commands to type; the docs test runs them, in the order of the document, unless the
            line before the fence is "<!-- not run by the docs test: REASON -->"
    qvb     manifest lines; the docs test parses them as qvbpack does
    text    output or a listing, to read
    cmake, cpp, json   code of those languages

  doc_blocks.py check SOURCE          every block is of a known kind, every typed one is run or
                                      says why not; prints what it found
  doc_blocks.py sh SOURCE FILE        the runnable sh blocks of FILE (relative to SOURCE), joined
  doc_blocks.py qvb SOURCE DIR        writes each qvb block to DIR/<document>-<line>.qvb
  doc_blocks.py man SOURCE            the manual page's EXAMPLE, its roff escapes undone
"""
import pathlib
import re
import sys

KINDS = {"sh", "qvb", "text", "cmake", "cpp", "json"}
NOT_RUN = re.compile(r"^<!-- not run by the docs test: (.+) -->$")


def documents(source):
    yield source / "README.md"
    yield from sorted((source / "docs").glob("*.md"))


def blocks(path):
    """(line of the fence, kind, reason it is not run or None, text) for each fenced block."""
    lines = path.read_text(encoding="utf-8").split("\n")
    found = []
    i = 0
    while i < len(lines):
        if lines[i].startswith("```"):
            kind = lines[i][3:].strip()
            reason = None
            if i > 0:
                m = NOT_RUN.match(lines[i - 1])
                if m:
                    reason = m.group(1)
            start = i + 1
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                i += 1
            if i >= len(lines):
                raise SystemExit(f"{path}:{start}: the block is never closed")
            found.append((start, kind, reason, "\n".join(lines[start:i]) + "\n"))
        i += 1
    return found


def check(source):
    problems = []
    for doc in documents(source):
        for line, kind, reason, _ in blocks(doc):
            where = f"{doc.relative_to(source)}:{line}"
            if kind not in KINDS:
                problems.append(f"{where}: a block without a known kind ('{kind}'; one of {', '.join(sorted(KINDS))})")
            elif reason is not None and kind != "sh":
                problems.append(f"{where}: only sh blocks are run, so only they can say why they are not")
            else:
                print(f"{where}: {kind}" + (f" (not run: {reason})" if reason else ""))
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


def main():
    mode, source = sys.argv[1], pathlib.Path(sys.argv[2])
    if mode == "check":
        return check(source)
    if mode == "sh":
        doc = source / sys.argv[3]
        sys.stdout.write("".join(text for _, kind, reason, text in blocks(doc) if kind == "sh" and reason is None))
        return 0
    if mode == "qvb":
        folder = pathlib.Path(sys.argv[3])
        for doc in documents(source):
            for line, kind, _, text in blocks(doc):
                if kind == "qvb":
                    (folder / f"{doc.stem}-{line}.qvb").write_text(text, encoding="utf-8")
        return 0
    if mode == "man":
        page = (source / "docs" / "qvbpack.1").read_text(encoding="utf-8").split("\n")
        start = page.index(".SH EXAMPLE")
        begin = page.index(".nf", start) + 1
        end = page.index(".fi", begin)
        # Inside .nf the only escape the page uses is \e, the backslash.
        sys.stdout.write("".join(l.replace("\\e", "\\") + "\n" for l in page[begin:end]))
        return 0
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
