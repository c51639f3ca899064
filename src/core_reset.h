// The core's globals back to their values at program start, for the tests
// and the fuzzers, which run the core many times in one process.
#pragma once

// The target table as built in, the line and its waits at their defaults,
// API mode 1, no frame ID taken, nothing awaited, the buffers zeroed, no
// adapter handle or open adapter, no operator hook set and no undo kept.
// The platform back end's own state (a virtual clock) is its owner's.
void core_reset();
