#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in a private prefix of this build tree (or,
# for a program outside every build tree, in the user's prefix below ~/.cache/qvb/).
#
# A fresh prefix needs a long first start that prints noise (and used to make ctest's test
# discovery time out), so the prefix is made here, once, under a lock that keeps parallel ctest
# jobs from racing, before the program itself runs. Mono and Gecko are declined so that no
# installer dialog appears; without a display, the program runs inside xvfb-run.
set -euo pipefail

program=$1
shift

build_dir=${QVB_WINE_BUILD_DIR:-}
if [ -z "$build_dir" ]; then
  # The programs live below the build tree; walk up to the folder that holds CMakeCache.txt.
  dir=$(cd "$(dirname "$program")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ -f "$dir/CMakeCache.txt" ] && build_dir=$dir
fi

if [ -n "${QVB_WINEPREFIX:-}" ]; then
  export WINEPREFIX=$QVB_WINEPREFIX
elif [ -n "$build_dir" ]; then
  export WINEPREFIX=$build_dir/wineprefix
else
  # A title outside every build tree (dist/Demo.exe) gets the user's own prefix in the cache
  # folder, never one beside the title or at the root.
  export WINEPREFIX=${XDG_CACHE_HOME:-$HOME/.cache}/qvb/wineprefix
  echo "wine-run.sh: $program lies in no build tree; using the Wine prefix $WINEPREFIX" >&2
fi
export WINEDEBUG=-all
# QVB_WINEDLLOVERRIDES adds overrides of a test's own (for DLLs planted beside a program).
export WINEDLLOVERRIDES="mscoree,mshtml=${QVB_WINEDLLOVERRIDES:+;$QVB_WINEDLLOVERRIDES}"
export WINEARCH=win64

wine=$(command -v wine)

if [ ! -f "$WINEPREFIX/.qvb-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.qvb-ready" ]; then
    # Without wine32, wineboot cannot open syswow64's rundll32.exe: harmless for 64-bit programs.
    "$wine" wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$WINEPREFIX/.qvb-ready"
  fi
  flock -u 9
  exec 9>&-
fi

# With QVB_WINE_PERSIST set (the test command sets it for the Windows suite and ends the
# server after it), one server stays up for the whole run. Otherwise the server ends a few
# seconds after its last program, and a program that connects just then is cut off with
# "wine client error: recvmsg: Connection reset by peer" before it runs a line: seen as a test
# that fails in a tenth of a second with no output of its own. "wineserver -p" does nothing when
# a server is up already, so it is asked under the lock, before any program of the run starts
# one of its own; its output goes nowhere, so that no reader waits on a pipe it holds open.
if [ -n "${QVB_WINE_PERSIST:-}" ]; then
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.qvb-server-$QVB_WINE_PERSIST" ]; then
    # A server left by an earlier run (the host suite runs Windows programs too) would ignore
    # the request and end on its own later, so it goes first; no program of this run has
    # started yet, as each waits for this lock.
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
    # The prefix's own processes (services, devices, the desktop) live as long as the server
    # now; started here, they hold no test's output open, which would keep ctest waiting for
    # that test's end until its timeout.
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
    rm -f "$WINEPREFIX"/.qvb-server-*
    touch "$WINEPREFIX/.qvb-server-$QVB_WINE_PERSIST"
  fi
  flock -u 9
  exec 9>&-
fi

# Serial and printer ports of the prefix are plain files of its own, so that no program under
# test (an archive member named COM1, say) can ever reach a real device of this machine.
devices=$WINEPREFIX/plain-devices
if [ ! -d "$devices" ]; then mkdir -p "$devices"; fi
for port in com1 com2 com3 com4 com5 com6 com7 com8 com9 lpt1 lpt2 lpt3 lpt4 lpt5 lpt6 lpt7 lpt8 lpt9; do
  if [ "$(readlink "$WINEPREFIX/dosdevices/$port" 2>/dev/null)" != "$devices/$port" ]; then
    : >>"$devices/$port"
    ln -sfn "$devices/$port" "$WINEPREFIX/dosdevices/$port" 2>/dev/null || true
  fi
done

if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  # The prefix's own processes (the desktop) stay connected to the display for a few seconds
  # after the program; waited for before xvfb-run ends its server, they end quietly instead of
  # printing "X connection to :99 broken". A server kept up for a whole run is not waited for.
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c \
    '"$@"; status=$?; [ -n "${QVB_WINE_PERSIST:-}" ] || wineserver -w || true; exit $status' wine-run \
    "$wine" "$program" "$@"
fi
exec "$wine" "$program" "$@"
