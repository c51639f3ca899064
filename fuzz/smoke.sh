#!/usr/bin/env bash
# Builds the fuzzers and runs them side by side, each for SECONDS (default 60)
# on its seed corpus, keeping what they find in build/fuzz/corpus/<target>.
# Fails when any of them crashes, breaks a property or hangs on one input;
# the input that did it is left in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(fuzz_address_file fuzz_receive fuzz_commands fuzz_discovery fuzz_program_poison
    fuzz_program_stall)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers

mkdir -p build/fuzz/artifacts
pids=()
for target in "${targets[@]}"; do
    mkdir -p "build/fuzz/corpus/$target"
    # The whole-program fuzzer's two modes share one seed corpus.
    seeds=${target%_poison}
    seeds=${seeds%_stall}
    build/fuzz/fuzz/$target -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="build/fuzz/artifacts/$target-" \
        "build/fuzz/corpus/$target" "fuzz/corpus/$seeds" >"build/fuzz/$target.log" \
        2>&1 </dev/null &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/$target.log")
        echo "$target: ${runs:-?} executions, no crash"
    else
        failed=1
        echo "$target: FAILED, see build/fuzz/$target.log" >&2
        tail -n 40 "build/fuzz/$target.log" >&2
    fi
done
exit $failed
