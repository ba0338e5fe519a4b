#!/usr/bin/env bash
# The Linux and the Windows qvbpack must write the same title from the same inputs when the
# stored paths and times are stated. Registered in both builds; each names the other build's
# program, and the test is skipped (status 77) while that one has not been built, or fails when
# QVB_REQUIRE_BOTH_BUILDS is set (scripts/test.sh sets it). The Windows program runs under Wine;
# the launcher is the Windows build's own, and the Windows qvbpack also serves as the runtime: a
# real Windows program. One item has a name with umlauts, which both must store as the same
# bytes of code page 1252. The same title branded (icon, version strings, box text) must come
# out the same from both too.
#
#   compare_builds.sh NATIVE_QVBPACK WINDOWS_QVBPACK WINE_RUN
set -euo pipefail
native=$(realpath -m "$1")
windows=$(realpath -m "$2")
wine_run=$(realpath -m "$3")
launcher=$(realpath -m "$(dirname "$windows")/../../src/app/qvb_installer.exe")
for program in "$native" "$windows" "$launcher"; do
  if [ ! -f "$program" ]; then
    if [ -n "${QVB_REQUIRE_BOTH_BUILDS:-}" ]; then
      echo "failed: $program has not been built, and both builds are required"
      exit 1
    fi
    echo "skipped: $program has not been built"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qvbpack-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p lib videos out
cp "$launcher" launcher.exe
cp "$windows" player.exe
printf 'Grüße\n' >grüße.txt
seq 1 40000 >content.dat
printf 'engine\n' >lib/engine.dll
printf '\377\330\377\340 a picture\n' >cover.jpg
printf 'read me\n' >readme.txt
cat >title.qvb <<'END'
launcher launcher.exe
time     2024-05-01T12:30:14
runtime  player.exe  as=C:\Title\player.exe
content  content.dat as="C:\Title\Demo Data\content.dat" time=2023-11-30T08:00:00
item     lib/engine.dll keep-path as=C:\Title\lib\engine.dll
item     grüße.txt as=C:\Title\grüße.txt
raw      cover.jpg as=C:\Title\cover.jpg
luggage  readme.txt at=C:\readme.txt as=C:\Title\readme.txt
luggage-folder videos at=C:\videos as=C:\Title\videos
END

# 220 keys with the letters of cp1252 beyond ASCII (Š Œ Ž Ÿ, À to ÿ), in mixed case: bytes from
# 0x80 up, which the systems' own comparisons fold and sort each in their own way, while the
# record lists' order must come out the same on both builds. Raw items and luggage files, so
# that both the entry list and a luggage list carry them.
letters=(ä Ä ö Ö ü Ü ß é É à À ø Ø å Å æ Æ ç Ç ñ Ñ ê ë ï î ô œ Œ š Š ž Ž ÿ Ÿ ð Ð þ Þ)
count=${#letters[@]}
keys=0
for ((i = 0; i < 220; i++)); do
  a=${letters[i % count]}
  b=${letters[(i * 7 + 3) % count]}
  case $((i % 4)) in
    0) stem="${a}${b}rger$i" ;;
    1) stem="${b}X${a}_$i" ;;
    2) stem="Str${a}${b}e$i" ;;
    *) stem="${a}${a}${b}$i" ;;
  esac
  if ((i % 5 == 4)); then
    echo "luggage  readme.txt at=C:\\beside\\$stem.txt as=C:\\Title\\$stem.txt" >>title.qvb
  else
    echo "raw      cover.jpg as=C:\\Title\\Bilder\\$stem.jpg" >>title.qvb
  fi
  keys=$((keys + 1))
done

# Wine names the host's root as drive Z:.
on_drive_z() { local p="Z:$1"; echo "${p//\//\\}"; }

"$native" build -q title.qvb -o out/native.exe
"$wine_run" "$windows" build -q "$(on_drive_z "$work/title.qvb")" -o "$(on_drive_z "$work/out/windows.exe")"
cmp out/native.exe out/windows.exe
# grüße in code page 1252: the name is stored as the launcher's ANSI calls will read it.
LC_ALL=C grep -q -a -F "$(printf 'C:\\Title\\gr\374\337e.txt')" out/native.exe
"$native" verify -q out/windows.exe

# The same title branded: icon, version strings (letters beyond Latin among them), language
# and box text, given as options to both.
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
cp "$fixtures/brand-icon.ico" icon.ico
brand=(--icon icon.ico --product-name "ゲーム Spiel" --company-name "Beispiel GmbH" --file-version 2.1.0.7
       --product-version "2.1 beta" --legal-copyright "© 2026" --language 0x0407 --box-text "Wird geladen …")
"$native" build -q title.qvb -o out/native-branded.exe "${brand[@]}"
"$wine_run" "$windows" build -q "$(on_drive_z "$work/title.qvb")" -o "$(on_drive_z "$work/out/windows-branded.exe")" \
  "${brand[@]/#icon.ico/$(on_drive_z "$work/icon.ico")}"
cmp out/native-branded.exe out/windows-branded.exe
"$native" verify -q out/windows-branded.exe
echo "both builds wrote the same $(stat -c %s out/native.exe) bytes, $keys of the keys with letters beyond ASCII"
