// Every delay of the simulated network, in one table.
//
// The terminal collects an answer until 32 ms pass without a byte and polls
// in windows of one second. So that a script gives the same transcript on any clock and on a
// loaded machine, the answer to a request starts within a few tens of
// milliseconds, and every frame that follows it unasked keeps about 300 ms or
// more from the answer and from the next such frame, landing well inside the
// one-second window of a poll that follows at once.
#pragma once

#include <cstdint>

namespace xbee_sim::timing {

// clang-format off
// Milliseconds after the request's last byte reached the coordinator:
inline constexpr std::uint32_t local_answer   =   10; // 0x88; 0x8B "self addressed"
inline constexpr std::uint32_t air_answer     =   20; // 0x8B delivered, 0x97 from a remote node
inline constexpr std::uint32_t echo           =  500; // the router's echo of a 0x10 it got: 0x90
inline constexpr std::uint32_t loopback       =   40; // a node's loopback of cluster 0x0012
inline constexpr std::uint32_t zdo_answer     =  300; // after a ZDO request (0x11): the node's answer
inline constexpr std::uint32_t zcl_answer     =  300; // after a ZCL frame: the device's answer
inline constexpr std::uint32_t identify       =  500; // after a remote CB1: the node's 0x95
inline constexpr std::uint32_t restart        =  500; // after FR: 0x8A watchdog reset
inline constexpr std::uint32_t restart_start  =  900; // after FR: 0x8A coordinator started
inline constexpr std::uint32_t leave          =  300; // after NR or a new ID: 0x8A disassociated
inline constexpr std::uint32_t reform         =  900; // then 0x8A coordinator started, new OP
inline constexpr std::uint32_t rejoin         = 1500; // the other nodes have joined (AI 0)
inline constexpr std::uint32_t announce       =  300; // after a node joined: its Device_annce
inline constexpr std::uint32_t permitted_join =  500; // after joining opened: a waiting node joins
inline constexpr std::uint32_t nd_first       =  100; // after ND: the first node's answer
inline constexpr std::uint32_t nd_spacing     =  500; // then one node after another (within NT;
                                                      // 50 in a generated network, mesh.cpp)
inline constexpr std::uint32_t remote_timeout = 2000; // 0x17 to a node that does not exist: status 4
inline constexpr std::uint32_t ack_failure    = 1000; // 0x10 lost on a lossy link: 0x8B 0x21 (chosen)
inline constexpr std::uint32_t discovery      = 4000; // 0x10 to an address that exists nowhere: 0x24
// A node's periodic 0x92 samples: IR ms after IR was set, then every IR ms.
// Frames a node sends while the coordinator restarts are lost.
// clang-format on

// The line and the adapter.
inline constexpr std::uint32_t bits_per_byte = 10;      // 8N1: start, 8 data, stop
inline constexpr std::uint32_t latency_timer = 16;      // ms, FTDI default
inline constexpr std::uint32_t usb_packet_payload = 62; // bytes, sent before the timer expires
inline constexpr std::uint32_t receive_queue = 4096;    // bytes the driver holds; more are lost
// Bytes written to the adapter that wait for the line (driver and chip): a
// writer waits for room, as USB holds a write off while the chip is full.
inline constexpr std::uint32_t transmit_queue = 4096;
// The radio's serial transmit buffer: a frame for the host that does not fit
// whole is dropped. The user guide gives no size; chosen.
inline constexpr std::uint32_t radio_transmit_buffer = 8192;

} // namespace xbee_sim::timing
