#!/bin/sh
# Whole-process benchmark of pelorun over seeded corpora of 10,000 and
# 100,000 messages with a 50,000-node index: messages per second of each run
# and the ratio of their times (linear scaling gives 10; the target is at
# most 11).
#
#   bench/run.sh BUILD_DIR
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

work=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Seconds (with fractions) of one quiet run of pelorun in directory $1.
timeRun() {
    start=$(date +%s.%N)
    (cd "$1" && "$pelorun" /Q >/dev/null)
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
}

for count in 10000 100000; do
    "$gencorpus" "$work/$count" "$count" 2026 >/dev/null
    timeRun "$work/$count" >/dev/null  # warm the page cache
    seconds=$(timeRun "$work/$count")
    rate=$(awk -v n="$count" -v t="$seconds" 'BEGIN { print n / t }')
    printf '%7d messages: %8.3f s, %9.0f messages/s\n' "$count" "$seconds" "$rate"
    eval "time$count=$seconds"
    rm -f "$work/$count/pelorin.log"
done

ratio=$(awk -v a="$time100000" -v b="$time10000" 'BEGIN { print a / b }')
printf 'time ratio 100,000 / 10,000: %.2f (target at most 11)\n' "$ratio"
