#!/usr/bin/env bash
# cmake/wine-run.sh seen from outside: the ports of the build's prefix lead to plain files once
# its server runs, a prefix whose port reaches a device runs nothing, and a program that ends
# with no output leaves its status and Wine's stderr in the output; the records of runs that
# were killed do not pile up.
#
#   wine_run_test.sh CASE WINE_RUN_SH BUILD_DIR
set -euo pipefail
case=$1 wine_run=$2 build_dir=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qvb-wine-run-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

case $case in
  ports-are-plain-files)
    # A program runs first, so that the prefix's server and its mount manager are up.
    QVB_WINE_BUILD_DIR=$build_dir "$wine_run" cmd /c echo started >"$scratch/out"
    grep -q started "$scratch/out" || fail "cmd did not run: $(cat "$scratch/out")"
    for port in com1 com2 com3 com4 com5 com6 com7 com8 com9 lpt1 lpt2 lpt3 lpt4 lpt5 lpt6 lpt7 lpt8 lpt9; do
      link=$build_dir/wineprefix/dosdevices/$port
      [ -L "$link" ] || fail "$port has no link"
      target=$(readlink -f "$link")
      [ "$target" = "$build_dir/wineprefix/plain-devices/$port" ] || fail "$port leads to $target"
      [ -f "$target" ] || fail "$port's file $target is no plain file"
    done
    # The key the mount manager follows, as the prefix's registry stores it.
    grep -A20 '^\[Software\\\\Wine\\\\Ports\]' "$build_dir/wineprefix/system.reg" >"$scratch/key"
    grep -q "^\"COM1\"=\"$build_dir/wineprefix/plain-devices/com1\"" "$scratch/key" || fail "no COM1 in: $(cat "$scratch/key")"
    grep -q "^\"LPT9\"=\"$build_dir/wineprefix/plain-devices/lpt9\"" "$scratch/key" || fail "no LPT9 in: $(cat "$scratch/key")"
    ;;
  a-port-on-a-device-runs-nothing)
    # A made-up prefix that counts as ready, whose com3 reaches /dev/null, a character device.
    # The script must refuse before it starts Wine at all: no server, no registry appears.
    prefix=$scratch/prefix
    mkdir -p "$prefix/dosdevices"
    touch "$prefix/.qvb-ready" "$prefix/.qvb-ports"
    ln -s /dev/null "$prefix/dosdevices/com3"
    status=0
    env -u QVB_WINE_PERSIST QVB_WINEPREFIX=$prefix "$wine_run" cmd /c echo ran >"$scratch/out" 2>"$scratch/err" || status=$?
    [ "$status" -eq 125 ] || fail "status $status, stderr: $(cat "$scratch/err")"
    grep -q 'dosdevices/com3 reaches the device /dev/null' "$scratch/err" || fail "stderr: $(cat "$scratch/err")"
    [ ! -s "$scratch/out" ] || fail "the program ran: $(cat "$scratch/out")"
    [ ! -e "$prefix/system.reg" ] || fail "Wine started in the refused prefix"
    ;;
  silent-failure-is-recorded)
    status=0
    QVB_WINE_BUILD_DIR=$build_dir "$wine_run" cmd /c exit 7 >"$scratch/out" 2>"$scratch/err" || status=$?
    [ "$status" -eq 7 ] || fail "status $status"
    grep -q '^wine-run.sh: cmd ended with status 7 after [0-9]* ms, with no output of its own$' "$scratch/err" ||
      fail "stderr: $(cat "$scratch/err")"
    grep -q "^wine-run.sh: Wine" "$scratch/err" || fail "no word on Wine's stderr: $(cat "$scratch/err")"
    # A program that writes and succeeds gets its output unchanged and nothing added.
    QVB_WINE_BUILD_DIR=$build_dir "$wine_run" cmd /c echo fine >"$scratch/out" 2>"$scratch/err"
    [ "$(tr -d '\r' <"$scratch/out")" = fine ] || fail "stdout: $(cat "$scratch/out")"
    ! grep -q '^wine-run.sh:' "$scratch/err" || fail "a record for a good run: $(cat "$scratch/err")"
    ;;
  records-of-killed-runs-go)
    # A run that is killed outright leaves its record; the next run removes it, and never the
    # record of a run that is still going (here: this test's own process id).
    tmp=$scratch/tmp
    mkdir -p "$tmp"
    sleep 0 &
    gone=$!
    wait "$gone"
    mkdir "$tmp/qvb-wine-run.$gone.killed" "$tmp/qvb-wine-run.$$.running"
    echo "stdout of a killed run" >"$tmp/qvb-wine-run.$gone.killed/stdout"
    QVB_WINE_RUN_RECORDS=$tmp QVB_WINE_BUILD_DIR=$build_dir "$wine_run" cmd /c echo fine >"$scratch/out" 2>"$scratch/err"
    [ "$(tr -d '\r' <"$scratch/out")" = fine ] || fail "stdout: $(cat "$scratch/out")"
    left=$(cd "$tmp" && echo *)
    [ "$left" = "qvb-wine-run.$$.running" ] || fail "left in the temporary folder: $left"
    ;;
  a-child-that-outlives-the-program-keeps-nothing-waiting)
    # The program starts a child that holds a file until told to let go, and ends; the child
    # has the program's output as its own. The script must end with the program: the release
    # is only given once it has, so a script that waited for the child's output would wait
    # until the guard below ended it.
    z() { local p=${1//\//\\}; echo "Z:$p"; }
    touch "$scratch/held"
    status=0
    QVB_WINE_BUILD_DIR=$build_dir timeout 120 "$wine_run" cmd /c start "" /b "$(z "$build_dir/tests/file_holder.exe")" \
      "$(z "$scratch/held")" "$(z "$scratch/ready")" "$(z "$scratch/release")" >"$scratch/out" 2>"$scratch/err" || status=$?
    touch "$scratch/release"
    [ "$status" -eq 0 ] || fail "status $status (124: the script waited for the child), stderr: $(cat "$scratch/err")"
    for _ in $(seq 600); do [ -e "$scratch/ready" ] && break; sleep 0.1; done
    [ -e "$scratch/ready" ] || fail "the child never held its file"
    ;;
  *) fail "unknown case $case" ;;
esac
echo "ok: $case"
