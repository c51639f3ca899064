// The core's globals as at program start, for the fuzzers that run it once
// per input in one process.
#pragma once

// The core and the console module as at program start (core_reset,
// console_reset), the virtual clock and the last error at 0.
void core_state_reset();

// Targets #0 and #1 still hold their built-in addresses.
bool core_builtin_targets_intact();
