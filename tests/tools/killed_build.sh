#!/usr/bin/env bash
# A build killed outright (SIGKILL: nothing of qvbpack runs any more) leaves its temporary
# files beside the output; the next build of the same output collects them, and the archives
# that earlier versions left in the temporary folder, once they are older than a minute and no
# process holds them open. Everything else stays.
#
#   killed_build.sh QVBPACK
set -euo pipefail
qvbpack=$(realpath -m "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/qvbpack-killed.XXXXXX")
trap 'exec 3<&-; rm -rf "$work"' EXIT
cd "$work"
mkdir -p tmp out
printf 'MZ launcher\n' >launcher.exe
printf 'MZ runtime\n' >player.exe
# Random bytes deflate slowly, so the build is still packing when it is killed.
head -c $((96 * 1024 * 1024)) /dev/urandom >content.dat
printf 'small\n' >small.dat

fail() {
  echo "FAILED: $*" >&2
  ls -lA out tmp >&2
  exit 1
}

build() {
  TMPDIR=$work/tmp "$qvbpack" build -q --force --launcher launcher.exe --runtime player.exe "$@"
}

# Started directly, not through the function, so that $! is qvbpack itself.
TMPDIR=$work/tmp "$qvbpack" build -q --force --launcher launcher.exe --runtime player.exe --content content.dat \
  -o out/title.exe 2>stderr.txt &
pid=$!
for _ in $(seq 1 600); do
  if [ -s out/title.exe.qvbpack-1.tmp ]; then break; fi
  sleep 0.05
done
[ -s out/title.exe.qvbpack-1.tmp ] || fail "no temporary archive appeared beside the output"
kill -KILL "$pid"
wait "$pid" || true
[ -f out/title.exe.qvbpack-0.tmp ] || fail "the killed build left no temporary title (the test needs it)"
[ -z "$(ls -A tmp)" ] || fail "the killed build wrote into the temporary folder"

# What else lies about: an archive an earlier qvbpack left in the temporary folder, another
# program's qvb file that is no archive, a fresh archive (a build running now), another
# output's leftover, and a leftover that a process holds open.
printf 'PK\003\004 an old archive' >tmp/qvb1A2B.tmp
printf 'some other program' >tmp/qvbC3D4.tmp
printf 'PK\003\004 a fresh archive' >tmp/qvb5E6F.tmp
printf 'another title' >out/other.exe.qvbpack-0.tmp
printf 'held' >out/title.exe.qvbpack-7.tmp
exec 3<out/title.exe.qvbpack-7.tmp
old=$(date -d '2 minutes ago' '+%Y%m%d%H%M.%S')
touch -t "$old" out/title.exe.qvbpack-0.tmp out/title.exe.qvbpack-1.tmp out/title.exe.qvbpack-7.tmp \
  tmp/qvb1A2B.tmp tmp/qvbC3D4.tmp out/other.exe.qvbpack-0.tmp

build --content small.dat -o out/title.exe 2>stderr.txt || { cat stderr.txt; fail "the second build"; }
[ "$(ls out | sort | tr '\n' ' ')" = "other.exe.qvbpack-0.tmp title.exe title.exe.qvbpack-7.tmp " ] ||
  fail "beside the output after the second build: $(ls out | tr '\n' ' ') (want the title, the held leftover and the other output's)"
[ "$(ls tmp | sort | tr '\n' ' ')" = "qvb5E6F.tmp qvbC3D4.tmp " ] ||
  fail "in the temporary folder after the second build: $(ls tmp | tr '\n' ' ') (want the fresh archive and the file that is no archive)"
echo "the leftovers of a killed build were collected by the next one"
