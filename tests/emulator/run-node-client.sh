#!/usr/bin/env bash
# Runs node/client.js against xbee-sim-pty in a fresh folder. Without Node or
# the packages of node/ it fails when CI=true and skips (77) otherwise.
set -euo pipefail
sim_pty=$1
folder=$2
if ! command -v node >/dev/null || [ ! -d "$folder/node_modules/xbee-api" ]; then
    echo "needs Node and 'npm ci' in $folder" >&2
    if [ "${CI:-}" = true ]; then exit 1; fi
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$folder"
node client.js "$sim_pty" "$work"
