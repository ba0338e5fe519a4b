#!/usr/bin/env python3
"""Times several commands in rounds: each round runs every command once, so that a change of
the machine's load (a build starting beside the benchmark) falls on all of them alike instead
of on the runs of one command, as it does when a tool runs one command's runs back to back.
The order within a round turns by one each round, so that no command always runs right after
the same other one. Writes the per-round times, their mean, deviation and median, and the load
average before and after, as JSON.

  interleave.py --out FILE [--rounds N] [--warmup N] [--prepare CMD] -n NAME CMD [-n NAME CMD ...]

Every command runs through /bin/sh with its output thrown away; PREPARE runs before each run,
untimed. A command that exits other than 0 ends the whole measurement with status 1 and its
last lines of error output: a broken tool fails the benchmark, a slow one never does.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


def usage():
    sys.stderr.write(__doc__)
    sys.exit(2)


def parse(argv):
    options = {"out": None, "rounds": 3, "warmup": 0, "prepare": None}
    commands = []
    i = 0
    while i < len(argv):
        arg = argv[i]
        if arg in ("--out", "--rounds", "--warmup", "--prepare") and i + 1 < len(argv):
            value = argv[i + 1]
            options[arg[2:]] = int(value) if arg in ("--rounds", "--warmup") else value
            i += 2
        elif arg == "-n" and i + 2 < len(argv):
            commands.append((argv[i + 1], argv[i + 2]))
            i += 3
        else:
            usage()
    if not options["out"] or not commands or options["rounds"] < 1 or options["warmup"] < 0:
        usage()
    return options, commands


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run(command, errors):
    """Runs one command and returns its wall-clock time in seconds; exits on a failure."""
    errors.seek(0)
    errors.truncate()
    start = time.perf_counter()
    status = subprocess.run(["/bin/sh", "-c", command], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=errors).returncode
    elapsed = time.perf_counter() - start
    if status != 0:
        errors.seek(0)
        tail = errors.read().decode(errors="replace").splitlines()[-20:]
        sys.stderr.write(f"interleave.py: exit status {status} from: {command}\n")
        sys.stderr.write("".join(line + "\n" for line in tail))
        sys.exit(1)
    return elapsed


def prepare(command):
    if command and subprocess.run(["/bin/sh", "-c", command]).returncode != 0:
        sys.stderr.write(f"interleave.py: the preparation failed: {command}\n")
        sys.exit(1)


def main(argv):
    options, commands = parse(argv[1:])
    times = [[] for _ in commands]
    before = load_average()
    with tempfile.TemporaryFile() as errors:
        for round_number in range(options["warmup"] + options["rounds"]):
            warm_up = round_number < options["warmup"]
            for step in range(len(commands)):
                index = (round_number + step) % len(commands)
                prepare(options["prepare"])
                elapsed = run(commands[index][1], errors)
                if not warm_up:
                    times[index].append(elapsed)
    after = load_average()
    results = []
    for (name, command), runs in zip(commands, times):
        results.append({
            "command": name,
            "shell": command,
            "times": runs,
            "mean": statistics.fmean(runs),
            "stddev": statistics.stdev(runs) if len(runs) > 1 else 0.0,
            "median": statistics.median(runs),
            "min": min(runs),
            "max": max(runs),
        })
        print(f"  {name}: {statistics.fmean(runs):.3f} s "
              f"({' '.join(f'{t:.3f}' for t in runs)})")
    with open(options["out"], "w") as f:
        json.dump({"rounds": options["rounds"], "warmup": options["warmup"],
                   "load_before": before, "load_after": after, "results": results}, f, indent=1)
    print(f"  load average before {before}, after {after}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
