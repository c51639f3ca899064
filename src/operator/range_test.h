// The range test: numbered packets to one target's loopback cluster, each
// echoed back by the radio itself, with the signal strength at both ends
// and the round trip. The run itself is range_test_run (entry.h): one line
// per packet and a summary on standard output (at a terminal one line that
// updates, with a chart of the signal strength), problems on standard error.
// An interrupt (Ctrl-C) ends the test early with its summary.
#pragma once

#include "operator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Null when the range test's options go together; otherwise what is wrong.
const char* range_test_problem(const OperatorOptions& options);

// The Digi data endpoint's loopback cluster: every XBee sends back what
// comes to it there.
inline constexpr std::uint8_t loopback_endpoint = 0xE8;
inline constexpr std::uint16_t loopback_cluster = 0x0012;
inline constexpr std::uint16_t digi_profile = 0xC105;
// The longest payload, and the sequence number that leads it.
inline constexpr std::size_t longest_loopback_payload = 84;
inline constexpr std::size_t sequence_bytes = 4;

// Packet number's payload: its number big-endian, then a pattern.
void fill_loopback_payload(std::uint32_t number, std::uint8_t* payload, std::size_t size);
// A 0x11 to target's loopback cluster with frame ID id, into frame (room
// bytes); returns its size, 0 when it does not fit.
std::size_t loopback_frame(int target, std::uint8_t id, const std::uint8_t* payload,
                           std::size_t size, std::uint8_t* frame, std::size_t room);
// Reads the targets from the address file at path by load when target is
// one of its (2 to 4); false, after a note, when it cannot.
bool load_field_test_targets(const char* path, std::uint64_t target, bool (*load)(std::FILE* file));
// Whether frame is the echo of payload, whole, as 0x91 or 0x90.
bool loopback_echo(const std::uint8_t* frame, const std::uint8_t* payload, std::size_t size);
// The summary's lines of delivery statuses: each seen with its count (by
// status byte), then the packets that got none.
void print_delivery_statuses(const std::array<std::uint32_t, 256>& statuses,
                             std::uint32_t without_status);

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
