#!/usr/bin/env bash
# quillon-escl's DNS-SD announcement, found by avahi-browse with its TXT record, inside a
# network and mount namespace of the test's own: an Avahi daemon and a D-Bus of its own on a
# veth pair, so that nothing reaches a real network or a system daemon.
#   discovery_test.sh SERVER WORKDIR      (as root; exit 77, skipped, otherwise)
set -euo pipefail
server=$1 work=$2

if [ "$(id -u)" -ne 0 ] || ! command -v avahi-daemon >/dev/null || ! command -v avahi-browse >/dev/null ||
  ! command -v dbus-daemon >/dev/null; then
  echo "discovery test skipped: needs root, avahi-daemon, avahi-utils and dbus"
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
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  avahi-daemon -k 2>/dev/null || true
  kill "$bus_pid" 2>/dev/null || true
}
trap cleanup EXIT
avahi-daemon -f "$work/avahi.conf" --no-drop-root --no-chroot --no-rlimits -D
for _ in $(seq 50); do avahi-daemon -c 2>/dev/null && break; sleep 0.1; done

"$server" --listen 10.77.0.1:0 --allow 10.77.0.0/24 >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do grep -q serving "$work/server.out" && break; sleep 0.1; done
port=$(sed -n 's/.*:\([0-9]*\)\/$/\1/p' "$work/server.out")
[ -n "$port" ] || { echo "the server did not start:"; cat "$work/server.err"; exit 1; }

found=
for _ in $(seq 40); do
  found=$(avahi-browse -rtp _uscan._tcp 2>/dev/null | grep '^=' || true)
  [ -n "$found" ] && break
  sleep 0.25
done
echo "$found"
fail=0
[ -n "$found" ] || { echo "FAIL: avahi-browse found no _uscan._tcp service"; cat "$work/server.err"; exit 1; }
grep -q ";10.77.0.1;$port;" <<<"$found" || { echo "FAIL: not at 10.77.0.1 port $port"; fail=1; }
for key in txtvers=1 vers=2.63 'ty=Quillon ' note= 'uuid=[0-9a-f-]\{36\}' rs=eSCL \
  cs=color,grayscale,binary is=platen 'pdl=image/jpeg,application/pdf,image/png,image/tiff' duplex=F \
  representation= adminurl=/; do
  grep -q "\"$key" <<<"$found" || { echo "FAIL: the TXT record lacks $key"; fail=1; }
done
# The announced UUID is the one the capabilities give.
uuid=$(grep -o '"uuid=[^"]*"' <<<"$found" | head -n1 | sed 's/"uuid=\(.*\)"/\1/')
curl -s "http://10.77.0.1:$port/eSCL/ScannerCapabilities" | grep -q "<scan:UUID>$uuid</scan:UUID>" ||
  { echo "FAIL: the capabilities do not give UUID $uuid"; fail=1; }
exit $fail
