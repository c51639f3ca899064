#!/bin/bash
# Runs every command of the README's sh blocks, block by block and in order,
# from the top of the checkout, as the README says: as root on Debian 12 (it
# installs packages and the .deb). A block's standard input holds "#", so a
# terminal it starts without a pipe of its own quits at its first prompt; a
# block that fails, or exits non-zero, fails the run.
#
#   tests/readme/run-readme-commands.sh [README, default README.md]
set -u
cd "$(dirname "$0")/../.."
readme=${1:-README.md}
block_limit=1200 # seconds; the package build is the longest block

if [ "$(id -u)" -ne 0 ]; then
    echo "the README's commands are written for root (they install packages)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One file per block: the lines between "```sh" and the next "```".
awk -v dir="$work" '
    /^```sh$/ { n++; file = sprintf("%s/block%02d.sh", dir, n); inside = 1; next }
    /^```/ { inside = 0; next }
    inside { print > file }
' "$readme"

blocks=("$work"/block*.sh)
if [ ! -e "${blocks[0]}" ]; then
    echo "no sh blocks in $readme" >&2
    exit 2
fi

printf '#\n' >"$work/keys"
for block in "${blocks[@]}"; do
    name=$(basename "$block" .sh)
    first=$(head -1 "$block")
    if timeout "$block_limit" bash -e -o pipefail "$block" <"$work/keys" >"$work/$name.log" 2>&1; then
        echo "ok: $name: $first"
    else
        rc=$?
        echo "FAIL: $name (exit code $rc): $first"
        tail -40 "$work/$name.log"
        exit 1
    fi
done
echo "all ${#blocks[@]} README blocks ran"
