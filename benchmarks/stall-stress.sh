#!/usr/bin/env bash
# Repeats short command-line runs back to back, as a batch script would (the same HOME, a fresh
# output folder each time), and catches the slow ones: when a run goes over three times the median
# of its kind, the office calls it is waiting on (from the program's trace) and stack dumps of the
# program and of its offices are kept.
#
# Usage: stall-stress.sh BUILD_DIR [RUNS [JOBS...]]
#   RUNS   how many runs (default 300); JOBS  the --jobs values taken in turn (default: 2 1)
#   STRESS_KEEP=DIR keeps the stall reports and the run log there (default: a new folder, printed).
#   STRESS_FILES, STRESS_ROWS: copies of the sheet and its rows (default 8 and 300); fewer make
#   runs that spend most of their time starting, connecting and ending offices.
set -uo pipefail
BIN="$(cd "${1:-build}" && pwd)/bin"
RUNS="${2:-300}"
shift $(($# > 2 ? 2 : $#))
JOBS=("$@")
[ ${#JOBS[@]} -gt 0 ] || JOBS=(2 1)
FILES="${STRESS_FILES:-8}"
ROWS="${STRESS_ROWS:-300}"
PIECES=$((FILES * ((ROWS + 2) / 3)))
KEEP="${STRESS_KEEP:-$(mktemp -d /tmp/slabwright-stress.XXXXXX)}"
mkdir -p "$KEEP"
WORK="$(mktemp -d)"
cli=""
finish() {
    # Only the run this script started, by its process id; its offices die with it.
    [ -n "$cli" ] && kill "$cli" 2>/dev/null && wait "$cli" 2>/dev/null
    rm -rf "$WORK"
}
trap finish EXIT
trap 'figures; exit 130' INT TERM

# Runs, median, worst per --jobs value; also when the stress is stopped early.
figures() {
    echo "== figures"
    for jobs in $(awk '{ print $2 }' "$KEEP/runs.log" | sort -u); do
        awk -v j="$jobs" '$2 == j { print $3 }' "$KEEP/runs.log" | sort -g | awk -v j="$jobs" '
            { t[NR] = $1 }
            END {
                if (!NR) exit
                m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
                over = 0
                for (i = 1; i <= NR; ++i) if (t[i] > 3 * m) ++over
                printf "--jobs %s: %d runs, median %.2f s, fastest %.2f s, worst %.2f s (%.1fx median), %d over 3x\n",
                       j, NR, m, t[1], t[NR], t[NR] / m, over
            }'
    done
    awk -v n="$PIECES" '$4 != 0 || $5 != n' "$KEEP/runs.log" | awk 'END { printf "%d run(s) failed or incomplete\n", NR }'
}

# One HOME for every run, as a user's batch script has: the program's office profiles are reused.
export HOME="$WORK/home"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
mkdir -p "$HOME"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
# Median of the times of earlier runs with the same --jobs; empty while there are fewer than five.
median_of() {
    awk -v j="$1" '$2 == j { print $3 }' "$KEEP/runs.log" | sort -g |
        awk '{ t[NR] = $1 } END { if (NR >= 5) printf "%.2f", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

"$BIN/slabwright-bench" --make "$WORK/sheet.ods" "$ROWS" 5 >/dev/null || exit 1
files=()
for ((i = 1; i <= FILES; ++i)); do
    cp "$WORK/sheet.ods" "$WORK/f$i.ods"
    files+=("$WORK/f$i.ods")
done
: >"$KEEP/runs.log"
echo "stress: $RUNS runs, --jobs ${JOBS[*]}, $FILES files of $ROWS rows, reports in $KEEP"

# What a stuck run is waiting on: each thread's last traced office event when it is a call that has
# not returned, then the stacks of the program and of every office it started.
dump_stall() {
    local run=$1 dir="$KEEP/stall-$1"
    mkdir -p "$dir"
    cp "$WORK/trace" "$dir/trace" 2>/dev/null
    awk '{ last[$2] = $0 } END { for (t in last) print last[t] }' "$WORK/trace" 2>/dev/null |
        grep -E ' (call|connect|terminate) ' >"$dir/waiting" || true
    gdb -p "$cli" -batch -ex 'thread apply all bt' >"$dir/program-$cli.txt" 2>&1
    for office in $(pgrep -P "$cli"); do
        cat "/proc/$office/status" >"$dir/office-$office.status" 2>/dev/null
        gdb -p "$office" -batch -ex 'thread apply all bt' >"$dir/office-$office.txt" 2>&1
    done
    echo "run $run: stalled; waiting on:"
    sed 's/^/    /' "$dir/waiting"
}

for ((run = 1; run <= RUNS; ++run)); do
    jobs=${JOBS[$(((run - 1) % ${#JOBS[@]}))]}
    rm -rf "$WORK/out" "$WORK/trace" && mkdir "$WORK/out"
    median=$(median_of "$jobs")
    limit=${median:+$(awk -v m="$median" 'BEGIN { print 3 * m }')}
    t0=$(now)
    SLABWRIGHT_TRACE="$WORK/trace" "$BIN/slabwright-split" --jobs "$jobs" --mode rows-3 -o "$WORK/out" \
        "${files[@]}" >/dev/null 2>"$WORK/err" &
    cli=$!
    dumped=""
    while kill -0 "$cli" 2>/dev/null; do
        sleep 0.25
        if [ -z "$dumped" ] && [ -n "$limit" ] &&
            awk -v a="$t0" -v b="$(now)" -v l="$limit" 'BEGIN { exit !(b - a > l) }'; then
            dump_stall "$run"
            dumped=1
        fi
    done
    wait "$cli"
    rc=$?
    cli=""
    t=$(elapsed "$t0" "$(now)")
    pieces=$(ls "$WORK/out" | wc -l)
    echo "$run $jobs $t $rc $pieces" >>"$KEEP/runs.log"
    note=""
    if [ -n "$dumped" ]; then
        cp "$WORK/err" "$KEEP/stall-$run/stderr"
        cp "$WORK/trace" "$KEEP/stall-$run/trace-complete" 2>/dev/null
        # Where the run's time went: the longest waits of each thread on one office event.
        awk '{ if ($2 in last) printf "%.2f s after: %s\n", $1 - last[$2], line[$2]; last[$2] = $1; line[$2] = $0 }' \
            "$WORK/trace" 2>/dev/null | sort -rn | head -3 >"$KEEP/stall-$run/longest"
        sed 's/^/    longest: /' "$KEEP/stall-$run/longest"
        note=" STALL (over ${limit} s)"
    fi
    if [ "$rc" -ne 0 ] || [ "$pieces" -ne "$PIECES" ]; then
        mkdir -p "$KEEP/failed-$run" && cp "$WORK/err" "$WORK/trace" "$KEEP/failed-$run/" 2>/dev/null
        note="$note FAILED (status $rc, $pieces pieces)"
    fi
    [ -n "$note" ] || [ $((run % 25)) -eq 0 ] && echo "run $run --jobs $jobs: $t s$note"
done

figures
