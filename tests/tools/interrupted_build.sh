#!/usr/bin/env bash
# An interrupted build leaves nothing behind: SIGINT or SIGTERM while qvbpack packs a large
# content file removes its temporary archive and its partial output (both beside the output,
# none in $TMPDIR), keeps the old title as it was, and ends qvbpack by that signal.
#
#   interrupted_build.sh QVBPACK
set -euo pipefail
qvbpack=$(realpath -m "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/qvbpack-interrupt.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p tmp out
printf 'MZ launcher\n' >launcher.exe
printf 'MZ runtime\n' >player.exe
# Random bytes deflate slowly, so the build is still packing when the signal comes.
head -c $((96 * 1024 * 1024)) /dev/urandom >content.dat
printf 'the previous title\n' >out/title.exe

for signal in INT TERM; do
  TMPDIR=$work/tmp "$qvbpack" build -q --force --launcher launcher.exe --runtime player.exe \
    --content content.dat -o out/title.exe 2>stderr.txt &
  pid=$!
  # Wait until the temporary archive exists beside the output, after the title's own temporary
  # file (number 0): the build is then half-way.
  for _ in $(seq 1 600); do
    if [ -s out/title.exe.qvbpack-1.tmp ]; then break; fi
    sleep 0.05
  done
  [ -s out/title.exe.qvbpack-1.tmp ] || { echo "no temporary archive appeared beside the output"; ls -A out tmp; exit 1; }
  [ -z "$(ls -A tmp)" ] || { echo "SIG$signal: a file in the temporary folder: $(ls -A tmp)"; exit 1; }
  kill -"$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  want=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$want" ] || { echo "SIG$signal: exit status $status, want $want"; cat stderr.txt; exit 1; }
  grep -q "interrupted" stderr.txt || { echo "SIG$signal: no message"; cat stderr.txt; exit 1; }
  [ -z "$(ls -A tmp)" ] || { echo "SIG$signal: left in the temporary folder: $(ls -A tmp)"; exit 1; }
  [ "$(ls -A out)" = "title.exe" ] || { echo "SIG$signal: left beside the output: $(ls -A out)"; exit 1; }
  [ "$(cat out/title.exe)" = "the previous title" ] || { echo "SIG$signal: the old title changed"; exit 1; }
done
echo "interrupted builds left nothing behind"
