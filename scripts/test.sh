#!/usr/bin/env bash
# The project's test command: installs what is missing, builds the host port and the Windows
# build, and runs both test suites (the Windows one under Wine). Warnings are errors here.
# It ends with the skipped tests and their reasons, the failed ones with the end of their output,
# then one line per preset:
# "native: 412 passed, 0 failed, 3 skipped".
#
#   scripts/test.sh            everything
#   QVB_PRESETS="native" scripts/test.sh   only the named presets (native, native-asan, mingw)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup

presets=${QVB_PRESETS:-"native native-asan mingw"}
export jobs=$(nproc)
# With both builds made, the comparison of their two qvbpacks may not skip itself for want
# of the other one: a missing program then fails it.
if [[ " $presets " == *" mingw "* && " $presets " == *" native "* ]]; then export QVB_REQUIRE_BOTH_BUILDS=1; fi

build_suite() {
  local preset=$1
  echo "== $preset: configure and build"
  cmake --preset "$preset" -DQVB_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

# The results also go to a JUnit file, from which the summary at the end is drawn.
run_suite() {
  local preset=$1
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs" --timeout 600 --output-junit "$PWD/build/$preset/ctest-results.xml"
}

start=$(date +%s)
status=0
# Every preset is built before any suite runs: some tests of one build use the programs of
# another (the native install ships the Windows launcher; both qvbpacks are compared).
built=""
for preset in $presets; do
  rm -f "build/$preset/ctest-results.xml"
  if build_suite "$preset"; then built="$built $preset"; else status=1; fi
done
for preset in $built; do
  if [ "$preset" = mingw ]; then
    # One Wine server for the whole Windows suite (cmake/wine-run.sh), ended after it.
    export QVB_WINE_PERSIST="$$-$(date +%s)"
    if [ -z "${DISPLAY:-}" ]; then
      # One virtual display for the whole Windows suite instead of one per test program.
      source cmake/own-display.sh
      if start_own_display; then
        run_suite mingw || status=1
        stop_own_display
        unset DISPLAY
      else
        status=1
      fi
    else
      run_suite mingw || status=1
    fi
    unset QVB_WINE_PERSIST
    WINEPREFIX=$PWD/build/mingw/wineprefix wineserver -k 2>/dev/null || true
  else
    run_suite "$preset" || status=1
  fi
done
if [ -x scripts/fuzz-replay.sh ]; then scripts/fuzz-replay.sh || status=1; fi
# A few hundred random flips and truncations of a title, through the ASan build's extract and
# launcher: no crash, hang, outside write or damaged file taken for whole (scripts/damage-sweep).
case " $built " in
  *" native-asan "*)
    echo "== scripts/damage-sweep --flips 300 --truncations 50"
    scripts/damage-sweep --flips 300 --truncations 50 --jobs 4 || status=1 ;;
esac
# The benchmark's comparison, once over a few MB with the host build: not for its figures,
# which are noise on a shared machine, but to show that it still runs from end to end.
case " $built " in
  *" native "*)
    echo "== bench/compare.sh --quick"
    bench/compare.sh --quick --tree build/native >build/native/compare-quick.log 2>&1 || {
      tail -20 build/native/compare-quick.log
      status=1
    } ;;
esac

summary() {
  local what=$1 preset
  for preset in $presets; do
    case " $built " in
      *" $preset "*) python3 scripts/ctest-summary.py "$preset" "build/$preset/ctest-results.xml" "$what" || status=1 ;;
      *) if [ "$what" = counts ]; then echo "$preset: build failed, no tests ran"; fi ;;
    esac
  done
}
echo "== skipped tests"
summary skipped
echo "== failed tests"
summary failed
echo "== done in $(( $(date +%s) - start )) s, status $status"
summary counts
exit $status
