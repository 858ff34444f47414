#!/bin/sh
# Whole-process benchmark of pelorun /U against crashmail TOSS of the same
# packets into a *.MSG netmail area: 10,000 and 100,000 netmails of about
# 1.6 KB in packets of 1,000, timed in the same run (best of three runs of
# each, taken in turns), and the ratio of the two pelorun times (linear
# scaling gives 10; the target is at most 11). The file system is synced
# before each timed run. pelorun syncs it before it deletes packets (once
# for up to 10,000 messages); crashmail does not sync, so it is timed alone
# and up to the end of a sync after it, when its messages are on disk too.
#
# Stored message numbers are 16 bits, so one directory holds at most 65,536
# messages: pelorun unpacks each half of the packets into a netmail
# directory of its own (two /U options in one run). crashmail tosses all of
# them into its one netmail area.
#
#   bench/unpack.sh BUILD_DIR
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
pelorun="$build/pelorun"
gencorpus="$build/bench/gencorpus"
genpackets="$build/bench/genpackets"
for tool in "$pelorun" "$gencorpus" "$genpackets"; do
    [ -x "$tool" ] || { echo "missing $tool: build the project first" >&2; exit 2; }
done
crashmail=$(command -v crashmail || true)
[ -n "$crashmail" ] || echo "crashmail is not installed (scripts/install-deps.sh): no comparison"

work=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-unpack-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

seconds() { date +%s.%N; }
elapsed() { awk -v s="$1" -v e="$2" 'BEGIN { print e - s }'; }
count() { find "$1" -maxdepth 1 -type f -name "$2" | wc -l; }

# A crashmail node 2:5020/999 in $1 that stores netmail in $1/netmail.
layCrashmail() {
    for dir in inbound outbound tmp pkt netmail bad; do mkdir -p "$1/$dir"; done
    cat >"$1/crashmail.prefs" <<PREFS
SYSOP "Bench Peer"
LOGFILE "$1/crashmail.log"
LOGLEVEL 4
DUPEFILE "$1/crashmail.dupes" 200
DUPEMODE IGNORE
LOOPMODE IGNORE
DEFAULTZONE 2
INBOUND "$1/inbound"
OUTBOUND "$1/outbound"
TEMPDIR "$1/tmp"
CREATEPKTDIR "$1/tmp"
PACKETDIR "$1/pkt"
AKA 2:5020/999
DOMAIN "fidonet"
NOROUTE
IMPORTEMPTYNETMAIL
NETMAIL "NETMAIL" 2:5020/999 MSG "$1/netmail"
AREA "BAD" 2:5020/999 MSG "$1/bad"
PREFS
}

# Seconds of one pelorun /U of the packets of $1 (a/ and b/) in a fresh node.
timePelorun() {
    node="$work/node"
    "$gencorpus" "$node" 0 >/dev/null
    mkdir -p "$node/net-a" "$node/net-b"
    cp -r "$1/a" "$node/in-a"
    cp -r "$1/b" "$node/in-b"
    sync  # what the copies left unwritten is not the unpacker's to write
    start=$(seconds)
    (cd "$node" && "$pelorun" /Q /F none/*.msg /U in-a net-a /U in-b net-b >/dev/null)
    end=$(seconds)
    stored=$(($(count "$node/net-a" '*.msg') + $(count "$node/net-b" '*.msg')))
    left=$(($(count "$node/in-a" '*.pkt') + $(count "$node/in-b" '*.pkt')))
    [ "$stored" -eq "$2" ] && [ "$left" -eq 0 ] ||
        { echo "pelorun stored $stored of $2, left $left packets" >&2; exit 1; }
    rm -rf "$node"
    elapsed "$start" "$end"
}

# Seconds of one crashmail TOSS of the packets of $1, alone and up to the end
# of a sync after it, in a fresh node: "toss synced".
timeCrashmail() {
    peer="$work/peer"
    layCrashmail "$peer"
    cp "$1"/a/*.pkt "$1"/b/*.pkt "$peer/inbound/"
    sync
    start=$(seconds)
    "$crashmail" SETTINGS "$peer/crashmail.prefs" TOSS NOSECURITY >/dev/null
    end=$(seconds)
    sync
    synced=$(seconds)
    stored=$(count "$peer/netmail" '*.msg')
    [ "$stored" -ge "$2" ] || { echo "crashmail stored $stored of $2" >&2; exit 1; }
    rm -rf "$peer"
    echo "$(elapsed "$start" "$end") $(elapsed "$start" "$synced")"
}

least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
rate() { awk -v n="$1" -v t="$2" 'BEGIN { print n / t }'; }
faster() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

# Best of three runs of each, taken in turns, for each size.
for total in 10000 100000; do
    half=$((total / 2))
    packets="$work/packets-$total"
    mkdir -p "$packets"
    "$genpackets" "$packets/a" "$half" 1000 1 1 >/dev/null
    "$genpackets" "$packets/b" "$half" 1000 1001 2 >/dev/null
    ours="" theirs="" durable=""
    for run in 1 2 3; do
        ours=$(least "$(timePelorun "$packets" "$total")" "$ours")
        if [ -n "$crashmail" ]; then
            times=$(timeCrashmail "$packets" "$total")
            theirs=$(least "${times% *}" "$theirs")
            durable=$(least "${times#* }" "$durable")
        fi
    done
    printf '%7d messages: pelorun /U      %8.3f s, %9.0f messages/s\n' "$total" "$ours" \
        "$(rate "$total" "$ours")"
    if [ -n "$crashmail" ]; then
        printf '%7d messages: crashmail TOSS  %8.3f s, %9.0f messages/s (pelorun %.2fx as fast)\n' \
            "$total" "$theirs" "$(rate "$total" "$theirs")" "$(faster "$theirs" "$ours")"
        printf '%7d messages: TOSS then sync  %8.3f s, %9.0f messages/s (pelorun %.2fx as fast)\n' \
            "$total" "$durable" "$(rate "$total" "$durable")" "$(faster "$durable" "$ours")"
    fi
    eval "time$total=$ours"
    rm -rf "$packets"
done

ratio=$(awk -v a="$time100000" -v b="$time10000" 'BEGIN { print a / b }')
printf 'pelorun time ratio 100,000 / 10,000: %.2f (target at most 11)\n' "$ratio"
