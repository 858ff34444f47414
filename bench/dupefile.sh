#!/bin/sh
# Whole-process benchmark of the dupe file (--dupe-file): pelorun with a dupe
# file of one million entries (bench/gendupes) and without one, over a node
# with no message and over a seeded corpus of 10,000 messages run through the
# DUPE script of bench/gencorpus. The difference of each pair is what loading
# and saving the file costs (target: at most 0.5 s) and, with messages, the
# look-ups too. Every case runs once to warm up and then BENCH_RUNS times
# (default 5); the table shows the median wall time and the peak resident
# size. The file is checked after the runs: a sound dupe file of 1,000,000
# entries.
#
#   bench/dupefile.sh BUILD_DIR
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
runs=${BENCH_RUNS:-5}
pelorun="$build/pelorun"
tools="$build/bench"
for tool in "$pelorun" "$tools/gencorpus" "$tools/gendupes" "$tools/runchild"; do
    [ -x "$tool" ] || { echo "missing $tool: build the project first" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-bench-dupes.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# median DIR ARGS...: the median "seconds KiB" of $runs runs after a warm-up.
median() {
    dir=$1
    shift
    times="$work/times"
    : >"$times"
    run=0
    while [ "$run" -le "$runs" ]; do
        rm -f "$dir/pelorin.log"
        line=$("$tools/runchild" "$dir" "$pelorun" /Q "$@") || {
            echo "pelorun $* failed: $line" >&2
            exit 1
        }
        [ "$run" -eq 0 ] || echo "$line" >>"$times"
        run=$((run + 1))
    done
    sort -n "$times" | awk '{ wall[NR] = $1; if ($4 > rss) rss = $4 }
        END { printf "%.3f %.1f\n", wall[int((NR + 1) / 2)], rss / 1024 }'
}

"$tools/gencorpus" "$work/empty" 0 2026 >/dev/null
"$tools/gencorpus" "$work/corpus" 10000 2026 >/dev/null
"$tools/gendupes" "$work/dupes" 1000000 2026 >/dev/null
sync

printf 'median of %d runs after a warm-up\n' "$runs"
printf '%-44s %9s %8s\n' case seconds 'RSS MiB'
for node in empty corpus; do
    script=""
    [ "$node" = corpus ] && script="/S dupe.scr"
    set -- $(median "$work/$node" $script)
    without=$1
    printf '%-44s %9.3f %8.1f\n' "$node: no dupe file" "$1" "$2"
    set -- $(median "$work/$node" $script --dupe-file "$work/dupes")
    with=$1
    printf '%-44s %9.3f %8.1f\n' "$node: dupe file of 1,000,000 entries" "$1" "$2"
    cost=$(awk -v a="$with" -v b="$without" 'BEGIN { printf "%.3f", a - b }')
    verdict=$(awk -v c="$cost" 'BEGIN { print (c <= 0.5 ? "met" : "NOT MET") }')
    printf '  %-42s %9s  %s\n' "$node: load and save (difference), at most 0.5 s" "$cost" "$verdict"
done

entries=$(od -An -tu4 -j12 -N4 "$work/dupes" | tr -d ' ')
magic=$(head -c 8 "$work/dupes")
[ "$magic" = PLRNDUPE ] && [ "$entries" -eq 1000000 ] || {
    echo "the dupe file after the runs: '$magic', $entries entries" >&2
    exit 1
}
echo "the dupe file after the runs: $entries entries, $(wc -c <"$work/dupes") bytes"
