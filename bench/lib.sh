# Shared by the benchmark scripts: `source "$HERE/lib.sh"` after setting RUNS.

# The best of RUNS wall-clock seconds of a command whose output goes through a pipe (never to
# /dev/null, which some peers notice); a peer that answers 1 for "nothing found" still counts.
best_time() {
  local best=999999 t s e
  for _ in $(seq "$RUNS"); do
    s=$(date +%s.%N)
    { "$@" || true; } | wc -l >/dev/null
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc)
    if (($(echo "$t < $best" | bc))); then best=$t; fi
  done
  echo "$best"
}

# The wall-clock seconds of one run of a command, its output through a pipe.
wall_time() {
  local s e
  s=$(date +%s.%N)
  { "$@" || true; } | wc -l >/dev/null
  e=$(date +%s.%N)
  echo "$e - $s" | bc
}

# The median of the numbers on standard input, one a line.
median() {
  sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] }'
}

# The median of RUNS wall-clock seconds of a command, its output through a pipe.
median_time() {
  for _ in $(seq "$RUNS"); do wall_time "$@"; done | median
}

# Installs PACKAGE from Debian when PROGRAM is missing.
need() {  # PROGRAM PACKAGE
  command -v "$1" >/dev/null && return
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$2" >/dev/null
}
need bc bc
