#!/usr/bin/env bash
# scripts/ctest-summary.py on a hand-made JUnit file of ctest's kind: a test skipped by its exit
# code, one skipped by GoogleTest, two passed, one failed.
set -euo pipefail
summary=$1
results=$(dirname "$0")/ctest-results.xml

skipped=$(python3 "$summary" native "$results" skipped)
expected_skipped='native: Install.deb: skipped: /work/build/mingw/src/app/qvb_installer.exe is not built (build the mingw preset first)
native: ZipCorpus.Everything: the shared zip corpus is not beside this checkout'
[ "$skipped" = "$expected_skipped" ] || { printf 'skipped lines:\n%s\nwanted:\n%s\n' "$skipped" "$expected_skipped"; exit 1; }

counts=$(python3 "$summary" mingw "$results" counts)
[ "$counts" = "mingw: 2 passed, 1 failed, 2 skipped" ] || { echo "count line: $counts"; exit 1; }

# A failed test is named with its time and the end of what it printed.
failed=$(python3 "$summary" mingw "$results" failed)
expected_failed='mingw: FAILED Removal.Held after 0.02 s
    Expected equality'
[ "$failed" = "$expected_failed" ] || { printf 'failed lines:\n%s\nwanted:\n%s\n' "$failed" "$expected_failed"; exit 1; }

# A preset whose suite wrote no results says so, and fails.
if missing=$(python3 "$summary" native-asan /nonexistent/results.xml counts); then echo "no failure for a missing file"; exit 1; fi
case $missing in "native-asan: no test results"*) ;; *) echo "missing file: $missing"; exit 1 ;; esac
echo "ok"
