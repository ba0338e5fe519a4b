#!/usr/bin/env bash
# The user's cancel of a start, from outside: the real launcher, a title packed by qvbpack
# around the probe runtime, the box seen and pressed through a real window manager (openbox)
# and xdotool on an X display of the test's own, both started and ended here by their process
# ids; on the host port a SIGINT to the launcher instead. One case per run:
#
#   cancel_test.sh CASE LAUNCHER QVBPACK PROBE_RUNTIME [WINE_RUN WINDOW_CLOSER]
#
#   tap-N          Escape tapped while the items unpack: no runtime, folder gone, status 3
#   close-N        the window manager's close (Alt+F4 in openbox) instead of the key
#   wm-close-N     WM_CLOSE posted to the box by a helper program
#   after-start-N  Escape and the close once the runtime has been started: the normal flow, 0
#   large-N        the tap while the workers are in the middle of large items, N of them
#   sigint-N       the host port: SIGINT to the launcher in the middle of a large item
#   extract        qvbpack extract interrupted by SIGINT in the middle of a large item
#
# N is the number of workers the launcher unpacks with (QVB_THREADS).
# Without WINE_RUN the programs are host programs (the native build).
set -euo pipefail

case_name=$1
launcher=$(realpath -m "$2")
qvbpack_program=$(realpath -m "$3")
probe=$(realpath -m "$4")
wine_run=${5:+$(realpath -m "$5")}
closer=${6:+$(realpath -m "$6")}

# To stderr: a helper whose output is captured (window=$(box_window)) fails with its reason
# shown, not swallowed into the variable.
fail() { echo "FAIL: $*" >&2; exit 1; }
now_ms() { date +%s%3N; }

if [ -n "$wine_run" ] && [ -z "${QVB_WINE_BUILD_DIR:-}" ]; then
  # Started by hand rather than by ctest: wine-run.sh would take the title, which lies outside
  # every build tree, into the user's own prefix and the helper programs into the build tree's,
  # and the window closer would look for the box in a prefix that has none. So every program of
  # the test runs in the prefix of the launcher's build tree, as under ctest.
  build_tree=$(dirname "$launcher")
  while [ "$build_tree" != / ] && [ ! -f "$build_tree/CMakeCache.txt" ]; do build_tree=$(dirname "$build_tree"); done
  [ -f "$build_tree/CMakeCache.txt" ] && export QVB_WINE_BUILD_DIR=$build_tree
fi
if [ -n "$wine_run" ]; then
  command -v Xvfb >/dev/null || fail "Xvfb is not installed (scripts/setup installs it)"
  # The prefix's own processes (its desktop among them) start on the suite's display, should
  # this be the first program of the run, not on the display that ends with this test.
  "$wine_run" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qvb-cancel.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir -p source tmp

if [ -n "$wine_run" ]; then
  # A display of the test's own, so that the window manager changes no other test's windows.
  # shellcheck source=../../cmake/own-display.sh
  source "$(dirname "$wine_run")/own-display.sh"
  start_own_display || fail "Xvfb did not start"
  pids+=("$own_display_pid")
  for tool in openbox xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
  done
  # A window manager of the test's own: focus goes to new windows, Alt+F4 closes.
  cat >rc.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
XML
  openbox --sm-disable --config-file "$work/rc.xml" >openbox.log 2>&1 &
  openbox_pid=$!
  pids+=("$openbox_pid")
  # Up once it has made its own check window.
  for _ in $(seq 100); do xdotool search --class openbox >/dev/null 2>&1 && break; sleep 0.1; done
  kill -0 "$openbox_pid" 2>/dev/null || { cat openbox.log; fail "openbox did not start"; }
  on_drive_z() { local p="Z:$1"; echo "${p//\//\\}"; }
  run_windows() { "$wine_run" "$@"; }
  temp_folder=$(on_drive_z "$work/tmp")
else
  on_drive_z() { echo "$1"; }
  run_windows() { "$@"; }
  temp_folder=$work/tmp
fi

# The title: the probe runtime, its content file, a small item and the large ones asked for,
# zeros, which pack small and take their time to unpack.
pack_title() {  # pack_title LARGE_COUNT LARGE_MIB
  local count=$1 mib=$2 items=() i
  printf 'content\n' >source/start.crt
  printf '[title]\n' >source/settings.ini
  items+=(--item "$(on_drive_z "$work/source/settings.ini")")
  for ((i = 1; i <= count; i++)); do
    head -c "$((mib * 1024 * 1024 + i))" /dev/zero >"source/large$i.bin"
    items+=(--item "$(on_drive_z "$work/source/large$i.bin")")
  done
  run_windows "$qvbpack_program" build -q --force -o "$(on_drive_z "$work/title.exe")" \
    --launcher "$(on_drive_z "$launcher")" --runtime "$(on_drive_z "$probe")" \
    --content "$(on_drive_z "$work/source/start.crt")" "${items[@]}" >pack.log 2>&1 ||
    { cat pack.log; fail "qvbpack build failed"; }
  chmod +x title.exe
  rm -f source/large*.bin
}

# Starts the title in the background with the temporary folder tmp/ (on Windows through the
# command interpreter, as Wine takes TEMP from the prefix's registry, not from the host).
start_title() {
  rm -f report.txt
  export QVB_PROBE_REPORT
  QVB_PROBE_REPORT=$(on_drive_z "$work/report.txt")
  if [ -n "$wine_run" ]; then
    "$wine_run" cmd /c "set TEMP=$temp_folder&& set TMP=$temp_folder&& $(on_drive_z "$work/title.exe")" &
  else
    TMPDIR=$work/tmp "$work/title.exe" &
  fi
  title_pid=$!
  pids+=("$title_pid")
}

work_folder() { ls -d tmp/qvbrun_* 2>/dev/null | head -1; }

# Waits until a file of the working folder has some bytes but not all: a worker is in the
# middle of it.
await_partial() {  # await_partial FULL_BYTES
  local full=$1 f size
  for _ in $(seq 3000); do
    for f in tmp/qvbrun_*/large*.bin; do
      [ -f "$f" ] || continue
      size=$(stat -c %s "$f" 2>/dev/null || echo 0)
      if [ "$size" -gt 0 ] && [ "$size" -lt "$full" ]; then echo "$f"; return 0; fi
    done
    kill -0 "$title_pid" 2>/dev/null || fail "the launcher ended before any large item was half-written"
    sleep 0.01
  done
  fail "no large item was ever seen half-written"
}

box_window() {
  local w
  for _ in $(seq 600); do
    w=$(xdotool search --onlyvisible --name "Daten werden geladen" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$title_pid" 2>/dev/null || fail "the launcher ended before its box showed"
    sleep 0.05
  done
  fail "the box never showed"
}

# The launcher's end after the cancel at cancelled_at: status 3, no runtime, its working folder
# gone and nothing else in the temporary folder. How long the folder took to go (the last thing
# the launcher does; the end of the process itself, seen through Wine and its wrapper, comes
# later) is printed as a figure, not held to a bound: on a loaded machine any bound is a coin
# toss, and a cancel that did not stop the work shows as a runtime started or a status 0.
expect_cancelled() {
  local status=0 gone=0 ended
  for _ in $(seq 1000); do
    [ -z "$(work_folder)" ] && { gone=$(now_ms); break; }
    sleep 0.01
  done
  wait "$title_pid" || status=$?
  ended=$(now_ms)
  [ "$gone" -ne 0 ] || gone=$(now_ms)
  echo "the working folder went $((gone - cancelled_at)) ms after the cancel; the launcher's end was seen" \
    "$((ended - cancelled_at)) ms after it, with status $status"
  [ "$status" -eq 3 ] || fail "exit status $status, not 3"
  [ ! -e report.txt ] || { cat report.txt; fail "a runtime was started"; }
  [ -z "$(ls -A tmp)" ] || { ls -la tmp tmp/*; fail "left in the temporary folder: $(ls tmp)"; }
  [ -z "$(work_folder)" ] || fail "the working folder is still there after the launcher's end"
}

# Activates the box and waits until the keyboard's focus is on it. The window manager's
# activation is done once it has named the box the active window; the box takes the focus only
# when Wine has answered the manager's request for it, later on a busy machine, and a key sent
# in between goes to whichever window had the focus before (seen: the cancel never arrived and
# the runtime started).
focus_box() {  # focus_box WINDOW
  local focused=
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
  for _ in $(seq 200); do
    focused=$(xdotool getwindowfocus 2>/dev/null || true)
    [ "$focused" = "$1" ] && return 0
    sleep 0.05
  done
  echo "the keyboard's focus stayed on window $focused, not on the box $1; the key goes there"
}

tap_escape() {  # tap_escape WINDOW
  focus_box "$1"
  cancelled_at=$(now_ms)
  xdotool key --clearmodifiers Escape
}

workers=1
case "$case_name" in *-[0-9]*) workers=${case_name##*-}; case_name=${case_name%-*} ;; esac
export QVB_THREADS=$workers

case "$case_name" in
  tap | close | wm-close)
    # Three items of 1 GiB: seconds of unpacking, of which the cancel takes the first.
    pack_title 3 1024
    start_title
    if [ "$case_name" = wm-close ]; then
      run_windows "$closer" "Daten werden geladen..." "$(on_drive_z "$work/title.exe")" "$(on_drive_z "$work/go")" \
        >closer.log 2>&1 &
      closer_pid=$!
      pids+=("$closer_pid")
    fi
    window=$(box_window)
    await_partial $((1024 * 1024 * 1024)) >/dev/null
    case "$case_name" in
      tap) tap_escape "$window" ;;
      close)
        focus_box "$window"
        cancelled_at=$(now_ms)
        xdotool key --clearmodifiers alt+F4
        ;;
      wm-close)
        cancelled_at=$(now_ms)
        : >go
        wait "$closer_pid" || { cat closer.log; fail "the helper posted no WM_CLOSE"; }
        ;;
    esac
    expect_cancelled
    ;;
  large)
    pack_title "$workers" 512
    start_title
    window=$(box_window)
    partial=$(await_partial $((512 * 1024 * 1024)))
    echo "cancelled while $partial was $(stat -c %s "$partial" 2>/dev/null || echo gone) bytes"
    tap_escape "$window"
    expect_cancelled
    ;;
  after-start)
    export QVB_PROBE_PLAN="idle,sleep:1500,arm"
    pack_title 0 0
    start_title
    for _ in $(seq 600); do [ -n "$(work_folder)" ] && break; sleep 0.05; done
    # The runtime is started once the box has gone: then the keys reach no box of the launcher.
    for _ in $(seq 600); do
      xdotool search --onlyvisible --name "Daten werden geladen" >/dev/null 2>&1 || break
      sleep 0.05
    done
    sleep 0.5
    xdotool key --clearmodifiers Escape
    xdotool key --clearmodifiers alt+F4
    status=0
    wait "$title_pid" || status=$?
    [ "$status" -eq 0 ] || fail "exit status $status after a key once the runtime ran, not 0"
    grep -q "^finished: ok" report.txt || { cat report.txt; fail "the runtime did not run its plan"; }
    [ -z "$(ls -A tmp)" ] || fail "left in the temporary folder: $(ls tmp)"
    ;;
  sigint)
    pack_title 3 1024
    start_title
    await_partial $((1024 * 1024 * 1024)) >/dev/null
    cancelled_at=$(now_ms)
    kill -INT "$title_pid"
    expect_cancelled
    ;;
  extract)
    pack_title 2 1024
    mkdir out
    printf 'was here before\n' >out/settings.ini
    "$qvbpack_program" extract -q title.exe -C out >extract.log 2>&1 &
    extract_pid=$!
    pids+=("$extract_pid")
    for _ in $(seq 3000); do
      size=$(stat -c %s out/large1.bin 2>/dev/null || echo 0)
      [ "$size" -gt 0 ] && [ "$size" -lt $((1024 * 1024 * 1024 + 1)) ] && break
      sleep 0.01
    done
    kill -INT "$extract_pid"
    status=0
    wait "$extract_pid" || status=$?
    # A shell reports a process ended by SIGINT as 128 + 2.
    [ "$status" -eq 130 ] || { cat extract.log; fail "qvbpack extract ended with $status, not 130"; }
    [ "$(cat out/settings.ini)" = "was here before" ] || fail "a file that was there before was changed"
    # What came out before the interruption is whole; the item being written left nothing.
    for i in 1 2; do
      [ ! -e "out/large$i.bin" ] || [ "$(stat -c %s "out/large$i.bin")" -eq $((1024 * 1024 * 1024 + i)) ] ||
        fail "partial file out/large$i.bin left"
    done
    [ ! -e out/large1.bin ] || [ ! -e out/large2.bin ] || fail "nothing was interrupted"
    grep -q "interrupted" extract.log || { cat extract.log; fail "qvbpack did not say it was interrupted"; }
    ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok: $case_name"
