#!/usr/bin/env bash
# The command line's figures, whole runs (office start included) side by side in one run:
#   1. 1,000 rows x 5 by every row: the default against --visible-like (the window's sequence);
#   2. the same file: the default with two offices sharing it (--jobs 2) against one (--jobs 1);
#   3. 8 files x 200 rows: --jobs 2 against --jobs 1;
#   4. 200 rows x 20 by each cell: the default against --visible-like;
#   5. office memory with two offices on one file, at 1,000 and 10,000 pieces.
# Usage: batch-bench.sh BUILD_DIR [ROUNDS]   (each pair is run ROUNDS times in turn, A B A B ...)
set -uo pipefail
BIN="$(cd "${1:-build}" && pwd)/bin"
ROUNDS="${2:-1}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

"$BIN/slabwright-bench" --make "$WORK/rows1000.ods" 1000 5
"$BIN/slabwright-bench" --make "$WORK/cells200x20.ods" 200 20
for i in 1 2 3 4 5 6 7 8; do "$BIN/slabwright-bench" --make "$WORK/f$i.ods" 200 5; done
"$BIN/slabwright-bench" --make "$WORK/rows10000.ods" 10000 2

# run NAME OPTIONS... FILES...: one whole run into a fresh folder; prints its seconds.
run() {
    rm -rf "$WORK/out" && mkdir "$WORK/out"
    local t0 t1
    t0=$(now)
    "$BIN/slabwright-split" -o "$WORK/out" "$@" >/dev/null 2>"$WORK/err"
    t1=$(now)
    elapsed "$t0" "$t1"
}

# pair LABEL "A OPTIONS" "B OPTIONS" FILES...: A and B in turn, with each round's ratio B/A.
pair() {
    local label="$1" a="$2" b="$3"
    shift 3
    echo "== $label"
    for ((r = 1; r <= ROUNDS; r++)); do
        # shellcheck disable=SC2086
        ta=$(run $a "$@")
        # shellcheck disable=SC2086
        tb=$(run $b "$@")
        awk -v a="$ta" -v b="$tb" -v A="$a" -v B="$b" \
            'BEGIN { printf "  [%s] %.2f s   [%s] %.2f s   ratio %.2f\n", A, a, B, b, b / a }'
    done
}

pair "1,000 rows x 5 by every row" "--mode rows-1" "--mode rows-1 --visible-like --jobs 1" "$WORK/rows1000.ods"
pair "one file, two offices against one" "--mode rows-1 --jobs 2" "--mode rows-1 --jobs 1" "$WORK/rows1000.ods"
pair "8 files x 200 rows" "--mode rows-1 --jobs 2" "--mode rows-1 --jobs 1" "$WORK"/f?.ods
pair "200 rows x 20 by each cell" "--mode cells" "--mode cells --visible-like --jobs 1" "$WORK/cells200x20.ods"

# The offices' resident memory while two of them share one file.
memory() {
    local file="$1" pieces="$2"
    shift 2
    rm -rf "$WORK/out" && mkdir "$WORK/out"
    "$BIN/slabwright-split" --mode rows-1 --jobs 2 -o "$WORK/out" "$file" >/dev/null 2>"$WORK/err" &
    local cli=$!
    for mark in "$@"; do
        while kill -0 $cli 2>/dev/null && [ "$(find "$WORK/out" -maxdepth 1 -name '*.ods' | wc -l)" -lt "$mark" ]; do
            sleep 0.2
        done
        printf '  at %s pieces:' "$(find "$WORK/out" -maxdepth 1 -name '*.ods' | wc -l)"
        for p in $(pgrep -P "$cli" -x soffice.bin); do
            awk '/VmRSS/ { printf " %d MiB", $2 / 1024 }' "/proc/$p/status"
        done
        echo
    done
    wait $cli
    echo "  $(find "$WORK/out" -maxdepth 1 -name '*.ods' | wc -l) of $pieces pieces; $(tail -1 "$WORK/err")"
}
echo "== office memory, two offices on one file (1,000 pieces)"
memory "$WORK/rows1000.ods" 1000 500 950
echo "== office memory, two offices on one file (10,000 pieces)"
memory "$WORK/rows10000.ods" 10000 1000 5000 9900
