#!/bin/sh
# Whole-process benchmark of pelorun side by side with crashmail and with the
# floors (bench/floor.cpp), over seeded corpora (bench/gencorpus.cpp) of each
# COUNT messages (default 10,000 and 100,000). Every case runs once to warm
# up and then BENCH_RUNS times (default 5); the table shows the median time,
# the peak resident size of the child, and the ratios to the crashmail case
# and to the floor that belong to it. Cases that change the messages get a
# fresh copy of the corpus before every run (not timed). The targets are
# checked at the end (the last COUNT stands for 100,000, the first for
# 10,000); the exit code is 0 even when one is missed, 1 when a case fails.
#
#   bench/run.sh BUILD_DIR [COUNT...]
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [COUNT...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
shift
sizes=${*:-10000 100000}
runs=${BENCH_RUNS:-5}
pelorun="$build/pelorun"
tools="$build/bench"
for tool in "$pelorun" "$tools/gencorpus" "$tools/floor" "$tools/runchild" "$tools/restore"; do
    [ -x "$tool" ] || { echo "missing $tool: build the project first" >&2; exit 2; }
done
crashmail=$(command -v crashmail || true)
[ -n "$crashmail" ] || echo "crashmail is not installed (scripts/install-deps.sh): no comparison"

work=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
results="$work/results"
: >"$results"

count() { find "$1" -type f -name "$2" | wc -l; }

# ---- Restoring what a case changes (run before every run, not timed) -------

trash=0
discard() {  # moves a directory of many files out of the way, removed at the end
    [ -e "$1" ] || return 0
    trash=$((trash + 1))
    mkdir -p "$work/trash"
    mv "$1" "$work/trash/$trash"
}
restoreNode() {  # $1: node directory; the messages back as generated
    rm -rf "$1"/out "$1"/out.* "$1"/fout "$1"/fout.* "$1/pelorin.log"
    "$tools/restore" "$1/pristine" "$1/netmail"
}
restoreCrashmail() {
    restoreNode "$1"
    rm -rf "$1"/cmout "$1"/cmout.* "$1/crashmail.log" "$1/crashmail.dupes"
    mkdir "$1/cmout"
}
keepNode() { rm -f "$1/pelorin.log"; }
restoreUnpack() {  # $1: the /U node; packets back into in-a and in-b
    discard "$1/net-a"
    discard "$1/net-b"
    rm -rf "$1/in-a" "$1/in-b" "$1/pelorin.log"
    cp -r "$1/../packets/a" "$1/in-a"
    cp -r "$1/../packets/b" "$1/in-b"
    mkdir "$1/net-a" "$1/net-b"
}
restoreToss() {
    discard "$1/cmtoss"
    rm -rf "$1/cmin" "$1/crashmail.log" "$1/crashmail.dupes"
    mkdir "$1/cmin" "$1/cmtoss"
    cp "$1"/../packets/a/*.pkt "$1"/../packets/b/*.pkt "$1/cmin/"
}

# measure CASE COUNT DIR RESTORE PROGRAM [ARGS...]: one warm-up run, then
# $runs timed ones; appends "CASE COUNT median-seconds peak-KiB" to results.
measure() {
    name=$1 n=$2 dir=$3 restore=$4
    shift 4
    times="$work/times"
    : >"$times"
    run=0
    while [ "$run" -le "$runs" ]; do
        "$restore" "$dir"
        line=$("$tools/runchild" "$dir" "$@") || {
            echo "$name at $n failed: $line" >&2
            exit 1
        }
        [ "$run" -eq 0 ] || echo "$line" >>"$times"
        run=$((run + 1))
    done
    sort -n "$times" | awk -v name="$name" -v n="$n" '
        { wall[NR] = $1; if ($4 > rss) rss = $4 }
        END { printf "%s %d %.6f %d\n", name, n, wall[int((NR + 1) / 2)], rss }' >>"$results"
}

# expect WHAT GOT WANTED: a case did its work.
expect() {
    [ "$2" -eq "$3" ] || { echo "$1: $2, expected $3" >&2; exit 1; }
}

# The packets of the last PACK run, named as a tosser's inbound wants them,
# in two halves (one directory of stored messages holds 65,536 at most).
collectPackets() {
    mkdir -p "$2/a" "$2/b"
    number=0
    find "$1"/out "$1"/out.* -type f -name '*.?ut' | sort | while read -r packet; do
        number=$((number + 1))
        half=a
        [ $((number % 2)) -eq 0 ] && half=b
        cp "$packet" "$2/$half/$(printf '%08x' "$number").pkt"
    done
}

for n in $sizes; do
    echo "corpus of $n messages ..."
    base="$work/$n"
    node="$base/node"
    mkdir -p "$base"
    "$tools/gencorpus" "$node" "$n" 2026 >/dev/null
    cp -r "$node/netmail" "$node/pristine"
    for mode in distinct half; do
        "$tools/gencorpus" "$base/$mode" "$n" 2026 "$mode" >/dev/null
    done

    measure one "$n" "$node" keepNode "$pelorun" /Q /S one.scr
    measure fifty "$n" "$node" keepNode "$pelorun" /Q /S fifty.scr
    measure distinct "$n" "$base/distinct" keepNode "$pelorun" /Q /S dupe.scr
    measure half "$n" "$base/half" keepNode "$pelorun" /Q /S dupe.scr
    measure readfloor "$n" "$node" keepNode "$tools/floor" read netmail
    measure packfloor "$n" "$node" restoreNode "$tools/floor" pack netmail fout
    measure pack "$n" "$node" restoreNode "$pelorun" /Q /S pack.scr
    expect "PACK at $n: Packed lines" "$(grep -c ' Packed to ' "$node/pelorin.log")" "$n"
    collectPackets "$node" "$base/packets"

    "$tools/gencorpus" "$base/unpack" 0 >/dev/null
    measure unpack "$n" "$base/unpack" restoreUnpack \
        "$pelorun" /Q /F none/*.msg /U in-a net-a /U in-b net-b
    expect "/U at $n: stored messages" "$(count "$base/unpack" '*.msg')" "$n"

    if [ -n "$crashmail" ]; then
        measure scan "$n" "$node" restoreCrashmail \
            "$crashmail" SETTINGS "$node/crashmail.prefs" SCAN
        expect "crashmail SCAN at $n: packets" \
            "$(count "$node" '*.?ut' | awk '{ print ($1 > 0) }')" 1
        measure toss "$n" "$node" restoreToss \
            "$crashmail" SETTINGS "$node/crashtoss.prefs" TOSS NOSECURITY
        expect "crashmail TOSS at $n: stored messages" "$(count "$node/cmtoss" '*.msg')" "$n"
        measure tosssync "$n" "$node" restoreToss \
            sh -c '"$0" SETTINGS "$1" TOSS NOSECURITY && sync' \
            "$crashmail" "$node/crashtoss.prefs"
    fi
    discard "$base"
done

first=$(echo "$sizes" | awk '{ print $1 }')
last=$(echo "$sizes" | awk '{ print $NF }')
echo
awk -v first="$first" -v last="$last" -v runs="$runs" '
    { time[$1, $2] = $3; rss[$1, $2] = $4; if (!($2 in seen)) { seen[$2] = 1; ns[++nn] = $2 } }
    function ratio(a, b) { return b > 0 ? sprintf("%9.2f", a / b) : "        -" }
    function row(key, label, peer, base,    i, n) {
        for (i = 1; i <= nn; i++) {
            n = ns[i]
            if (!((key, n) in time)) continue
            printf "%-34s %7d %9.3f %8.1f %s %s\n", label, n, time[key, n], rss[key, n] / 1024,
                   peer == "" ? "        -" : ratio(time[key, n], time[peer, n]),
                   base == "" ? "        -" : ratio(time[key, n], time[base, n])
        }
    }
    function check(label, ok, figure) {
        printf "  %-62s %-9s %s\n", label, figure, ok ? "met" : "NOT MET"
    }
    END {
        printf "median of %d runs after a warm-up; ratios are time / time of the case named\n", runs
        printf "%-34s %7s %9s %8s %9s %9s\n", "case", "N", "seconds", "RSS MiB",
               "/crashm.", "/floor"
        row("one", "pelorun, 1 condition", "scan", "readfloor")
        row("fifty", "pelorun, 50 conditions", "scan", "readfloor")
        row("distinct", "pelorun DUPE, distinct MSGIDs", "scan", "readfloor")
        row("half", "pelorun DUPE, half duplicates", "scan", "readfloor")
        row("pack", "pelorun PACK every message", "scan", "packfloor")
        row("scan", "crashmail SCAN", "", "packfloor")
        row("unpack", "pelorun /U of the PACK packets", "toss", "")
        row("toss", "crashmail TOSS of the same", "", "")
        row("tosssync", "crashmail TOSS, then sync", "", "")
        row("readfloor", "floor (a): read every message", "", "")
        row("packfloor", "floor (b): file work of PACK", "", "")
        print ""
        print "targets:"
        if (("scan", first) in time) {
            check(sprintf("PACK at least 2x faster than crashmail SCAN at %d", first),
                  time["scan", first] >= 2 * time["pack", first],
                  sprintf("%.2fx", time["scan", first] / time["pack", first]))
            check(sprintf("PACK at least 2x faster than crashmail SCAN at %d", last),
                  time["scan", last] >= 2 * time["pack", last],
                  sprintf("%.2fx", time["scan", last] / time["pack", last]))
            check(sprintf("/U at least as fast as crashmail TOSS at %d", last),
                  time["toss", last] >= time["unpack", last],
                  sprintf("%.2fx", time["toss", last] / time["unpack", last]))
        }
        check(sprintf("PACK within 2x of floor (b) at %d", last),
              time["pack", last] <= 2 * time["packfloor", last],
              sprintf("%.2fx", time["pack", last] / time["packfloor", last]))
        split("one fifty distinct half pack unpack", keys, " ")
        if (first != last)
            for (k = 1; k in keys; k++)
                check(sprintf("%s: time at %d / time at %d at most 11", keys[k], last, first),
                      time[keys[k], last] <= 11 * time[keys[k], first],
                      sprintf("%.2f", time[keys[k], last] / time[keys[k], first]))
        peak = 0
        for (k = 1; k in keys; k++) if (rss[keys[k], last] > peak) peak = rss[keys[k], last]
        check(sprintf("peak RSS of pelorun at %d at most 16 MiB", last), peak <= 16 * 1024,
              sprintf("%.1f MiB", peak / 1024))
        check(sprintf("50 conditions at most 2x one condition at %d", last),
              time["fifty", last] <= 2 * time["one", last],
              sprintf("%.2fx", time["fifty", last] / time["one", last]))
        check(sprintf("DUPE flat: half duplicates at most 1.25x distinct at %d", last),
              time["half", last] <= 1.25 * time["distinct", last],
              sprintf("%.2fx", time["half", last] / time["distinct", last]))
    }' "$results"
