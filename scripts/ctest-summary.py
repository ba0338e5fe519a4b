#!/usr/bin/env python3
"""Summarises one preset's ctest run from the JUnit file that `ctest --output-junit` wrote.

    ctest-summary.py PRESET RESULTS.xml skipped   one line per skipped test: "PRESET: NAME: reason"
    ctest-summary.py PRESET RESULTS.xml counts    "PRESET: N passed, F failed, K skipped"
    ctest-summary.py PRESET RESULTS.xml failed    each failed test's name, time and last lines

The failed tests come at the end of the run's output because a CI log is often kept only by its
tail, and a count of failures without their names sends the reader to a clone that is gone.

A test counts as skipped when ctest did not run it to a result (its skip exit code, a missing
requirement) or when GoogleTest skipped it; the reason is what the test said about it.
"""
import sys
import xml.etree.ElementTree as ElementTree

GTEST_SKIPPED = "[  SKIPPED ]"


def skip_reason(case):
    output = case.findtext("system-out") or ""
    lines = [line.rstrip() for line in output.splitlines()]
    # GoogleTest prints "file.cpp:12: Skipped", then the message, then a blank line.
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") or line == "Skipped":
            message = []
            for following in lines[i + 1:]:
                if not following or following.startswith("["):
                    break
                message.append(following.strip())
            if message:
                return " ".join(message)
    # A script says why as its last words.
    said = [line for line in lines if line and GTEST_SKIPPED not in line]
    if said:
        return said[-1].strip()
    skipped = case.find("skipped")
    if skipped is not None and skipped.get("message"):
        return skipped.get("message")
    return "no reason given"


# Enough of a failure's output to show GoogleTest's message or a script's last words, small enough
# that several failures still fit in the tail of a log.
FAILURE_LINES = 25


def failure_report(preset, case):
    output = case.findtext("system-out") or ""
    lines = [line.rstrip() for line in output.splitlines() if line.strip()]
    report = [f"{preset}: FAILED {case.get('name')} after {float(case.get('time') or 0):.2f} s"]
    if not lines:
        report.append("    (the test printed nothing)")
    if len(lines) > FAILURE_LINES:
        report.append(f"    ... {len(lines) - FAILURE_LINES} lines before")
    report.extend("    " + line for line in lines[-FAILURE_LINES:])
    return "\n".join(report)


def classify(case):
    status = case.get("status", "")
    if status == "fail" or case.find("failure") is not None:
        return "failed"
    if status in ("notrun", "disabled") or case.find("skipped") is not None:
        return "skipped"
    if GTEST_SKIPPED in (case.findtext("system-out") or ""):
        return "skipped"
    return "passed"


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ("skipped", "counts", "failed"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    preset, results, what = sys.argv[1:]
    try:
        cases = ElementTree.parse(results).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print(f"{preset}: no test results ({error})")
        return 1
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    for case in cases:
        kind = classify(case)
        counts[kind] += 1
        if kind == "skipped" and what == "skipped":
            print(f"{preset}: {case.get('name')}: {skip_reason(case)}")
        if kind == "failed" and what == "failed":
            print(failure_report(preset, case))
    if what == "counts":
        print(f"{preset}: {counts['passed']} passed, {counts['failed']} failed, {counts['skipped']} skipped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
