#!/bin/bash
# Runs the Windows build under Wine: the seams' contract tests (the D2XX one
# over the simulated network built as FTD2XX.dll), the program without
# FTD2XX.dll beside it, with one that lacks a call, then against the simulated
# network, comparing each session with the golden transcript of the Linux
# simulated terminal, and last the command-line options on that library.
#
#   tests/windows/run-wine-tests.sh [windows build dir, default build/windows]
#
# Exits non-zero on any mismatch. The Wine prefix lives in the build dir;
# its first creation takes a while.
set -u

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(cd "${1:-$source_dir/build/windows}" && pwd) || exit 2
exe=$build_dir/d2xx/windows/xbee-console.exe
sim_dll=$build_dir/d2xx/sim-dll/FTD2XX.dll
incomplete_dll=$build_dir/d2xx/sim-dll/incomplete/FTD2XX.dll
d2xx_contract=$build_dir/tests/contract/d2xx_contract_windows.exe
platform_contract=$build_dir/tests/contract/platform_contract_windows.exe
address_file=$source_dir/sim/xbee_adr.cfg
golden_dir=$source_dir/tests/sim/golden
session_limit=120 # seconds; a session that hangs fails instead of stalling CI

for needed in "$exe" "$sim_dll" "$incomplete_dll" "$address_file" "$d2xx_contract" \
    "$platform_contract"; do
    if [ ! -f "$needed" ]; then
        echo "missing: $needed" >&2
        exit 2
    fi
done
if ! compgen -G "$golden_dir/*.in" >/dev/null; then
    echo "no golden sessions in $golden_dir" >&2
    exit 2
fi

if ! command -v wine >/dev/null; then
    echo "wine not found; on Debian: apt-get install wine wine64" >&2
    exit 2
fi

export WINEPREFIX=$build_dir/wineprefix
export WINEDEBUG=-all
# No Mono or Gecko: the program needs neither, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "creating the Wine prefix $WINEPREFIX"
    wineboot --init >/dev/null 2>&1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null' EXIT
failures=0

fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

# Runs the program found in $1 with the working directory $1, stdin from $2
# and the arguments that follow; stdout, stderr and the exit code go to
# $1/stdout, $1/stderr, $1/rc.
run_session() {
    local folder=$1 input=$2
    shift 2
    (cd "$folder" && timeout "$session_limit" wine ./xbee-console.exe "$@" <"$input" \
        >stdout 2>stderr)
    echo $? >"$folder/rc"
}

# Windows writes each line end as \r\n; the transcripts compare without that \r.
strip_cr() { sed 's/\r$//' "$1"; }

# A library the program cannot use: the open fails with a D2XX status, stdout
# says so in one line, stderr names what is missing and where the driver comes
# from, and the program ends with exit code 1 after its key wait.
#   check_refusal <case> <what stderr names> [<FTD2XX.dll to place beside the program>]
check_refusal() {
    local session=$work/$1
    mkdir "$session"
    cp "$exe" "$session/"
    if [ $# -gt 2 ]; then
        cp "$3" "$session/FTD2XX.dll"
    fi
    printf '\n' >"$session/keys"
    run_session "$session" "$session/keys"
    local failed=$failures
    if [ "$(cat "$session/rc")" != 1 ]; then
        fail "$1: exit code $(cat "$session/rc"), expected 1"
    fi
    if ! grep -Eqx $'opening failed! error: [0-9]+\r?' "$session/stdout" ||
        [ "$(wc -l <"$session/stdout")" != 1 ]; then
        fail "$1: stdout is not one line 'opening failed! error: <status>'"
        cat -v "$session/stdout"
    fi
    if [ "$(wc -l <"$session/stderr")" != 1 ] || ! grep -q "$2" "$session/stderr" ||
        ! grep -q 'ftdichip.com' "$session/stderr"; then
        fail "$1: stderr is not one line naming $2 and the driver's source"
        cat -v "$session/stderr"
    fi
    if [ "$failed" = "$failures" ]; then
        echo "ok: $1: $(strip_cr "$session/stdout") / $(cat "$session/stderr")"
    fi
}

# A contract test, run in a folder of its own with the given files beside it.
#   check_contract <program> [<file to place beside it>...]
check_contract() {
    local name
    name=$(basename "$1" .exe)
    local folder=$work/$name
    mkdir "$folder"
    cp "$@" "$folder/"
    if (cd "$folder" && timeout "$session_limit" wine "./$name.exe" >output 2>&1); then
        echo "ok: $name: $(tail -1 "$folder/output" | tr -d '\r')"
    else
        fail "$name"
        tr -d '\r' <"$folder/output"
    fi
}

check_contract "$platform_contract"
check_contract "$d2xx_contract" "$sim_dll"

check_refusal no-library FTD2XX.dll
check_refusal call-missing FT_GetComPortNumber "$incomplete_dll"

# With the simulated network as the library.
for script in "$golden_dir"/*.in; do
    name=$(basename "$script" .in)
    expected=${script%.in}.out
    session=$work/$name
    mkdir "$session"
    cp "$exe" "$sim_dll" "$address_file" "$session/"
    start=$(date +%s)
    run_session "$session" "$script"
    seconds=$(($(date +%s) - start))
    if [ "$(cat "$session/rc")" != 0 ]; then
        fail "$name: exit code $(cat "$session/rc"), expected 0"
        cat -v "$session/stderr"
    fi
    strip_cr "$session/stdout" >"$session/transcript"
    if ! cmp -s "$expected" "$session/transcript"; then
        fail "$name: transcript differs from the Linux golden one (- golden, + Windows)"
        diff -u --label "golden $name.out" --label "Windows $name" \
            "$expected" "$session/transcript" | cat -v
    else
        echo "ok: $name (${seconds} s)"
    fi
done

# The options, on the simulated network as the library. Each case: a name,
# the exit code, a text stdout must hold (empty: stdout stays empty), a text
# stderr must hold (empty: stderr stays empty), the keys, the arguments.
check_option() {
    local name=$1 rc=$2 out=$3 err=$4 keys=$5
    shift 5
    local session=$work/option-$name
    mkdir "$session"
    cp "$exe" "$sim_dll" "$address_file" "$session/"
    printf '%b' "$keys" >"$session/keys"
    run_session "$session" "$session/keys" "$@"
    strip_cr "$session/stdout" >"$session/out"
    local failed=$failures
    [ "$(cat "$session/rc")" = "$rc" ] || fail "option $name: exit code $(cat "$session/rc"), expected $rc"
    if [ -z "$out" ]; then
        [ -s "$session/out" ] && fail "option $name: stdout is not empty"
    elif ! grep -qF -- "$out" "$session/out"; then
        fail "option $name: stdout lacks '$out'"
    fi
    if [ -z "$err" ]; then
        [ -s "$session/stderr" ] && fail "option $name: stderr is not empty"
    elif ! grep -qF -- "$err" "$session/stderr"; then
        fail "option $name: stderr lacks '$err'"
    fi
    if [ "$failed" = "$failures" ]; then
        echo "ok: option $name"
    else
        cat -v "$session/out" "$session/stderr" | head -20
    fi
}

check_option help 0 'Usage: xbee-console.exe [OPTION]...' '' '' --help
check_option version 0 'xbee-console.exe ' '' '' -V
check_option list 0 '0  COM4  FT232R  XBSIM001  XBee network simulator' '' '' --list
check_option unknown-serial 1 '' "no adapter with the serial number 'NOPE'" '#\n' -s NOPE
check_option no-device-option 2 '' "unknown option '--device'" '#\n' --device COM1
check_option missing-value 2 '' "option '--serial' needs a value" '#\n' --serial
check_option missing-config 0 "can't open 'absent.cfg'" "cannot open 'absent.cfg'" '\n#\n' \
    -c absent.cfg
# The latency timer through the library's FT_SetLatencyTimer, which takes 2 and up.
check_option latency 0 'Target #0' '' '#\n' --latency 2
check_option latency-refused 1 '' "--latency 1: the adapter does not take it" '#\n' --latency 1

# Options that choose what the program would choose anyway: the golden session.
session=$work/option-golden
mkdir "$session" "$session/elsewhere"
cp "$exe" "$sim_dll" "$session/"
cp "$address_file" "$session/elsewhere/targets.cfg"
run_session "$session" "$golden_dir/session.in" --serial XBSIM001 --config elsewhere/targets.cfg
strip_cr "$session/stdout" >"$session/transcript"
if [ "$(cat "$session/rc")" = 0 ] && cmp -s "$golden_dir/session.out" "$session/transcript"; then
    echo "ok: options --serial and --config give the golden session"
else
    fail "options --serial and --config: exit code $(cat "$session/rc") or the transcript differs"
    diff -u "$golden_dir/session.out" "$session/transcript" | head -20 | cat -v
fi

# The session log: a log is appended with the start mark, the lines shown,
# the prompt the console waits at, the words read and the end mark, in the
# order they happened, while stdout stays byte for byte what it is without
# --log; a log that cannot be opened ends the run before the adapter opens.
session=$work/log
mkdir "$session"
cp "$exe" "$sim_dll" "$address_file" "$session/"
printf '#2\nping\n+\n#\n' >"$session/keys"
run_session "$session" "$session/keys"
mv "$session/stdout" "$session/plain"
printf 'an earlier line\n' >"$session/session.log"
run_session "$session" "$session/keys" --log session.log
failed=$failures
[ "$(cat "$session/rc")" = 0 ] || fail "log: exit code $(cat "$session/rc"), expected 0"
cmp -s "$session/plain" "$session/stdout" || fail "log: stdout differs from the one without --log"
[ -s "$session/stderr" ] && fail "log: stderr is not empty"
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}'
# Each log line without its time; every line after the kept one has a time.
sed -n '2,$p' "$session/session.log" | grep -Evx "$stamp [=>~<] .*" >"$session/untimed"
[ -s "$session/untimed" ] && fail "log: lines without a time and mark: $(head -3 "$session/untimed")"
# Without the times, and with the program as named on the start line (Wine
# gives its full path).
sed -E -e "s/^$stamp //" -e 's/^(= session starts: ).*xbee-console\.exe /\1xbee-console.exe /' \
    "$session/session.log" >"$session/marks"
expect_order() {
    # The lines given must appear in the log in this order.
    local from=1 line found
    for line in "$@"; do
        found=$(tail -n +"$from" "$session/marks" | grep -nFx -m1 -- "$line" | cut -d: -f1)
        if [ -z "$found" ]; then
            fail "log: '$line' missing or out of order"
            return
        fi
        from=$((from + found))
    done
}
expect_order 'an earlier line' '= session starts: xbee-console.exe --log session.log' \
    '> 9600 Baud, 1 Stop-Bit, no Parity' \
    '~ [ 0 0 0 0 0 0 0 0 ] Target #0 -> ' '< #2' \
    '~ [ 0 13 A2 0 40 52 2B AA ] Target #2 -> ' '< ping' '< +' \
    '> looking for received data ... ' \
    '~ [ 0 13 A2 0 40 52 2B AA ] Target #2 -> ' '< #' '= session ends'
[ "$(tail -1 "$session/marks")" = '= session ends' ] || fail "log: the end mark is not last"
# The lines shown and the prompts, put back together, are stdout; each form
# feed is a clear mark of its own, never a byte in a line.
grep -q '\\x0C' "$session/marks" && fail "log: a screen clear kept as a byte"
awk '/^~ /{printf "%s", substr($0, 3)} /^> /{print substr($0, 3)} /^= clear$/{printf "\\x0C"}' \
    "$session/marks" >"$session/shown"
strip_cr "$session/plain" | sed 's/\x0c/\\x0C/g' >"$session/expected"
cmp -s "$session/expected" "$session/shown" ||
    fail "log: its lines shown differ from stdout: $(diff "$session/expected" "$session/shown" |
        head -5)"
if [ "$failed" = "$failures" ]; then
    echo "ok: --log writes the session's log and leaves stdout as it is"
else
    cat -v "$session/session.log" | head -40
fi
# A stop signal at the prompt still ends the log with its end mark.
session=$work/log-stop
mkdir "$session"
cp "$exe" "$sim_dll" "$address_file" "$session/"
mkfifo "$session/keys"
(printf '#2\n' && sleep 8) >"$session/keys" &
feeder=$!
(cd "$session" && exec timeout "$session_limit" wine ./xbee-console.exe --log session.log \
    <keys >stdout 2>stderr) &
runner=$!
sleep 4
kill -INT "$runner" # timeout passes it on to the program
wait "$runner"
rc=$?
kill "$feeder" 2>/dev/null
if [ "$rc" = 130 ] && [ "$(tail -1 "$session/session.log" | sed -E "s/^$stamp //")" = \
    '= session ends' ] && grep -q '< #2' "$session/session.log"; then
    echo "ok: --log ends its log at a stop signal"
else
    fail "log at a stop signal: exit code $rc, or the log lacks the word read or the end mark"
    tail -5 "$session/session.log" "$session/stderr" | cat -v
fi
check_option log-unopenable 1 '' "cannot open the session log 'missing/session.log'" '#\n' \
    --log missing/session.log

if [ "$failures" != 0 ]; then
    echo "$failures Wine check(s) failed"
    exit 1
fi
echo "all Wine checks passed"
