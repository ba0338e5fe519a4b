#!/usr/bin/env bash
# Runs the demo title end to end: installs what is missing, builds the Windows launcher and the
# demo runtime (MinGW) and qvbpack (host), packs a demo title (the demo runtime, a content file,
# a settings file, a few data files, a raw picture and a luggage file), starts it under Wine
# (inside Xvfb when there is no display; on a desktop its windows show), and tells what
# happened: the working folder, the files that appeared in it, the runtime's command line, the
# removal of the folder and the exit status.
#
#   scripts/demo.sh              the whole run
#   QVB_DEMO_SCREENSHOT=FILE scripts/demo.sh
#                                also packs a large title and keeps a picture of the screen
#                                taken while the progress dialog shows (needs Xvfb)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup >/dev/null

# The presets' own trees, so that the README's example finds qvbpack and the launcher where it
# names them right after this; only the programs the demo needs are built, and a tree that
# exists keeps its settings.
host_build=$root/build/native
win_build=$root/build/mingw
echo "== building qvbpack (host) and the launcher and demo runtime (Windows)"
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target qvbpack >/dev/null
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$(nproc)" --target qvb_installer qvb-demo-runtime >/dev/null

qvbpack=$host_build/tools/qvbpack/qvbpack
launcher=$win_build/src/app/qvb_installer.exe
runtime=$(find "$win_build/tools/demo-runtime" -maxdepth 1 -name '*.exe' | head -n 1)
[ -x "$qvbpack" ] && [ -f "$launcher" ] && [ -f "$runtime" ] || { echo "demo: build products missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qvb-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/source
mkdir -p "$src" "$work/title"
printf 'Demo title: content file\n' >"$src/demo.crt"
printf '[title]\nname=Demo\nlanguage=de\n' >"$src/demo.ini"
for i in 1 2 3; do head -c $((20000 * i)) /dev/urandom >"$src/scene$i.dat"; done
# A raw picture, a real JPEG: stored as it is and read in place by the runtime, never unpacked.
convert -size 64x48 gradient:navy-gold "$src/cover.jpg"
printf 'Read me: shipped beside the title.\n' >"$src/readme.txt"

title=$work/title/Demo.exe
echo "== packing $title"
"$qvbpack" build -q -o "$title" --launcher "$launcher" --runtime "$runtime" --content "$src/demo.crt" \
  --item "$src/demo.ini" --item "$src/scene1.dat" --item "$src/scene2.dat" --item "$src/scene3.dat" \
  --raw "$src/cover.jpg" --luggage "$src/readme.txt=C:\\readme.txt"
# Luggage travels beside the title, not in it.
cp "$src/readme.txt" "$work/title/"
"$qvbpack" list "$title" || true

export QVB_WINE_BUILD_DIR=$win_build
export WINEPREFIX=$win_build/wineprefix
report=$work/report.txt
export QVB_DEMO_REPORT="Z:${report//\//\\}"

# The title runs only in a prefix whose serial and printer ports are plain files (the wrapper
# names them in the prefix's HKLM\Software\Wine\Ports and checks them once its server runs):
# said here, before anything starts, and the demo stops when one reaches a real device.
cmake/wine-run.sh --check-ports

run_title() {
  echo "== starting the title under Wine"
  set +e
  cmake/wine-run.sh "$title"
  status=$?
  set -e
}

run_title

echo
if [ -f "$report" ]; then
  folder=$(sed -n 's/^current folder: //p' "$report")
  echo "working folder:        $folder"
  echo "runtime command line:  $(sed -n 's/^command line: //p' "$report")"
  echo "content file present:  $(sed -n 's/^content present: //p' "$report")"
  echo "files in the working folder while the runtime ran:"
  sed -n 's/^file: /    /p; s/^folder: /    (folder) /p' "$report"
  echo "what the runtime read of the title in place:"
  sed -n 's/^\(package open\|stored\|raw item\|luggage\|luggage folder\): /    \1: /p' "$report"
  host_folder=$(WINEPREFIX=$WINEPREFIX winepath -u "$folder" 2>/dev/null || true)
  if [ -n "$host_folder" ] && [ ! -e "$host_folder" ]; then
    echo "working folder removed: yes ($host_folder is gone)"
    removed=yes
  else
    echo "working folder removed: NO ($host_folder)"
    removed=no
  fi
else
  echo "the runtime wrote no report: it did not run"
  removed=no
fi
echo "launcher exit status:  $status"

if [ "$status" -eq 0 ] && [ "$removed" = yes ]; then
  echo "== demo: the title ran end to end"
else
  echo "== demo: FAILED" >&2
  exit 1
fi

if [ -n "${QVB_DEMO_SCREENSHOT:-}" ]; then
  # A title large enough that its extraction takes a while, so that the dialog can be seen.
  big=$work/big
  mkdir -p "$big"
  items=()
  for i in $(seq 1 40); do head -c 3000000 /dev/urandom >"$big/part$i.bin"; items+=(--item "$big/part$i.bin"); done
  "$qvbpack" build -q -o "$work/title/Big.exe" --launcher "$launcher" --runtime "$runtime" --content "$src/demo.crt" "${items[@]}"
  shot=$(realpath -m "$QVB_DEMO_SCREENSHOT")
  export QVB_DEMO_NO_WAIT=1
  # Xvfb has no window manager to draw title bars: Wine is asked to draw its windows' frames
  # and captions itself in this prefix, so that the picture shows the dialog as Windows would.
  WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 || true
  wineserver -w || true
  xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    cmake/wine-run.sh "$1" & pid=$!
    # Wine names the X window after the dialog: as soon as it exists, the picture is taken.
    for _ in $(seq 1 600); do
      if xwininfo -root -tree 2>/dev/null | grep -q "Daten werden geladen"; then
        sleep 0.7
        import -window root "$2"
        break
      fi
      sleep 0.1
    done
    wait $pid' _ "$work/title/Big.exe" "$shot"
  unset QVB_DEMO_NO_WAIT
  echo "== screenshot kept in $shot"
fi
