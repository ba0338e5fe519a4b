#!/usr/bin/env bash
# Times the project's tools beside the archivers that do the same work, in one run on one
# machine, and prints a table of means and ratios.
#
#   bench/compare.sh                     the large set (277 MB) and 10^5 entries; about 15 min
#   bench/compare.sh --quick             a few MB and 2000 entries, one run each: a smoke check
#   bench/compare.sh --tree DIR          use the host build in DIR instead of configuring a
#                                        Release tree in build/bench (the figures want Release)
#
# The inputs come from bench/make_sets.py with a fixed seed and are kept below the build tree
# for the next run. Peers: bsdtar, 7z, unzip, Python's zipfile, cp -r, zip -9, makeself.
# Threads: QVB_THREADS sets the workers of qvbpack's packing and of the extraction.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

quick=0
tree=""
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --tree) tree=$2; shift ;;
    *) sed -n '2,12p' "$0" >&2; exit 2 ;;
  esac
  shift
done

for tool in hyperfine bsdtar 7z unzip zip makeself python3 cmake; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

if [ -z "$tree" ]; then
  tree=build/bench
  echo "== Release build in $tree"
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$tree" -j "$(nproc)" --target qvbpack qvb_installer qvb-demo-runtime qvb_bench_directory_load >/dev/null
fi
tree=$(cd "$tree" && pwd)
qvbpack=$tree/tools/qvbpack/qvbpack
launcher=$tree/src/app/qvb_installer
runtime=$tree/tools/demo-runtime/qvb-demo-runtime
dirload=$tree/bench/qvb_bench_directory_load
for program in "$qvbpack" "$launcher" "$runtime" "$dirload"; do
  [ -x "$program" ] || { echo "compare.sh: $program is not built" >&2; exit 1; }
done

if [ $quick -eq 1 ]; then
  work=$tree/compare-quick; many=2000; fewer=200; runs=(--runs 1); slow_runs=(--runs 1); launcher_runs=(--runs 1)
else
  work=$tree/compare; many=100000; fewer=10000; runs=(--warmup 1 --runs 5); slow_runs=(--warmup 1 --runs 3)
  launcher_runs=(--runs 3)
fi
cores=$(nproc)
threads=4
mkdir -p "$work/results"
rm -f "$work"/results/*.json "$work"/results/*.txt
sets=$work/sets
out=$work/out
export TMPDIR=$work/tmp   # the launcher's working folders and makeself's go here
mkdir -p "$TMPDIR"

echo "== input sets in $sets"
python3 bench/make_sets.py large "$sets/large" $([ $quick -eq 1 ] && echo --quick)
python3 bench/make_sets.py many "$sets/many$many" "$many"
python3 bench/make_sets.py many "$sets/many$fewer" "$fewer"

# A manifest that packs every file of a set under its bare name (the launcher's usual case).
# The titles that are timed against archives of the same files carry a stand-in of a few
# bytes as their runtime, so that both sides pack the same data; the ones the launcher runs
# carry the demo runtime, which posts the launcher's message at once when QVB_DEMO_NO_WAIT is set.
manifest() {
  local set=$1 title=$2 file=$3 program=${4:-$sets/runtime.stub}
  {
    echo "launcher $launcher"
    echo "output   $title"
    echo "time     2024-05-01T12:00:00"
    echo "runtime  $program as=C:\\Set\\player.exe"
    echo "content  $sets/content.dat as=C:\\Set\\content.dat"
    (cd "$set" && find . -type f ! -name .made | LC_ALL=C sort) |
      awk -v base="$set" '{ rel = substr($0, 3); name = rel; sub(/.*\//, "", name);
                            print "item     " base "/" rel " as=C:\\Set\\" name }'
  } >"$file"
}
printf 'the content\n' >"$sets/content.dat"
printf '#!/bin/sh\n' >"$sets/runtime.stub"

zip_of() {  # zip -9 of a set, made once
  local set=$1 zip=$2
  [ -f "$zip" ] || (cd "$set" && zip -9 -r -q "$zip" . -x .made)
}

echo "== titles and archives"
manifest "$sets/large" "$work/large.exe" "$work/large.qvb"
manifest "$sets/many$many" "$work/many$many.exe" "$work/many$many.qvb"
manifest "$sets/many$fewer" "$work/many$fewer.exe" "$work/many$fewer.qvb"
manifest "$sets/large" "$work/large-run.exe" "$work/large-run.qvb" "$runtime"
for set in large "many$many" "many$fewer" large-run; do
  "$qvbpack" build -q --force "$work/$set.qvb" 2>/dev/null  # the host launcher and runtime are no Windows programs
  chmod +x "$work/$set.exe"  # the host launcher's title runs as a program
  if [ -d "$sets/$set" ]; then zip_of "$sets/$set" "$work/$set.zip"; fi
done
if [ ! -f "$work/large.run" ]; then
  makeself --gzip --complevel 9 --nox11 --noprogress --quiet --tar-quietly "$sets/large" "$work/large.run" \
    "large set" true >/dev/null
fi

bench() {  # bench NAME hyperfine-arguments...
  local name=$1
  shift
  echo "== $name"
  hyperfine --style basic --export-json "$work/results/$name.json" "$@" 2>&1 | grep -E '^  Time|^Benchmark' || true
}
clean_out="rm -rf $out && mkdir -p $out"

bench extract "${slow_runs[@]}" --prepare "$clean_out" \
  -n "qvbpack extract, 1 thread" "QVB_THREADS=1 $qvbpack extract -q $work/large.exe -C $out" \
  -n "qvbpack extract, $threads threads" "QVB_THREADS=$threads $qvbpack extract -q $work/large.exe -C $out" \
  -n "bsdtar" "bsdtar -xf $work/large.zip -C $out" \
  -n "7z" "7z x -y -bd -o$out $work/large.zip >/dev/null" \
  -n "unzip" "unzip -q $work/large.zip -d $out" \
  -n "python3 zipfile" "python3 -m zipfile -e $work/large.zip $out" \
  -n "cp -r (floor)" "cp -r $sets/large $out/"

# The launcher removes its working folder 5000 ms after the runtime's message; the table
# takes that wait off its time.
bench launcher "${launcher_runs[@]}" \
  -n "host launcher end to end, minus 5000 ms" "QVB_DEMO_NO_WAIT=1 $work/large-run.exe" \
  -n "makeself (gzip -9)" "$work/large.run --nox11 --noprogress --quiet >/dev/null"

bench build "${slow_runs[@]}" --prepare "rm -f $work/built.zip $work/built.exe" \
  -n "qvbpack build, 1 thread" "QVB_THREADS=1 $qvbpack build -q --force $work/large.qvb -o $work/built.exe" \
  -n "qvbpack build, $threads threads" "QVB_THREADS=$threads $qvbpack build -q --force $work/large.qvb -o $work/built.exe" \
  -n "zip -9 -r" "cd $sets/large && zip -9 -r -q $work/built.zip . -x .made" \
  -n "bsdtar zip level 9" "bsdtar --format zip --options zip:compression-level=9 -cf $work/built.zip -C $sets/large ."
QVB_THREADS=1 "$qvbpack" build -q --force "$work/large.qvb" -o "$work/one-thread.exe"
QVB_THREADS=$threads "$qvbpack" build -q --force "$work/large.qvb" -o "$work/threads.exe"
if cmp -s "$work/one-thread.exe" "$work/threads.exe"; then same=yes; else same=NO; fi
echo "1 and $threads threads write the same bytes: $same" >"$work/results/same-bytes.txt"

bench many "${runs[@]}" --prepare "rm -f $work/built.zip $work/built.exe" \
  -n "qvbpack list, $many entries" "$qvbpack list $work/many$many.exe >/dev/null" \
  -n "unzip -l, $many entries" "unzip -l $work/many$many.zip >/dev/null" \
  -n "qvbpack build, $many files" "QVB_THREADS=$threads $qvbpack build -q --force $work/many$many.qvb -o $work/built.exe" \
  -n "zip -9 -r, $many files" "cd $sets/many$many && zip -9 -r -q $work/built.zip . -x .made" \
  -n "launcher's directory load, $many entries" "$dirload $work/many$many.exe >/dev/null"

bench growth "${runs[@]}" --prepare "rm -f $work/built.exe" \
  -n "qvbpack list, $fewer entries" "$qvbpack list $work/many$fewer.exe >/dev/null" \
  -n "qvbpack list, $many entries" "$qvbpack list $work/many$many.exe >/dev/null" \
  -n "qvbpack build, $fewer files" "QVB_THREADS=$threads $qvbpack build -q --force $work/many$fewer.qvb -o $work/built.exe" \
  -n "qvbpack build, $many files" "QVB_THREADS=$threads $qvbpack build -q --force $work/many$many.qvb -o $work/built.exe" \
  -n "directory load, $fewer entries" "$dirload $work/many$fewer.exe >/dev/null" \
  -n "directory load, $many entries" "$dirload $work/many$many.exe >/dev/null"

# Peak memory (maximum resident set) of one run each.
echo "== peak memory"
peak() {  # peak LABEL command...
  local label=$1
  shift
  rm -rf "$out" && mkdir -p "$out"
  /usr/bin/time -f "%M" -o "$work/results/rss" "$@" >/dev/null 2>&1 || true
  printf '%s\t%s\n' "$label" "$(tail -1 "$work/results/rss")" >>"$work/results/memory.txt"
}
peak "qvbpack extract, large set" env QVB_THREADS=$threads "$qvbpack" extract -q "$work/large.exe" -C "$out"
if [ $quick -eq 0 ]; then peak "host launcher, large set" env QVB_DEMO_NO_WAIT=1 "$work/large-run.exe"; fi
peak "bsdtar, large set" bsdtar -xf "$work/large.zip" -C "$out"
if [ $quick -eq 0 ]; then
  # One item of 512 MiB: what the unpacking holds must not grow with it.
  if [ ! -f "$work/huge.exe" ]; then
    mkdir -p "$sets/huge"
    python3 -c "import random,sys; r=random.Random(7); f=open(sys.argv[1],'wb'); [f.write(r.randbytes(1<<20)) for _ in range(512)]" "$sets/huge/huge.bin"
    manifest "$sets/huge" "$work/huge.exe" "$work/huge.qvb" "$runtime"
    "$qvbpack" build -q --force "$work/huge.qvb" 2>/dev/null
    chmod +x "$work/huge.exe"
  fi
  peak "qvbpack extract, one 512 MiB item" "$qvbpack" extract -q "$work/huge.exe" -C "$out"
  peak "host launcher, one 512 MiB item" env QVB_DEMO_NO_WAIT=1 "$work/huge.exe"
fi
rm -rf "$out"

python3 bench/compare_table.py "$work/results" "$threads" "$cores" "$many" "$fewer"
