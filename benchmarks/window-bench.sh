#!/usr/bin/env bash
# The window's run against the command line's, whole runs side by side (office start included):
# a 600-row x 5-column sheet by every row, the window with its default settings (hidden office)
# driven by slabwright-window-bench, which also prints the time from the click on "Start
# Splitting" to the "Done." box, against `slabwright-split --mode rows-1`.
# Usage: window-bench.sh BUILD_DIR [ROUNDS]   (A B A B ..., each round's ratio window/command)
set -uo pipefail
BIN="$(cd "${1:-build}" && pwd)/bin"
ROUNDS="${2:-3}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
now() { date +%s.%N; }

"$BIN/slabwright-bench" --make "$WORK/rows600.ods" 600 5 >/dev/null

for ((r = 1; r <= ROUNDS; r++)); do
    rm -rf "$WORK/out" && mkdir "$WORK/out"
    t0=$(now)
    click=$("$BIN/slabwright-window-bench" "$WORK/rows600.ods" "$WORK/out" 2>/dev/null)
    t1=$(now)
    window_pieces=$(find "$WORK/out" -maxdepth 1 -name '*.ods' | wc -l)
    rm -rf "$WORK/out" && mkdir "$WORK/out"
    t2=$(now)
    "$BIN/slabwright-split" --mode rows-1 -o "$WORK/out" "$WORK/rows600.ods" >/dev/null 2>&1
    t3=$(now)
    command_pieces=$(find "$WORK/out" -maxdepth 1 -name '*.ods' | wc -l)
    awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" -v k="$click" -v wp="$window_pieces" -v cp="$command_pieces" \
        'BEGIN { printf "window %.2f s (%s, %d pieces)   command %.2f s (%d pieces)   ratio %.2f\n",
                 b - a, k, wp, d - c, cp, (b - a) / (d - c) }'
done
