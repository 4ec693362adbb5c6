#!/usr/bin/env bash
# Finding the fonts writes nothing and cannot block: with a font in the user's font folder that no
# fontconfig cache knows, start-up writes no cache (neither ~/.cache/fontconfig nor the system's
# cache folder); with a FIFO named like a font file there, or in place of one of the user's
# configuration files (~/.config/fontconfig/fonts.conf, a file of its conf.d, ~/.fonts.conf),
# start-up does not hang on it and still finds the system's fonts; and when
# a valid cache names a font file that has since become a FIFO, start-up does not hang on that.
source "$(dirname "$0")/lib.sh"
command -v strace >/dev/null || cv_fail "strace is not installed (tools/deps.sh installs it)"
cv_tmpdir
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # no leak checker under ptrace
mkdir -p "$TMP/tree"
echo hello >"$TMP/tree/HELLO.TXT"
font=$(ls /usr/share/fonts/truetype/dejavu/*.ttf 2>/dev/null | head -n 1)
[ -n "$font" ] || cv_fail "no DejaVu font installed (tools/deps.sh installs fonts-dejavu-core)"

system_caches() { ls -l --time-style=+%s.%N /var/cache/fontconfig 2>/dev/null; }

# case name | what the user's font folder holds
while IFS='|' read -r name holds; do
  home="$TMP/home-$name"
  mkdir -p "$home/.fonts" "$home/.local/share/fonts"
  case $holds in
    uncached-font) cp "$font" "$home/.fonts/Extra Font.ttf"; cp "$font" "$home/.local/share/fonts/extra.ttf" ;;
    fifo) mkfifo "$home/.fonts/stuck.ttf" "$home/.local/share/fonts/stuck.otf" ;;
    conf-fifo) mkdir -p "$home/.config/fontconfig"; mkfifo "$home/.config/fontconfig/fonts.conf" ;;
    confd-fifo) mkdir -p "$home/.config/fontconfig/conf.d"; mkfifo "$home/.config/fontconfig/conf.d/99-stuck.conf" ;;
    old-conf-fifo) mkfifo "$home/.fonts.conf" ;;
  esac
  before=$(system_caches)
  printf 'drives C=%s\ntype hello\nprint edit\nscreenshot %s\n' "$TMP/tree" "$TMP/$name.png" >"$TMP/script"
  env -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u FONTCONFIG_FILE -u FONTCONFIG_PATH HOME="$home" \
    timeout 60 strace -f -qq -o "$TMP/trace-$name" \
    -e trace=open,openat,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,truncate,ftruncate,link,linkat,symlink,symlinkat \
    "$BUILD/corvane-drive" "$TMP/script" >"$TMP/out" 2>"$TMP/err"
  CV_STATUS=$? CV_OUT=$(cat "$TMP/out") CV_ERR=$(cat "$TMP/err")
  [ "$CV_STATUS" != 124 ] || cv_fail "$name: start-up hung"
  cv_expect_status 3
  cv_expect_lines "edit: hello
end: running"
  # The text was drawn with a real font, found as before.
  grep -q 'openat(.*/usr/share/fonts/.*\.ttf' "$TMP/trace-$name" || cv_fail "$name: no font file was read"
  bad=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND' "$TMP/trace-$name" | grep -v '"/dev/null"'
        grep -E '(^|[0-9] )(creat|rename|renameat|renameat2|unlink|unlinkat|mkdir|mkdirat|rmdir|truncate|ftruncate|link|linkat|symlink|symlinkat)\(' "$TMP/trace-$name" |
          grep -v "\"$TMP/$name.png\"")
  bad=$(printf '%s\n' "$bad" | grep -v "\"$TMP/$name.png\"" | grep -v '^$')
  [ -z "$bad" ] || cv_fail "$name: finding the fonts wrote to disk:
$bad"
  [ ! -e "$home/.cache" ] || cv_fail "$name: $home/.cache was made"
  [ "$(system_caches)" = "$before" ] || cv_fail "$name: the system's fontconfig cache folder changed"
done <<'CASES'
uncached|uncached-font
fifo|fifo
conf-fifo|conf-fifo
confd-fifo|confd-fifo
old-conf-fifo|old-conf-fifo
CASES
# A cache of the test's own (its configuration names one font folder and a cache folder in TMP)
# that names a font file which is then replaced by a FIFO, the folder's time put back so that the
# cache still holds.
fc=$TMP/fc
mkdir -p "$fc/fonts" "$fc/cache"
cp "$font" "$fc/fonts/Only Sans.ttf"
cat >"$fc/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$fc/fonts</dir><cachedir>$fc/cache</cachedir></fontconfig>
CONF
FONTCONFIG_FILE=$fc/fonts.conf fc-cache "$fc/fonts" || cv_fail "fc-cache could not make the test's cache"
[ "$(FONTCONFIG_FILE=$fc/fonts.conf fc-match -f '%{file}' sans-serif)" = "$fc/fonts/Only Sans.ttf" ] ||
  cv_fail "the test's cache does not name its font"
touch -r "$fc/fonts" "$fc/stamp"
rm "$fc/fonts/Only Sans.ttf"
mkfifo "$fc/fonts/Only Sans.ttf"
touch -m -r "$fc/stamp" "$fc/fonts"
[ "$(FONTCONFIG_FILE=$fc/fonts.conf fc-match -f '%{file}' sans-serif)" = "$fc/fonts/Only Sans.ttf" ] ||
  cv_fail "the test's cache no longer holds after the swap"
printf 'drives C=%s\ntype hello\nprint edit\n' "$TMP/tree" >"$TMP/script"
FONTCONFIG_FILE=$fc/fonts.conf timeout 60 strace -f -qq -o "$TMP/trace-stale" -e trace=open,openat \
  "$BUILD/corvane-drive" "$TMP/script" >"$TMP/out" 2>"$TMP/err"
CV_STATUS=$? CV_OUT=$(cat "$TMP/out") CV_ERR=$(cat "$TMP/err")
[ "$CV_STATUS" != 124 ] || cv_fail "start-up hung on a cached font that is now a FIFO"
cv_expect_status 3
cv_expect_lines "edit: hello
end: running"
grep -q "openat(.*Only Sans.ttf\", O_RDONLY|O_NONBLOCK" "$TMP/trace-stale" ||
  cv_fail "the font the cache names was not tried (without blocking)"
echo "ok $CV_NAME"
