#!/usr/bin/env bash
# Titles as they are handed to users, under Wine: signed with osslsigncode and a throw-away
# certificate made by openssl (a branded one too), checked by osslsigncode and qvbpack, unpacked,
# and started end to end with the demo runtime; started from a folder where DLLs of system names were planted; and
# a runtime that loads its own DLL from the working folder. One case per run:
#
#   signed_title_test.sh CASE LAUNCHER QVBPACK DEMO_RUNTIME DLL_RUNTIME DLL_FOLDER WINE_RUN FIXTURES
#
# DLL_FOLDER holds the marker DLLs (version.dll, uxtheme.dll, qvb-runtime-helper.dll), which
# leave <name>.loaded in $QVB_MARKER_FOLDER when a process maps them. FIXTURES is tests/fixtures.
set -euo pipefail

case_name=$1
launcher=$(realpath -m "$2")
qvbpack=$(realpath -m "$3")
demo_runtime=$(realpath -m "$4")
dll_runtime=$(realpath -m "$5")
dll_folder=$(realpath -m "$6")
wine_run=$(realpath -m "$7")
fixtures=$(realpath -m "$8")

for tool in osslsigncode openssl python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qvb-signed.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*"; exit 1; }
# Wine names the host's root as drive Z:.
on_drive_z() { local p="Z:$1"; echo "${p//\//\\}"; }
qvbpack() { "$wine_run" "$qvbpack" "$@"; }
# The title's length and the 4 bytes at an offset, read without any of our code.
file_size() { stat -c %s "$1"; }

make_certificate() {
  [ -f cert.pem ] && return
  openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
    -subj "/CN=qvb throw-away test signer" >/dev/null 2>&1 || fail "openssl could not make a certificate"
}

sign() {  # sign IN OUT [more osslsigncode options]
  local in=$1 out=$2
  shift 2
  make_certificate
  osslsigncode sign -certs cert.pem -key key.pem -n "qvb test title" "$@" -in "$in" -out "$out" >osslsigncode.log 2>&1 ||
    { cat osslsigncode.log; fail "osslsigncode could not sign $in"; }
}

# osslsigncode's own check: the signature chain up to the throw-away certificate, the digest,
# and no complaint about the checksum. Prints how many signatures it verified.
osslsigncode_accepts() {
  local title=$1 log
  log=$(osslsigncode verify -CAfile cert.pem "$title" 2>&1) || { echo "$log"; fail "osslsigncode verify refused $title"; }
  if grep -qi "invalid PE checksum" <<<"$log"; then echo "$log"; fail "osslsigncode: invalid PE checksum in $title"; fi
  grep -q "Signature verification: ok" <<<"$log" || { echo "$log"; fail "osslsigncode did not verify $title"; }
  sed -n 's/^Number of verified signatures: //p' <<<"$log"
}

qvbpack_says_sound_and_signed() {
  local title=$1 out
  out=$(qvbpack verify "$(on_drive_z "$work/$title")" 2>&1) || { echo "$out"; fail "qvbpack verify refused $title"; }
  grep -q ": sound" <<<"$out" || { echo "$out"; fail "qvbpack verify did not call $title sound"; }
  grep -q "checksum: valid" <<<"$out" || { echo "$out"; fail "qvbpack verify: checksum of $title not valid"; }
  grep -q "signature: present.*it covers the package" <<<"$out" || { echo "$out"; fail "qvbpack verify: $title not reported signed"; }
}

# The demo title: the demo runtime, its content file and two more items.
write_sources() {
  mkdir -p source
  printf 'content of the signed title\n' >source/start.crt
  printf '[title]\nname=signed\n' >source/settings.ini
  head -c 30000 /dev/zero | tr '\0' 'd' >source/data.dat
}

# Options of the publisher's branding for pack_demo_title; none unless a case sets them.
brand_args=()

pack_demo_title() {  # pack_demo_title OUT [extra content bytes]
  write_sources
  printf '%*s' "${2:-0}" '' >>source/data.dat
  qvbpack build -q -o "$(on_drive_z "$work/$1")" --launcher "$(on_drive_z "$launcher")" \
    --runtime "$(on_drive_z "$demo_runtime")" --content "$(on_drive_z "$work/source/start.crt")" \
    --item "$(on_drive_z "$work/source/settings.ini")" --item "$(on_drive_z "$work/source/data.dat")" \
    ${brand_args[@]+"${brand_args[@]}"} || fail "qvbpack build failed"
  [ $(($(file_size "$1") % 8)) -eq 0 ] || fail "$1 is $(file_size "$1") bytes, no multiple of 8"
}

extracts_whole() {  # extracts_whole TITLE
  rm -rf out && mkdir out
  qvbpack extract -q "$(on_drive_z "$work/$1")" -C "$(on_drive_z "$work/out")" || fail "qvbpack extract failed on $1"
  for f in start.crt settings.ini data.dat; do cmp -s "source/$f" "out/$f" || fail "$f did not come out of $1 whole"; done
  cmp -s "$demo_runtime" out/qvb-demo-runtime.exe || fail "the runtime did not come out of $1 whole"
}

# Starts the title as a user would and checks what the demo runtime saw.
runs_end_to_end() {  # runs_end_to_end TITLE
  rm -f report.txt
  local status=0
  QVB_DEMO_NO_WAIT=1 QVB_DEMO_REPORT="$(on_drive_z "$work/report.txt")" "$wine_run" "$work/$1" || status=$?
  [ "$status" -eq 0 ] || fail "$1 exited with status $status"
  [ -f report.txt ] || fail "the runtime of $1 wrote no report"
  grep -q "^request: ok" report.txt || { cat report.txt; fail "the runtime of $1 got no launcher command line"; }
  grep -q "^content present: yes" report.txt || { cat report.txt; fail "the content of $1 was not unpacked"; }
  grep -q "^package open: yes" report.txt || { cat report.txt; fail "the runtime could not read $1 in place"; }
  local folder
  folder=$(sed -n 's/^current folder: //p' report.txt | tr -d '\r')
  case "$folder" in *qvbrun_*) ;; *) fail "the runtime of $1 ran in $folder, not in a working folder" ;; esac
}

# The title as written before titles were aligned: the zero bytes between the last item record
# and the directory taken out again, the trailer pointing at the directory's new place. Such a
# title gets padding from the signing tool. Prints how many bytes were taken out. The directory
# is walked by its documented layout, and must end right where the trailer begins.
strip_alignment() {  # strip_alignment IN OUT
  python3 - "$1" "$2" <<'END'
import struct, sys
data = open(sys.argv[1], 'rb').read()
directory = struct.unpack_from('<I', data, len(data) - 4)[0]
assert struct.unpack_from('<I', data, directory)[0] == 666999
at = directory + 5
for _ in range(2):
    at += 2 + struct.unpack_from('<H', data, at)[0]
names = struct.unpack_from('<I', data, at)[0]
at += 4
for _ in range(names):
    at += 2 + struct.unpack_from('<H', data, at)[0]
entries = struct.unpack_from('<I', data, at)[0]
records_end = 0
for i in range(entries):
    offset, length = struct.unpack_from('<II', data, at + 4 + 549 * i + 520)
    records_end = max(records_end, offset + 4 + length)
for size in (549, 520, 520):
    at += 4 + size * struct.unpack_from('<I', data, at)[0]
trailer = len(data) - 4
assert at == trailer, f"the directory ends {trailer - at} bytes before the trailer"
assert records_end <= directory and all(b == 0 for b in data[records_end:directory])
open(sys.argv[2], 'wb').write(data[:records_end] + data[directory:trailer] + struct.pack('<I', records_end))
print(directory - records_end)
END
}

case "$case_name" in
signed)
  pack_demo_title title.exe
  # Unsigned, the title already carries its own valid checksum.
  log=$(osslsigncode verify title.exe 2>&1 || true)
  grep -qi "invalid PE checksum" <<<"$log" && { echo "$log"; fail "osslsigncode: invalid PE checksum in the unsigned title"; }
  grep -q "PE checksum" <<<"$log" || { echo "$log"; fail "osslsigncode reported no checksum"; }
  sign title.exe signed.exe
  [ "$(osslsigncode_accepts signed.exe)" = 1 ] || fail "osslsigncode verified other than one signature"
  qvbpack_says_sound_and_signed signed.exe
  # Signing added no padding: the title's bytes are all there, unchanged but for the checksum and
  # the security directory in the headers, and the table starts right behind them.
  python3 -c "
import sys
a = open('title.exe', 'rb').read(); b = open('signed.exe', 'rb').read()
changed = [i for i in range(len(a)) if a[i] != b[i]]
sys.exit(0 if changed and max(changed) < 0x200 else 1)" || fail "signing changed the title's bytes beyond its headers"
  extracts_whole signed.exe
  runs_end_to_end signed.exe
  ;;
branded)
  # Branding goes into the launcher's image before the package follows it, so a signature made
  # afterwards covers both, and the branded title runs like any other.
  brand_args=(--icon "$(on_drive_z "$fixtures/brand-icon.ico")" --product-name "Mein Spiel"
              --company-name "Beispiel GmbH" --file-version 2.1.0.7 --box-text "Loading...")
  pack_demo_title title.exe
  sign title.exe signed.exe
  [ "$(osslsigncode_accepts signed.exe)" = 1 ] || fail "osslsigncode verified other than one signature"
  qvbpack_says_sound_and_signed signed.exe
  out=$(qvbpack verify "$(on_drive_z "$work/signed.exe")" | tr -d '\r')
  for line in 'ProductName: "Mein Spiel"' 'CompanyName: "Beispiel GmbH"' 'FileVersion: "2.1.0.7"' \
              'box text: "Loading..."' 'icon: 4 images'; do
    grep -qF "$line" <<<"$out" || { echo "$out"; fail "qvbpack verify does not report $line"; }
  done
  extracts_whole signed.exe
  runs_end_to_end signed.exe
  ;;
twice)
  pack_demo_title title.exe
  sign title.exe once.exe
  sign once.exe twice.exe -nest
  [ "$(osslsigncode_accepts twice.exe)" = 2 ] || fail "osslsigncode did not verify two signatures"
  qvbpack_says_sound_and_signed twice.exe
  extracts_whole twice.exe
  runs_end_to_end twice.exe
  ;;
padded)
  # A title whose length is no multiple of 8: as written before titles were aligned.
  extra=0
  pack_demo_title title.exe
  while [ "$(strip_alignment title.exe unaligned.exe)" -eq 0 ]; do
    extra=$((extra + 1))
    [ $extra -lt 8 ] || fail "no title with alignment padding could be made"
    pack_demo_title title.exe $extra
  done
  [ $(($(file_size unaligned.exe) % 8)) -ne 0 ] || fail "the unaligned title is aligned"
  qvbpack verify -q "$(on_drive_z "$work/unaligned.exe")" || fail "the unaligned title is not sound"
  sign unaligned.exe signed.exe
  padding=$(python3 -c "
import struct
d=open('signed.exe','rb').read()
pe=struct.unpack_from('<I',d,0x3C)[0]
opt=pe+24
magic=struct.unpack_from('<H',d,opt)[0]
at=opt+(144 if magic==0x20B else 128)
print(struct.unpack_from('<I',d,at)[0]-$(file_size unaligned.exe))")
  [ "$padding" -gt 0 ] || fail "osslsigncode put no padding before the table"
  [ "$(osslsigncode_accepts signed.exe)" = 1 ] || fail "osslsigncode verified other than one signature"
  qvbpack_says_sound_and_signed signed.exe
  extracts_whole signed.exe
  runs_end_to_end signed.exe
  # The title kept from before the alignment (6905 bytes) signs with 7 bytes of padding and reads
  # the same.
  cp "$fixtures/old-title.exe" old.exe
  sign old.exe old-signed.exe
  qvbpack_says_sound_and_signed old-signed.exe
  mkdir -p old-out
  qvbpack extract -q --all "$(on_drive_z "$work/old-signed.exe")" -C "$(on_drive_z "$work/old-out")" ||
    fail "qvbpack extract failed on the signed old title"
  [ "$(cat old-out/start.dat)" = "the content of the old title" ] || fail "start.dat of the signed old title"
  [ "$(cat old-out/old.ini)" = "$(printf '[title]\nname=Old')" ] || fail "old.ini of the signed old title"
  ;;
cut)
  pack_demo_title title.exe
  sign title.exe signed.exe
  head -c $(($(file_size signed.exe) - 1)) signed.exe >cut.exe
  status=0
  out=$(qvbpack verify "$(on_drive_z "$work/cut.exe")" 2>&1) || status=$?
  [ "$status" -eq 1 ] || { echo "$out"; fail "qvbpack verify gave status $status for the cut title"; }
  grep -q "security directory" <<<"$out" || { echo "$out"; fail "qvbpack verify did not name the security directory"; }
  mkdir -p out
  status=0
  qvbpack extract -q "$(on_drive_z "$work/cut.exe")" -C "$(on_drive_z "$work/out")" 2>/dev/null || status=$?
  [ "$status" -eq 1 ] || fail "qvbpack extract gave status $status for the cut title"
  [ -z "$(ls out)" ] || fail "qvbpack extract unpacked something from the cut title"
  # The launcher finds no package it may read, starts nothing and ends at once with status 1.
  status=0
  QVB_DEMO_NO_WAIT=1 QVB_DEMO_REPORT="$(on_drive_z "$work/report.txt")" "$wine_run" "$work/cut.exe" || status=$?
  [ "$status" -eq 1 ] || fail "the cut title exited with status $status"
  [ ! -f report.txt ] || fail "the cut title started its runtime"
  ;;
old)
  # A title written before titles were aligned and carried their own checksum reads exactly as
  # it did then: the listing its qvbpack printed, every item, and a sound verify.
  cp "$fixtures/old-title.exe" old.exe
  qvbpack list "$(on_drive_z "$work/old.exe")" --placed-at 'C:\Games\old-title.exe' | tr -d '\r' >list.txt
  diff -u "$fixtures/old-title.list.txt" list.txt || fail "the old title lists differently"
  out=$(qvbpack verify "$(on_drive_z "$work/old.exe")" | tr -d '\r') || fail "the old title is not sound"
  # The file still holds the bare launcher's 0x00005559. Its checksum is 0x00008954 as the
  # system's MapFileAndCheckSumA computes it (measured under Wine); osslsigncode says 0x00008953,
  # for it leaves out the last byte of a file of odd length and counts the length without it.
  grep -q "checksum: invalid (stored 0x00005559, the file's is 0x00008954)" <<<"$out" || { echo "$out"; fail "checksum report"; }
  grep -q "signature: none" <<<"$out" || { echo "$out"; fail "signature report"; }
  mkdir -p out
  qvbpack extract -q --all "$(on_drive_z "$work/old.exe")" -C "$(on_drive_z "$work/out")" || fail "qvbpack extract"
  [ "$(cat out/player.exe)" = "MZ a runtime stand-in" ] || fail "player.exe"
  [ "$(cat out/start.dat)" = "the content of the old title" ] || fail "start.dat"
  [ "$(cat out/old.ini)" = "$(printf '[title]\nname=Old')" ] || fail "old.ini"
  [ "$(od -An -tx1 out/C_/Old/art/cover.jpg | tr -d ' \n')" = "ffd8ffe02070696374757265ffd9" ] || fail "cover.jpg"
  ;;
planted)
  # A Downloads folder with DLLs of system names beside the title, which Wine is told to prefer
  # to its own: the launcher must load neither, and still work.
  pack_demo_title Downloads.exe
  mkdir -p downloads markers
  mv Downloads.exe downloads/title.exe
  cp "$dll_folder/version.dll" "$dll_folder/uxtheme.dll" downloads/
  rm -f report.txt
  status=0
  QVB_MARKER_FOLDER="$(on_drive_z "$work/markers")" QVB_WINEDLLOVERRIDES="version,uxtheme=n,b" \
    QVB_DEMO_NO_WAIT=1 QVB_DEMO_REPORT="$(on_drive_z "$work/report.txt")" "$wine_run" "$work/downloads/title.exe" || status=$?
  [ "$status" -eq 0 ] || fail "the title exited with status $status"
  grep -q "^content present: yes" report.txt || fail "the title did not work"
  [ -z "$(ls markers)" ] || fail "a planted DLL was loaded: $(ls markers)"
  # A program that does not restrict its search, started from that folder, takes the planted
  # version.dll when it first calls into user32 (the runtime with its own DLL, posting to no
  # window): so the planted DLLs are real candidates, and their absence above means something.
  cp "$dll_runtime" "$dll_folder/qvb-runtime-helper.dll" downloads/
  QVB_MARKER_FOLDER="$(on_drive_z "$work/markers")" QVB_WINEDLLOVERRIDES="version,uxtheme=n,b" \
    "$wine_run" "$work/downloads/$(basename "$dll_runtime")" '-loadexternal_file=x?y?0' >/dev/null 2>&1 || true
  [ -f markers/qvb-runtime-helper.loaded ] || fail "the unprotected program did not start"
  [ -f markers/version.loaded ] || fail "the planted version.dll is not even taken by an unprotected program"
  ;;
runtime-dll)
  # A runtime that imports a DLL of its own, unpacked beside it: the launcher's restriction
  # stays in the launcher's process.
  mkdir -p markers source
  printf 'content\n' >source/start.crt
  cp "$dll_folder/qvb-runtime-helper.dll" source/
  qvbpack build -q -o "$(on_drive_z "$work/title.exe")" --launcher "$(on_drive_z "$launcher")" \
    --runtime "$(on_drive_z "$dll_runtime")" --content "$(on_drive_z "$work/source/start.crt")" \
    --item "$(on_drive_z "$work/source/qvb-runtime-helper.dll")" || fail "qvbpack build failed"
  status=0
  QVB_MARKER_FOLDER="$(on_drive_z "$work/markers")" "$wine_run" "$work/title.exe" || status=$?
  [ "$status" -eq 0 ] || fail "the title exited with status $status"
  [ -f markers/qvb-runtime-helper.loaded ] || fail "the runtime's own DLL was not loaded"
  ;;
*)
  fail "no such case: $case_name"
  ;;
esac
echo "ok: $case_name"
