// The range test: numbered packets to one target's loopback cluster, each
// echoed back by the radio itself, with the signal strength at both ends
// and the round trip. The run itself is range_test_run (entry.h): one line
// per packet and a summary on standard output (at a terminal one line that
// updates, with a chart of the signal strength), problems on standard error.
// An interrupt (Ctrl-C) ends the test early with its summary.
#pragma once

#include "operator.h"

#include <cstddef>
#include <cstdint>

// Null when the range test's options go together; otherwise what is wrong.
const char* range_test_problem(const OperatorOptions& options);

// The Digi data endpoint's loopback cluster: every XBee sends back what
// comes to it there.
inline constexpr std::uint8_t loopback_endpoint = 0xE8;
inline constexpr std::uint16_t loopback_cluster = 0x0012;
inline constexpr std::uint16_t digi_profile = 0xC105;

// What one range test is asked.
struct RangeAsked {
    int target; // 0 to 4, as at the prompt's #N
    std::uint32_t count;
    std::uint32_t interval_ms;
    std::size_t size;      // payload bytes, the sequence number first
    bool remote_each;      // the remote DB after every packet, not every few
    bool at_terminal;      // one line that updates and a chart
    std::uint32_t wait_ms; // how long one packet's echo is awaited
};

// The range test on the adapter opened as ftHandle, the targets loaded;
// returns the exit code.
int range_test(const RangeAsked& asked);
