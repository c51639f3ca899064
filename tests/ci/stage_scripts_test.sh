#!/usr/bin/env bash
# .ci/run on a scratch tree of stand-in stage scripts: with all of them its
# check passes; with any one renamed, or not executable, .ci/run and its stage
# runner fail before any stage (and before apt-get), naming the script on
# stderr.
#   tests/ci/stage_scripts_test.sh <source dir>
set -u
source_dir=$(cd "$1" && pwd)
source "$source_dir/.ci/stages.sh"
mapfile -t scripts < <(ci_stage_scripts)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
[ ${#scripts[@]} -gt 0 ] || fail "no stage scripts in .ci/stages.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree

# Stand-ins for apt-get and sudo, so that nothing is installed whatever
# happens; like every stand-in script they note that they ran.
mkdir "$work/bin"
for tool in apt-get sudo; do
    printf '#!/bin/sh\necho %s >>"%s/ran"\nexit 1\n' "$tool" "$work" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done
export PATH=$work/bin:$PATH

make_tree() {
    rm -rf "$tree" "$work/ran"
    mkdir -p "$tree/.ci"
    cp "$source_dir/.ci/run" "$source_dir/.ci/stages.sh" "$tree/.ci/"
    local script
    for script in "${scripts[@]}"; do
        mkdir -p "$tree/$(dirname "$script")"
        printf '#!/bin/sh\necho %s >>"%s/ran"\n' "$script" "$work" >"$tree/$script"
        chmod +x "$tree/$script"
    done
}

# Expects the command, run in the tree, to fail naming $1 on stderr with
# nothing run.
expect_refused() {
    local script=$1 what=$2
    shift 2
    if (cd "$tree" && "$@") >"$work/stdout" 2>"$work/stderr"; then
        fail "$script $what: '$*' passed"
    fi
    if ! grep -qF "$script" "$work/stderr"; then
        fail "$script $what: '$*' does not name it on stderr: $(cat "$work/stderr")"
    fi
    if [ -e "$work/ran" ]; then
        fail "$script $what: '$*' ran $(tr '\n' ' ' <"$work/ran")before failing"
    fi
}

make_tree
if ! (cd "$tree" && ci_check_stages) 2>"$work/stderr"; then
    fail "every script there, yet the check fails: $(cat "$work/stderr")"
fi

for script in "${scripts[@]}"; do
    make_tree
    mv "$tree/$script" "$tree/$script.renamed"
    expect_refused "$script" renamed bash .ci/run
    make_tree
    mv "$tree/$script" "$tree/$script.renamed"
    expect_refused "$script" renamed ci_run_stages
    make_tree
    chmod -x "$tree/$script"
    expect_refused "$script" "not executable" bash .ci/run
done

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "ok: ${#scripts[@]} stage scripts, each required"
