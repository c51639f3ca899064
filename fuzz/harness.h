// What every fuzz target does around one input: the core's globals and the
// scripted adapter as at program start, standard input replaced, and a way to
// report a broken property as a crash that libFuzzer keeps.
#pragma once

#include "core_state.h"

#include <cstddef>
#include <cstdint>

// Once, at start-up: standard output goes to /dev/null unless XBEE_FUZZ_SHOW is
// set (for replaying a crash by hand), and the built-in target table is saved.
void harness_init();

// The core as at program start, with the scripted adapter fresh and open and
// the virtual clock at 0.
void harness_reset();

// From now on the core reads these bytes from standard input.
void harness_stdin(const std::uint8_t* data, std::size_t size);

// Scripts the adapter from records, each led by one byte c and a parameter
// byte d: c < 0x80, the next c bytes answer the next write, d ticks after
// it; 0x80 to 0xFE, the next c - 0x80 bytes arrive unasked at tick d * 32;
// 0xFF, the call d % 13 (in the order of scripted::Call) fails with the
// status of the next byte at the nth call given by the byte after that.
void harness_script_adapter(const std::uint8_t* data, std::size_t size);

// A property the input broke: abort, so that libFuzzer saves the input.
[[noreturn]] void harness_broken(const char* what);

// Rewrites libFuzzer's command line so that every path in it (corpus folders,
// files, -artifact_prefix, -exact_artifact_path, -dict) is absolute, and adds
// an absolute -artifact_prefix when there is none: for a fuzzer that changes
// its working folder. Call from LLVMFuzzerInitialize.
void harness_absolute_paths(int* argc, char*** argv);
