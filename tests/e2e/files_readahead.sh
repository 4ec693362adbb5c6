#!/usr/bin/env bash
# The read-ahead changes nothing the program shows: over random trees (seeded: names, folders,
# text with the query in it here and there, files past the read-ahead's share of one file), each
# of the four searches, some stopped or skipped at a random look at the queue, gives the same
# output byte for byte with CORVANE_READAHEAD=0 (the plain calls) and with 1, 3 and 8 workers,
# with and without file contents read ahead (CORVANE_READAHEAD_FILES), and with the text
# searches' tests run on the workers or not (CORVANE_NO_PARALLEL_SCAN=1).
source "$(dirname "$0")/lib.sh"
cv_tmpdir
make_tree() {  # ROOT SEED
  python3 - "$1" "$2" <<'P'
import os, random, sys
root, seed = sys.argv[1], int(sys.argv[2])
rng = random.Random(seed)
stems = ["readme", "Report 2024", "a", "notes.final", "x.y.z", "LONGFILENAME", "data", "tea"]
exts = [".txt", ".TXT", ".exe", ".c", "", ".markdown", ".h", ".BMP"]
words = ["tea", "pot", "cup", "toast", "bread", "kettle", "teapot", "soup", "\r\n", "\n", "\x00"]
def text(size):
    out = []
    n = 0
    while n < size:
        w = ("quiet needle" if rng.randrange(3000) == 0 else rng.choice(words)) + rng.choice([" ", "", "  "])
        out.append(w)
        n += len(w)
    return "".join(out).encode("latin-1")
def tree(path, depth):
    os.makedirs(path, exist_ok=True)
    for _ in range(rng.randrange(8)):
        big = rng.randrange(12) == 0
        size = rng.randrange(300000, 700000) if big else rng.randrange(40000)
        with open(os.path.join(path, rng.choice(stems) + str(rng.randrange(20)) + rng.choice(exts)), "wb") as f:
            f.write(text(size))
    if depth < 3:
        for _ in range(rng.randrange(4)):
            tree(os.path.join(path, rng.choice(stems) + str(rng.randrange(9))), depth + 1)
tree(root, 0)
P
}
search() {  # ROOT KIND QUERY PICK DURING
  local kind=""
  [ "$2" = text ] && kind=$'click TEXTWND\nclick EDITWND'
  printf '%s\n' "drives C=$1" "cwd $1" "$kind" "type $3" "click HOWMANYWND" "pick $4" ${5:+"$5"} "key Enter" \
    "print list" "print status" "print buttons" "click CANCELWND"
}
RANDOM=7
for seed in $(seq 1 10); do
  root="$TMP/t$seed"
  make_tree "$root" "$seed"
  for kind in "names *.TXT 5" "names TEA 2" "text quiet\ needle 5" "text needle 1"; do
    read -r k q p <<<"${kind//\\ /_SPACE_}"
    q=${q//_SPACE_/ }
    for during in "" "during $((RANDOM % 40 + 1)) key Enter" "during $((RANDOM % 40 + 1)) key Alt+X"; do
      [ "$k" = names ] && [ "${during#*Alt+X}" != "$during" ] && continue  # a skip is for the text searches
      search "$root" "$k" "$q" "$p" "$during" >"$TMP/script"
      plain=$(CORVANE_READAHEAD=0 timeout 60 "$BUILD/corvane-drive" "$TMP/script" 2>&1)
      for ahead in "1 0 0" "8 0 0" "1 1 0" "3 1 0" "8 1 0" "3 1 1"; do
        read -r workers files noscan <<<"$ahead"
        CV_OUT=$(CORVANE_READAHEAD=$workers CORVANE_READAHEAD_FILES=$files CORVANE_NO_PARALLEL_SCAN=$noscan \
          timeout 60 "$BUILD/corvane-drive" "$TMP/script" 2>&1)
        CV_STATUS=$?
        [ "$CV_OUT" = "$plain" ] || cv_fail "seed $seed, $k '$q' pick $p '$during', $workers workers: CORVANE_READAHEAD_FILES=$files CORVANE_NO_PARALLEL_SCAN=$noscan: differs from the plain calls:
$(diff <(printf '%s\n' "$plain") <(printf '%s\n' "$CV_OUT") | head -20)"
      done
    done
  done
  rm -rf "$root"
done
