#!/usr/bin/env bash
# The NAT lab: network namespaces joined by an "inet" bridge on 198.18.0.0/24 with no route out,
# the probe server on it (198.18.0.2, alternate address 198.18.0.3), a host "open" on it, and
# routers that translate for one host each: "mod" (masquerade, which keeps the port) and
# "strict" (masquerade random,fully-random, a new port for every destination).
#
#   nat_lab.sh PEER_PROGRAM PROBE_SERVER
#
# Runs all rows at once, each on machines of its own (a peer holds a fixed port on its host), and
# checks what each row's two peers print: open-mod and mod-mod connect
# and measure each other by QoS; mod-strict and strict-strict give up once (one
# disconnectPeer) and their QoS probes fail. Needs root, iproute2 and nftables; exits 77 where
# network namespaces are refused.
set -uo pipefail

PEER=$1
SERVER=$2
TAG="q7n$$"
WORK=$(mktemp -d)
NAMESPACES=()

if [ "$(id -u)" -ne 0 ] || ! ip netns add "${TAG}-try" 2>/dev/null; then
  echo "nat_lab: network namespaces refused here"
  exit 77
fi
ip netns del "${TAG}-try"
command -v nft >/dev/null || { echo "nat_lab: nftables (nft) is missing"; exit 1; }

cleanup() {
  for p in $(jobs -p); do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  for ns in "${NAMESPACES[@]}"; do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap "exit 1" INT TERM

ns() {
  ip netns add "${TAG}-$1" || exit 1
  NAMESPACES+=("${TAG}-$1")
  ip -n "${TAG}-$1" link set lo up
}
inns() {
  local name=$1
  shift
  ip netns exec "${TAG}-${name}" "$@"
}

# The bridge, and one leg on it for each machine on the outside.
ns inet
inns inet ip link add br0 type bridge
inns inet ip link set br0 up
leg() {  # namespace, address/prefix...
  local name=$1
  shift
  ip link add ext netns "${TAG}-${name}" type veth peer name "to-${name}" netns "${TAG}-inet" || exit 1
  inns inet ip link set "to-${name}" master br0 up
  for a in "$@"; do inns "$name" ip addr add "$a" dev ext; done
  inns "$name" ip link set ext up
}
ns probe
leg probe 198.18.0.2/24 198.18.0.3/24
ns open
leg open 198.18.0.10/24

# A router with its outside leg and a host behind it on 10.N.0.0/24.
router() {  # name, outside address, subnet number, masquerade flags
  local name=$1 outside=$2 n=$3 flags=$4
  ns "$name"
  leg "$name" "$outside/24"
  ns "${name}h"
  ip link add int netns "${TAG}-${name}" type veth peer name ext netns "${TAG}-${name}h" || exit 1
  inns "$name" ip addr add "10.$n.0.1/24" dev int
  inns "$name" ip link set int up
  inns "${name}h" ip addr add "10.$n.0.2/24" dev ext
  inns "${name}h" ip link set ext up
  inns "${name}h" ip route add default via "10.$n.0.1"
  inns "$name" sysctl -qw net.ipv4.ip_forward=1
  inns "$name" nft -f - <<EOF || exit 1
table ip nat {
  chain post {
    type nat hook postrouting priority 100;
    oifname "ext" masquerade $flags
  }
}
table ip filter {
  # As a home router: what nothing inside asked for is dropped before it is tracked.
  chain input {
    type filter hook input priority 0;
    iifname "ext" ct state new drop
  }
}
EOF
}
router mod1 198.18.0.21 1 ""
router mod2 198.18.0.22 2 ""
router mod3 198.18.0.23 3 ""
router mod4 198.18.0.24 4 ""
router strict1 198.18.0.31 5 "random,fully-random"
router strict2 198.18.0.32 6 "random,fully-random"
router strict3 198.18.0.33 7 "random,fully-random"

# The probe server prints its ports once bound; it ends when its standard input closes.
mkfifo "$WORK/server-in"
inns probe python3 "$SERVER" 198.18.0.2 198.18.0.3 <"$WORK/server-in" >"$WORK/server-out" &
exec 9>"$WORK/server-in"
for _ in $(seq 100); do grep -q READY "$WORK/server-out" 2>/dev/null && break; sleep 0.1; done
PORT=$(sed -n 's/^READY port=\([0-9]*\).*/\1/p' "$WORK/server-out")
[ -n "$PORT" ] || { echo "nat_lab: the probe server did not start"; exit 1; }

# Host namespace and the address of its own interface, by machine.
host() {
  case $1 in
    open) echo "open 198.18.0.10" ;;
    mod[1-4]) echo "${1}h 10.${1#mod}.0.2" ;;
    strict[1-3]) echo "${1}h 10.$((4 + ${1#strict})).0.2" ;;
  esac
}

# machine, machine, expected NAT types, whether they connect; its report goes to the row's
# folder, "ok" or "FAILED" on its first line.
row() {
  local a=$1 b=$2 types=$3 expect=$4
  local dir="$WORK/$a-$b"
  mkdir -p "$dir"
  read -r nsa ipa <<<"$(host "$a")"
  read -r nsb ipb <<<"$(host "$b")"
  inns "$nsa" "$PEER" "198.18.0.2:$PORT" "$ipa" "$dir/a.rec" "$dir/b.rec" >"$dir/a.out" 2>&1 &
  local pa=$!
  inns "$nsb" "$PEER" "198.18.0.2:$PORT" "$ipb" "$dir/b.rec" "$dir/a.rec" >"$dir/b.out" 2>&1 &
  local pb=$!
  wait "$pa" "$pb"
  local got
  got="$(sed -n 's/^nat \(.*\)/\1/p' "$dir/a.out")-$(sed -n 's/^nat \(.*\)/\1/p' "$dir/b.out")"
  local ok=1
  [ "$got" = "$types" ] || ok=0
  for side in a b; do
    if [ "$expect" = connect ]; then
      grep -qx "connected" "$dir/$side.out" && grep -qx "qos ok" "$dir/$side.out" || ok=0
    else
      grep -qx "given up 1" "$dir/$side.out" && grep -qx "qos failed" "$dir/$side.out" || ok=0
    fi
  done
  if [ $ok -eq 1 ]; then
    echo "row $a-$b: types $got, $expect: ok" >"$dir/report"
  else
    {
      echo "row $a-$b: FAILED (types $got, expected $types and $expect)"
      sed 's/^/  a: /' "$dir/a.out"
      sed 's/^/  b: /' "$dir/b.out"
    } >"$dir/report"
  fi
}

rows=(open-mod1 mod2-mod3 mod4-strict1 strict2-strict3)
pids=()
row open mod1 "open-moderate" connect &
pids+=($!)
row mod2 mod3 "moderate-moderate" connect &
pids+=($!)
row mod4 strict1 "moderate-strict" fail &
pids+=($!)
row strict2 strict3 "strict-strict" fail &
pids+=($!)
# Not a bare wait: the probe server runs until its standard input closes at the exit.
wait "${pids[@]}"

failures=0
for r in "${rows[@]}"; do
  if [ -f "$WORK/$r/report" ]; then
    cat "$WORK/$r/report"
  else
    echo "row $r: FAILED (no report)"
  fi
  head -1 "$WORK/$r/report" 2>/dev/null | grep -q ': ok$' || failures=$((failures + 1))
done
passed=$((${#rows[@]} - failures))
echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
