#!/usr/bin/env python3
"""Prints bench/compare.sh's tables from the results of its rounds (bench/interleave.py): the
means, the ratios to the peer each goal names, the times by number of workers, the growth, peak
memory, the system calls per item (with --strace) and whether each goal of the speed work is met.

  compare_table.py RESULTS

RESULTS holds config.json (written by compare.sh), one JSON file per group of rounds,
memory.txt, directory-size.txt, same-bytes.txt and, after --strace, strace.tsv.
"""
import json
import os
import statistics
import sys

LAUNCHER_TIMER = 5.0  # seconds the launcher waits after the runtime's message
NOISE = 1.10          # what counts as "not slower" between two rows on a shared machine
TOP_CALLS = 6         # system calls shown per command


class Group:
    """One group of rounds: per command the times of its rounds (the launcher's clean-up wait
    taken off), and the load average around the group."""

    def __init__(self, folder, name):
        with open(os.path.join(folder, name + ".json")) as f:
            data = json.load(f)
        self.name = name
        self.rounds = data["rounds"]
        self.load_before = data["load_before"]
        self.load_after = data["load_after"]
        self.times = {}
        for r in data["results"]:
            wait = LAUNCHER_TIMER if "minus 5000 ms" in r["command"] else 0.0
            self.times[r["command"]] = [t - wait for t in r["times"]]

    def mean(self, command):
        return statistics.fmean(self.times[command])

    def sd(self, command):
        runs = self.times[command]
        return statistics.stdev(runs) if len(runs) > 1 else 0.0

    def ratio(self, command, reference):
        return self.mean(command) / self.mean(reference)

    def round_ratios(self, command, reference):
        """The ratio within each round: the two ran minutes apart at most, under the same load."""
        return [a / b for a, b in zip(self.times[command], self.times[reference])]


def seconds(value):
    return f"{value:.3f} s" if abs(value) >= 0.01 else f"{value * 1000:.1f} ms"


def worker_label(w):
    return "default workers" if w == "default" else ("1 worker" if w == "1" else f"{w} workers")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    with open(os.path.join(folder, "config.json")) as f:
        config = json.load(f)
    cores, threads, many, small = config["cores"], config["threads"], config["many"], config["small"]
    workers = config["workers"].split()
    launcher_workers = config["launcher_workers"].split()
    groups = {name: Group(folder, name) for name in ("extract", "launcher", "small", "build", "entries")}
    extract, launcher, small_group, build, entries = (groups[n] for n in
                                                      ("extract", "launcher", "small", "build", "entries"))

    print()
    print(f"One run of bench/compare.sh on {cores} cores. Each group's commands ran in rounds, one run of "
          f"each per round; mean and ± over the rounds, ratio of the means, and the lowest and highest "
          f"ratio within one round.")
    print()
    print("| group | rounds | load average before | after |")
    print("|---|---|---|---|")
    for g in groups.values():
        print(f"| {g.name} | {g.rounds} | {g.load_before} | {g.load_after} |")
    print()
    print("| task | command | mean | ± | ratio | within a round |")
    print("|---|---|---|---|---|---|")

    def row(task, group, command, reference):
        if reference is None:
            print(f"| {task} | {command} | {seconds(group.mean(command))} | {seconds(group.sd(command))} | | |")
            return
        spread = group.round_ratios(command, reference)
        print(f"| {task} | {command} | {seconds(group.mean(command))} | {seconds(group.sd(command))} | "
              f"{group.ratio(command, reference):.2f}× {reference} | {min(spread):.2f}–{max(spread):.2f} |")

    for task, group, reference in [("extract the large set", extract, "bsdtar"),
                                   ("launcher end to end, large set", launcher, "makeself (gzip -9)"),
                                   (f"{small} small items", small_group, "bsdtar"),
                                   ("build the large set", build, "zip -9 -r")]:
        for command in group.times:
            row(task, group, command, reference)
    for command, reference in [(f"qvbpack list, {many} entries", f"unzip -l, {many} entries"),
                               (f"unzip -l, {many} entries", None),
                               (f"qvbpack build, {many} files", f"zip -9 -r, {many} files"),
                               (f"zip -9 -r, {many} files", None),
                               (f"directory load, {many} entries", None),
                               (f"qvbpack list, {small} entries", None),
                               (f"qvbpack build, {small} files", None),
                               (f"directory load, {small} entries", None)]:
        row(f"{many} entries", entries, command, reference)

    # The same tool with each number of workers, side by side.
    scaling = [("qvbpack extract, large set", extract, "qvbpack extract", "", workers),
               ("host launcher − 5000 ms, large set", launcher, "host launcher", ", minus 5000 ms",
                launcher_workers),
               (f"qvbpack extract, {small} small items", small_group, "qvbpack extract", "", workers),
               (f"host launcher − 5000 ms, {small} small items", small_group, "host launcher",
                ", minus 5000 ms", launcher_workers)]
    print()
    print("Mean time by number of workers (QVB_THREADS; default: the tool's own choice):")
    print()
    print("| task | " + " | ".join(worker_label(w) for w in workers) + " | fastest |")
    print("|---|" + "---|" * (len(workers) + 1))
    scaled = []
    for task, group, tool, suffix, counts in scaling:
        means = {w: group.mean(f"{tool}, {worker_label(w)}{suffix}") for w in counts}
        cells = [seconds(means[w]) if w in means else "" for w in workers]
        fastest = min(means, key=means.get)
        print(f"| {task} | " + " | ".join(cells) + f" | {worker_label(fastest)} |")
        scaled.append((task, means))

    print()
    print(f"Growth from {small} to {many} entries, the same rounds (linear: {many // small}×; "
          f"n log n: about {many // small * 1.25:.1f}×; quadratic: {(many // small) ** 2}×):")
    print()
    print("| task | time ratio |")
    print("|---|---|")
    for task, fewer_command, more_command in [
            ("qvbpack list", f"qvbpack list, {small} entries", f"qvbpack list, {many} entries"),
            ("qvbpack build", f"qvbpack build, {small} files", f"qvbpack build, {many} files"),
            ("directory load", f"directory load, {small} entries", f"directory load, {many} entries")]:
        print(f"| {task} | {entries.mean(more_command) / entries.mean(fewer_command):.1f}× |")

    print()
    with open(os.path.join(folder, "directory-size.txt")) as f:
        directory_size = int(f.read().strip())
    print(f"| peak memory | maximum resident set |")
    print("|---|---|")
    memory = {}  # label: (MiB, None) or, for a run stopped at compare.sh's limit, (MiB reached, seconds)
    with open(os.path.join(folder, "memory.txt")) as f:
        for line in f:
            label, value = line.rstrip("\n").split("\t")
            fields = value.split()
            if value.isdigit():
                memory[label] = (int(value) / 1024, None)
                print(f"| {label} | {memory[label][0]:.1f} MiB |")
            elif len(fields) == 3 and fields[0] == "stopped":
                memory[label] = (int(fields[2]) / 1024, fields[1])
                print(f"| {label} | at least {memory[label][0]:.1f} MiB (stopped after {fields[1]} s) |")
            else:
                memory[label] = None
                print(f"| {label} | (failed) |")
    print(f"| (the package directory of {many} entries, on disk) | {directory_size / 2 ** 20:.1f} MiB |")
    with open(os.path.join(folder, "same-bytes.txt")) as f:
        same = f.read().strip()
    print()
    print(same)

    strace_tables(folder)

    goals = []

    def goal(text, value, limit, unit="", note=""):
        goals.append((text, value, limit, unit, note, value is not None and value <= limit and not note))

    def memory_goal(text, label, limit):
        mib, stopped = memory.get(label) or (None, None)
        goal(text, mib, limit, " MiB", f" at least (stopped after {stopped} s)" if stopped else "")

    def lowest(means, up_to):
        return min(means[w] for w in means if w != "default" and int(w) <= up_to)

    bsdtar = extract.mean("bsdtar")
    goal("extraction of the large set, 1 worker ≤ 1.0× bsdtar", extract.mean("qvbpack extract, 1 worker") / bsdtar, 1.0, "×")
    goal(f"extraction of the large set, {threads} workers ≤ 0.5× bsdtar",
         extract.mean(f"qvbpack extract, {threads} workers") / bsdtar, 0.5, "×")
    goal(f"(stretch) extraction of the large set, {threads} workers ≤ 2× cp -r",
         extract.ratio(f"qvbpack extract, {threads} workers", "cp -r (floor)"), 2.0, "×")
    goal(f"extraction of {small} small items, default workers ≤ 1.0× bsdtar",
         small_group.ratio("qvbpack extract, default workers", "bsdtar"), 1.0, "×")
    for task, means in scaled:
        # Each count against the best of the smaller ones: more workers never cost time.
        numbered = [w for w in means if w != "default"]
        worst = max((means[w] / lowest(means, int(w) - 1) for w in numbered if int(w) > 1), default=None)
        if worst is not None:
            goal(f"{task}: never slower with more workers (worst time against fewer, ≤ {NOISE:.2f})", worst, NOISE, "×")
        if "default" in means:
            best = min(v for w, v in means.items() if w != "default")
            goal(f"{task}: the default workers as fast as the fastest count (≤ {NOISE:.2f})",
                 means["default"] / best, NOISE, "×")
    goal(f"qvbpack list of {many} entries ≤ 1.0× unzip -l",
         entries.ratio(f"qvbpack list, {many} entries", f"unzip -l, {many} entries"), 1.0, "×")
    goal(f"(stretch) qvbpack list of {many} entries ≤ 0.5× unzip -l",
         entries.ratio(f"qvbpack list, {many} entries", f"unzip -l, {many} entries"), 0.5, "×")
    goal(f"qvbpack build of {many} files, {threads} threads ≤ 1.0× zip -9 -r",
         entries.ratio(f"qvbpack build, {many} files", f"zip -9 -r, {many} files"), 1.0, "×")
    goal(f"the launcher's directory load of {many} entries < 0.2 s", entries.mean(f"directory load, {many} entries"), 0.2, " s")
    for label in memory:
        if label.startswith("host launcher"):
            memory_goal(f"peak memory, {label} ≤ 16 MiB", label, 16.0)
    for label in (f"qvbpack list, {many} entries", f"directory load, {many} entries"):
        limit = 2 * directory_size / 2 ** 20
        memory_goal(f"peak memory, {label} ≤ 2× the directory ({limit:.0f} MiB)", label, limit)
    goal("launcher end to end − 5000 ms, large set, default workers ≤ 0.5× makeself",
         launcher.ratio("host launcher, default workers, minus 5000 ms", "makeself (gzip -9)"), 0.5, "×")
    goal(f"qvbpack build of the large set, {threads} threads ≤ 0.5× zip -9 -r",
         build.ratio(f"qvbpack build, {threads} workers", "zip -9 -r"), 0.5, "×")
    print()
    print("| goal | figure | met |")
    print("|---|---|---|")
    for text, value, limit, unit, note, met in goals:
        figure = "(failed)" if value is None else f"{value:.2f}{unit}{note}"
        print(f"| {text} | {figure} | {'yes' if met else 'no'} |")
    print(f"| same bytes with 1 and {threads} threads | {same.split(': ')[-1]} | "
          f"{'yes' if same.endswith('yes') else 'no'} |")
    return 0


def strace_summary(path):
    """The calls per system call of one `strace -c` summary, and the total."""
    calls = {}
    total = 0
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 5 or not fields[3].isdigit() or fields[0].startswith("%"):
                continue
            if fields[-1] == "total":
                total = int(fields[3])
            else:
                calls[fields[-1]] = int(fields[3])
    return calls, total


def strace_tables(folder):
    path = os.path.join(folder, "strace.tsv")
    if not os.path.exists(path):
        return
    tasks = {}
    with open(path) as f:
        for line in f:
            task, label, items, summary = line.rstrip("\n").split("\t")
            calls, total = strace_summary(summary)
            tasks.setdefault(task, []).append((label, int(items), calls, total))
    print()
    print(f"System calls per item (strace -f -c, all threads and child processes; the {TOP_CALLS} most "
          f"frequent of each command):")
    for task, commands in tasks.items():
        names = []
        for _, _, calls, _ in commands:
            for name in sorted(calls, key=calls.get, reverse=True)[:TOP_CALLS]:
                if name not in names:
                    names.append(name)
        first = commands[0][2]
        names.sort(key=lambda n: first.get(n, 0), reverse=True)
        print()
        print(f"| {task} ({commands[0][1]} items) | " + " | ".join(label for label, _, _, _ in commands) + " |")
        print("|---|" + "---|" * len(commands))
        for name in names:
            print(f"| {name} | " + " | ".join(f"{calls.get(name, 0) / items:.2f}" for _, items, calls, _ in commands) + " |")
        print("| all calls | " + " | ".join(f"{total / items:.2f}" for _, items, _, total in commands) + " |")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
