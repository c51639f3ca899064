#!/usr/bin/env bash
# The bash completion file, sourced in bash and asked as bash asks it: the
# options come from each program's --help, values of FILE and PATH options
# are file names, other values are not completed.
#   tests/options/completion_test.sh COMPLETION_FILE PROGRAM...
set -u
completion=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/files"
for program in "$@"; do
    ln -s "$(realpath "$program")" "$work/bin/$(basename "$program")"
done
touch "$work/files/session.log"
PATH=$work/bin:$PATH
# shellcheck source=/dev/null
source "$completion"

failures=0
# The completions of the words given, the last one being completed, one a line.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _xbee_console "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}"
}
# expect WORDS... -- COMPLETION...: each completion is among those offered;
# "-- " alone: nothing is offered.
expect() {
    local words=() wanted got
    while [ "$1" != -- ]; do
        words+=("$1")
        shift
    done
    shift
    got=$(complete_words "${words[@]}")
    if [ $# -eq 0 ]; then
        [ -z "$got" ] || {
            echo "FAIL: '${words[*]}' offered '$got', expected nothing"
            failures=$((failures + 1))
        }
        return
    fi
    for wanted in "$@"; do
        if ! grep -qx -- "$wanted" <<<"$got"; then
            echo "FAIL: '${words[*]}' offered '$(echo $got)', not $wanted"
            failures=$((failures + 1))
        fi
    done
}

expect xbee-console --wr -- --write-config
expect xbee-console --la -- --latency
expect xbee-console --l -- --list --log
expect xbee-console - -- -h --help --device --config --no-edit
expect xbee-console-sim --radio-b -- --radio-baud
expect xbee-sim-pty --st -- --state
expect xbee-sim-pty --dec --
expect xbee-console --log "$work/files/ses" -- "$work/files/session.log"
expect xbee-console -c "$work/files/ses" -- "$work/files/session.log"
expect xbee-console --baud 9 -- 9600
expect xbee-console --baud 11 -- 115200
expect xbee-console-sim --radio-baud 1 -- 1200 19200 115200
expect xbee-console --api '' -- 1 2
expect xbee-sim-pty --radio-api '' -- 1 2
expect xbee-console --latency '' -- 2 16
expect xbee-console-sim --map-links t -- tree
expect xbee-console --timeout 3 --
expect xbee-console --baud 7 --

# An option the programs gain appears by itself.
rm "$work/bin/xbee-console"
cat >"$work/bin/xbee-console" <<'HELP'
#!/bin/sh
printf '  -h, --help           show this help and exit\n'
printf '      --latency MS     the adapter latency timer\n'
HELP
chmod +x "$work/bin/xbee-console"
expect xbee-console --la -- --latency
expect xbee-console --latency 1 -- 16

[ $failures = 0 ] && echo "ok: completion"
exit $((failures != 0))
