#!/bin/sh
# Whole-process benchmark of MOVE: pelorun moves every message of seeded
# corpora of 10,000 and 100,000 messages out of the netmail directory. Message
# numbers are 16-bit, so one directory holds at most 65,535 of them: messages
# from zones 1 and 2 go to moved-low, the others to moved-high (about half
# each). Prints the wall time and the processor time (user and system) of
# each run and the ratios of the two runs (linear scaling gives 10; the target
# is at most 11 for the processor time, which other load on the machine and
# the disk's queue do not inflate as they do the wall time), and checks that
# every message arrived, numbered 1 to the count of its directory.
#
#   bench/move.sh BUILD_DIR
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
pelorun="$build/pelorun"
gencorpus="$build/bench/gencorpus"
for tool in "$pelorun" "$gencorpus"; do
    [ -x "$tool" ] || { echo "missing $tool: build the project first" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-bench-move.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Quiet runs of pelorun in directory $1, one per message directory (the
# corpus fills one per 50,000): "wall-seconds cpu-seconds", the processor
# time being the user and system time of the children (`times`).
timeRun() {
    start=$(date +%s.%N)
    cpu=$( (cd "$1" && for d in netmail*; do "$pelorun" /Q /F "$d/*.msg" >/dev/null; done
        times) | awk 'NR == 2 {
        n = split($0, t, " "); s = 0
        for (i = 1; i <= n; i++) { split(t[i], p, "m"); s += p[1] * 60 + p[2] }
        print s }')
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v c="$cpu" 'BEGIN { print e - s, c }'
}

for count in 10000 100000; do
    dir="$work/$count"
    "$gencorpus" "$dir" "$count" 2026 >/dev/null
    printf 'NOBREAK\r\nFROMZONE 1 2\r\nJE low\r\nMOVE moved-high\r\nQUIT\r\n:low\r\nMOVE moved-low\r\n' \
        >"$dir/bench.scr"
    sync  # the new corpus is on disk before the clock starts: no writeback in the run
    mkdir "$dir/moved-low" "$dir/moved-high"
    set -- $(timeRun "$dir")
    seconds=$1 cpu=$2
    left=$(find "$dir"/netmail* -name '*.msg' | wc -l)
    [ "$left" -eq 0 ] || { echo "$count messages: $left not moved" >&2; exit 1; }
    total=0
    for target in moved-low moved-high; do
        moved=$(find "$dir/$target" -name '*.msg' | wc -l)
        highest=$(ls "$dir/$target" | sed 's/\.msg$//' | sort -n | tail -1)
        [ "$highest" -eq "$moved" ] || { echo "$target: $moved messages, highest $highest" >&2; exit 1; }
        total=$((total + moved))
    done
    [ "$total" -eq "$count" ] || { echo "$count messages: $total arrived" >&2; exit 1; }
    rate=$(awk -v n="$count" -v t="$seconds" 'BEGIN { print n / t }')
    printf '%7d messages moved: %8.3f s wall, %8.3f s processor, %9.0f messages/s\n' \
        "$count" "$seconds" "$cpu" "$rate"
    eval "time$count=$seconds cpu$count=$cpu"
    rm -rf "$dir"
done

ratio=$(awk -v a="$time100000" -v b="$time10000" 'BEGIN { print a / b }')
cpuRatio=$(awk -v a="$cpu100000" -v b="$cpu10000" 'BEGIN { print a / b }')
printf 'wall time ratio 100,000 / 10,000: %.2f\n' "$ratio"
printf 'processor time ratio 100,000 / 10,000: %.2f (target at most 11)\n' "$cpuRatio"
