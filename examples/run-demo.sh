#!/bin/sh
# Runs the tracker over a copy of the demo node.
#
#   examples/run-demo.sh BUILD_DIR [pelorun options...]
#
# The demo node (examples/node) is copied to ./demo-run, which is replaced on
# every call, so that the committed node never changes. There pelocfg writes
# the control files from the text configuration pelorin.toml, the nodelist is
# compiled into pelorin.ndx with pelondx, then pelorun unpacks the packet of
# inbound/ (/U) and runs the scripts; the console output of each is shown, then
# the log, then with pelodump the packet the run wrote, the bounce it created
# and the JAM posting. Rebuild examples/node itself with
# BUILD_DIR/mkdemo examples/node.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [pelorun options...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
shift
pelorun="$build/pelorun"
pelondx="$build/pelondx"
pelocfg="$build/pelocfg"
pelodump="$build/pelodump"
for tool in "$pelorun" "$pelondx" "$pelocfg" "$pelodump"; do
    if [ ! -x "$tool" ]; then
        echo "$0: $tool not found; build the project first" >&2
        exit 2
    fi
done
node="$(cd "$(dirname "$0")" && pwd)/node"

rm -rf ./demo-run
cp -R "$node" ./demo-run
cd ./demo-run
mkdir -p outbound echo  # the mailer's outbound of the demo domain, the JAM echoes

echo "== pelocfg --import pelorin.toml (in $(pwd))"
"$pelocfg" --import pelorin.toml
echo "== pelondx nodelist/NODELIST"
"$pelondx" nodelist/NODELIST
echo "== pelorun /U inbound netmail $*"
status=0
"$pelorun" /U inbound netmail "$@" || status=$?
echo "== exit code $status"
echo "== pelorin.log"
if [ -f pelorin.log ]; then cat pelorin.log; else echo "(no log written)"; fi
# The crash packet for 1:123/456 (zone 1: outbound.001), the bounce to Old
# Friend (the first message the scripts wrote, after the two of the inbound
# packet) and the notice in the JAM echo.
for shown in outbound.001/007b01c8.cut netmail/8.msg echo/notices; do
    echo "== pelodump $shown"
    "$pelodump" "$shown" || status=$?
done
exit "$status"
