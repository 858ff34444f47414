#!/bin/sh
# Runs every libFuzzer target of a PELORIN_FUZZ build for a set time, each
# one process on a copy of its seed corpus, FUZZ_JOBS of them at once (all
# by default).
#
#   tests/fuzz/run-all.sh BUILD-DIR SECONDS [WORK-DIR]
#
# Prints one line per target (runs, seconds, corpus size) and ends with 1 when
# any target found a crash, hang, leak or sanitizer report; the input is left
# in WORK-DIR/<target>-crash-… (or -timeout-, -leak-, -oom-) and the target's
# output in WORK-DIR/<target>.log. FUZZ_TARGETS limits the run to the targets
# named in it (blank-separated, without the fuzz_ prefix).
set -u
build=$(cd "$1" && pwd)
seconds=$2
source_dir=$(cd "$(dirname "$0")" && pwd)
work=${3:-$(mktemp -d "${TMPDIR:-/tmp}/pelorin-fuzz.XXXXXX")}
mkdir -p "$work"
work=$(cd "$work" && pwd)

targets=${FUZZ_TARGETS:-}
if [ -z "$targets" ]; then
    for binary in "$build"/tests/fuzz/fuzz_*; do
        name=${binary##*/fuzz_}
        case $name in replay_* | make_corpus) continue ;; esac
        targets="$targets $name"
    done
fi
[ -n "$targets" ] || { echo "no fuzz targets in $build (PELORIN_FUZZ=ON?)" >&2; exit 2; }

jobs=${FUZZ_JOBS:-0}
running=0
for target in $targets; do
    if [ "$jobs" -gt 0 ] && [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
    running=$((running + 1))
    rm -rf "$work/$target"
    cp -r "$source_dir/corpus/$target" "$work/$target"
    dict=
    [ -f "$source_dir/$target.dict" ] && dict="-dict=$source_dir/$target.dict"
    # shellcheck disable=SC2086
    "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
        -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 $dict \
        -artifact_prefix="$work/$target-" "$work/$target" >"$work/$target.log" 2>&1 &
done
wait

failed=0
for target in $targets; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/$target.log")
    inputs=$(find "$work/$target" -type f | wc -l)
    found=$(find "$work" -maxdepth 1 -name "$target-*" -type f | wc -l)
    printf '%-12s runs %10s  seconds %5s  corpus %5s  findings %s\n' \
        "$target" "${runs:-?}" "${took:-?}" "$inputs" "$found"
    if [ "$found" -ne 0 ] || ! grep -q '^Done ' "$work/$target.log"; then
        failed=1
        echo "  see $work/$target.log" >&2
    fi
done
exit $failed
