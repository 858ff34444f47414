#!/bin/sh
# Whole-process benchmark of pelorun side by side with crashmail and with the
# floors (bench/floor.cpp), over seeded corpora (bench/gencorpus.cpp) of each
# COUNT messages (default 10,000, 100,000 and 300,000; a directory holds at
# most 50,000 of them, so the larger corpora fill several, and pelorun and
# the floors run once per directory while crashmail scans them all in one
# run).
#
# The cases that are compared run in groups: within a group the programs
# take turns run by run (one warm-up round, then BENCH_RUNS rounds, default
# 5), each run after its own restore, which puts back in place what the runs
# before changed (the stored messages' changed bytes rewritten where they lie,
# packets and logs removed, new messages moved aside) and syncs the file
# system (not timed). A ratio is taken between the two runs of one round and
# reported with its minimum, median and maximum over the rounds: those are
# the figures to compare; times of different groups are not (the machine's
# load changes between them). BENCH_CPU=N pins every timed program to
# processor N.
#
# The targets are checked at the end; the exit code is 0 even when one is
# missed, 1 when a case fails.
#
#   bench/run.sh BUILD_DIR [COUNT...]
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [COUNT...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
shift
sizes=${*:-10000 100000 300000}
runs=${BENCH_RUNS:-5}
pelorun="$build/pelorun"
tools="$build/bench"
for tool in "$pelorun" "$tools/gencorpus" "$tools/floor" "$tools/runchild" "$tools/restore"; do
    [ -x "$tool" ] || { echo "missing $tool: build the project first" >&2; exit 2; }
done
crashmail=$(command -v crashmail || true)
[ -n "$crashmail" ] || echo "crashmail is not installed (scripts/install-deps.sh): no comparison"
pin=""
[ -z "${BENCH_CPU:-}" ] || pin="-c $BENCH_CPU"

work=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
results="$work/results"
: >"$results"

count() { find "$1" -type f -name "$2" | wc -l; }
perDirectory=50000
directories() {  # $1: messages; the names gencorpus gives their directories
    awk -v n="$1" -v per="$perDirectory" 'BEGIN {
        k = n == 0 ? 1 : int((n + per - 1) / per)
        for (i = 1; i <= k; i++) printf "%s%s", (i > 1 ? "," : ""), (i == 1 ? "netmail" : "netmail" i)
    }'
}

# ---- Restoring what a case changed (before every run, not timed) ----------

trash=0
discard() {  # moves a directory of many files aside; removed once a size is done
    [ -e "$1" ] || return 0
    trash=$((trash + 1))
    mkdir -p "$work/trash"
    mv "$1" "$work/trash/$trash"
}
settle() { sync -f "$1"; }
restoreMessages() {  # $1: node directory; its messages back in place as generated
    for d in $(echo "$dirs" | tr , ' '); do "$tools/restore" "$1/pristine/$d" "$1/$d"; done
}
keepNode() { rm -f "$1/pelorin.log"; settle "$1"; }
restorePack() {
    rm -rf "$1"/out "$1"/out.* "$1/pelorin.log"
    restoreMessages "$1"
    settle "$1"
}
restoreFloor() {
    rm -rf "$1"/fout "$1"/fout.*
    restoreMessages "$1"
    settle "$1"
}
restoreScan() {
    rm -rf "$1"/cmout "$1"/cmout.* "$1/crashmail.log" "$1/crashmail.dupes"
    mkdir "$1/cmout"
    restoreMessages "$1"
    settle "$1"
}
restoreUnpack() {  # $1: the /U node; the packets back into in-1, in-2 ...
    for group in $(ls "$1/../packets"); do
        discard "$1/net-$group"
        rm -rf "$1/in-$group"
        cp -r "$1/../packets/$group" "$1/in-$group"
        mkdir "$1/net-$group"
    done
    rm -f "$1/pelorin.log"
    settle "$1"
}
restoreToss() {
    discard "$1/cmtoss"
    rm -rf "$1/cmin" "$1/crashmail.log" "$1/crashmail.dupes"
    mkdir "$1/cmin" "$1/cmtoss"
    cp "$1"/../packets/*/*.pkt "$1/cmin/"
    settle "$1"
}

# timed CASE N ROUND DIR RESTORE [-e LIST] PROGRAM [ARGS...]: restores, runs,
# appends "CASE N ROUND wall user system peak-KiB" to the results.
timed() {
    name=$1 n=$2 round=$3 dir=$4 restore=$5
    shift 5
    "$restore" "$dir"
    # shellcheck disable=SC2086
    line=$("$tools/runchild" $pin "$@") || {
        echo "$name at $n failed: $line" >&2
        exit 1
    }
    echo "$name $n $round $line" >>"$results"
}
# The same with the program run once per message directory (given by "@").
timedEach() {
    name=$1 n=$2 round=$3 dir=$4 restore=$5
    shift 5
    timed "$name" "$n" "$round" "$dir" "$restore" -e "$dirs" "$dir" "$@"
}

# rounds N CASE...: each CASE is a function called with N and the round;
# round 0 is the warm-up.
rounds() {
    n=$1
    shift
    round=0
    while [ "$round" -le "$runs" ]; do
        for c in "$@"; do "$c" "$n" "$round"; done
        round=$((round + 1))
    done
}

expect() {  # WHAT GOT WANTED: a case did its work
    [ "$2" -eq "$3" ] || { echo "$1: $2, expected $3" >&2; exit 1; }
}

# ---- The cases --------------------------------------------------------------

caseRead() { timedEach readfloor "$1" "$2" "$node" keepNode "$tools/floor" read @; }
caseOne() { timedEach one "$1" "$2" "$node" keepNode "$pelorun" /Q /F '@/*.msg' /S one.scr; }
caseFifty() { timedEach fifty "$1" "$2" "$node" keepNode "$pelorun" /Q /F '@/*.msg' /S fifty.scr; }
caseDistinct() {
    timedEach distinct "$1" "$2" "$base/distinct" keepNode "$pelorun" /Q /F '@/*.msg' /S dupe.scr
}
caseHalf() {
    timedEach half "$1" "$2" "$base/half" keepNode "$pelorun" /Q /F '@/*.msg' /S dupe.scr
}
casePackFloor() {
    timedEach "packfloor$spread" "$1" "$2" "$packNode" restoreFloor "$tools/floor" pack @ fout
}
casePack() {
    timedEach "pack$spread" "$1" "$2" "$packNode" restorePack \
        "$pelorun" /Q /F '@/*.msg' /S pack.scr
    expect "PACK at $1: Packed lines" "$(grep -c ' Packed to ' "$packNode/pelorin.log")" "$1"
}
# The same PACK as a dry run: every condition and decision, no file work.
casePackDry() {
    timedEach "packdry$spread" "$1" "$2" "$packNode" restorePack \
        "$pelorun" -n /Q /F '@/*.msg' /S pack.scr
    expect "dry PACK at $1: packets" "$(find "$packNode" -path '*/out*' -type f | wc -l)" 0
}
caseScan() {
    timed "scan$spread" "$1" "$2" "$packNode" restoreScan "$packNode" \
        "$crashmail" SETTINGS "$packNode/crashmail.prefs" SCAN
    expect "crashmail SCAN at $1: exported" \
        "$(grep -c 'Exporting message' "$packNode/crashmail.log")" "$1"
}
caseUnpack() {
    timed unpack "$1" "$2" "$unpackNode" restoreUnpack "$unpackNode" "$pelorun" /Q /F 'none/*.msg' \
        $(for group in $(ls "$base/packets"); do echo "/U in-$group net-$group"; done)
    expect "/U at $1: stored messages" "$(count "$unpackNode" '*.msg')" "$1"
}
caseToss() {
    timed toss "$1" "$2" "$node" restoreToss "$node" \
        "$crashmail" SETTINGS "$node/crashtoss.prefs" TOSS NOSECURITY
    expect "crashmail TOSS at $1: stored messages" "$(count "$node/cmtoss" '*.msg')" "$1"
}
caseTossSync() {
    timed tosssync "$1" "$2" "$node" restoreToss "$node" \
        sh -c '"$0" SETTINGS "$1" TOSS NOSECURITY && sync -f cmtoss' \
        "$crashmail" "$node/crashtoss.prefs"
}

# The packets of the last PACK run, named as a tosser's inbound wants them,
# dealt in turn into one directory per 50,000 messages.
collectPackets() {
    groups=$(echo "$dirs" | tr , '\n' | wc -l)
    number=0
    find "$1"/out "$1"/out.* -type f -name '*.?ut' | sort | while read -r packet; do
        number=$((number + 1))
        group=$((number % groups + 1))
        mkdir -p "$2/$group"
        cp "$packet" "$2/$group/$(printf '%08x' "$number").pkt"
    done
}

layCorpus() {  # DIR N MSGIDS DESTINATIONS: a node and its pristine messages
    "$tools/gencorpus" "$1" "$2" 2026 "$3" "$4" >/dev/null
    mkdir "$1/pristine"
    for d in $(echo "$dirs" | tr , ' '); do cp -r "$1/$d" "$1/pristine/$d"; done
}

scanner=""
[ -z "$crashmail" ] || scanner=caseScan
for n in $sizes; do
    echo "corpus of $n messages ..."
    base="$work/$n"
    node="$base/node"
    dirs=$(directories "$n")
    mkdir -p "$base"
    layCorpus "$node" "$n" mixed 1000
    for mode in distinct half; do "$tools/gencorpus" "$base/$mode" "$n" 2026 "$mode" 1000 >/dev/null; done
    layCorpus "$base/ten" "$n" mixed 10

    echo "  scans, dupes"
    rounds "$n" caseRead caseOne caseFifty
    rounds "$n" caseDistinct caseHalf
    for spread in 10 1000; do
        echo "  PACK, $spread destinations"
        packNode=$node
        [ "$spread" -eq 1000 ] || packNode="$base/ten"
        # shellcheck disable=SC2086
        rounds "$n" casePackFloor casePackDry casePack $scanner
    done
    spread=1000 packNode=$node
    collectPackets "$node" "$base/packets"
    "$tools/gencorpus" "$base/unpack" 0 >/dev/null
    unpackNode="$base/unpack"
    echo "  /U"
    if [ -n "$crashmail" ]; then
        rounds "$n" caseUnpack caseToss caseTossSync
    else
        rounds "$n" caseUnpack
    fi
    discard "$base"
    rm -rf "$work/trash"
done

echo
load=$(cut -d' ' -f1-3 /proc/loadavg)
awk -f "$(dirname "$0")/report.awk" -v sizes="$sizes" -v runs="$runs" -v load="$load" \
    -v procs="$(nproc)" "$results"
