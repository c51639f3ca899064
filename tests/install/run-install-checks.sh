#!/bin/bash
# Builds the programs alone, installs them into a scratch DESTDIR, runs what
# was installed, renders the manual pages with warnings as failures, and
# builds the Debian package and (when MinGW-w64 is there) the Windows zip,
# checking what each holds.
#
#   tests/install/run-install-checks.sh
#
# Exits non-zero on any failure.
set -u
cd "$(dirname "$0")/../.."
source_dir=$(pwd)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! cmake --workflow --preset deb >"$scratch/build.log" 2>&1; then
    cat "$scratch/build.log"
    echo "FAIL: cmake --workflow --preset deb"
    exit 1
fi

root=$scratch/root
DESTDIR=$root cmake --install build/programs >/dev/null || fail "cmake --install"
bin=$root/usr/bin
doc=$root/usr/share/doc/xbee-console

version=$(grep -m1 -o 'project(xbee-console VERSION [0-9.]*' CMakeLists.txt | awk '{print $3}')
for program in xbee-console xbee-console-sim xbee-sim-pty; do
    if out=$("$bin/$program" --version) && [[ $out == "$program $version"* ]]; then
        ok "installed $program --version: $out"
    else
        fail "installed $program --version said '$out'"
    fi
done

# A short session of the installed simulator, from a folder without an
# address file: the installed example is named with --config.
mkdir "$scratch/session"
(cd "$scratch/session" &&
    printf '#2\nping\n+\n#\n' | timeout 60 "$bin/xbee-console-sim" -c "$doc/xbee_adr.cfg" \
        >out 2>err)
rc=$?
if [ $rc = 0 ] && grep -q 'Delivery  Status : 0 - Success' "$scratch/session/out" &&
    grep -q 'Rx-Data     : 70 69 6E 67' "$scratch/session/out" && [ ! -s "$scratch/session/err" ]; then
    ok "installed xbee-console-sim: ping to ECHO-ROUTER and its echo"
else
    fail "installed xbee-console-sim session (exit code $rc)"
    cat -v "$scratch/session/out" "$scratch/session/err" | tail -30
fi

# A broken page fails here: man prints its warnings on standard error.
for page in xbee-console xbee-console-sim; do
    warnings=$(cd "$root/usr/share/man" && man --warnings -l "man1/$page.1" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        fail "man page $page(1): $warnings"
    elif ! (cd "$root/usr/share/man" && MANWIDTH=80 man -l "man1/$page.1" 2>/dev/null | grep -q 'EXIT STATUS'); then
        fail "man page $page(1) does not render"
    else
        ok "man page $page(1) renders without warnings"
    fi
done

deb=$(ls build/programs/xbee-console_*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
    fail "no .deb in build/programs"
else
    contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
    for path in ./usr/bin/xbee-console ./usr/bin/xbee-console-sim ./usr/bin/xbee-sim-pty \
        ./usr/share/man/man1/xbee-console.1 ./usr/share/man/man1/xbee-console-sim.1 \
        ./usr/share/doc/xbee-console/README.md ./usr/share/doc/xbee-console/LICENSE \
        ./usr/share/doc/xbee-console/xbee_adr.cfg; do
        grep -qx -- "$path" <<<"$contents" || fail "$deb lacks $path"
    done
    depends=$(dpkg-deb --field "$deb" Depends)
    [[ $depends == *libc6* ]] || fail "$deb: Depends '$depends' lacks libc6 (shlibdeps)"
    # --map draws SVG and PNG with Graphviz's dot.
    [[ $(dpkg-deb --field "$deb" Recommends) == *graphviz* ]] || fail "$deb: no Recommends: graphviz"
    dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst 2>/dev/null | grep -q dialout ||
        fail "$deb: no postinst note about dialout"
    ok "$(basename "$deb"): contents, Depends: $depends, postinst"
fi

if command -v x86_64-w64-mingw32-g++ >/dev/null; then
    if cmake --workflow --preset windows-zip >"$scratch/zip.log" 2>&1; then
        zip=$(ls build/windows/xbee-console-*.zip | head -1)
        listed=$(cmake -E tar tf "$zip")
        for file in xbee-console.exe README.md LICENSE xbee_adr.cfg; do
            grep -qx "$file" <<<"$listed" || fail "$zip lacks $file"
        done
        ok "$(basename "$zip"): $(echo $listed)"
    else
        tail -20 "$scratch/zip.log"
        fail "cmake --workflow --preset windows-zip"
    fi
else
    echo "skipped: the Windows zip (no x86_64-w64-mingw32-g++)"
fi

if [ $failures != 0 ]; then
    echo "$failures install check(s) failed"
    exit 1
fi
echo "all install checks passed"
