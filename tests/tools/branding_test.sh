#!/usr/bin/env bash
# A publisher's branding of a title, checked only with readers that are not ours: icoutils'
# wrestool and icotool for the icon, Python's pefile for the version resource, the image's
# layout and its checksum. The launcher and the runtime are the Windows build's; the test is
# skipped (status 77) while they are not built, or fails when QVB_REQUIRE_BOTH_BUILDS is set.
#
#   branding_test.sh QVBPACK LAUNCHER RUNTIME FIXTURES
set -euo pipefail
qvbpack=$(realpath -m "$1")
launcher=$(realpath -m "$2")
runtime=$(realpath -m "$3")
fixtures=$(realpath -m "$4")
here=$(cd "$(dirname "$0")" && pwd)
# Debian's Python, where python3-pefile is installed, whatever python3 comes first on PATH.
python=/usr/bin/python3
check() { "$python" "$here/brand_check.py" "$@"; }

for program in "$launcher" "$runtime"; do
  if [ ! -f "$program" ]; then
    if [ -n "${QVB_REQUIRE_BOTH_BUILDS:-}" ]; then echo "FAIL: $program is not built"; exit 1; fi
    echo "skipped: $program is not built (the Windows build's launcher is needed)"
    exit 77
  fi
done
for tool in wrestool icotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup installs icoutils)"; exit 1; }
done
"$python" -c 'import pefile' || { echo "FAIL: python3-pefile is not installed (scripts/setup installs it)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qvb-branding.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

printf 'the content\n' >start.dat
cp "$fixtures/brand-icon.ico" my.ico
build() {  # build OUT [options...]
  local out=$1
  shift
  "$qvbpack" build -q -o "$out" --launcher "$launcher" --runtime "$runtime=C:\\Spiel\\player.exe" \
    --content 'start.dat=C:\Spiel\start.dat' --time 2024-05-01T12:00:00 "$@"
}

# --- Nothing set: the launcher's bytes as they are, the package behind them, the title's own
# checksum in the one field that changes.
build plain.exe || fail "the plain build"
check checksum plain.exe
image_end=$(check image-end "$launcher")
[ "$image_end" -eq "$(stat -c %s "$launcher")" ] || fail "the launcher has bytes behind its image"
checksum_at=$("$python" -c "
import pefile; print(pefile.PE('$launcher').OPTIONAL_HEADER.get_file_offset() + 64)")
"$python" - "$launcher" plain.exe "$checksum_at" <<'END' || fail "the plain title is not the launcher followed by its package"
import sys
launcher = open(sys.argv[1], 'rb').read()
title = open(sys.argv[2], 'rb').read()
at = int(sys.argv[3])
same = lambda a, b: a[:at] == b[:at] and a[at + 4:] == b[at + 4:]
sys.exit(0 if same(title[:len(launcher)], launcher) else 1)
END

# --- The example of the documentation: icon, product and company, file version, box text.
build branded.exe --icon my.ico --product-name "Mein Spiel" --company-name "Beispiel GmbH" \
  --file-version 2.1.0.7 --box-text "Loading..." || fail "the branded build"
check checksum branded.exe
check image "$launcher" branded.exe
# The icon group and its images, as wrestool puts them together into an .ico file again. It
# pads the file it writes with as many zero bytes as the group resource has (6 and 14 a
# picture), also for a launcher straight from the resource compiler; the rest is the input.
wrestool -x -t14 --name=QVB_LOGO branded.exe >group.ico || fail "wrestool found no icon group QVB_LOGO"
size=$(stat -c %s my.ico)
count=$(icotool -l my.ico | wc -l)
[ "$(stat -c %s group.ico)" -eq $((size + 6 + 14 * count)) ] || fail "wrestool's icon is $(stat -c %s group.ico) bytes"
head -c "$size" group.ico | cmp - my.ico || fail "the icon group's images are not the input's"
[ -z "$(tail -c +$((size + 1)) group.ico | tr -d '\0')" ] || fail "wrestool's padding is not zeros"
mkdir in out extracted
cp group.ico extracted/my.ico  # icotool names the images after the file they come from
icotool -x -o in my.ico && icotool -x -o out extracted/my.ico || fail "icotool could not extract the images"
[ "$(ls in | wc -l)" -eq 4 ] || fail "icotool extracted $(ls in) from the input"
for f in in/*; do cmp "$f" "out/$(basename "$f")" || fail "image $(basename "$f") differs"; done
check strings branded.exe "ProductName=Mein Spiel" "CompanyName=Beispiel GmbH" "FileVersion=2.1.0.7" \
  "OriginalFilename=qvb_installer.exe" "InternalName=qvb_installer" "ProductVersion=0.1.0"
check fixed branded.exe 2.1.0.7 0.1.0.0 0x0409 1200
# The box text is in the progress box's template, and nothing else of it changed.
"$python" - "$launcher" branded.exe <<'END' || fail "the dialog template"
import sys, pefile
def dialog(path):
    pe = pefile.PE(path)
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id == 5:
            for name in kind.directory.entries:
                if name.id == 2000:
                    leaf = name.directory.entries[0].data.struct
                    return pe.get_data(leaf.OffsetToData, leaf.Size)
old, new = dialog(sys.argv[1]), dialog(sys.argv[2])
caption_old, caption_new = 'Daten werden geladen...'.encode('utf-16-le'), 'Loading...'.encode('utf-16-le')
at = old.index(caption_old + b'\0\0')
assert new[:at] == old[:at] and new[at:at + len(caption_new) + 2] == caption_new + b'\0\0'
rest_old, rest_new = old[at + len(caption_old) + 2:], new[at + len(caption_new) + 2:]
font_old = rest_old[:rest_old.index('MS Sans Serif'.encode('utf-16-le')) + 28]
assert rest_new.startswith(font_old)
# The controls begin on a 4-byte boundary in both, and are the same bytes.
items_old = old[(at + len(caption_old) + 2 + len(font_old) + 3) // 4 * 4:]
items_new = new[(at + len(caption_new) + 2 + len(font_old) + 3) // 4 * 4:]
assert items_old == items_new and len(items_old) > 0
END
out=$("$qvbpack" verify branded.exe) || fail "verify of the branded title"
for line in 'icon: 4 images, 16x16 4-bit, 32x32 4-bit, 48x48 PNG 32-bit, 256x256 PNG 32-bit' \
            'version: file 2.1.0.7, product 0.1.0.0, language 0x0409, code page 1200' \
            '  ProductName: "Mein Spiel"' 'box text: "Loading..."'; do
  grep -qxF "  $line" <<<"$out" || { echo "$out"; fail "verify does not report: $line"; }
done

# A resource tree that does not lie inside its section is a damaged title, named as such: the
# root directory made to claim 0xFFFF entries, and a data entry pointed past the section's end.
for damage in count data; do
  "$python" - branded.exe "damaged-$damage.exe" "$damage" <<'END'
import struct, sys, pefile
pe = pefile.PE(sys.argv[1])
data = bytearray(open(sys.argv[1], 'rb').read())
rsrc = [s for s in pe.sections if s.Name.rstrip(b'\0') == b'.rsrc'][0]
if sys.argv[3] == 'count':
    struct.pack_into('<H', data, rsrc.PointerToRawData + 14, 0xFFFF)
else:
    leaf = pe.DIRECTORY_ENTRY_RESOURCE.entries[0].directory.entries[0].directory.entries[0].data.struct
    struct.pack_into('<I', data, leaf.get_file_offset() + 4, rsrc.SizeOfRawData + 1)
open(sys.argv[2], 'wb').write(data)
END
  status=0
  out=$("$qvbpack" verify "damaged-$damage.exe" 2>&1) || status=$?
  [ "$status" -eq 1 ] || { echo "$out"; fail "verify of a resource tree with a bad $damage gave status $status"; }
  grep -q "damaged title: resource tree: .*outside the section\|damaged title: resource tree: .*past the section's end" <<<"$out" ||
    { echo "$out"; fail "verify does not name the resource tree's bad $damage"; }
done

# --- The manifest's directives give the same bytes as the options.
cat >title.qvb <<END
launcher  $launcher
output    manifest.exe
time      2024-05-01T12:00:00
runtime   $runtime  as=C:\\Spiel\\player.exe
content   start.dat as=C:\\Spiel\\start.dat
icon         my.ico
product-name "Mein Spiel"
company-name "Beispiel GmbH"
file-version 2.1.0.7
box-text     Loading...
END
"$qvbpack" build -q title.qvb || fail "the manifest build"
cmp manifest.exe branded.exe || fail "the manifest's title differs from the options' one"

# --- Every field, in letters beyond Latin, and a language of its own.
product='ゲーム Ωmega — Spiel'
build unicode.exe --product-name "$product" --company-name 'Beispiel GmbH & Co. KG' \
  --file-description 'Ein Spiel für alle' --legal-copyright '© 2026 Beispiel GmbH' \
  --product-version '3.2 beta' --file-version 3.2.1.9 --original-filename 'MeinSpiel.exe' \
  --language 0x0407 || fail "the Unicode build"
check strings unicode.exe "ProductName=$product" "FileDescription=Ein Spiel für alle" \
  "LegalCopyright=© 2026 Beispiel GmbH" "ProductVersion=3.2 beta" "FileVersion=3.2.1.9" \
  "OriginalFilename=MeinSpiel.exe" "CompanyName=Beispiel GmbH & Co. KG"
check fixed unicode.exe 3.2.1.9 3.2.0.0 0x0407 1200
check image "$launcher" unicode.exe
# The launcher's icon and box stay the launcher's.
wrestool -x -t14 --name=QVB_LOGO unicode.exe | cmp - <(wrestool -x -t14 --name=QVB_LOGO "$launcher") ||
  fail "the launcher's icon changed"
grep -qF 'box text: "Daten werden geladen..."' <<<"$("$qvbpack" verify unicode.exe)" || fail "the box text changed"

# --- Whatever the version strings say, qvbpack still knows the launcher inside: the branded
# title's image alone (the package cut off) is taken as a bare launcher, the title itself as a
# title, and another Windows program as no launcher.
head -c "$(check image-end unicode.exe)" unicode.exe >branded-launcher.exe
"$qvbpack" build -q -o again.exe --launcher branded-launcher.exe --runtime "$runtime" --content start.dat ||
  fail "the branded launcher was not taken for the launcher"
status=0
err=$("$qvbpack" build -q -o again2.exe --launcher unicode.exe --runtime "$runtime" --content start.dat 2>&1) || status=$?
[ "$status" -eq 1 ] && grep -q "already a title" <<<"$err" || fail "a branded title as launcher: $status $err"
status=0
err=$("$qvbpack" build -q -o again3.exe --launcher "$runtime" --runtime "$runtime" --content start.dat 2>&1) || status=$?
[ "$status" -eq 1 ] && grep -q "not the qvb launcher" <<<"$err" || fail "another program as launcher: $status $err"

# A launcher built before the mark had a resource of its own carries it only in its version
# resource: the mark resource's bytes blanked out (pefile finds them), it is still the launcher;
# with the version resource's file name blanked out as well, it is no launcher.
"$python" - "$launcher" <<'END'
import sys, pefile
pe = pefile.PE(sys.argv[1])
data = bytearray(open(sys.argv[1], 'rb').read())
name = 'qvb_installer.exe'.encode('utf-16-le')
for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for entry in kind.directory.entries:
        if kind.id == 10 and entry.name is not None and str(entry.name) == 'QVB_LAUNCHER_MARK':
            leaf = entry.directory.entries[0].data.struct
            at = pe.get_offset_from_rva(leaf.OffsetToData)
            assert data[at:at + leaf.Size] == name
            data[at:at + leaf.Size] = b'\0' * leaf.Size
open('older-launcher.exe', 'wb').write(data)
at = data.find(name)
assert at > 0 and data.find(name, at + 1) < 0
data[at:at + len(name)] = 'something_else.exe'.encode('utf-16-le')[:len(name)]
open('no-launcher.exe', 'wb').write(data)
END
"$qvbpack" build -q -o older.exe --launcher older-launcher.exe --runtime "$runtime" --content start.dat ||
  fail "a launcher with the mark in its version resource alone was refused"
status=0
err=$("$qvbpack" build -q -o none.exe --launcher no-launcher.exe --runtime "$runtime" --content start.dat 2>&1) || status=$?
[ "$status" -eq 1 ] && grep -q "not the qvb launcher" <<<"$err" || fail "a launcher without any mark: $status $err"

# --- Inputs that cannot be: refused with exit status 1 and a message naming the problem, and
# no title written.
printf 'just text, no icon\n' >text.ico
printf '\0\0\1\0\0\0' >empty.ico
printf '\0\0\2\0\1\0' >cursor.ico
"$python" -c "
import struct
# one entry whose image lies past the file's end
open('cut.ico','wb').write(struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 16, 16, 0, 0, 1, 32, 1000, 22) + b'x' * 10)
# one entry whose bytes are neither a bitmap nor a PNG file
open('junk.ico','wb').write(struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 16, 16, 0, 0, 1, 32, 50, 22) + b'y' * 50)
"
long=$("$python" -c "print('x' * 40000)")
while IFS='|' read -r name message option value; do
  rm -f bad.exe
  status=0
  err=$(build bad.exe "$option" "$value" 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "$name: status $status ($err)"
  grep -qF "$message" <<<"$err" || fail "$name: the message does not say '$message': $err"
  [ ! -e bad.exe ] || fail "$name: a title was written"
done <<END
not an .ico file|text.ico: not an .ico file|--icon|text.ico
an .ico file with no images|empty.ico: an .ico file with no images|--icon|empty.ico
a cursor file|cursor.ico: a cursor file (.cur), not an icon file|--icon|cursor.ico
an image outside the file|cut.ico: image 1 (16x16) does not lie inside the file|--icon|cut.ico
an image of no known kind|junk.ico: image 1 (16x16) is neither a bitmap nor a PNG image|--icon|junk.ico
no such icon|missing.ico: icon no such file|--icon|missing.ico
a version text too long|the version string ProductName is too long for the version resource|--product-name|$long
a file version without numbers|file-version: 'beta' does not begin with a version number|--file-version|beta
END
status=0
# Each fits on its own (40000 bytes of UTF-16), not both together.
half=$("$python" -c "print('y' * 20000)")
err=$(build bad.exe --product-name "$half" --company-name "$half" 2>&1) || status=$?
[ "$status" -eq 1 ] && grep -qF "the version strings together is too long" <<<"$err" || fail "two long texts: $status $err"
# Launchers whose layout cannot be rewritten safely: a signed one (the signature would break),
# one with bytes behind its last section.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=qvb test" >/dev/null 2>&1 ||
  fail "openssl could not make a certificate"
osslsigncode sign -certs cert.pem -key key.pem -in "$launcher" -out signed-launcher.exe >/dev/null 2>&1 ||
  fail "osslsigncode could not sign the launcher"
{ cat "$launcher"; printf 'bytes behind the image'; } >tailed-launcher.exe
for case in "signed-launcher.exe|it is signed" "tailed-launcher.exe|bytes follow its last section"; do
  file=${case%%|*}
  status=0
  err=$("$qvbpack" build -q -o bad.exe --launcher "$file" --runtime "$runtime" --content start.dat --box-text x 2>&1) || status=$?
  [ "$status" -eq 1 ] && grep -qF "$file: cannot brand the launcher: its layout cannot be rewritten safely: ${case#*|}" <<<"$err" ||
    fail "$file: $status $err"
  [ ! -e bad.exe ] || fail "$file: a title was written"
done

status=0
err=$(build bad.exe --language 0xZZ 2>&1) || status=$?
[ "$status" -eq 2 ] && grep -qF "bad language '0xZZ'" <<<"$err" || fail "a bad language: $status $err"

echo "ok: branded titles read as the independent readers expect"
