#!/usr/bin/env bash
# Times the project's tools beside the archivers that do the same work, in one run on one
# machine, and prints a table of means, ratios and the goals.
#
#   bench/compare.sh                     the large set (277 MB), 10^4 small items and 10^5
#                                        entries; about 30 min
#   bench/compare.sh --quick             a few MB and 2000 entries, one round: a smoke check
#   bench/compare.sh --tree DIR          use the host build in DIR instead of configuring a
#                                        Release tree in build/bench (the figures want Release)
#   bench/compare.sh --strace            also count the system calls (strace -f -c) of
#                                        extraction, list and build beside the peers', per item
#
# The inputs come from bench/make_sets.py with a fixed seed and are kept below the build tree
# for the next run. Peers: bsdtar, 7z, unzip, Python's zipfile, cp -r, zip -9, makeself.
# Workers: QVB_THREADS sets those of qvbpack's packing and of the extraction; the rows marked
# "default workers" run without it, with the number the tools choose themselves.
# The commands of a group run in rounds (bench/interleave.py): one run of each per round, so
# that a change of the machine's load hits them all alike; the table gives the load average
# before and after each group.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

quick=0
tree=""
trace=0
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --tree) tree=$2; shift ;;
    --strace) trace=1 ;;
    *) sed -n '2,20p' "$0" >&2; exit 2 ;;
  esac
  shift
done

needed=(bsdtar 7z unzip zip makeself python3 cmake)
if [ $trace -eq 1 ]; then needed+=(strace); fi
for tool in "${needed[@]}"; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
# The rows without a number of workers are the tools' own choice, whatever the caller's shell holds.
unset QVB_THREADS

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

# many: the entries of the list, build and load rows; small: the set of small items that is
# extracted beside bsdtar (also the smaller end of the growth rows).
# Each launcher run waits its 5000 ms clean-up, so the quick run starts it only a few times.
if [ $quick -eq 1 ]; then
  work=$tree/compare-quick; many=2000; small=200
  fast=(--rounds 1); slow=(--rounds 1); launches=(--rounds 1)
  workers=(1 2 4 8 default); launcher_workers=(1 default)
else
  work=$tree/compare; many=100000; small=10000
  fast=(--warmup 1 --rounds 5); slow=(--rounds 3); launches=(--rounds 3)
  workers=(1 2 4 8 default); launcher_workers=(1 2 4 8 default)
fi
cores=$(nproc)
threads=4
results=$work/results
mkdir -p "$results"
rm -rf "$results"/*
sets=$work/sets
out=$work/out
export TMPDIR=$work/tmp   # the launcher's working folders and makeself's go here
mkdir -p "$TMPDIR"

echo "== input sets in $sets"
python3 bench/make_sets.py large "$sets/large" $([ $quick -eq 1 ] && echo --quick)
python3 bench/make_sets.py many "$sets/many$many" "$many"
python3 bench/make_sets.py many "$sets/many$small" "$small"

# A manifest that packs every file of a set under its bare name (the launcher's usual case:
# all items in one folder). The titles that are timed against archives of the same files carry
# a stand-in of a few bytes as their runtime, so that both sides pack the same data; the ones
# the launcher runs carry the demo runtime, which posts the launcher's message at once when
# QVB_DEMO_NO_WAIT is set.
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
items_of() { (cd "$1" && find . -type f ! -name .made | wc -l); }

zip_of() {  # zip -9 of a set, made once
  local set=$1 zip=$2
  [ -f "$zip" ] || (cd "$set" && zip -9 -r -q "$zip" . -x .made)
}

echo "== titles and archives"
manifest "$sets/large" "$work/large.exe" "$work/large.qvb"
manifest "$sets/many$many" "$work/many$many.exe" "$work/many$many.qvb"
manifest "$sets/many$small" "$work/many$small.exe" "$work/many$small.qvb"
manifest "$sets/large" "$work/large-run.exe" "$work/large-run.qvb" "$runtime"
manifest "$sets/many$small" "$work/many$small-run.exe" "$work/many$small-run.qvb" "$runtime"
manifest "$sets/many$many" "$work/many$many-run.exe" "$work/many$many-run.qvb" "$runtime"
for title in large "many$many" "many$small" large-run "many$small-run" "many$many-run"; do
  "$qvbpack" build -q --force "$work/$title.qvb" 2>/dev/null  # the host launcher and runtime are no Windows programs
  chmod +x "$work/$title.exe"  # the host launcher's title runs as a program
  if [ -d "$sets/$title" ]; then zip_of "$sets/$title" "$work/$title.zip"; fi
done
# The small items come out of the title into one folder; bsdtar gets the same files in one
# folder too, so that both sides create the same entries.
[ -f "$work/many$small-flat.zip" ] || (cd "$sets/many$small" && zip -9 -j -r -q "$work/many$small-flat.zip" . -x .made)
if [ ! -f "$work/large.run" ]; then
  makeself --gzip --complevel 9 --nox11 --noprogress --quiet --tar-quietly "$sets/large" "$work/large.run" \
    "large set" true >/dev/null
fi

bench() {  # bench NAME interleave-arguments...
  local name=$1
  shift
  echo "== $name"
  python3 bench/interleave.py --out "$results/$name.json" "$@"
}
clean_out="rm -rf $out && mkdir -p $out"
worker_label() { if [ "$1" = default ]; then echo "default workers"; elif [ "$1" = 1 ]; then echo "1 worker"; else echo "$1 workers"; fi; }
with_workers() { if [ "$1" = default ]; then echo "$2"; else echo "QVB_THREADS=$1 $2"; fi; }

# Rows of one tool with each number of workers: rows ARRAY LABEL COMMAND SUFFIX workers...
rows() {
  local -n into=$1
  local label=$2 command=$3 suffix=$4 w
  shift 4
  for w in "$@"; do
    into+=(-n "$label, $(worker_label "$w")$suffix" "$(with_workers "$w" "$command")")
  done
}

extract=()
rows extract "qvbpack extract" "$qvbpack extract -q $work/large.exe -C $out" "" "${workers[@]}"
bench extract "${fast[@]}" --prepare "$clean_out" "${extract[@]}" \
  -n "bsdtar" "bsdtar -xf $work/large.zip -C $out" \
  -n "7z" "7z x -y -bd -o$out $work/large.zip >/dev/null" \
  -n "unzip" "unzip -q $work/large.zip -d $out" \
  -n "python3 zipfile" "python3 -m zipfile -e $work/large.zip $out" \
  -n "cp -r (floor)" "cp -r $sets/large $out/"

# The launcher removes its working folder 5000 ms after the runtime's message; the table
# takes that wait off its time.
launcher_rows=()
rows launcher_rows "host launcher" "QVB_DEMO_NO_WAIT=1 $work/large-run.exe" ", minus 5000 ms" "${launcher_workers[@]}"
bench launcher "${launches[@]}" "${launcher_rows[@]}" \
  -n "makeself (gzip -9)" "$work/large.run --nox11 --noprogress --quiet >/dev/null"

# The small items: extraction and the launcher in the same rounds, beside bsdtar.
small_rows=()
rows small_rows "qvbpack extract" "$qvbpack extract -q $work/many$small.exe -C $out" "" "${workers[@]}"
rows small_rows "host launcher" "QVB_DEMO_NO_WAIT=1 $work/many$small-run.exe" ", minus 5000 ms" "${launcher_workers[@]}"
bench small "${launches[@]}" --prepare "$clean_out" "${small_rows[@]}" \
  -n "bsdtar" "bsdtar -xf $work/many$small-flat.zip -C $out" \
  -n "cp -r (floor)" "cp -r $sets/many$small $out/"

build_rows=()
rows build_rows "qvbpack build" "$qvbpack build -q --force $work/large.qvb -o $work/built.exe" "" 1 $threads default
bench build "${slow[@]}" --prepare "rm -f $work/built.zip $work/built.exe" "${build_rows[@]}" \
  -n "zip -9 -r" "cd $sets/large && zip -9 -r -q $work/built.zip . -x .made" \
  -n "bsdtar zip level 9" "bsdtar --format zip --options zip:compression-level=9 -cf $work/built.zip -C $sets/large ."
QVB_THREADS=1 "$qvbpack" build -q --force "$work/large.qvb" -o "$work/one-thread.exe" 2>/dev/null
QVB_THREADS=$threads "$qvbpack" build -q --force "$work/large.qvb" -o "$work/threads.exe" 2>/dev/null
if cmp -s "$work/one-thread.exe" "$work/threads.exe"; then same=yes; else same=NO; fi
echo "1 and $threads threads write the same bytes: $same" >"$results/same-bytes.txt"

# Many entries, and the growth from the small set's count to theirs, in the same rounds.
bench entries "${fast[@]}" --prepare "rm -f $work/built.zip $work/built.exe" \
  -n "qvbpack list, $many entries" "$qvbpack list $work/many$many.exe >/dev/null" \
  -n "unzip -l, $many entries" "unzip -l $work/many$many.zip >/dev/null" \
  -n "qvbpack build, $many files" "QVB_THREADS=$threads $qvbpack build -q --force $work/many$many.qvb -o $work/built.exe" \
  -n "zip -9 -r, $many files" "cd $sets/many$many && zip -9 -r -q $work/built.zip . -x .made" \
  -n "directory load, $many entries" "$dirload $work/many$many.exe >/dev/null" \
  -n "qvbpack list, $small entries" "$qvbpack list $work/many$small.exe >/dev/null" \
  -n "qvbpack build, $small files" "QVB_THREADS=$threads $qvbpack build -q --force $work/many$small.qvb -o $work/built.exe" \
  -n "directory load, $small entries" "$dirload $work/many$small.exe >/dev/null"

# Peak memory (maximum resident set) of one run each; a run that fails is marked and fails
# the comparison at its end.
echo "== peak memory"
failed=0
# A run still going after $limit s is stopped and its row says so, with the peak it had
# reached: a tool whose time grows faster than its input must not hold up the whole run.
limit=300
peak() {  # peak LABEL command...
  local label=$1 status=0
  shift
  rm -rf "$out" && mkdir -p "$out"
  /usr/bin/time -f "%e %M" -o "$results/rss" timeout -s KILL $limit "$@" >/dev/null 2>"$results/rss-errors" || status=$?
  local seconds kb
  read -r seconds kb < <(tail -1 "$results/rss")
  if [ $status -eq 0 ]; then
    printf '%s\t%s\n' "$label" "$kb" >>"$results/memory.txt"
  elif [ $status -eq 137 ] && [ "${seconds%.*}" -ge $limit ]; then
    printf '%s\tstopped %s %s\n' "$label" "$limit" "$kb" >>"$results/memory.txt"
    echo "compare.sh: $label: stopped after $limit s" >&2
    rm -rf "$TMPDIR"/qvbrun_*  # the stopped launcher's working folder
  else
    printf '%s\tfailed\n' "$label" >>"$results/memory.txt"
    echo "compare.sh: $label: exit status $status" >&2
    tail -5 "$results/rss-errors" >&2
    failed=1
  fi
}
peak "qvbpack extract, large set, default workers" "$qvbpack" extract -q "$work/large.exe" -C "$out"
peak "bsdtar, large set" bsdtar -xf "$work/large.zip" -C "$out"
peak "qvbpack extract, $small small items, default workers" "$qvbpack" extract -q "$work/many$small.exe" -C "$out"
peak "host launcher, $small small items, default workers" env QVB_DEMO_NO_WAIT=1 "$work/many$small-run.exe"
if [ $quick -eq 0 ]; then  # each launcher run waits its 5000 ms
  peak "host launcher, large set, default workers" env QVB_DEMO_NO_WAIT=1 "$work/large-run.exe"
  peak "host launcher, $many entries, default workers" env QVB_DEMO_NO_WAIT=1 "$work/many$many-run.exe"
fi
peak "qvbpack list, $many entries" "$qvbpack" list "$work/many$many.exe"
peak "directory load, $many entries" "$dirload" "$work/many$many.exe"
peak "unzip -l, $many entries" unzip -l "$work/many$many.zip"
# The directory's size on disk: from the offset that the title's last four bytes hold.
python3 -c "import os,struct,sys; f=open(sys.argv[1],'rb'); f.seek(-4,2); at=struct.unpack('<I',f.read(4))[0]; print(os.path.getsize(sys.argv[1])-at)" \
  "$work/many$many.exe" >"$results/directory-size.txt"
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

# System calls, counted over all threads: strace_of TASK LABEL ITEMS PREPARE COMMAND
if [ $trace -eq 1 ]; then
  echo "== system calls (strace -f -c)"
  mkdir -p "$results/strace"
  traced=0
  strace_of() {
    local task=$1 label=$2 items=$3 prepare=$4 command=$5 file
    traced=$((traced + 1))
    file=$results/strace/$traced.txt
    sh -c "$prepare"
    strace -f -c -o "$file" sh -c "$command" >/dev/null 2>"$results/strace/errors" || {
      echo "compare.sh: strace of $label: the command failed" >&2
      tail -5 "$results/strace/errors" >&2
      exit 1
    }
    printf '%s\t%s\t%s\t%s\n' "$task" "$label" "$items" "$file" >>"$results/strace.tsv"
  }
  large_items=$(items_of "$sets/large")
  strace_of "extract the large set" "qvbpack extract, 1 worker" "$large_items" "$clean_out" \
    "QVB_THREADS=1 $qvbpack extract -q $work/large.exe -C $out"
  strace_of "extract the large set" "qvbpack extract, default workers" "$large_items" "$clean_out" \
    "$qvbpack extract -q $work/large.exe -C $out"
  strace_of "extract the large set" "bsdtar" "$large_items" "$clean_out" "bsdtar -xf $work/large.zip -C $out"
  strace_of "extract $small small items" "qvbpack extract, 1 worker" "$small" "$clean_out" \
    "QVB_THREADS=1 $qvbpack extract -q $work/many$small.exe -C $out"
  strace_of "extract $small small items" "qvbpack extract, default workers" "$small" "$clean_out" \
    "$qvbpack extract -q $work/many$small.exe -C $out"
  strace_of "extract $small small items" "host launcher, default workers" "$small" "true" \
    "QVB_DEMO_NO_WAIT=1 $work/many$small-run.exe"
  strace_of "extract $small small items" "bsdtar" "$small" "$clean_out" "bsdtar -xf $work/many$small-flat.zip -C $out"
  strace_of "list $many entries" "qvbpack list" "$many" "true" "$qvbpack list $work/many$many.exe >/dev/null"
  strace_of "list $many entries" "unzip -l" "$many" "true" "unzip -l $work/many$many.zip >/dev/null"
  strace_of "build $many files" "qvbpack build, $threads threads" "$many" "rm -f $work/built.exe" \
    "QVB_THREADS=$threads $qvbpack build -q --force $work/many$many.qvb -o $work/built.exe"
  strace_of "build $many files" "zip -9 -r" "$many" "rm -f $work/built.zip" \
    "cd $sets/many$many && zip -9 -r -q $work/built.zip . -x .made"
  rm -rf "$out"
fi

cat >"$results/config.json" <<JSON
{"cores": $cores, "threads": $threads, "many": $many, "small": $small, "quick": $quick,
 "workers": "${workers[*]}", "launcher_workers": "${launcher_workers[*]}"}
JSON
python3 bench/compare_table.py "$results"
exit $failed
