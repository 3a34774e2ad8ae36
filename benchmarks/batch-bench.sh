#!/usr/bin/env bash
# The command line's batch figures: fast path against the window's call sequence, two offices
# against one, and office memory over a 10,000-piece run. Usage: batch-bench.sh BUILD_DIR
set -uo pipefail
BIN="$(cd "${1:-build}" && pwd)/bin"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.1f", n / s }'; }

"$BIN/slabwright-bench" --make "$WORK/rows1000.ods" 1000 5
for i in 1 2 3 4 5 6 7 8; do "$BIN/slabwright-bench" --make "$WORK/f$i.ods" 200 5; done
"$BIN/slabwright-bench" --make "$WORK/rows10000.ods" 10000 2

echo "== 1,000 rows x 5 by every row, one office each"
for variant in "" "--visible-like"; do
    rm -rf "$WORK/out" && mkdir "$WORK/out"
    t0=$(now); "$BIN/slabwright-split" --mode rows-1 --jobs 1 $variant -o "$WORK/out" "$WORK/rows1000.ods" >/dev/null 2>"$WORK/err"; t1=$(now)
    s=$(elapsed "$t0" "$t1"); echo "${variant:-default}: $s s, $(rate 1000 "$s") pieces/s; $(tail -1 "$WORK/err")"
done

echo "== 8 files x 200 rows by every row"
for jobs in 1 2; do
    rm -rf "$WORK/out" && mkdir "$WORK/out"
    t0=$(now); "$BIN/slabwright-split" --mode rows-1 --jobs $jobs -o "$WORK/out" "$WORK"/f?.ods >/dev/null 2>"$WORK/err"; t1=$(now)
    echo "--jobs $jobs: $(elapsed "$t0" "$t1") s; $(tail -1 "$WORK/err")"
done

echo "== 10,000 pieces (10,000 rows x 2 by every row), one office"
rm -rf "$WORK/out" && mkdir "$WORK/out"
t0=$(now)
"$BIN/slabwright-split" --mode rows-1 --jobs 1 -o "$WORK/out" "$WORK/rows10000.ods" >/dev/null 2>"$WORK/err" &
cli=$!
rss_at() { for p in $(pgrep -P "$cli" soffice.bin); do awk '/VmRSS/ {printf "%d MiB", $2/1024}' /proc/$p/status; done; }
marks=(1000 5000 9900)
for mark in "${marks[@]}"; do
    while kill -0 $cli 2>/dev/null && [ "$(ls "$WORK/out" | wc -l)" -lt "$mark" ]; do sleep 0.2; done
    echo "at $(ls "$WORK/out" | wc -l) pieces: office resident $(rss_at)"
done
wait $cli
t1=$(now)
echo "$(ls "$WORK/out" | wc -l) pieces in $(elapsed "$t0" "$t1") s; last: $(ls "$WORK/out" | tail -1); $(tail -1 "$WORK/err")"
