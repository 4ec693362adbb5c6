# xdo_lib.sh: the window search shared by the tests of the real window.
#
# xdo_search ARGS...: the ids `xdotool search ARGS...` prints. This xdotool ends with an X error
# (BadWindow) when a window it looks at is destroyed during its walk of the tree, as SDL's
# short-lived windows are at a start: such a walk is made again. After 20 such walks it says so on
# standard error and answers 1.
xdo_search() {
  local out err try
  for try in $(seq 1 20); do
    err=$(mktemp)
    out=$(xdotool search "$@" 2>"$err")
    if grep -q 'X Error' "$err"; then rm -f "$err"; sleep 0.05; continue; fi
    rm -f "$err"
    [ -n "$out" ] && printf '%s\n' "$out"
    return 0
  done
  echo "xdotool search $* met an X error 20 times" >&2
  return 1
}
