#!/usr/bin/env bash
# What a user gets from `cmake --install` and from the .deb, used as a user uses it:
#
#   install_test.sh destdir  BUILD WINDOWS_BUILD SOURCE
#       installs into a DESTDIR, builds a title there with no --launcher, verifies it and runs
#       it under Wine from a folder outside every build tree
#   install_test.sh deb      BUILD WINDOWS_BUILD SOURCE
#       makes the .deb with cpack, lists its content and builds a title with its qvbpack
#   install_test.sh cmake    BUILD WINDOWS_BUILD SOURCE
#       builds the example project of examples/ against the DESTDIR install, then again after
#       an input changed, then once more with nothing to do
#   install_test.sh kit      BUILD WINDOWS_BUILD SOURCE
#       builds examples/runtime-c against the runtime kit of the DESTDIR install with the MinGW
#       compiler, packs it into a title with a raw picture and runs the title under Wine
#
# Exit 77 (skipped) when the Windows build has not made the launcher and the demo runtime,
# unless QVB_REQUIRE_BOTH_BUILDS is set.
set -euo pipefail

mode=$1
build=$(cd "$2" && pwd)
windows_build=$3
source=$(cd "$4" && pwd)

launcher=$windows_build/src/app/qvb_installer.exe
runtime=$windows_build/tools/demo-runtime/qvb-demo-runtime.exe
# Where both builds are made (scripts/test.sh sets QVB_REQUIRE_BOTH_BUILDS), a missing one is
# a failure, not a reason to skip.
for program in "$launcher" "$runtime"; do
  if [ ! -f "$program" ]; then
    if [ -n "${QVB_REQUIRE_BOTH_BUILDS:-}" ]; then
      echo "FAILED: $program is not built, though both builds are required" >&2
      exit 1
    fi
    echo "skipped: $program is not built (build the mingw preset first)"
    exit 77
  fi
done

# Outside every build tree on purpose: an installed qvbpack must not find a tree's launcher,
# and wine-run.sh must not take a tree's prefix.
work=$(mktemp -d "${TMPDIR:-/tmp}/qvb-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# A DESTDIR install with prefix /usr, as a distribution's package build makes it.
install_into() {
  local dest=$1
  DESTDIR=$dest cmake --install "$build" --prefix /usr >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
}

# True when the title starts with the launcher's bytes. Only the PE checksum differs, which is the
# title's own: 4 bytes at 64 into the optional header, which follows "PE\0\0" and the 20-byte
# COFF header at the offset that the DOS header holds at 0x3C.
starts_with_launcher() {
  local title=$1 launcher=$2 checksum_at differing
  checksum_at=$(($(od -An -tu4 -j60 -N4 "$launcher") + 24 + 64))
  differing=$(cmp -l -n "$(stat -c %s "$launcher")" "$title" "$launcher" |
    awk -v from="$checksum_at" '$1 - 1 < from || $1 - 1 >= from + 4') || true
  [ -z "$differing" ] && [ "$(stat -c %s "$title")" -ge "$(stat -c %s "$launcher")" ]
}

# Builds a small title with the given qvbpack and no --launcher, and checks it.
build_title() {
  local qvbpack=$1 title=$2 demo_runtime=$3 expected_launcher=$4
  mkdir -p "$work/input"
  printf 'The content file.\n' >"$work/input/demo.dat"
  printf '[title]\nname=Demo\n' >"$work/input/demo.ini"
  "$qvbpack" build -q -o "$title" --runtime "$demo_runtime=C:\\Demo\\player.exe" \
    --content "$work/input/demo.dat=C:\\Demo\\demo.dat" --item "$work/input/demo.ini=C:\\Demo\\demo.ini" ||
    fail "$qvbpack build without --launcher"
  "$qvbpack" verify -q "$title" || fail "$qvbpack verify $title"
  starts_with_launcher "$title" "$expected_launcher" || fail "$title does not start with $expected_launcher"
}

case $mode in
destdir)
  dest=$work/dest
  install_into "$dest"
  for file in usr/bin/qvbpack usr/share/qvb/qvb_installer.exe usr/share/qvb/qvb-demo-runtime.exe \
              usr/share/man/man1/qvbpack.1.gz usr/share/doc/qvb/README.md usr/share/doc/qvb/docs/title-manifest.md \
              usr/lib/cmake/qvb/qvbConfig.cmake usr/lib/cmake/qvb/QvbAddTitle.cmake; do
    [ -f "$dest/$file" ] || fail "the install has no $file"
  done
  cmp "$dest/usr/share/qvb/qvb_installer.exe" "$launcher" || fail "the installed launcher is not the Windows build's"
  zcat "$dest/usr/share/man/man1/qvbpack.1.gz" | grep -q '^\.TH QVBPACK 1' || fail "the manual page is no qvbpack(1)"

  qvbpack=$dest/usr/bin/qvbpack
  version=$("$qvbpack" --version)
  expected=$(sed -n 's/^project(qvb_launcher VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
  [ "$version" = "qvbpack $expected" ] || fail "qvbpack --version says '$version', the project is $expected"

  mkdir -p "$work/dist"
  title=$work/dist/Demo.exe
  build_title "$qvbpack" "$title" "$dest/usr/share/qvb/qvb-demo-runtime.exe" "$launcher"

  # Started as the README starts a title: through wine-run.sh, from a folder in no build tree.
  # The user's cache folder points at the Windows build, so that the prefix made there for its
  # tests serves (and is made there when it is missing) instead of a new one per run.
  mkdir -p "$work/cache"
  ln -s "$windows_build" "$work/cache/qvb"
  report=$work/report.txt
  set +e
  XDG_CACHE_HOME=$work/cache QVB_DEMO_NO_WAIT=1 QVB_DEMO_REPORT="Z:${report//\//\\}" \
    "$source/cmake/wine-run.sh" "$title" 2>"$work/wine.err"
  status=$?
  set -e
  grep -q "using the Wine prefix $work/cache/qvb/wineprefix" "$work/wine.err" ||
    { cat "$work/wine.err"; fail "wine-run.sh did not take the prefix of the user's cache folder"; }
  [ "$status" -eq 0 ] || fail "the title exited with status $status"
  [ -f "$report" ] || fail "the demo runtime wrote no report: it did not run"
  grep -qx 'content present: yes' "$report" || fail "the runtime found no content file"
  # The launcher names itself as Wine sees it, and the content file by its bare name.
  grep -qF -- "-loadexternal_file=Z:${title//\//\\}?demo.dat?" "$report" ||
    fail "the runtime's command line: $(grep '^command line:' "$report")"
  grep -q '^file: .* demo\.ini$' "$report" || fail "demo.ini was not unpacked beside the runtime"
  ;;

deb)
  (cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log") ||
    { cat "$work/cpack.log"; fail "cpack -G DEB"; }
  deb=$(find "$work/package" -maxdepth 1 -name '*.deb' | head -n 1)
  [ -n "$deb" ] || fail "cpack made no .deb"
  dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/content.txt"
  echo "content of $(basename "$deb"):"
  sed 's/^/  /' "$work/content.txt"
  for file in ./usr/bin/qvbpack ./usr/share/qvb/qvb_installer.exe ./usr/share/qvb/qvb-demo-runtime.exe \
              ./usr/share/man/man1/qvbpack.1.gz ./usr/share/doc/qvb/README.md ./usr/lib/cmake/qvb/qvbConfig.cmake \
              ./usr/x86_64-w64-mingw32/include/qvb_runtime.h ./usr/x86_64-w64-mingw32/lib/libqvb_runtime.a \
              ./usr/x86_64-w64-mingw32/lib/cmake/qvb/qvbConfig.cmake; do
    grep -qx "$file" "$work/content.txt" || fail "the package has no $file"
  done
  [ "$(dpkg-deb -f "$deb" Package)" = qvb ] || fail "the package is not named qvb"
  expected=$(sed -n 's/^project(qvb_launcher VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
  [ "$(dpkg-deb -f "$deb" Version)" = "$expected" ] || fail "the package's version is not $expected"
  dpkg-deb -f "$deb" Depends | grep -q libminizip || fail "the package does not depend on the minizip library"

  # The packaged qvbpack (stripped) finds the packaged launcher.
  dpkg-deb -x "$deb" "$work/root"
  build_title "$work/root/usr/bin/qvbpack" "$work/Deb.exe" "$work/root/usr/share/qvb/qvb-demo-runtime.exe" "$launcher"
  ;;

cmake)
  dest=$work/dest
  install_into "$dest"
  # A copy of the example, so that its input can change.
  cp -r "$source/examples/title-project" "$work/project"
  cmake -S "$work/project" -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$dest/usr" >"$work/configure.log" ||
    { cat "$work/configure.log"; fail "configuring the example project"; }
  title=$work/example/dist/Example.exe
  cmake --build "$work/example" >"$work/build1.log" || { cat "$work/build1.log"; fail "building the example"; }
  [ -f "$title" ] || fail "the example wrote no $title"
  "$dest/usr/bin/qvbpack" verify -q "$title" || fail "the example's title is not sound"
  starts_with_launcher "$title" "$launcher" || fail "the example's title has not the installed launcher"
  "$dest/usr/bin/qvbpack" list "$title" | grep -q 'C:\\Example\\example.ini' || fail "the example's title lacks example.ini"

  # Nothing changed: nothing to do.
  cmake --build "$work/example" >"$work/build2.log"
  grep -q 'no work to do' "$work/build2.log" || { cat "$work/build2.log"; fail "a build without changes built again"; }

  # An item changes: the title is written again, with the new content.
  before=$(md5sum <"$title")
  printf 'The content file, second edition.\n' >"$work/project/data/example.dat"
  cmake --build "$work/example" >"$work/build3.log"
  grep -q 'Building the title example' "$work/build3.log" || { cat "$work/build3.log"; fail "a changed item did not rebuild the title"; }
  [ "$(md5sum <"$title")" != "$before" ] || fail "the rebuilt title is the old one"
  "$dest/usr/bin/qvbpack" extract -q "$title" -C "$work/out"
  grep -qx 'The content file, second edition.' "$work/out/example.dat" || fail "the rebuilt title lacks the new content"

  cmake --build "$work/example" >"$work/build4.log"
  grep -q 'no work to do' "$work/build4.log" || { cat "$work/build4.log"; fail "the build after the rebuild built again"; }
  ;;

kit)
  dest=$work/dest
  install_into "$dest"
  sysroot=$dest/usr/x86_64-w64-mingw32
  for file in include/qvb_runtime.h lib/libqvb_runtime.a lib/cmake/qvb/qvbConfig.cmake lib/cmake/qvb/qvbRuntime.cmake; do
    [ -f "$sysroot/$file" ] || fail "the install has no $sysroot/$file"
  done
  [ -f "$dest/usr/share/doc/qvb/docs/runtime.md" ] || fail "the install has no docs/runtime.md"

  # As a runtime author builds it, from the installed example with its toolchain file, which
  # searches the sysroot; the staged one first.
  cp -r "$dest/usr/share/doc/qvb/examples/runtime-c" "$work/runtime-c"
  cmake -S "$work/runtime-c" -B "$work/runtime-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$work/runtime-c/mingw-w64.cmake" -DCMAKE_FIND_ROOT_PATH="$sysroot" \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configuring examples/runtime-c"; }
  cmake --build "$work/runtime-build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "building examples/runtime-c"; }
  runtime_c=$work/runtime-build/runtime-c.exe
  [ -f "$runtime_c" ] || fail "the example wrote no runtime-c.exe"
  # One file: no DLL of the compiler beside it.
  imports=$(x86_64-w64-mingw32-objdump -p "$runtime_c" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
  echo "runtime-c.exe imports: $imports"
  case $imports in
    *libstdc++*|*libgcc*|*winpthread*) fail "runtime-c.exe needs the compiler's DLLs: $imports" ;;
  esac

  # A title around it with the raw JPEG picture it reads, and one without it.
  mkdir -p "$work/input" "$work/dist"
  printf 'The content file.\n' >"$work/input/example.dat"
  printf '\377\330\377\340 a JPEG picture, as far as its first bytes go \377\331' >"$work/input/cover.jpg"
  qvbpack=$dest/usr/bin/qvbpack
  "$qvbpack" build -q -o "$work/dist/Kit Title.exe" --runtime "$runtime_c=C:\\Example\\runtime-c.exe" \
    --content "$work/input/example.dat=C:\\Example\\example.dat" \
    --raw "$work/input/cover.jpg=C:\\Example\\pics\\cover.jpg" || fail "packing the example runtime"
  "$qvbpack" build -q -o "$work/dist/No Cover.exe" --runtime "$runtime_c=C:\\Example\\runtime-c.exe" \
    --content "$work/input/example.dat=C:\\Example\\example.dat" || fail "packing the example runtime without its picture"

  # Run as the README runs a title; the Windows build's prefix serves (see destdir). The
  # launcher's status tells what the runtime did: 0 when it read the picture and posted, 2
  # when it ended without posting.
  mkdir -p "$work/cache"
  ln -s "$windows_build" "$work/cache/qvb"
  for case in "Kit Title:0" "No Cover:2"; do
    name=${case%:*} expected=${case##*:}
    set +e
    XDG_CACHE_HOME=$work/cache "$source/cmake/wine-run.sh" "$work/dist/$name.exe" >"$work/run.out" 2>"$work/run.err"
    status=$?
    set -e
    [ "$status" -eq "$expected" ] ||
      { cat "$work/run.out" "$work/run.err"; fail "the title $name exited with status $status, not $expected"; }
  done
  ;;

*)
  echo "usage: $0 destdir|deb|cmake|kit BUILD WINDOWS_BUILD SOURCE" >&2
  exit 2
  ;;
esac
echo "ok: $mode"
