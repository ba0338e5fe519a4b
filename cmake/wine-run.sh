#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in a private prefix of this build tree (or,
# for a program outside every build tree, in the user's prefix below ~/.cache/qvb/).
#
# A fresh prefix needs a long first start that prints noise (and used to make ctest's test
# discovery time out), so the prefix is made here, once, under a lock that keeps parallel ctest
# jobs from racing, before the program itself runs. Mono and Gecko are declined so that no
# installer dialog appears; without a display, the program gets an X display of its own for its
# run (cmake/own-display.sh).
set -euo pipefail

program=$1
shift

build_dir=${QVB_WINE_BUILD_DIR:-}
# "wine-run.sh --check-ports" only sets the prefix up and checks its ports (scripts/demo.sh).
if [ -z "$build_dir" ] && [ "$program" != --check-ports ]; then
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
# The prefix by its real path: the ports key written into it names files below it, and a path
# through a link (a cache folder linked to a build tree, as the install test makes one) would
# leave the key naming files that vanish with the link.
WINEPREFIX=$(realpath -m "$WINEPREFIX")
export WINEDEBUG=-all
# QVB_WINEDLLOVERRIDES adds overrides of a test's own (for DLLs planted beside a program).
export WINEDLLOVERRIDES="mscoree,mshtml=${QVB_WINEDLLOVERRIDES:+;$QVB_WINEDLLOVERRIDES}"
export WINEARCH=win64

wine=$(command -v wine)

# Serial and printer ports of the prefix are plain files of its own, so that no program under
# test (an archive member named COM1, say) can ever reach a real device of this machine. A
# symbolic link in dosdevices does not last: each new server's mount manager points com1 at
# /dev/ttyS0 again. What it honours is the registry key HKLM\Software\Wine\Ports: a port named
# there is linked to the file given, and the real ports move on to numbers past the ones named
# (COM10 and up, which no plain file name reaches).
ports="com1 com2 com3 com4 com5 com6 com7 com8 com9 lpt1 lpt2 lpt3 lpt4 lpt5 lpt6 lpt7 lpt8 lpt9"
devices=$WINEPREFIX/plain-devices

write_port_key() {
  local reg=$WINEPREFIX/plain-devices.reg port
  mkdir -p "$devices"
  {
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
    for port in $ports; do
      : >>"$devices/$port"
      printf '"%s"="%s"\n' "${port^^}" "$devices/$port"
    done
  } >"$reg"
  "$wine" regedit /S "$reg" </dev/null >/dev/null 2>&1 9>&-
}

# Fails (status 125, which no test program of ours gives) when a port of the prefix leads to a
# character or block device. A port without a link cannot be opened at all, which is as safe.
check_ports() {
  local port target
  for port in $ports; do
    target=$(readlink -f "$WINEPREFIX/dosdevices/$port" 2>/dev/null) || continue
    if [ -c "$target" ] || [ -b "$target" ]; then
      echo "wine-run.sh: $WINEPREFIX/dosdevices/$port reaches the device $target; refusing to run" \
        "$program (the prefix's HKLM\\Software\\Wine\\Ports should name $devices/$port)" >&2
      exit 125
    fi
  done
}

if [ ! -f "$WINEPREFIX/.qvb-ready" ] || [ ! -f "$WINEPREFIX/.qvb-ports" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.qvb-ready" ]; then
    # Without wine32, wineboot cannot open syswow64's rundll32.exe: harmless for 64-bit programs.
    "$wine" wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$WINEPREFIX/.qvb-ready"
  fi
  if [ ! -f "$WINEPREFIX/.qvb-ports" ]; then
    # A prefix made before the key was written gets it now. The mount manager reads the key
    # when the prefix's services start, so the server that wrote it is ended: the next one
    # links the ports as the key says, which check_ports then sees. Ended, not waited for: a
    # persistent server left by an earlier run would never end on its own; every other program
    # of this prefix waits for this lock.
    write_port_key
    wineserver -k </dev/null >/dev/null 2>&1 || true
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
    wineserver -w || true
    check_ports
    touch "$WINEPREFIX/.qvb-ports"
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
    # The server's mount manager has made the prefix's port links by now.
    check_ports
    rm -f "$WINEPREFIX"/.qvb-server-*
    touch "$WINEPREFIX/.qvb-server-$QVB_WINE_PERSIST"
  fi
  flock -u 9
  exec 9>&-
fi

# Checked before every program: the key lives in the prefix, but a prefix replaced or edited
# behind the script's back would otherwise go unnoticed.
check_ports
if [ "$program" = --check-ports ]; then
  echo "wine-run.sh: the serial and printer ports of $WINEPREFIX are plain files in $devices"
  exit 0
fi

# Without a display, the program gets one of its own for its run (cmake/own-display.sh).
own_display=
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  # shellcheck source=own-display.sh
  source "$(dirname "${BASH_SOURCE[0]}")/own-display.sh"
  own_display=1
fi

# A Windows program that ends before writing anything, or with an error of Wine's own, leaves
# the reader of a test's output with nothing to go on. Its output passes through unchanged;
# when it wrote none, or Wine complained, the status Wine gave and Wine's stderr are added to
# the test's output, with the time the run took.
# The record's name holds this script's process id: a run killed outright (a test's timeout, a
# sweep that ends a launcher once its runtime has reported) cannot remove its record, so each
# run removes the records of runs whose process is gone. QVB_WINE_RUN_RECORDS puts them in a
# folder of the caller's; TMPDIR is not for that, as this Wine keeps its server's socket below
# TMPDIR and a program with another TMPDIR would not find the prefix's server.
records=${QVB_WINE_RUN_RECORDS:-${TMPDIR:-/tmp}}
for stale in "$records"/qvb-wine-run.[0-9]*.*; do
  [ -d "$stale" ] || continue
  pid=${stale#"$records"/qvb-wine-run.}
  pid=${pid%%.*}
  kill -0 "$pid" 2>/dev/null || [ -e "/proc/$pid" ] || rm -rf "$stale"
done
record=$(mktemp -d "$records/qvb-wine-run.$$.XXXXXX")
trap 'rm -rf "$record"; [ -z "$own_display" ] || stop_own_display' EXIT
if [ -n "$own_display" ]; then
  start_own_display || { echo "wine-run.sh: no display for $program" >&2; exit 1; }
fi
# The program writes into files of the record, which are passed on when it has ended. Not
# through pipes: a process the program starts inherits them, Wine's desktop too when this
# program is the one that brings it up, and such a process can outlive the program by minutes;
# whoever reads a pipe waits for its last writer, and the run would seem to hang.
started=$(date +%s%N)
set +e
"$wine" "$program" "$@" >"$record/stdout" 2>"$record/stderr"
status=$?
set -e
ended=$(date +%s%N)
if [ -n "$own_display" ]; then
  # The prefix's own processes (the desktop) stay connected to the display for a few seconds
  # after the program; waited for before the display ends, they end quietly instead of
  # printing "X connection to :1 broken". A server kept up for a whole run is not waited for.
  [ -n "${QVB_WINE_PERSIST:-}" ] || wineserver -w || true
  stop_own_display
fi
cat "$record/stdout"
cat "$record/stderr" >&2
wine_error=
if grep -qE '^(wine: |wine client error|err:|[0-9a-f]{4}:err:)|Connection reset by peer' "$record/stderr" 2>/dev/null; then
  wine_error=1
fi
if [ -n "$wine_error" ] || { [ "$status" -ne 0 ] && [ ! -s "$record/stdout" ]; }; then
  {
    printf 'wine-run.sh: %s ended with status %d after %d ms' "$program" "$status" \
      $(((ended - started) / 1000000))
    if [ -s "$record/stdout" ]; then echo; else echo ", with no output of its own"; fi
    if [ -s "$record/stderr" ]; then
      echo "wine-run.sh: Wine's stderr was:"
      sed 's/^/    /' "$record/stderr"
    else
      echo "wine-run.sh: Wine wrote nothing on stderr"
    fi
    # Without its preloader, Wine's loader leaves the placing of its first memory to chance:
    # now and then the heap lies on the page Wine must map at 0x7ffe0000, and Wine ends
    # within milliseconds, status 1, without a word.
    if [ "$status" -eq 1 ] && [ ! -s "$record/stdout" ] && [ ! -e /usr/lib/wine/wine64-preloader ] &&
       ! command -v wine64-preloader >/dev/null; then
      echo "wine-run.sh: this Wine has no wine64-preloader, and a start without it can fail so; scripts/setup installs it"
    fi
  } >&2
fi
check_ports
exit "$status"
