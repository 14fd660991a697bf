#!/usr/bin/env bash
# scripts/run --demo starts the program only once the simulated head-end serves
# both COM1 and port 2001. With the port held by another program it stops by
# itself, names the port, starts no program and leaves no COM1 behind.
# The script runs on a tree whose build is already there (this build's
# simulator, a stand-in for the program), so nothing is built, and in a network
# namespace of its own, so port 2001 of the machine stays untouched.
#   demo_start_test.sh SOURCE_DIR HEADEND_SIM
set -euo pipefail
root=$1
sim=$2
if [ -z "${DEMO_START_OWN_NETWORK:-}" ]; then
  for flags in -n -rn; do
    if unshare "$flags" true 2> /dev/null; then
      DEMO_START_OWN_NETWORK=1 exec unshare "$flags" bash "$0" "$@"
    fi
  done
  echo "SKIP: no network namespace of its own to hold port 2001 in"
  exit 77
fi
ip link set lo up

work=$(mktemp -d)
holder=
cleanup() {
  if [ -n "$holder" ]; then kill "$holder" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# The tree: the script itself, its package and build steps done, the
# simulator built, and a program that notes how it found the head-end.
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build/app" "$tree/build/tools/headend-sim"
cp "$root/scripts/run" "$tree/scripts/run"
printf '#!/bin/sh\n' > "$tree/scripts/deps"
printf '#!/bin/sh\n' > "$tree/scripts/build"
touch "$tree/build/build.ninja"
ln -s "$root/resources" "$tree/resources"
ln -s "$root/tools" "$tree/tools"
ln -s "$sim" "$tree/build/tools/headend-sim/headend-sim"
cat > "$tree/build/app/trimvo" << 'PROGRAM'
#!/usr/bin/env bash
{
  echo "arguments: $*"
  [ -e COM1 ] && echo "COM1 leads to a terminal"
  python3 -c 'import socket; socket.create_connection(("127.0.0.1", 2001)).close()' 2> /dev/null &&
    echo "port 2001 answers"
} > started
# A program that stays while the test holds it.
while [ -e hold ]; do sleep 0.05; done
PROGRAM
chmod +x "$tree/scripts/deps" "$tree/scripts/build" "$tree/build/app/trimvo"

# Runs scripts/run --demo on a data folder of its own; sets out and status.
run_demo() {
  local data=$work/$1
  mkdir -p "$data"
  set +e
  out=$(TRIMVO_DATA_DIR="$data" bash "$tree/scripts/run" --demo 2>&1 < /dev/null)
  status=$?
  set -e
}

# Port 2001 held by another program.
exec 4< <(python3 -c '
import signal, socket
s = socket.socket()
s.bind(("127.0.0.1", 2001))
s.listen()
print("held", flush=True)
signal.pause()
')
holder=$!
read -r _ <&4 || fail "the listener did not take port 2001"
run_demo held
[ "$status" -ne 0 ] || fail "scripts/run --demo ended with 0 against a held port: $out"
grep -q "port 2001 .*held by another program.*end it and start again" <<< "$out" ||
  fail "no message names the port and what to do: $out"
[ ! -e "$work/held/started" ] || fail "the program started: $(cat "$work/held/started")"
[ ! -L "$work/held/COM1" ] && [ ! -e "$work/held/COM1" ] || fail "a COM1 link was left behind"

# The port free: the program starts with COM1 and the port both served, on the
# demo project; COM1 goes with the simulator.
kill "$holder"
wait "$holder" 2> /dev/null || true
holder=
run_demo free
[ "$status" -eq 0 ] || fail "scripts/run --demo ended with $status: $out"
printf 'arguments: /1 %s\nCOM1 leads to a terminal\nport 2001 answers\n' "$work/free/Demo.w16" |
  diff - "$work/free/started" || fail "the program did not find the head-end served"
[ ! -L "$work/free/COM1" ] || fail "the COM1 link outlived the simulator"
# A demo running on the same data folder: a second start is refused and
# leaves the running demo's log as it was.
data=$work/running
mkdir -p "$data"
touch "$data/hold"
TRIMVO_DATA_DIR="$data" bash "$tree/scripts/run" --demo > "$work/first.out" 2>&1 < /dev/null &
first=$!
for _ in $(seq 600); do
  grep -q "connection closed" "$data/headend-sim.log" 2> /dev/null && break
  sleep 0.05
done
grep -q "connection closed" "$data/headend-sim.log" || fail "the first demo did not start: $(cat "$work/first.out")"
cp "$data/headend-sim.log" "$work/log-before"
run_demo running
[ "$status" -ne 0 ] || fail "a second scripts/run --demo on the same folder ended with 0: $out"
grep -q "port 2001 .*held by another program" <<< "$out" || fail "the second start did not name the port: $out"
cmp -s -n "$(stat -c %s "$work/log-before")" "$work/log-before" "$data/headend-sim.log" ||
  fail "the running demo's log lost its bytes: $(od -c "$data/headend-sim.log" | head -5)"
[ "$(tr -dc '\000' < "$data/headend-sim.log" | wc -c)" -eq 0 ] || fail "the running demo's log holds NUL bytes"
[ -z "$(find "$data" -name ".headend-sim.log.*")" ] || fail "the refused start left a log behind: $(find "$data" -name ".headend-sim.log.*")"
rm "$data/hold"
wait "$first" || fail "the first demo ended with $?: $(cat "$work/first.out")"
[ ! -L "$data/COM1" ] || fail "the COM1 link outlived the first demo's simulator"

echo "scripts/run --demo starts the program only against a head-end that serves COM1 and port 2001"
