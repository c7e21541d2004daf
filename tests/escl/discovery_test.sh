#!/usr/bin/env bash
# quillon-escl's DNS-SD announcement, found by avahi-browse with its TXT record, inside a
# network and mount namespace of the test's own: an Avahi daemon and a D-Bus of its own on a
# veth pair, so that nothing reaches a real network or a system daemon.
#   discovery_test.sh SERVER WORKDIR      (as root; exit 77, skipped, otherwise)
set -euo pipefail
server=$1 work=$2

if [ "$(id -u)" -ne 0 ] || ! command -v avahi-daemon >/dev/null || ! command -v avahi-browse >/dev/null ||
  ! command -v dbus-daemon >/dev/null || ! command -v openssl >/dev/null; then
  echo "discovery test skipped: needs root, avahi-daemon, avahi-utils, dbus and openssl"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"

if [ -z "${QUILLON_DISCOVERY_INSIDE:-}" ]; then
  QUILLON_DISCOVERY_INSIDE=1 exec unshare --net --mount "$0" "$server" "$work"
fi

# The daemon's pid file and socket go into a folder of this namespace's own.
mount -t tmpfs none /run 2>/dev/null || { mkdir -p "$work/run"; mount --bind "$work/run" /run; }
mkdir -p /run/avahi-daemon /run/dbus

ip link set lo up
ip link add d0 type veth peer name d1
ip link set d0 multicast on
ip link set d0 up
ip link set d1 up
ip addr add 10.77.0.1/24 dev d0

cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
bus_pid=$(dbus-daemon --config-file="$work/bus.conf" --fork --print-pid)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus"

cat >"$work/avahi.conf" <<CONF
[server]
allow-interfaces=d0
use-ipv4=yes
use-ipv6=no
[wide-area]
enable-wide-area=no
[publish]
publish-workstation=no
publish-hinfo=no
CONF
server_pids=()
cleanup() {
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  avahi-daemon -k 2>/dev/null || true
  kill "$bus_pid" 2>/dev/null || true
}
trap cleanup EXIT
avahi-daemon -f "$work/avahi.conf" --no-drop-root --no-chroot --no-rlimits -D
for _ in $(seq 50); do avahi-daemon -c 2>/dev/null && break; sleep 0.1; done

# One server over HTTP and one over HTTPS (a self-signed certificate of the test's own), each
# found under its own service type with the same TXT record.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 1 \
  -subj /CN=scanner >/dev/null 2>&1
# start NAME [ARGS...]: a server in the background; port NAME then gives its port once it serves.
start() {
  local name=$1
  shift
  "$server" --listen 10.77.0.1:0 --allow 10.77.0.0/24 "$@" >"$work/$name.out" 2>"$work/$name.err" &
  server_pids+=($!)
}
port() {
  for _ in $(seq 100); do grep -q serving "$work/$1.out" && break; sleep 0.1; done
  sed -n 's/.*:\([0-9]*\)\/$/\1/p' "$work/$1.out"
}
start plain
start tls --tls-cert "$work/cert.pem" --tls-key "$work/key.pem"
plain_port=$(port plain) tls_port=$(port tls)
[ -n "$plain_port" ] && [ -n "$tls_port" ] || { echo "a server did not start:"; cat "$work"/*.err; exit 1; }

fail=0
# check TYPE PORT SCHEME: the announcement of TYPE is found at PORT with every TXT key, and its
# UUID is the one the capabilities at SCHEME://...:PORT give.
check() {
  local type=$1 port=$2 scheme=$3 found=
  for _ in $(seq 40); do
    found=$(avahi-browse -rtp "$type" 2>/dev/null | grep '^=' || true)
    [ -n "$found" ] && break
    sleep 0.25
  done
  echo "$found"
  [ -n "$found" ] || { echo "FAIL: avahi-browse found no $type service"; cat "$work"/*.err; fail=1; return; }
  grep -q ";$type;.*;10.77.0.1;$port;" <<<"$found" || { echo "FAIL: $type not at 10.77.0.1 port $port"; fail=1; }
  for key in txtvers=1 vers=2.63 'ty=Quillon ' note= 'uuid=[0-9a-f-]\{36\}' rs=eSCL \
    cs=color,grayscale,binary is=platen 'pdl=image/jpeg,application/pdf,image/png,image/tiff' duplex=F \
    representation= adminurl=/; do
    grep -q "\"$key" <<<"$found" || { echo "FAIL: the TXT record of $type lacks $key"; fail=1; }
  done
  local uuid
  uuid=$(grep -o '"uuid=[^"]*"' <<<"$found" | head -n1 | sed 's/"uuid=\(.*\)"/\1/')
  curl -sk "$scheme://10.77.0.1:$port/eSCL/ScannerCapabilities" | grep -q "<scan:UUID>$uuid</scan:UUID>" ||
    { echo "FAIL: the capabilities at $scheme port $port do not give UUID $uuid"; fail=1; }
}
check _uscan._tcp "$plain_port" http
check _uscans._tcp "$tls_port" https
exit $fail
