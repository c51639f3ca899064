// The core's globals as at program start, for the fuzzers that run it once
// per input in one process.
#pragma once

// Once, before the first input: keeps the built-in target table.
void core_state_save();

// The target table as built in, target #0 chosen, API mode 1, no frame ID
// taken, the buffers zeroed, the virtual clock and the last error at 0.
void core_state_reset();

// Targets #0 and #1 still hold their built-in addresses.
bool core_builtin_targets_intact();
