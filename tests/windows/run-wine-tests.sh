#!/bin/bash
# Runs the Windows build under Wine: once without FTD2XX.dll beside the
# program, then against the simulated network built as FTD2XX.dll, comparing
# each session with the golden transcript of the Linux simulated terminal.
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
address_file=$source_dir/sim/xbee_adr.cfg
golden_dir=$source_dir/tests/sim/golden
session_limit=120 # seconds; a session that hangs fails instead of stalling CI

for needed in "$exe" "$sim_dll" "$address_file"; do
    if [ ! -f "$needed" ]; then
        echo "missing: $needed" >&2
        exit 2
    fi
done
if ! compgen -G "$golden_dir/*.in" >/dev/null; then
    echo "no golden sessions in $golden_dir" >&2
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

# Runs the program found in $1 with the working directory $1, stdin from $2;
# stdout, stderr and the exit code go to $1/stdout, $1/stderr, $1/rc.
run_session() {
    (cd "$1" && timeout "$session_limit" wine ./xbee-console.exe <"$2" >stdout 2>stderr)
    echo $? >"$1/rc"
}

# Windows writes each line end as \r\n; the transcripts compare without that \r.
strip_cr() { sed 's/\r$//' "$1"; }

# Without the library: the open fails, the program says so and waits for a key.
no_dll=$work/no-dll
mkdir "$no_dll"
cp "$exe" "$no_dll/"
printf '\n' >"$no_dll/keys"
run_session "$no_dll" "$no_dll/keys"
if [ "$(cat "$no_dll/rc")" != 1 ]; then
    fail "without FTD2XX.dll: exit code $(cat "$no_dll/rc"), expected 1"
fi
if ! grep -Eqx $'opening failed! error: [0-9]+\r?' "$no_dll/stdout" ||
    [ "$(wc -l <"$no_dll/stdout")" != 1 ]; then
    fail "without FTD2XX.dll: stdout is not one line 'opening failed! error: <status>'"
    cat -v "$no_dll/stdout"
fi
if [ "$(wc -l <"$no_dll/stderr")" != 1 ] || ! grep -q 'FTD2XX.dll' "$no_dll/stderr" ||
    ! grep -q 'ftdichip.com' "$no_dll/stderr"; then
    fail "without FTD2XX.dll: stderr is not one line naming FTD2XX.dll and the driver's source"
    cat -v "$no_dll/stderr"
fi
echo "without FTD2XX.dll: $(strip_cr "$no_dll/stdout") / $(cat "$no_dll/stderr")"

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

if [ "$failures" != 0 ]; then
    echo "$failures Wine check(s) failed"
    exit 1
fi
echo "all Wine checks passed"
