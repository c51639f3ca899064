// What every part of the simulated radios shares: the status codes they send,
// the fixed values they report, and small helpers on frame bytes.
#pragma once

#include "codec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xbee_sim {

inline constexpr std::uint64_t us(std::uint64_t ms) {
    return ms * 1000;
}

inline constexpr std::uint8_t status_ok = 0;
inline constexpr std::uint8_t status_error = 1;
inline constexpr std::uint8_t status_invalid_command = 2;
inline constexpr std::uint8_t status_invalid_parameter = 3;
inline constexpr std::uint8_t status_tx_failure = 4;

inline constexpr std::uint8_t delivered = 0x00;
inline constexpr std::uint8_t network_ack_failure = 0x21; // lost on a hop, retries spent
inline constexpr std::uint8_t self_addressed = 0x23;
inline constexpr std::uint8_t not_joined = 0x22;
inline constexpr std::uint8_t address_not_found = 0x24;
inline constexpr std::uint8_t resource_error = 0x32; // no free buffers or timers
inline constexpr std::uint8_t payload_too_large = 0x74;
inline constexpr std::uint8_t indirect_unrequested = 0x75; // held for a child that never polled

inline constexpr std::uint8_t rx_acknowledged = 0x01;
inline constexpr std::uint8_t rx_broadcast = 0x02;
inline constexpr std::uint8_t rx_from_end_device = 0x40; // in 0x90 and 0x91 only

inline constexpr std::uint8_t modem_hardware_reset = 0x00;
inline constexpr std::uint8_t modem_watchdog_reset = 0x01;
inline constexpr std::uint8_t modem_disassociated = 0x03;
inline constexpr std::uint8_t modem_coordinator_started = 0x06;

// AI while a node looks for a network, and when it finds none it may join.
inline constexpr std::uint8_t ai_scanning = 0xFF;
inline constexpr std::uint8_t ai_no_valid_pan = 0x22;
inline constexpr std::uint8_t ai_join_not_permitted = 0x23;

inline constexpr std::uint8_t zdo_endpoint = 0x00;
inline constexpr std::uint16_t zdo_profile = 0x0000;

inline constexpr std::size_t max_payload = 0x54; // NP
inline constexpr std::uint16_t digi_profile = 0xC105;
inline constexpr std::uint8_t digi_data_endpoint = 0xE8;
inline constexpr std::uint16_t loopback_cluster = 0x0012;
inline constexpr std::uint16_t digi_manufacturer = 0x101E;
// What the coordinator forms when ID is 0 ("pick one").
inline constexpr std::uint64_t random_pan = 0x2F61A9C30B7D4E58;
inline constexpr std::uint16_t operating_pan16 = 0x4C2F;
inline constexpr std::uint8_t operating_channel = 0x14;
// The air's energy on channels 0x0B to 0x1A, in -dBm as ED reports it
// (larger: quieter); quietest on operating_channel, where the coordinator
// forms when SC allows it.
inline constexpr std::array<std::uint8_t, 16> channel_energy = {
    0x41, 0x3E, 0x44, 0x39, 0x4B, 0x47, 0x3C, 0x50, 0x4D, 0x5C, 0x52, 0x48, 0x43, 0x4E, 0x40, 0x3A,
};
constexpr bool quietest_is_operating() {
    for (std::size_t i = 0; i < channel_energy.size(); ++i) {
        if (channel_energy[i] >= channel_energy[operating_channel - 0x0B] &&
            i != std::size_t{operating_channel} - 0x0B) {
            return false;
        }
    }
    return true;
}
static_assert(quietest_is_operating());
inline constexpr std::uint8_t last_rssi = 0x2C; // DB before a node heard any packet

// BD codes; NB and SB in D2XX's parity and stop-bit codes.
inline constexpr std::array<std::uint32_t, 8> baud_rates = {1200,  2400,  4800,  9600,
                                                            19200, 38400, 57600, 115200};
inline constexpr std::array<std::uint8_t, 4> parity_codes = {0, 2, 1, 3}; // none even odd mark
inline constexpr std::array<std::uint8_t, 2> stop_codes = {0, 2};

inline std::string command_of(const Bytes& f, std::size_t at) {
    return std::string{static_cast<char>(f[at]), static_cast<char>(f[at + 1])};
}

inline Bytes tail(const Bytes& f, std::size_t from) {
    return from < f.size() ? Bytes(f.begin() + static_cast<std::ptrdiff_t>(from), f.end())
                           : Bytes{};
}

// Byte by byte: GCC 12 at -O2 sees a false out-of-bounds copy in a range insert.
inline void append(Bytes& out, const Bytes& more) {
    for (std::uint8_t b : more) {
        out.push_back(b);
    }
}

} // namespace xbee_sim
