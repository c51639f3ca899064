// A D2XX adapter written from the contract in d2xx.h alone, for the
// whole-program fuzzer. It checks every call the console makes against that
// contract (the handle it gave out, no call after the close, required
// pointers, reads of no more than reported, buffers of the documented sizes)
// and behaves as the fuzzer says: bytes in chunks of its choosing, short and
// zero reads, failing calls, a queue that reports more than it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A broken property: abort, so that libFuzzer keeps the input.
[[noreturn]] void fake_broken(const char* what);

namespace fake {

enum class Mode {
    // Bytes of the receive buffer not handed over by the current drain or
    // read are poisoned, so that any use of them trips AddressSanitizer.
    poison,
    // From a fuzzer-chosen time on, the queue reports bytes that never come.
    stall,
};

// What a byte of the script makes the adapter do; each takes its operands
// from the bytes after it.
struct Script {
    bool open_fails = false;
    bool com_port_fails = false;
    std::int32_t com_port = 3;
    bool device_info_fails = false;
    std::uint32_t type = 5;
    std::vector<char> description;     // written whole into the 64-byte buffer
    std::uint32_t stall_from = 0;      // stall mode: the tick the phantom bytes appear
    std::uint32_t phantom = 0;         // stall mode: how many
    const std::uint8_t* ops = nullptr; // the rest: arrivals and misbehaviours
    std::size_t ops_size = 0;
    // More calls than this in one run mean a loop that does not end.
    std::size_t call_limit = 0;
};

// A fresh adapter, not open, nothing written; the receive buffer unpoisoned.
void reset(Mode mode, const Script& script);
// The frames written, each as the bytes FT_Write was given.
const std::vector<std::vector<std::uint8_t>>& writes();
// Calls made since reset, and bytes the script made arrive.
std::size_t calls();
std::size_t bytes_delivered();
// True when the adapter is open (the console must close it before it returns).
bool is_open();

} // namespace fake
