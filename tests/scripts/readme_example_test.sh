#!/usr/bin/env bash
# The README's "Pack a title" example and then its "Brand a title" one, verbatim, as a user pastes it into a shell at the
# checkout's root after the native and mingw builds: it must build, list and verify the title.
# It runs in a scratch folder whose build/ is the checkout's, so that the checkout stays clean.
set -euo pipefail
source=$(cd "$1" && pwd)

for program in build/native/tools/qvbpack/qvbpack build/mingw/src/app/qvb_installer.exe \
               build/mingw/tools/demo-runtime/qvb-demo-runtime.exe; do
  if [ ! -f "$source/$program" ]; then
    if [ -n "${QVB_REQUIRE_BOTH_BUILDS:-}" ]; then
      echo "FAILED: $program is not built, though both builds are required" >&2
      exit 1
    fi
    echo "skipped: $program is not built (the example needs the native and the mingw build)"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qvb-readme-example.XXXXXX")
trap 'rm -rf "$work"' EXIT
ln -s "$source/build" "$work/build"
# The first fenced block after the line that introduces the example.
awk '/^A complete example/ { found = 1 } found && /^```$/ { if (++fences == 2) exit; next } found && fences == 1' \
  "$source/README.md" >"$work/example.sh"
[ -s "$work/example.sh" ] || { echo "FAILED: no example found in README.md" >&2; exit 1; }

(cd "$work" && bash -e example.sh) >"$work/output.txt" 2>&1 || { cat "$work/output.txt"; echo "FAILED: the example" >&2; exit 1; }
[ -f "$work/dist/Demo.exe" ] || { echo "FAILED: the example wrote no dist/Demo.exe" >&2; exit 1; }
grep -q '^dist/Demo.exe: sound$' "$work/output.txt" || { cat "$work/output.txt"; echo "FAILED: the title is not sound" >&2; exit 1; }
grep -q 'C:\\Demo\\player.exe' "$work/output.txt" || { cat "$work/output.txt"; echo "FAILED: the listing lacks player.exe" >&2; exit 1; }
[ -f "$work/dist/readme.txt" ] || { echo "FAILED: the luggage was not copied beside the title" >&2; exit 1; }

# The branded title of "Brand a title", after the first example, in the same folder.
awk '/^A branded title, after the example above/ { found = 1 } found && /^```$/ { if (++fences == 2) exit; next } found && fences == 1' \
  "$source/README.md" >"$work/branded.sh"
[ -s "$work/branded.sh" ] || { echo "FAILED: no branding example found in README.md" >&2; exit 1; }
(cd "$work" && bash -e branded.sh) >"$work/branded.txt" 2>&1 || { cat "$work/branded.txt"; echo "FAILED: the branding example" >&2; exit 1; }
for line in 'dist/MeinSpiel.exe: sound' '  icon: 1 image, 32x32 4-bit' '    ProductName: "Mein Spiel"' \
            '    CompanyName: "Beispiel GmbH"' '  version: file 2.1.0.7, product 0.1.0.0, language 0x0409, code page 1200' \
            '  box text: "Loading..."'; do
  grep -qxF "$line" "$work/branded.txt" || { cat "$work/branded.txt"; echo "FAILED: the branded title's verify lacks: $line" >&2; exit 1; }
done
echo "ok: the README's examples built, listed and verified dist/Demo.exe and dist/MeinSpiel.exe"
