#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each one briefly on its kept
# corpus in fuzz/corpus/<name>/, so that every input that once found a fault is replayed and the
# fuzzer gets a minute to look further. New inputs go to a scratch folder, not into the repo.
#
#   QVB_FUZZ_SECONDS=60 scripts/fuzz-replay.sh
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${QVB_FUZZ_SECONDS:-60}

shopt -s nullglob
sources=(fuzz/*_fuzzer.cpp)
[ ${#sources[@]} -gt 0 ] || { echo "fuzz: no targets"; exit 0; }

cmake --preset fuzz -DQVB_WERROR=ON >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

status=0
for source in "${sources[@]}"; do
  name=$(basename "$source" .cpp)
  corpus=fuzz/corpus/${name%_fuzzer}
  scratch=$(mktemp -d)
  echo "== fuzz: $name for ${seconds} s on $corpus"
  mkdir -p "$corpus"
  if ! (cd "$scratch" && "$OLDPWD/build/fuzz/fuzz/$name" -max_total_time="$seconds" -print_final_stats=0 \
        "$scratch" "$OLDPWD/$corpus" >"$scratch/log" 2>&1); then
    tail -n 60 "$scratch/log"
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
