#!/usr/bin/env bash
# The project's test command: installs what is missing, builds the host port and the Windows
# build, and runs both test suites (the Windows one under Wine). Warnings are errors here.
#
#   scripts/test.sh            everything
#   QVB_PRESETS="native" scripts/test.sh   only the named presets (native, native-asan, mingw)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup

presets=${QVB_PRESETS:-"native native-asan mingw"}
export jobs=$(nproc)

run_suite() {
  local preset=$1
  echo "== $preset: configure and build"
  cmake --preset "$preset" -DQVB_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs" --timeout 600
}

start=$(date +%s)
status=0
for preset in $presets; do
  if [ "$preset" = mingw ] && [ -z "${DISPLAY:-}" ]; then
    # One virtual display for the whole Windows suite instead of one per test program.
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$(declare -f run_suite); run_suite mingw" || status=1
    WINEPREFIX=$PWD/build/mingw/wineprefix wineserver -k 2>/dev/null || true
  else
    run_suite "$preset" || status=1
  fi
done
if [ -x scripts/fuzz-replay.sh ]; then scripts/fuzz-replay.sh || status=1; fi
echo "== done in $(( $(date +%s) - start )) s, status $status"
exit $status
