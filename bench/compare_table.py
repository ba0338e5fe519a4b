#!/usr/bin/env python3
"""Prints bench/compare.sh's table from hyperfine's JSON results: means, ratios to the peer
each goal names, and whether each goal is met.

  compare_table.py RESULTS THREADS CORES MANY FEWER
"""
import json
import os
import sys

LAUNCHER_TIMER = 5.0  # seconds the launcher waits after the runtime's message


def load(folder, name):
    with open(os.path.join(folder, name + ".json")) as f:
        results = json.load(f)["results"]
    means = {}
    for r in results:
        mean = r["mean"]
        if "minus 5000 ms" in r["command"]:
            mean -= LAUNCHER_TIMER
        means[r["command"]] = (mean, r.get("stddev") or 0.0)
    return means


def seconds(value):
    return f"{value:.3f} s" if value >= 0.01 else f"{value * 1000:.1f} ms"


def main(argv):
    folder, threads, cores, many, fewer = argv[1], argv[2], argv[3], argv[4], argv[5]
    goals = []
    print()
    print(f"Means of one run of bench/compare.sh ({cores} cores; {threads} threads where named).")
    print()
    print("| task | command | mean | ± | ratio |")
    print("|---|---|---|---|---|")

    def rows(group, task, reference):
        means = load(folder, group)
        ref = means[reference][0]
        for command, (mean, sd) in means.items():
            print(f"| {task} | {command} | {seconds(mean)} | {seconds(sd)} | {mean / ref:.2f}× {reference} |")
        return means

    extract = rows("extract", "extract the large set", "bsdtar")
    launcher = rows("launcher", "launcher end to end", "makeself (gzip -9)")
    build = rows("build", "build the large set", "zip -9 -r")
    many_means = load(folder, "many")
    pairs = [(f"qvbpack list, {many} entries", f"unzip -l, {many} entries"),
             (f"qvbpack build, {many} files", f"zip -9 -r, {many} files"),
             (f"unzip -l, {many} entries", f"unzip -l, {many} entries"),
             (f"zip -9 -r, {many} files", f"zip -9 -r, {many} files")]
    for command, reference in pairs:
        mean, sd = many_means[command]
        ratio = mean / many_means[reference][0]
        print(f"| {many} entries | {command} | {seconds(mean)} | {seconds(sd)} | {ratio:.2f}× {reference} |")
    load_command = f"launcher's directory load, {many} entries"
    print(f"| {many} entries | {load_command} | {seconds(many_means[load_command][0])} | "
          f"{seconds(many_means[load_command][1])} | (goal: under 0.2 s) |")

    growth = load(folder, "growth")
    print()
    print(f"Growth from {fewer} to {many} entries (linear: {int(many) // int(fewer)}×; n log n: about "
          f"{int(many) // int(fewer) * 1.25:.1f}×; quadratic: {(int(many) // int(fewer)) ** 2}×):")
    print()
    print("| task | time ratio |")
    print("|---|---|")
    for task, small, large in [("qvbpack list", f"qvbpack list, {fewer} entries", f"qvbpack list, {many} entries"),
                               ("qvbpack build", f"qvbpack build, {fewer} files", f"qvbpack build, {many} files"),
                               ("directory load", f"directory load, {fewer} entries",
                                f"directory load, {many} entries")]:
        print(f"| {task} | {growth[large][0] / growth[small][0]:.1f}× |")

    print()
    print("| peak memory | maximum resident set |")
    print("|---|---|")
    memory = {}
    with open(os.path.join(folder, "memory.txt")) as f:
        for line in f:
            label, kb = line.rstrip("\n").split("\t")
            memory[label] = int(kb) if kb.isdigit() else None
            print(f"| {label} | {int(kb) / 1024:.1f} MiB |" if kb.isdigit() else f"| {label} | (failed) |")
    with open(os.path.join(folder, "same-bytes.txt")) as f:
        same = f.read().strip()
    print()
    print(same)

    def goal(text, value, limit):
        goals.append((text, value, limit, value is not None and value <= limit))

    bsdtar = extract["bsdtar"][0]
    goal("extraction, 1 thread ≤ 1.0× bsdtar", extract["qvbpack extract, 1 thread"][0] / bsdtar, 1.0)
    goal(f"extraction, {threads} threads ≤ 0.5× bsdtar", extract[f"qvbpack extract, {threads} threads"][0] / bsdtar, 0.5)
    goal("launcher end to end minus 5000 ms ≤ 0.5× makeself",
         launcher["host launcher end to end, minus 5000 ms"][0] / launcher["makeself (gzip -9)"][0], 0.5)
    for label, kb in memory.items():
        if label.startswith("qvbpack extract") or label.startswith("host launcher"):
            goal(f"peak memory, {label} ≤ 16 MiB (MiB)", None if kb is None else kb / 1024, 16.0)
    goal(f"qvbpack list ≤ 1.0× unzip -l, {many} entries",
         many_means[f"qvbpack list, {many} entries"][0] / many_means[f"unzip -l, {many} entries"][0], 1.0)
    goal(f"qvbpack build ≤ 1.0× zip -9 -r, {many} files",
         many_means[f"qvbpack build, {many} files"][0] / many_means[f"zip -9 -r, {many} files"][0], 1.0)
    goal(f"launcher's directory load of {many} entries under 0.2 s (s)", many_means[load_command][0], 0.2)
    goal(f"qvbpack build of the large set, {threads} threads ≤ 0.5× zip -9 -r",
         build[f"qvbpack build, {threads} threads"][0] / build["zip -9 -r"][0], 0.5)
    print()
    print("| goal | figure | met |")
    print("|---|---|---|")
    for text, value, limit, met in goals:
        figure = "(failed)" if value is None else f"{value:.2f}"
        print(f"| {text} | {figure} | {'yes' if met else 'no'} |")
    print(f"| same bytes with 1 and {threads} threads | {same.split(': ')[-1]} | {'yes' if same.endswith('yes') else 'no'} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
