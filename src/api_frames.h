// The API frames this program knows, each fact once: the type byte, the name
// its printout carries, the type that answers it, its least length, and the
// offsets of its fields. The core's builders and decoders, the operator's
// printers and discovery all read frames through these names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t api_at_command = 0x08;
inline constexpr std::uint8_t api_at_queue = 0x09; // set now, applied by AC
inline constexpr std::uint8_t api_tx_request = 0x10;
inline constexpr std::uint8_t api_explicit_request = 0x11;
inline constexpr std::uint8_t api_remote_at_command = 0x17;
inline constexpr std::uint8_t api_at_response = 0x88;
inline constexpr std::uint8_t api_modem_status = 0x8A;
inline constexpr std::uint8_t api_tx_status = 0x8B;
inline constexpr std::uint8_t api_rx_packet = 0x90;
inline constexpr std::uint8_t api_explicit_rx = 0x91;
inline constexpr std::uint8_t api_io_sample = 0x92;
inline constexpr std::uint8_t api_node_identification = 0x95;
inline constexpr std::uint8_t api_remote_at_response = 0x97;
inline constexpr std::uint8_t api_route_record = 0xA1;

struct FrameType {
    std::uint8_t api_id;
    const char* name;
    // The type of the frame that answers this one, carrying its frame ID;
    // 0 for a frame that gets no answer.
    std::uint8_t answer;
    // The least length field (L, the frame data's size) of a frame that
    // holds every fixed field of its type.
    unsigned min_length;
};

inline constexpr std::array<FrameType, 14> frame_types = {{
    {api_at_command, "AT Command", api_at_response, 4},
    {api_at_queue, "AT Command - Queue Parameter Value", api_at_response, 4},
    {api_tx_request, "ZigBee Transmit Request", api_tx_status, 14},
    {api_explicit_request, "Explicit Addressing Command Frame", api_tx_status, 20},
    {api_remote_at_command, "Remote AT Command Request", api_remote_at_response, 15},
    {api_at_response, "AT Command Response", 0, 5},
    {api_modem_status, "Modem Status", 0, 2},
    {api_tx_status, "ZigBee Transmit Status", 0, 7},
    {api_rx_packet, "ZigBee Receive Packet", 0, 12},
    {api_explicit_rx, "ZigBee Explicit Rx Indicator", 0, 18},
    {api_io_sample, "ZigBee IO Data Sample Rx Indicator", 0, 16},
    {api_node_identification, "Node Identification Indicator", 0, 31},
    {api_remote_at_response, "Remote Command Response", 0, 15},
    {api_route_record, "Route Record Indicator", 0, 13},
}};

// The row of a type, or null for a type this program does not know.
constexpr const FrameType* frame_type(std::uint8_t api_id) {
    for (const FrameType& row : frame_types) {
        if (row.api_id == api_id) {
            return &row;
        }
    }
    return nullptr;
}

// The least length of a type in the table; 0 for one it does not hold.
constexpr unsigned min_length_of(std::uint8_t api_id) {
    for (const FrameType& row : frame_types) {
        if (row.api_id == api_id) {
            return row.min_length;
        }
    }
    return 0;
}

namespace frame_table_checks {
constexpr bool ids_unique() {
    for (std::size_t i = 0; i < frame_types.size(); ++i) {
        for (std::size_t j = i + 1; j < frame_types.size(); ++j) {
            if (frame_types[i].api_id == frame_types[j].api_id) {
                return false;
            }
        }
    }
    return true;
}
// By the type bytes alone: GCC's null-pointer sanitizer keeps a comparison
// of frame_type's pointer from being a constant expression.
constexpr bool type_listed(std::uint8_t api_id) {
    for (const FrameType& row : frame_types) {
        if (row.api_id == api_id) {
            return true;
        }
    }
    return false;
}
constexpr bool answers_known() {
    for (const FrameType& row : frame_types) {
        if (row.answer != 0 && !type_listed(row.answer)) {
            return false;
        }
    }
    return true;
}
} // namespace frame_table_checks
static_assert(frame_table_checks::ids_unique());
static_assert(frame_table_checks::answers_known());

// ---- field offsets, counted from the start delimiter ------------------------

// Every frame's envelope, and the frame ID of those that carry one.
inline constexpr std::size_t frame_length_high_at = 1;
inline constexpr std::size_t frame_length_at = 2;
inline constexpr std::size_t frame_type_at = 3;
inline constexpr std::size_t frame_id_at = 4;
// The frame data begin at frame_type_at and end before the checksum, this
// far past the length L: at L + 3.
inline constexpr std::size_t frame_data_past_length = 3;

// Each frame's fields, in a namespace named for the frame.
namespace frame_field {

namespace at_command {
inline constexpr std::size_t command = 5;
inline constexpr std::size_t parameter = 7;
} // namespace at_command

namespace tx_request {
inline constexpr std::size_t address64 = 5;
inline constexpr std::size_t address16 = 13;
inline constexpr std::size_t radius = 15;
inline constexpr std::size_t options = 16;
inline constexpr std::size_t data = 17;
} // namespace tx_request

namespace explicit_request {
inline constexpr std::size_t address64 = 5;
inline constexpr std::size_t address16 = 13;
inline constexpr std::size_t source_endpoint = 15;
inline constexpr std::size_t destination_endpoint = 16;
inline constexpr std::size_t cluster = 17;
inline constexpr std::size_t profile = 19;
inline constexpr std::size_t radius = 21;
inline constexpr std::size_t options = 22;
inline constexpr std::size_t data = 23;
} // namespace explicit_request

namespace remote_at_command {
inline constexpr std::size_t address64 = 5;
inline constexpr std::size_t address16 = 13;
inline constexpr std::size_t options = 15;
inline constexpr std::size_t command = 16;
inline constexpr std::size_t parameter = 18;
} // namespace remote_at_command

namespace at_response {
inline constexpr std::size_t command = 5;
inline constexpr std::size_t status = 7;
inline constexpr std::size_t data = 8;
} // namespace at_response

namespace modem_status {
inline constexpr std::size_t status = 4;
} // namespace modem_status

namespace tx_status {
inline constexpr std::size_t address16 = 5;
inline constexpr std::size_t retries = 7;
inline constexpr std::size_t delivery = 8;
inline constexpr std::size_t discovery = 9;
} // namespace tx_status

namespace rx_packet {
inline constexpr std::size_t address64 = 4;
inline constexpr std::size_t address16 = 12;
inline constexpr std::size_t options = 14;
inline constexpr std::size_t data = 15;
} // namespace rx_packet

namespace explicit_rx {
inline constexpr std::size_t address64 = 4;
inline constexpr std::size_t address16 = 12;
inline constexpr std::size_t source_endpoint = 14;
inline constexpr std::size_t destination_endpoint = 15;
inline constexpr std::size_t cluster = 16;
inline constexpr std::size_t profile = 18;
inline constexpr std::size_t options = 20;
inline constexpr std::size_t data = 21;
} // namespace explicit_rx

namespace io_sample {
inline constexpr std::size_t address64 = 4;
inline constexpr std::size_t address16 = 12;
inline constexpr std::size_t options = 14;
// The sample itself: sets, digital mask (2), analog mask, then readings.
inline constexpr std::size_t samples = 15;
inline constexpr std::size_t digital_mask = 16;
inline constexpr std::size_t analog_mask = 18;
inline constexpr std::size_t readings = 19;
} // namespace io_sample

// The fields after the node identifier stand at fixed places before the
// frame data's end: `parent_before_end` means offset L + 3 - 8 = L - 5.
namespace node_identification {
inline constexpr std::size_t address64 = 4;
inline constexpr std::size_t address16 = 12;
inline constexpr std::size_t options = 14;
// From here on laid out as an answer to ND.
inline constexpr std::size_t remote16 = 15;
inline constexpr std::size_t remote64 = 17;
inline constexpr std::size_t identifier = 25;
inline constexpr std::size_t parent_before_end = 8;
inline constexpr std::size_t device_type_before_end = 6;
inline constexpr std::size_t event_before_end = 5;
inline constexpr std::size_t profile_before_end = 4;
inline constexpr std::size_t manufacturer_before_end = 2;
} // namespace node_identification

namespace remote_at_response {
inline constexpr std::size_t address64 = 5;
inline constexpr std::size_t address16 = 13;
inline constexpr std::size_t command = 15;
inline constexpr std::size_t status = 17;
inline constexpr std::size_t data = 18;
} // namespace remote_at_response

namespace route_record {
inline constexpr std::size_t address64 = 4;
inline constexpr std::size_t address16 = 12;
inline constexpr std::size_t options = 14;
inline constexpr std::size_t hop_count = 15;
inline constexpr std::size_t hops = 16;
} // namespace route_record

} // namespace frame_field

// Each type's least length reaches just past its last fixed field.
static_assert(min_length_of(api_at_response) + frame_data_past_length ==
              frame_field::at_response::data);
static_assert(min_length_of(api_remote_at_response) + frame_data_past_length ==
              frame_field::remote_at_response::data);
static_assert(min_length_of(api_rx_packet) + frame_data_past_length ==
              frame_field::rx_packet::data);
static_assert(min_length_of(api_io_sample) + frame_data_past_length ==
              frame_field::io_sample::readings);
static_assert(min_length_of(api_explicit_rx) + frame_data_past_length ==
              frame_field::explicit_rx::data);
static_assert(min_length_of(api_tx_status) + frame_data_past_length ==
              frame_field::tx_status::discovery + 1);
static_assert(min_length_of(api_route_record) + frame_data_past_length ==
              frame_field::route_record::hops);
static_assert(min_length_of(api_tx_request) + frame_data_past_length ==
              frame_field::tx_request::data);
static_assert(min_length_of(api_explicit_request) + frame_data_past_length ==
              frame_field::explicit_request::data);
static_assert(min_length_of(api_remote_at_command) + frame_data_past_length ==
              frame_field::remote_at_command::parameter);
static_assert(min_length_of(api_at_command) + frame_data_past_length ==
              frame_field::at_command::parameter);
static_assert(min_length_of(api_modem_status) + frame_data_past_length ==
              frame_field::modem_status::status + 1);
static_assert(min_length_of(api_node_identification) + frame_data_past_length ==
              frame_field::node_identification::identifier + 1 +
                  frame_field::node_identification::parent_before_end);
