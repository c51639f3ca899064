// The throughput test: loopback packets to one target back to back, several
// in flight, for a while; then the payload rate each way beside what the
// serial line allows at its baud rate. The run is throughput_run (entry.h);
// the report on standard output, problems on standard error. An interrupt
// (Ctrl-C) ends the test early with its report.
#pragma once

#include <cstddef>
#include <cstdint>

// At most this many packets are in flight at once.
inline constexpr std::size_t throughput_in_flight = 8;

// The most payload bytes a second the line carries each way at baud, for
// packets of size payload bytes that take out_wire bytes out and in_wire
// bytes back (echo and transmit status): the busier direction bounds both.
double line_payload_limit(std::uint32_t baud, std::size_t size, std::size_t out_wire,
                          std::size_t in_wire);
