#!/usr/bin/env bash
# The Debian package: cpack builds it from the build folder, dpkg-deb shows its control fields
# (the dependencies computed by dpkg-shlibdeps) and its files, and dpkg -x unpacks it into a
# scratch root, where the installed corvane-drive runs a search and the installed corvane-path
# turns its lines into the host paths of the files found. The unpacked manual pages, desktop file,
# metadata and icons pass their checks. lintian reports no error and no warning on the package
# (its copyright in the machine-readable form, its changelog, its maintainer, its description),
# and the package, its changelog and its metadata carry the version that CMake gives.
source "$(dirname "$0")/lib.sh"
for tool in cpack dpkg-deb dpkg dpkg-shlibdeps identify compare appstreamcli desktop-file-validate man lintian; do
  command -v "$tool" >/dev/null || cv_fail "$tool is not installed (tools/deps.sh test installs it)"
done
cv_tmpdir
BUILD=$(cd "$BUILD" && pwd)
# the leak checker of a sanitizer build does not run inside dpkg-shlibdeps' children
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

(cd "$TMP" && timeout 600 cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$TMP/out") >"$TMP/cpack.log" 2>&1 ||
  { CV_ERR=$(cat "$TMP/cpack.log"); cv_fail "cpack failed"; }
debs=("$TMP"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || cv_fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}
[ "$(basename "$deb")" = "corvane_1.1_$(dpkg --print-architecture).deb" ] || cv_fail "package named $(basename "$deb")"

# ---- lintian: no error and no warning (information and pedantic notes may stand)
timeout 600 lintian --fail-on error,warning "$deb" >"$TMP/lintian.txt" 2>&1 ||
  { CV_ERR=$(cat "$TMP/lintian.txt"); cv_fail "lintian found errors or warnings"; }
grep -E '^[EW]: ' "$TMP/lintian.txt" && { CV_ERR=$(cat "$TMP/lintian.txt"); cv_fail "lintian reports"; }

# ---- the control fields
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = corvane ] || cv_fail "Package: $(field Package)"
[ "$(field Version)" = 1.1 ] || cv_fail "Version: $(field Version)"
version=$(sed -n 's/^project(corvane VERSION \([0-9.]*\) .*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
[ "$(field Version)" = "$version" ] || cv_fail "Version: $(field Version), CMake says $version"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] || cv_fail "Maintainer: $(field Maintainer)"
long=$(dpkg-deb -f "$deb" Description | awk 'length > 80')
[ -z "$long" ] || cv_fail "description lines over 80 columns: $long"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || cv_fail "Architecture: $(field Architecture)"
depends=$(field Depends)
for lib in libc6 libstdc++6 libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 libpng16-16; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || cv_fail "Depends lacks $lib: $depends"
done
info=$(dpkg-deb -I "$deb")
[[ "$info" == *"Description: file finder"* ]] || cv_fail "no description: $info"

# ---- the files: all below /usr, each one expected present
contents=$(dpkg-deb -c "$deb" | awk '{ print $1, $6 }')
outside=$(printf '%s\n' "$contents" | awk '$2 !~ /^\.\/usr\// && $2 != "./"')
[ -z "$outside" ] || cv_fail "files outside /usr: $outside"
want=(./usr/bin/corvane ./usr/bin/corvane-drive ./usr/bin/corvane-path ./usr/share/applications/corvane.desktop
      ./usr/share/metainfo/org.corvane.CorVane.metainfo.xml
      ./usr/share/doc/corvane/copyright ./usr/share/doc/corvane/changelog.gz
      ./usr/share/man/man1/corvane.1.gz ./usr/share/man/man1/corvane-drive.1.gz ./usr/share/man/man1/corvane-path.1.gz)
sizes=(16 22 24 32 48 64 128 256)
for s in "${sizes[@]}"; do want+=("./usr/share/icons/hicolor/${s}x${s}/apps/corvane.png"); done
for f in "${want[@]}"; do
  mode=$(printf '%s\n' "$contents" | awk -v f="$f" '$2 == f { print $1 }')
  [ -n "$mode" ] || cv_fail "the package lacks $f"
  case $f in
    ./usr/bin/*) [ "$mode" = -rwxr-xr-x ] || cv_fail "$f has mode $mode" ;;
    *) [ "$mode" = -rw-r--r-- ] || cv_fail "$f has mode $mode" ;;
  esac
done

# ---- unpacked into a scratch root
ROOT="$TMP/root"
dpkg -x "$deb" "$ROOT" || cv_fail "dpkg -x failed"
missing=$(ldd "$ROOT"/usr/bin/corvane "$ROOT"/usr/bin/corvane-drive "$ROOT"/usr/bin/corvane-path | grep 'not found')
[ -z "$missing" ] || cv_fail "libraries not found: $missing"
# without a display the installed window program says so and ends with 1
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER -u CORVANE_BACKEND \
  timeout 60 "$ROOT/usr/bin/corvane" >"$TMP/out.txt" 2>"$TMP/err.txt"
status=$?
[ "$status" -eq 1 ] && grep -q "corvane: " "$TMP/err.txt" || cv_fail "the installed corvane: status $status, $(cat "$TMP/err.txt")"

# the installed corvane-drive searches a tree, the installed corvane-path gives its files back
T="$TMP/tree"
mkdir -p "$T/My Documents/old"
printf 'Dear Ann,\r\nthe letter\r\n' >"$T/My Documents/letter to ann.txt"
printf 'an older letter\r\n' >"$T/My Documents/old/LETTER.TXT"
printf 'no match here\r\n' >"$T/NOTES.TXT"
printf '%s\n' "drives C=$T" "cwd $T" "click TEXTWND" "click EDITWND" "type letter" "click HOWMANYWND" "pick 5" "key Enter" \
  "print list" "click CANCELWND" | timeout 60 "$ROOT/usr/bin/corvane-drive" >"$TMP/drive.txt" 2>"$TMP/err.txt"
CV_STATUS=$? CV_OUT=$(cat "$TMP/drive.txt") CV_ERR=$(cat "$TMP/err.txt")
cv_expect_status 0
cv_expect_contains 'list: 2' 'C:\MYDOCU~1\LETTER~1.TXT ... Dear Ann, the letter' 'C:\MYDOCU~1\OLD\LETTER.TXT ... an older letter'
sed -n 's/^list\[[0-9]*\]: //p' "$TMP/drive.txt" | CORVANE_DRIVES="C=$T" timeout 60 "$ROOT/usr/bin/corvane-path" \
  >"$TMP/paths.txt" 2>"$TMP/err.txt" || cv_fail "the installed corvane-path failed: $(cat "$TMP/err.txt")"
[ "$(LC_ALL=C sort "$TMP/paths.txt")" = "$T/My Documents/letter to ann.txt
$T/My Documents/old/LETTER.TXT" ] || cv_fail "the installed corvane-path gave: $(cat "$TMP/paths.txt")"
"$ROOT/usr/bin/corvane-path" --help | grep -q 'usage: corvane-path' || cv_fail "the installed corvane-path --help"

# ---- the installed manual pages, desktop file, metadata and icons
for page in "$ROOT"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || cv_fail "$(basename "$page"): $warnings"
  [ "$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | wc -l)" -gt 20 ] || cv_fail "$(basename "$page") shows almost nothing"
done
desktop-file-validate "$ROOT/usr/share/applications/corvane.desktop" >"$TMP/v.txt" 2>&1 || cv_fail "desktop file: $(cat "$TMP/v.txt")"
appstreamcli validate --no-net "$ROOT/usr/share/metainfo/org.corvane.CorVane.metainfo.xml" >"$TMP/v.txt" 2>&1 ||
  cv_fail "metainfo: $(cat "$TMP/v.txt")"
metainfo="$ROOT/usr/share/metainfo/org.corvane.CorVane.metainfo.xml"
grep -q '<project_license>MIT</project_license>' "$metainfo" || cv_fail "the metainfo names no MIT licence"
grep -qE "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"" "$metainfo" ||
  cv_fail "the metainfo has no release $version with its date"
# the copyright in the machine-readable form, the licence the source tree's LICENSE gives
copyright="$ROOT/usr/share/doc/corvane/copyright"
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  cv_fail "the copyright file is not in the machine-readable form"
grep -q '^License: MIT$' "$copyright" && grep -q '^Copyright: 2026-2027 The CorVane developers$' "$copyright" ||
  cv_fail "the copyright file names no MIT licence of the CorVane developers"
grep -q '^Copyright (c) 2026-2027 The CorVane developers$' "$(dirname "$0")/../../LICENSE" || cv_fail "LICENSE lacks its copyright line"
# the changelog's newest entry is this version
[ "$(zcat "$ROOT/usr/share/doc/corvane/changelog.gz" | head -1)" = "corvane ($version) unstable; urgency=medium" ] ||
  cv_fail "the changelog begins: $(zcat "$ROOT/usr/share/doc/corvane/changelog.gz" | head -1)"
# the manual pages name the same version
for page in "$ROOT"/usr/share/man/man1/*.1.gz; do
  zcat "$page" | head -1 | grep -q " \"CorVane $version\" " || cv_fail "$(basename "$page") names another version: $(zcat "$page" | head -1)"
done
icons="$ROOT/usr/share/icons/hicolor"
for s in "${sizes[@]}"; do
  [ "$(identify -format '%w %h' "$icons/${s}x${s}/apps/corvane.png")" = "$s $s" ] || cv_fail "the ${s}x${s} icon is not $s pixels"
done
# whole multiples of the 32-pixel icon are it, each pixel made a square: sampling gives it back
for s in 64 128 256; do
  convert "$icons/${s}x${s}/apps/corvane.png" -sample 32x32 "$TMP/back.png"
  diff=$(compare -metric AE "$TMP/back.png" "$icons/32x32/apps/corvane.png" null: 2>&1)
  [ "$diff" = 0 ] || cv_fail "the ${s}x${s} icon is not the 32x32 one enlarged: $diff pixels differ"
done
exit 0
