#!/bin/bash
# Two nodes on this machine, each with its tracker and its binkd, wired as a
# sysop wires them: node A (2:5020/2000, Old Friend) routes its netmail to
# its uplink B (2:5020/1042, the demo node); B's binkd starts B's tracker
# through its exec hook when a packet has arrived.
#
#   examples/two-nodes.sh BUILD_DIR
#
# A packs Old Friend's message to Bob Remote (2:5099/7, not in the
# nodelist) for B, and A's binkd delivers it to B's binkd on 127.0.0.1. B's
# hook unpacks it (/U), bounces it back to Old Friend and, in the next run,
# packs the bounce for A. A's binkd polls again and fetches it, and A unpacks
# the bounce. Both nodes live in ./two-nodes-run, replaced on every call; both
# logs, the bounce and what binkd sent and received are shown at the end.
# binkd (Debian package binkd) must be installed; B's binkd listens on a free
# port of 127.0.0.1 only, for two minutes at most, and is stopped at the end.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
for tool in pelorun pelocfg pelondx; do
    if [ ! -x "$build/$tool" ]; then
        echo "$0: $build/$tool not found; build the project first" >&2
        exit 2
    fi
done
binkd=$(command -v binkd || true)
[ -n "$binkd" ] || { [ -x /usr/sbin/binkd ] && binkd=/usr/sbin/binkd; } || {
    echo "$0: binkd not found (apt-get install binkd)" >&2
    exit 2
}
examples="$(cd "$(dirname "$0")" && pwd)"
run="$(pwd)/two-nodes-run"
case "$run" in
*[!A-Za-z0-9/._-]*)
    echo "$0: run it from a directory whose path has no blanks or quotes" >&2
    exit 2
    ;;
esac
a="$run/a"
b="$run/b"

# A port of 127.0.0.1 that nothing answers on now.
free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 40000))
        [ "$port" != "${1:-}" ] || continue
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
}
port_a=$(free_port)
port_b=$(free_port "$port_a")

rm -rf "$run"
for node in "$a" "$b"; do
    mkdir -p "$node/netmail" "$node/inbound" "$node/outbound" "$node/scripts" "$node/nodelist"
    cp "$examples/node/nodelist/NODELIST.352" "$node/nodelist/"
done

# One side's binkd: its own address and port, the other side as its link.
binkd_config() { # dir address port peer peer-port
    cat <<EOF
domain fidonet $1/outbound 2
address $2@fidonet
sysname "Node $2"
sysop "Sysop"
location "Loopback"
nodeinfo 0,TCP,BINKP
inbound $1/inbound
inbound-nonsecure $1/inbound
temp-inbound $1/inbound
log $1/binkd.log
loglevel 4
pid-file $1/binkd.pid
bindaddr 127.0.0.1
listen 127.0.0.1:$3
oport $5
node $4@fidonet 127.0.0.1:$5 secret
try 1
hold 1
call-delay 1
rescan-delay 1
timeout 20
connect-timeout 10
EOF
}

# The tracker's configuration of one side.
pelorin_config() { # address sysop scripts...
    local address=$1 sysop=$2
    shift 2
    echo "scripts = ["
    for script in "$@"; do echo "    \"scripts/$script\","; done
    cat <<EOF
]

[config]
scanMask = "netmail/*.msg"
logFile = "pelorin.log"
mainAddress = "$address"
utcOffset = "+3"
outbound = "outbound"
sysopName = "$sysop"
pktOutbound = "outbound"
setAfterPack = ["SNT"]

[[domain]]
name = "@fidonet"
outbound = "outbound"
isDefault = true
hasMainZone = true
mainZone = 2
zones = "1,2,3,4,5,6"
EOF
}

# Node A: Old Friend's message, and everything for other systems routed to B.
binkd_config "$a" 2:5020/2000 "$port_a" 2:5020/1042 "$port_b" >"$a/binkd.cfg"
pelorin_config 2:5020/2000 "Old Friend" route.scr >"$a/pelorin.toml"
cp "$examples/node/netmail/1.msg" "$a/netmail/"
printf '%s\r\n' \
    "; Netmail for other systems goes to the uplink 2:5020/1042." \
    "-TOADR3D 2:5020/2000" \
    "-SNT" \
    "PACK normal 2:5020/1042" >"$a/scripts/route.scr"

# Node B: the demo node's bounce, and packing for the systems mail is for.
binkd_config "$b" 2:5020/1042 "$port_b" 2:5020/2000 "$port_a" >"$b/binkd.cfg"
echo "exec \"$b/on-packet.sh\" *.pkt" >>"$b/binkd.cfg"
pelorin_config 2:5020/1042 "Demo Sysop" bounce-unlisted.scr pack.scr >"$b/pelorin.toml"
cp "$examples/node/scripts/bounce-unlisted.scr" "$b/scripts/"
cp -R "$examples/node/templates" "$b/"
mkdir -p "$b/echo"
printf '%s\r\n' \
    "; Netmail for other systems is packed for the system it is addressed to." \
    "-TOADR3D 2:5020/1042" \
    "-SNT" \
    "PACK normal" >"$b/scripts/pack.scr"
# binkd runs this once the session that brought a packet has ended: the
# arrived mail is unpacked and worked on; the bounces that run wrote are seen
# (and packed) by the next one.
cat >"$b/on-packet.sh" <<EOF
#!/bin/sh
cd "$b" || exit 1
"$build/pelorun" /Q /U inbound netmail >>hook.out 2>&1
"$build/pelorun" /Q >>hook.out 2>&1
touch hook.done
EOF
chmod +x "$b/on-packet.sh"

for node in "$a" "$b"; do
    (cd "$node" && "$build/pelocfg" --import pelorin.toml && "$build/pelondx" nodelist/NODELIST >/dev/null)
done

server=""
stop_server() { if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi; }
trap stop_server EXIT
timeout 120 "$binkd" -s "$b/binkd.cfg" >"$b/binkd.out" 2>&1 &
server=$!

# One call of A's binkd to B (stale try and hold marks removed first).
poll_b() {
    rm -f "$a"/outbound/*.try "$a"/outbound/*.hld
    timeout 40 "$binkd" -p -P 2:5020/1042 "$a/binkd.cfg" >>"$a/binkd.out" 2>&1
}

# Waits up to 30 s for a file to appear.
wait_for() {
    local tries=0
    until [ -e "$1" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 300 ]; then
            echo "$0: $1 did not appear" >&2
            return 1
        fi
        sleep 0.1
    done
}

echo "== A: pelorun (packs Old Friend's message for 2:5020/1042)"
(cd "$a" && "$build/pelorun" /Q)
wait_for "$b/binkd.pid"
echo "== A: binkd polls 2:5020/1042 on 127.0.0.1:$port_b"
poll_b
echo "== B: binkd's exec hook ran pelorun /U, then pelorun (the bounce packed for A)"
wait_for "$b/hook.done"
echo "== A: binkd polls 2:5020/1042 again and fetches the bounce"
poll_b
echo "== A: pelorun /U inbound netmail"
(cd "$a" && "$build/pelorun" /Q /U inbound netmail)
status=0
grep -qa "Bounced message" "$a"/netmail/*.msg || status=1
echo "== A: pelorin.log"
cat "$a/pelorin.log"
echo "== B: pelorin.log"
cat "$b/pelorin.log"
if [ -x "$build/pelodump" ]; then
    echo "== A: pelodump netmail/2.msg (the bounce, as it arrived)"
    (cd "$a" && "$build/pelodump" netmail/2.msg) || status=1
fi
echo "== what the binkd logs say was sent and received"
grep -h -E "(sent|rcvd): " "$a/binkd.log" "$b/binkd.log" | sed "s#$run/##g" || true
exit "$status"
