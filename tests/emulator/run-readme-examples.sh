#!/usr/bin/env bash
# Runs the Node and the Python example of tools/sim-pty/README.md against
# xbee-sim-pty, as the README says to. Without Node (and node/'s packages) or
# Debian's python3-serial it fails when CI=true and skips (77) otherwise.
set -euo pipefail
sim_pty=$(realpath "$1")
readme=$(realpath "$2")
node_folder=$(realpath "$3")
python=/usr/bin/python3

missing=""
command -v node >/dev/null && [ -d "$node_folder/node_modules/xbee-api" ] || missing+=" Node with 'npm ci' in $node_folder"
"$python" -c 'import serial' 2>/dev/null || missing+=" python3-serial"
if [ -n "$missing" ]; then
    echo "needs$missing" >&2
    if [ "${CI:-}" = true ]; then exit 1; fi
    exit 77
fi

work=$(mktemp -d)
trap 'kill "${SIM_PID:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
awk '/^```js$/ {f=1; next} /^```/ {f=0} f' "$readme" > "$work/example.js"
awk '/^```python$/ {f=1; next} /^```/ {f=0} f' "$readme" > "$work/at.py"
cd "$work"

# The emulator, its input held open, its path read from its first line.
start() {
    coproc SIM { "$sim_pty" --state radios.state; }
    read -r PTY <&"${SIM[0]}"
}
stop() {
    kill "$SIM_PID"
    wait "$SIM_PID" 2>/dev/null || true
}

start
NODE_PATH="$node_folder/node_modules" timeout 20 node example.js "$PTY" > node.out
stop
grep -q "modemStatus: 6" node.out
grep -q "command: 'NI'" node.out
grep -q "commandData: <Buffer 53 49 4d 2d 43 4f 4f 52 44 49 4e 41 54 4f 52>" node.out
echo "Node example: ok"

start
timeout 20 "$python" at.py "$PTY" > python.out
stop
diff - python.out <<'OUT'
(0, b'SIM-COORDINATOR')
(0, b'')
(0, b'')
(0, b'\x01')
OUT
grep -qx "NI PY-TEST" radios.state
echo "Python example: ok"
