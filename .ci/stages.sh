# The stages of CI, sourced by .ci/run (and by tests/ci to check that a
# missing stage script fails the run). Every stage is required: nothing is
# skipped because its script is not there.

ci_stage() { printf '\n==== %s ====\n' "$*"; }

ci_format() {
    local files
    files=$(git ls-files '*.cpp' '*.h')
    # shellcheck disable=SC2086 # one argument per file
    if ! clang-format --dry-run -Werror $files; then
        echo "clang-format: the files above need formatting" >&2
        return 1
    fi
}

# Title, then the command. A command whose first word holds a '/' is a script
# of the tree, which must be there and executable.
ci_stages=(
    "Node packages of the emulator test (npm ci)|.ci/npm-ci tests/emulator/node --no-audit --no-fund"
    "format|ci_format"
    "native build and tests (the README's test command)|cmake --workflow --preset test"
    "tests under AddressSanitizer and UndefinedBehaviorSanitizer|cmake --workflow --preset asan"
    "Windows cross-build|cmake --workflow --preset windows"
    "Windows tests under Wine|tests/windows/run-wine-tests.sh build/windows"
    "install into a scratch DESTDIR, the installed programs, the .deb and the .zip|tests/install/run-install-checks.sh"
    "the README's commands|tests/readme/run-readme-commands.sh"
    "fuzzers, short runs|fuzz/smoke.sh"
    "benchmarks, short pass (figures only, nothing asserted on them)|bench/run --short"
)

# The tree's scripts the stages run, one a line.
ci_stage_scripts() {
    local entry command
    for entry in "${ci_stages[@]}"; do
        command=${entry#*|}
        command=${command%% *}
        if [[ $command == */* ]]; then
            echo "$command"
        fi
    done
}

# Fails, naming each one on stderr, when a stage script is missing or not
# executable; run from the top of the tree.
ci_check_stages() {
    local script missing=0
    while IFS= read -r script; do
        if [ ! -f "$script" ]; then
            echo "ci: the stage script $script is missing" >&2
            missing=1
        elif [ ! -x "$script" ]; then
            echo "ci: the stage script $script is not executable" >&2
            missing=1
        fi
    done < <(ci_stage_scripts)
    return $missing
}

# Every stage in order; the first that fails ends the run with its status.
ci_run_stages() {
    ci_check_stages || return 1
    local entry title command status
    for entry in "${ci_stages[@]}"; do
        title=${entry%%|*}
        command=${entry#*|}
        ci_stage "$title"
        status=0
        # shellcheck disable=SC2086 # the command's words
        $command || status=$?
        if [ $status -ne 0 ]; then
            echo "ci: stage '$title' failed (exit $status)" >&2
            return $status
        fi
    done
    ci_stage "all stages passed"
}
