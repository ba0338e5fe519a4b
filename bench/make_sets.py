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
SYLLABLES = ("ka to ri en sa mo lu vi de an or el ta ne si po ru ha me li "
             "on ar in us be ga fo ki mu re la ti so pe da no ve ju ce").split()


def vocabulary(rng, count=6000):
    """Made-up words of one to four syllables, and weights after Zipf's law, so that the text
    has the repetition and the spread of a natural language: common short words, a long tail."""
    words = sorted({"".join(rng.choice(SYLLABLES) for _ in range(rng.choice((1, 2, 2, 3, 3, 4))))
                    for _ in range(count)})
    rng.shuffle(words)
    total = 0.0
    cumulative = []
    for rank in range(len(words)):
        total += 1.0 / (rank + 1)
        cumulative.append(total)
    return words, cumulative


def text_file(rng, language, size):
    """size bytes of sentences in the made-up language, in lines of prose."""
    words, cumulative = language
    picked = rng.choices(words, cum_weights=cumulative, k=size // 4 + 16)
    lines = []
    length = 0
    at = 0
    while length < size:
        count = rng.randint(6, 16)
        sentence = " ".join(picked[at:at + count]).capitalize()
        at += count
        if at + 16 > len(picked):
            at = 0
        line = sentence + (". " if rng.random() < 0.7 else ".\n")
        lines.append(line)
        length += len(line)
    return "".join(lines).encode("ascii")[:size]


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
    stamp = f"large {big} {count_big} {count_small} {SEED} zipf\n"
    if made(folder, stamp):
        return
    rng = random.Random(SEED)
    corpus = vocabulary(rng)
    for i in range(count_big):
        write(os.path.join(folder, "texts", f"text{i:02d}.txt"), text_file(rng, corpus, big))
        write(os.path.join(folder, "media", f"noise{i:02d}.bin"), rng.randbytes(big))
    for i in range(count_small):
        sub = ("docs", "scripts", "config", "levels", "strings")[i % 5]
        size = rng.randint(100, 8 * 1024)
        write(os.path.join(folder, "small", sub, f"note{i:04d}.txt"), text_file(rng, corpus, size))
    finish(folder, stamp)


def many(folder, count):
    stamp = f"many {count} {SEED} zipf\n"
    if made(folder, stamp):
        return
    rng = random.Random(SEED + count)
    corpus = vocabulary(rng)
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
