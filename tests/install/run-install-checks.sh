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

# The installed schemas hold what the installed programs write: a discovery
# and a short capture of the simulated network, read by jq and by the tests'
# checker of the schemas.
schemas=$root/usr/share/xbee-console/schemas
(cd "$scratch/session" &&
    timeout 60 "$bin/xbee-console-sim" --discover --deep --json >discovery.json 2>/dev/null &&
    timeout 60 "$bin/xbee-console-sim" --settings --json -c "$doc/xbee_adr.cfg" --target 2 \
        >settings.json 2>/dev/null &&
    printf '#2\nping\n+\n#\n' |
    timeout 60 "$bin/xbee-console-sim" --live --json -c "$doc/xbee_adr.cfg" >frames.json 2>/dev/null)
rc=$?
if [ $rc = 0 ] &&
    python3 tests/json/json_check.py document "$schemas/xbee-console-discovery-1.schema.json" \
        <"$scratch/session/discovery.json" >/dev/null &&
    python3 tests/json/json_check.py lines "$schemas/xbee-console-frame-1.schema.json" \
        <"$scratch/session/frames.json" >/dev/null &&
    python3 tests/json/json_check.py document "$schemas/xbee-console-settings-1.schema.json" \
        <"$scratch/session/settings.json" >/dev/null &&
    [ "$(jq -r '.nodes[0].parameters[] | select(.command == "NI") | .text' \
        "$scratch/session/settings.json")" = ECHO-ROUTER ] &&
    [ "$(jq -r '.nodes[].ni' "$scratch/session/discovery.json" | sort | tr '\n' ' ')" = \
        "ECHO-ROUTER SENSOR-END SIM-COORDINATOR " ] &&
    [ "$(jq -r 'select(.direction == "received" and .type == 144) | .fields.text' \
        "$scratch/session/frames.json")" = ping ]; then
    ok "installed schemas hold the installed programs' --json"
else
    fail "installed schemas and --json (exit code $rc)"
fi

# A broken page fails here: man prints its warnings on standard error.
for page in xbee-console xbee-console-sim xbee-sim-pty; do
    warnings=$(cd "$root/usr/share/man" && man --warnings -l "man1/$page.1.gz" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        fail "man page $page(1): $warnings"
    elif ! (cd "$root/usr/share/man" && MANWIDTH=80 man -l "man1/$page.1.gz" 2>/dev/null | grep -q 'EXIT STATUS'); then
        fail "man page $page(1) does not render"
    else
        ok "man page $page(1) renders without warnings"
    fi
done

# What the installed README shows or links to beside it is installed too.
missing=
for target in $(grep -o '](doc/[^)]*)' "$doc/README.md" | sed 's/^](//; s/)$//'); do
    [ -f "$doc/$target" ] || missing="$missing $target"
done
if [ -n "$missing" ]; then
    fail "the installed README refers to what is not installed:$missing"
else
    ok "the installed README's pictures are installed beside it"
fi

deb=$(ls build/programs/xbee-console_*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
    fail "no .deb in build/programs"
else
    contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
    for path in ./usr/bin/xbee-console ./usr/bin/xbee-console-sim ./usr/bin/xbee-sim-pty \
        ./usr/share/man/man1/xbee-console.1.gz ./usr/share/man/man1/xbee-console-sim.1.gz \
        ./usr/share/man/man1/xbee-sim-pty.1.gz \
        ./usr/share/bash-completion/completions/xbee-console \
        ./usr/share/bash-completion/completions/xbee-console-sim \
        ./usr/share/bash-completion/completions/xbee-sim-pty \
        ./usr/share/doc/xbee-console/README.md ./usr/share/doc/xbee-console/LICENSE \
        ./usr/share/doc/xbee-console/xbee_adr.cfg ./usr/share/doc/xbee-console/copyright \
        ./usr/share/doc/xbee-console/changelog.gz \
        ./usr/share/xbee-console/schemas/xbee-console-frame-1.schema.json \
        ./usr/share/xbee-console/schemas/xbee-console-discovery-1.schema.json \
        ./usr/share/xbee-console/schemas/xbee-console-settings-1.schema.json; do
        grep -qx -- "$path" <<<"$contents" || fail "$deb lacks $path"
    done
    depends=$(dpkg-deb --field "$deb" Depends)
    [[ $depends == *libc6* ]] || fail "$deb: Depends '$depends' lacks libc6 (shlibdeps)"
    [[ $depends == *libedit2* ]] || fail "$deb: Depends '$depends' lacks libedit2 (line editing)"
    # --map draws SVG and PNG with Graphviz's dot.
    [[ $(dpkg-deb --field "$deb" Recommends) == *graphviz* ]] || fail "$deb: no Recommends: graphviz"
    # The completion needs bash-completion to be loaded.
    [[ $(dpkg-deb --field "$deb" Recommends) == *bash-completion* ]] ||
        fail "$deb: no Recommends: bash-completion"
    dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst 2>/dev/null | grep -q dialout ||
        fail "$deb: no postinst note about dialout"
    ok "$(basename "$deb"): contents, Depends: $depends, postinst"
    # Debian's policy, as lintian checks it: no error, no warning.
    if command -v lintian >/dev/null; then
        tags=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ')
        if [ -n "$tags" ]; then
            fail "lintian on $(basename "$deb"):"
            echo "$tags"
        else
            ok "lintian finds no error or warning in $(basename "$deb")"
        fi
    else
        echo "skipped: lintian (not installed; .ci/run installs it)"
    fi
fi

# The installed completion, loaded as bash-completion loads it: by the name
# of the command, from the folder it looks in.
completions=$root/usr/share/bash-completion/completions
for program in xbee-console xbee-console-sim xbee-sim-pty; do
    offered=$(PATH=$bin:$PATH bash -c 'source "$1/$2" && COMP_WORDS=("$2" --ver) COMP_CWORD=1 &&
        _xbee_console "$2" --ver "$2" && echo "${COMPREPLY[*]}"' _ "$completions" "$program")
    if [ "$offered" = --version ]; then
        ok "installed completion of $program: --ver gives $offered"
    else
        fail "installed completion of $program: --ver gave '$offered'"
    fi
done

# The version grows with each commit: the build of the commit before this
# one is older for dpkg, and this package upgrades it. That older package is
# this one under the version its commit builds; both go into a scratch dpkg
# root.
if [ -n "$deb" ] && git rev-parse -q --verify HEAD~1 >/dev/null; then
    git clone -q --no-checkout "$source_dir" "$scratch/parent" &&
        git -C "$scratch/parent" checkout -q "$(git rev-parse HEAD~1)"
    older=$(cmake -DSOURCE_DIR="$scratch/parent" -DVERSION="$version" \
        -P cmake/package_version.cmake 2>&1)
    newer=$(dpkg-deb --field "$deb" Version)
    if ! dpkg --compare-versions "$newer" gt "$older"; then
        fail "package version $newer is not newer than the commit before's $older"
    else
        dpkg-deb -R "$deb" "$scratch/older"
        sed -i "s/^Version: .*/Version: $older/" "$scratch/older/DEBIAN/control"
        dpkg-deb -b "$scratch/older" "$scratch/older.deb" >/dev/null
        dpkg_root=$scratch/dpkg-root
        mkdir -p "$dpkg_root/var/lib/dpkg/updates" "$dpkg_root/var/lib/dpkg/info"
        touch "$dpkg_root/var/lib/dpkg/status"
        in_root() {
            dpkg --root="$dpkg_root" --force-not-root --force-script-chrootless \
                --force-depends --log=/dev/null "$@" >>"$scratch/dpkg.log" 2>&1
        }
        installed() { dpkg-query --root="$dpkg_root" -W -f '${Version} ${Status}' xbee-console; }
        if in_root -i "$scratch/older.deb" && [ "$(installed)" = "$older install ok installed" ] &&
            in_root -i "$deb" && [ "$(installed)" = "$newer install ok installed" ] &&
            [ -x "$dpkg_root/usr/bin/xbee-console" ]; then
            ok "upgrade from $older to $newer"
        else
            cat "$scratch/dpkg.log"
            fail "upgrade from $older to $newer: installed '$(installed)'"
        fi
    fi
else
    echo "skipped: the upgrade (no package, or no commit before this one)"
fi

# The package, the programs and the Quick start's sim build stop without
# libedit, saying why.
for preset in programs sim; do
    if cmake --preset $preset -B "$scratch/no-libedit-$preset" -DCMAKE_IGNORE_PREFIX_PATH=/usr \
        >"$scratch/no-libedit.log" 2>&1; then
        fail "the $preset preset configured without libedit"
    elif ! grep -q "libedit not found" "$scratch/no-libedit.log" ||
        ! grep -q "libedit-dev" "$scratch/no-libedit.log"; then
        tail -20 "$scratch/no-libedit.log"
        fail "the $preset preset failed without libedit, but not for it"
    else
        ok "the $preset preset stops without libedit, naming libedit-dev"
    fi
done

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
