#!/usr/bin/env python3
"""Writes the benchmark's input sets from a fixed seed, so that every run and every machine
packs and unpacks the same bytes.

  make_sets.py large DIR [--quick]   text and random files of 4 MiB and small text files in
                                     a few folders (277 MB; --quick: a few MB)
  make_sets.py many DIR COUNT        COUNT small text files (0.1 to 1 KB) in 100 folders

A set that is already there with the same parameters (DIR/.made) is left as it is.
"""
import os
import random
import sys

SEED = 20261224
WORDS = ("the of and to in is was for on that with as by at from his her launcher item title "
         "package folder file runtime content archive deflate window message progress unpack "
         "start working temporary luggage directory entry record offset length time name "
         "order value system program user data picture settings document").split()


def text_corpus(rng, size):
    """Plain text from a small vocabulary: compresses about as well as prose does."""
    out = []
    length = 0
    while length < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14)))
        line = line.capitalize() + (".\n" if rng.random() < 0.8 else ",\n")
        out.append(line)
        length += len(line)
    return "".join(out).encode("ascii")[:size]


def text_file(rng, corpus, size):
    """size bytes of text, spliced from random stretches of the corpus."""
    parts = []
    left = size
    while left > 0:
        start = rng.randrange(0, len(corpus) - 1)
        piece = corpus[start:start + min(left, rng.randint(2000, 40000))]
        parts.append(piece)
        left -= len(piece)
    return b"".join(parts)[:size]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def made(folder, stamp):
    try:
        with open(os.path.join(folder, ".made")) as f:
            return f.read() == stamp
    except OSError:
        return False


def finish(folder, stamp):
    with open(os.path.join(folder, ".made"), "w") as f:
        f.write(stamp)


def large(folder, quick):
    big, count_big, count_small = (256 * 1024, 4, 200) if quick else (4 * 1024 * 1024, 32, 2000)
    stamp = f"large {big} {count_big} {count_small} {SEED}\n"
    if made(folder, stamp):
        return
    rng = random.Random(SEED)
    corpus = text_corpus(rng, 1 << 20)
    for i in range(count_big):
        write(os.path.join(folder, "texts", f"text{i:02d}.txt"), text_file(rng, corpus, big))
        write(os.path.join(folder, "media", f"noise{i:02d}.bin"), rng.randbytes(big))
    for i in range(count_small):
        sub = ("docs", "scripts", "config", "levels", "strings")[i % 5]
        size = rng.randint(100, 8 * 1024)
        write(os.path.join(folder, "small", sub, f"note{i:04d}.txt"), text_file(rng, corpus, size))
    finish(folder, stamp)


def many(folder, count):
    stamp = f"many {count} {SEED}\n"
    if made(folder, stamp):
        return
    rng = random.Random(SEED + count)
    corpus = text_corpus(rng, 1 << 18)
    for i in range(count):
        size = rng.randint(100, 1024)
        write(os.path.join(folder, f"f{i % 100:02d}", f"entry{i:06d}.txt"), text_file(rng, corpus, size))
    finish(folder, stamp)


def main(argv):
    if len(argv) >= 3 and argv[1] == "large":
        large(argv[2], "--quick" in argv[3:])
    elif len(argv) == 4 and argv[1] == "many":
        many(argv[2], int(argv[3]))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
