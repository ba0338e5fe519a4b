# Sourced by the scripts that need an X display of their own (cmake/wine-run.sh for a Windows
# program run without one, the cancel tests, scripts/test.sh for the Windows suite):
#
#   start_own_display    starts an Xvfb on a free display number and exports DISPLAY for it;
#                        fails (status 1, a word on stderr) when none comes up
#   stop_own_display     ends that Xvfb again
#
# The server picks the number itself (-displayfd) and says which once it takes clients.
# "xvfb-run -a" guesses a number from the lock files instead, and two runs that start together
# can guess the same one. Nor is -displayfd safe on its own: two servers that pick at the same
# moment can both end up with one number, and then one of them serves no client (seen: 4 and 5
# of 120 starts, 8 at a time, where a window manager found no display). So the numbers are
# picked one server at a time, under a lock that every user of this machine's /tmp/.X11-unix
# shares, which is why it lies in /tmp whatever TMPDIR says.

own_display_pid=

start_own_display() {
  local said lock=
  said=$(mktemp "${TMPDIR:-/tmp}/qvb-display.XXXXXX") || return 1
  # Without the lock (a file another user made, say) the start is only as safe as before. The
  # braces keep the silencing to the one open: on a bare exec it would last for the whole shell.
  if { exec {lock}>>/tmp/qvb-display.lock; } 2>/dev/null; then flock "$lock"; else lock=; fi
  # The server keeps no copy of the lock: it lives on long after the number is picked.
  (
    if [ -n "$lock" ]; then exec {lock}>&-; fi
    exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$said" </dev/null >/dev/null 2>&1
  ) &
  own_display_pid=$!
  local _
  for _ in $(seq 600); do
    [ -s "$said" ] && break
    kill -0 "$own_display_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -n "$lock" ]; then
    flock -u "$lock"
    exec {lock}>&-
  fi
  if [ ! -s "$said" ]; then
    rm -f "$said"
    stop_own_display
    echo "own-display.sh: Xvfb gave no display number" >&2
    return 1
  fi
  DISPLAY=":$(head -n 1 "$said")"
  export DISPLAY
  rm -f "$said"
}

stop_own_display() {
  [ -n "$own_display_pid" ] || return 0
  kill "$own_display_pid" 2>/dev/null || true
  wait "$own_display_pid" 2>/dev/null || true
  own_display_pid=
}
