#!/bin/sh
# Whole-process benchmark of pelondx: compiles a generated nodelist of 50,000
# system lines (4 zones, 400 nets, hubs and nodes with the usual fields and
# flags) and shows the best of five runs (target: well under a second).
#
#   bench/nodelist.sh BUILD_DIR
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
pelondx="$build/pelondx"
[ -x "$pelondx" ] || { echo "missing $pelondx: build the project first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pelondx-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# The same bytes on every run: everything follows from the line number.
awk -v lines=50000 'BEGIN {
    printf ";A FidoNet Nodelist for Friday, December 18, 2026 -- Day number 352 : 0\r\n"
    printf ";S Generated for the pelondx benchmark\r\n"
    n = 0
    for (zone = 1; zone <= 4 && n < lines; zone++) {
        printf "Zone,%d,Zone_%d,Somewhere,Zone_%d_Coordinator,-Unpublished-,300,CM,IBN,INA:z%d.example.org\r\n", zone, zone, zone, zone
        n++
        for (region = 1; region <= 10 && n < lines; region++) {
            r = zone * 10 + region
            printf "Region,%d,Region_%d,Somewhere,Region_%d_Coordinator,-Unpublished-,300,CM,IBN\r\n", r, r, r
            n++
            for (host = 1; host <= 10 && n < lines; host++) {
                net = r * 100 + host
                printf "Host,%d,Net_%d,Some_City,Net_%d_Coordinator,-Unpublished-,300,CM,IBN:net%d.example.org\r\n", net, net, net, net
                n++
                for (node = 1; node <= 124 && n < lines; node++) {
                    kind = node % 25 == 1 ? "Hub" : node % 41 == 0 ? "Pvt" : node % 53 == 0 ? "Down" : ""
                    printf "%s,%d,Station_%d_%d,Some_City,Sysop_Name_%d,7-495-555-%04d,33600,CM,XA,V34,IBN:n%d.f%d.example.net,U,ENC\r\n", kind, node, net, node, node, node, node, net
                    n++
                }
            }
        }
    }
    printf "\032"
}' >"$work/NODELIST.352"

systems=$(grep -c "^[^;].*," "$work/NODELIST.352" || true)
bytes=$(wc -c <"$work/NODELIST.352")
best=""
for run in 1 2 3 4 5; do
    start=$(date +%s.%N)
    (cd "$work" && "$pelondx" NODELIST >/dev/null)
    end=$(date +%s.%N)
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')
    best=$(awk -v b="$best" -v t="$seconds" 'BEGIN { print (b == "" || t < b) ? t : b }')
done
written=$(($(wc -c <"$work/pelorin.ndx") / 8))
printf 'pelondx: %d system lines (%d bytes) -> %d records, best of 5: %.3f s\n' \
    "$systems" "$bytes" "$written" "$best"
