// The API frames the tests send and receive, each written out once, one field
// a line. Tests that need a variant derive it (with_byte, prefix, joined);
// the simulator's tests take the frame data between length and checksum
// (data_of).
#pragma once

#include "bytes.h"

// ---- requests from the terminal ---------------------------------------------

// Query AP with frame ID 1.
inline const Bytes at_command_ap = {
    0x7E,       // start delimiter
    0x00, 0x04, // length
    0x08,       // AT Command
    0x01,       // frame ID
    0x41, 0x50, // AT command "AP"
    0x65,       // checksum
};

// Query NI with frame ID 1.
inline const Bytes at_command_ni = {
    0x7E,       // start delimiter
    0x00, 0x04, // length
    0x08,       // AT Command
    0x01,       // frame ID
    0x4E, 0x49, // AT command "NI"
    0x5F,       // checksum
};

// Query AI with frame ID 1.
inline const Bytes at_command_ai = {
    0x7E,       // start delimiter
    0x00, 0x04, // length
    0x08,       // AT Command
    0x01,       // frame ID
    0x41, 0x49, // AT command "AI"
    0x6C,       // checksum
};

// Query MY with frame ID 1.
inline const Bytes at_command_my = {
    0x7E,       // start delimiter
    0x00, 0x04, // length
    0x08,       // AT Command
    0x01,       // frame ID
    0x4D, 0x59, // AT command "MY"
    0x50,       // checksum
};

// "hi" to target #1, the broadcast address, as the second request of a run.
inline const Bytes transmit_request_hi_broadcast = {
    0x7E,                                           // start delimiter
    0x00, 0x10,                                     // length
    0x10,                                           // ZigBee Transmit Request
    0x02,                                           // frame ID
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, // 64-bit broadcast
    0xFF, 0xFE,                                     // 16-bit broadcast
    0x00,                                           // broadcast radius
    0x00,                                           // transmit options
    0x68, 0x69,                                     // RF data "hi"
    0x21,                                           // checksum
};

// Remote D0 = 5 to target #0, the coordinator, as the third request of a run.
inline const Bytes remote_command_d0_coordinator = {
    0x7E,                                           // start delimiter
    0x00, 0x10,                                     // length
    0x17,                                           // Remote AT Command Request
    0x03,                                           // frame ID
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 64-bit coordinator
    0x00, 0x00,                                     // 16-bit coordinator
    0x02,                                           // apply changes
    0x44, 0x30,                                     // AT command "D0"
    0x05,                                           // parameter
    0x6A,                                           // checksum
};

// ---- AT Command Response (0x88) ---------------------------------------------

// Answer to the query MY: frame ID 1, status OK, no data.
inline const Bytes at_response_my = {
    0x7E,       // start delimiter
    0x00, 0x05, // length
    0x88,       // AT Command Response
    0x01,       // frame ID
    0x4D, 0x59, // AT command "MY"
    0x00,       // status OK
    0xD0,       // checksum
};

// The coordinator's answer to MY, with its network address.
inline const Bytes at_response_my_coordinator = {
    0x7E,       // start delimiter
    0x00, 0x07, // length
    0x88,       // AT Command Response
    0x01,       // frame ID
    0x4D, 0x59, // AT command "MY"
    0x00,       // status OK
    0x00, 0x00, // network address of the coordinator
    0xD0,       // checksum
};

// Answer to the query SH: the high half of the serial number.
inline const Bytes at_response_sh = {
    0x7E,                   // start delimiter
    0x00, 0x09,             // length
    0x88,                   // AT Command Response
    0x01,                   // frame ID
    0x53, 0x48,             // AT command "SH"
    0x00,                   // status OK
    0x00, 0x13, 0xA2, 0x00, // serial number high
    0x26,                   // checksum
};

// Answer to the unknown command XX.
inline const Bytes at_response_xx = {
    0x7E,       // start delimiter
    0x00, 0x05, // length
    0x88,       // AT Command Response
    0x01,       // frame ID
    0x58, 0x58, // AT command "XX"
    0x02,       // status Invalid Command
    0xC4,       // checksum
};

// A new BD accepted.
inline const Bytes at_response_bd = {
    0x7E,       // start delimiter
    0x00, 0x05, // length
    0x88,       // AT Command Response
    0x01,       // frame ID
    0x42, 0x44, // AT command "BD"
    0x00,       // status OK
    0xF0,       // checksum
};

// Answer to the query AP without its value.
inline const Bytes at_response_ap = {
    0x7E,       // start delimiter
    0x00, 0x05, // length
    0x88,       // AT Command Response
    0x01,       // frame ID
    0x41, 0x50, // AT command "AP"
    0x00,       // status OK
    0xE5,       // checksum
};

// Answer to the query AP with its value, as a radio gives it.
inline const Bytes at_response_ap_1 = {
    0x7E,       // start delimiter
    0x00, 0x06, // length
    0x88,       // AT Command Response
    0x01,       // frame ID
    0x41, 0x50, // AT command "AP"
    0x00,       // status OK
    0x01,       // API mode 1
    0xE4,       // checksum
};

// Answer to the query ID without its value.
inline const Bytes at_response_id = {
    0x7E,       // start delimiter
    0x00, 0x05, // length
    0x88,       // AT Command Response
    0x01,       // frame ID
    0x49, 0x44, // AT command "ID"
    0x00,       // status OK
    0xE9,       // checksum
};

// ---- Modem Status (0x8A) ----------------------------------------------------

// The coordinator started its network.
inline const Bytes modem_status_started = {
    0x7E,       // start delimiter
    0x00, 0x02, // length
    0x8A,       // Modem Status
    0x06,       // status: coordinator started
    0x6F,       // checksum
};

// The radio's power-up.
inline const Bytes modem_status_reset = {
    0x7E,       // start delimiter
    0x00, 0x02, // length
    0x8A,       // Modem Status
    0x00,       // status: hardware reset
    0x75,       // checksum
};

// A restart after the watchdog timer ran out, or a software reset.
inline const Bytes modem_status_watchdog = {
    0x7E,       // start delimiter
    0x00, 0x02, // length
    0x8A,       // Modem Status
    0x01,       // status: watchdog timer reset
    0x74,       // checksum
};

// ---- ZigBee Transmit Status (0x8B) ------------------------------------------

// A broadcast delivered.
inline const Bytes transmit_status_success = {
    0x7E,       // start delimiter
    0x00, 0x07, // length
    0x8B,       // ZigBee Transmit Status
    0x01,       // frame ID
    0xFF, 0xFE, // 16-bit destination
    0x00,       // retry count
    0x00,       // delivery status: success
    0x00,       // discovery status: none
    0x76,       // checksum
};

// A unicast delivered after address discovery.
inline const Bytes transmit_status_discovered = {
    0x7E,       // start delimiter
    0x00, 0x07, // length
    0x8B,       // ZigBee Transmit Status
    0x01,       // frame ID
    0x7D, 0x84, // 16-bit destination
    0x00,       // retry count
    0x00,       // delivery status: success
    0x01,       // discovery status: address discovery
    0x71,       // checksum
};

// A unicast to an address nobody has, after retries.
inline const Bytes transmit_status_not_found = {
    0x7E,       // start delimiter
    0x00, 0x07, // length
    0x8B,       // ZigBee Transmit Status
    0x0A,       // frame ID
    0xFF, 0xFD, // 16-bit destination: unknown
    0x0C,       // retry count
    0x24,       // delivery status: address not found
    0x02,       // discovery status: route discovery
    0x3C,       // checksum
};

// ---- ZigBee Receive Packet (0x90) -------------------------------------------

// "RxData" from 0013A20040522BAA / 7D84, acknowledged.
inline const Bytes receive_packet_rxdata = {
    0x7E,                                           // start delimiter
    0x00, 0x12,                                     // length
    0x90,                                           // ZigBee Receive Packet
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // source 64-bit address
    0x7D, 0x84,                                     // source 16-bit address
    0x01,                                           // receive options: acknowledged
    0x52, 0x78, 0x44, 0x61, 0x74, 0x61,             // data "RxData"
    0x0D,                                           // checksum
};

// "Hello" from the same node.
inline const Bytes receive_packet_hello = {
    0x7E,                                           // start delimiter
    0x00, 0x11,                                     // length
    0x90,                                           // ZigBee Receive Packet
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // source 64-bit address
    0x7D, 0x84,                                     // source 16-bit address
    0x01,                                           // receive options: acknowledged
    0x48, 0x65, 0x6C, 0x6C, 0x6F,                   // data "Hello"
    0x5D,                                           // checksum
};

// A broadcast without data from the same node.
inline const Bytes receive_packet_empty = {
    0x7E,                                           // start delimiter
    0x00, 0x0C,                                     // length
    0x90,                                           // ZigBee Receive Packet
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // source 64-bit address
    0x7D, 0x84,                                     // source 16-bit address
    0x02,                                           // receive options: broadcast
    0x50,                                           // checksum
};

// ---- ZigBee IO Data Sample Rx Indicator (0x92) ------------------------------

// A sample of 0013A20040522BAA / 7D84: DIO2 to DIO4 and AD1 enabled.
inline const Bytes io_sample = {
    0x7E,                                           // start delimiter
    0x00, 0x14,                                     // length
    0x92,                                           // ZigBee IO Data Sample Rx Indicator
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // source 64-bit address
    0x7D, 0x84,                                     // source 16-bit address
    0x01,                                           // receive options: acknowledged
    0x01,                                           // number of samples
    0x00, 0x1C,                                     // digital channel mask
    0x02,                                           // analog channel mask
    0x00, 0x14,                                     // digital samples
    0x02, 0x25,                                     // AD1
    0xF5,                                           // checksum
};

// A sample of the same node with no line enabled.
inline const Bytes io_sample_empty = {
    0x7E,                                           // start delimiter
    0x00, 0x10,                                     // length
    0x92,                                           // ZigBee IO Data Sample Rx Indicator
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // source 64-bit address
    0x7D, 0x84,                                     // source 16-bit address
    0x01,                                           // receive options: acknowledged
    0x01,                                           // number of samples
    0x00, 0x00,                                     // digital channel mask
    0x00,                                           // analog channel mask
    0x4E,                                           // checksum
};

// ---- Node Identification Indicator (0x95) -----------------------------------

// Router 0013A20040522BAA / 7D84 after a button press, default identifier " ".
inline const Bytes node_identification_button = {
    0x7E,                                           // start delimiter
    0x00, 0x20,                                     // length
    0x95,                                           // Node Identification Indicator
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // source 64-bit address
    0x7D, 0x84,                                     // source 16-bit address
    0x02,                                           // receive options: broadcast
    0x7D, 0x84,                                     // remote 16-bit address
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // remote 64-bit address
    0x20, 0x00,                                     // node identifier " "
    0xFF, 0xFE,                                     // parent: none
    0x01,                                           // device type: router
    0x01,                                           // source event: pushbutton
    0xC1, 0x05,                                     // profile ID
    0x10, 0x1E,                                     // manufacturer ID
    0x1B,                                           // checksum
};

// The coordinator after a power cycle, with an empty identifier.
inline const Bytes node_identification_coordinator = {
    0x7E,                                           // start delimiter
    0x00, 0x1F,                                     // length
    0x95,                                           // Node Identification Indicator
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x47, 0x5D, 0x5D, // source 64-bit address
    0x00, 0x00,                                     // source 16-bit address
    0x02,                                           // receive options: broadcast
    0x00, 0x00,                                     // remote 16-bit address
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x47, 0x5D, 0x5D, // remote 64-bit address
    0x00,                                           // node identifier: empty
    0xFF, 0xFE,                                     // parent: none
    0x00,                                           // device type: coordinator
    0x03,                                           // source event: power cycle
    0xC1, 0x05,                                     // profile ID
    0x10, 0x1E,                                     // manufacturer ID
    0x88,                                           // checksum
};

// An end device named "R1" that joined.
inline const Bytes node_identification_joined = {
    0x7E,                                           // start delimiter
    0x00, 0x21,                                     // length
    0x95,                                           // Node Identification Indicator
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // source 64-bit address
    0x7D, 0x84,                                     // source 16-bit address
    0x01,                                           // receive options: acknowledged
    0x7D, 0x84,                                     // remote 16-bit address
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // remote 64-bit address
    0x52, 0x31, 0x00,                               // node identifier "R1"
    0x12, 0x34,                                     // parent
    0x02,                                           // device type: end device
    0x02,                                           // source event: joining
    0xC1, 0x05,                                     // profile ID
    0x10, 0x1E,                                     // manufacturer ID
    0x6E,                                           // checksum
};

// The simulated router's button pressed.
inline const Bytes node_identification_echo_router = {
    0x7E,                                           // start delimiter
    0x00, 0x2A,                                     // length
    0x95,                                           // Node Identification Indicator
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // source 64-bit address
    0x7D, 0x84,                                     // source 16-bit address
    0x02,                                           // receive options: broadcast
    0x7D, 0x84,                                     // remote 16-bit address
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // remote 64-bit address
    'E',  'C',  'H',  'O',  '-',  'R',  'O',  'U',  'T', 'E', 'R', 0x00, // node identifier
    0xFF, 0xFE,                                                          // parent: none
    0x01,                                                                // device type: router
    0x01,                                                                // source event: button
    0xC1, 0x05,                                                          // profile ID
    0x10, 0x1E,                                                          // manufacturer ID
    0x0E,                                                                // checksum
};

// The simulated end device's button pressed.
inline const Bytes node_identification_sensor_end = {
    0x7E,                                                           // start delimiter
    0x00, 0x29,                                                     // length
    0x95,                                                           // Node Identification Indicator
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x62, 0xF1, 0xE3,                 // source 64-bit address
    0x3E, 0x21,                                                     // source 16-bit address
    0x02,                                                           // receive options: broadcast
    0x3E, 0x21,                                                     // remote 16-bit address
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x62, 0xF1, 0xE3,                 // remote 64-bit address
    'S',  'E',  'N',  'S',  'O',  'R',  '-',  'E',  'N', 'D', 0x00, // node identifier
    0x00, 0x00,                                                     // parent: the coordinator
    0x02,                                                           // device type: end device
    0x01,                                                           // source event: button
    0xC1, 0x05,                                                     // profile ID
    0x10, 0x1E,                                                     // manufacturer ID
    0x7F,                                                           // checksum
};

// ---- Remote Command Response (0x97) -----------------------------------------

// Remote SL query answered by 0013A20040522BAA / 7D84, frame ID 55.
inline const Bytes remote_response_sl = {
    0x7E,                                           // start delimiter
    0x00, 0x13,                                     // length
    0x97,                                           // Remote Command Response
    0x55,                                           // frame ID
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // remote 64-bit address
    0x7D, 0x84,                                     // remote 16-bit address
    0x53, 0x4C,                                     // AT command "SL"
    0x00,                                           // status OK
    0x40, 0x52, 0x2B, 0xAA,                         // serial number low
    0xF0,                                           // checksum
};

// Remote ID query answered by the same node.
inline const Bytes remote_response_id = {
    0x7E,                                           // start delimiter
    0x00, 0x11,                                     // length
    0x97,                                           // Remote Command Response
    0x01,                                           // frame ID
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // remote 64-bit address
    0x7D, 0x84,                                     // remote 16-bit address
    0x49, 0x44,                                     // AT command "ID"
    0x00,                                           // status OK
    0x33, 0x32,                                     // PAN ID
    0x58,                                           // checksum
};

// A remote WR that never reached its node.
inline const Bytes remote_response_wr_failed = {
    0x7E,                                           // start delimiter
    0x00, 0x0F,                                     // length
    0x97,                                           // Remote Command Response
    0x02,                                           // frame ID
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // remote 64-bit address
    0xFF, 0xFE,                                     // remote 16-bit address unknown
    0x57, 0x52,                                     // AT command "WR"
    0x04,                                           // status transmission failed
    0xBC,                                           // checksum
};

// ---- frames the terminal has no decoder for ---------------------------------

// An 802.15.4 receive frame.
inline const Bytes rx16_packet = {
    0x7E,       // start delimiter
    0x00, 0x02, // length
    0x81,       // RX Packet, 16-bit address
    0x01,       // first byte of its data
    0x7D,       // checksum
};

// Every frame above, for the check that each one is intact.
struct TableFrame {
    const char* name;
    const Bytes& bytes;
};
inline const TableFrame every_frame[] = {
    {"at_command_ap", at_command_ap},
    {"at_command_ni", at_command_ni},
    {"at_command_ai", at_command_ai},
    {"at_command_my", at_command_my},
    {"transmit_request_hi_broadcast", transmit_request_hi_broadcast},
    {"remote_command_d0_coordinator", remote_command_d0_coordinator},
    {"at_response_my", at_response_my},
    {"at_response_my_coordinator", at_response_my_coordinator},
    {"at_response_sh", at_response_sh},
    {"at_response_xx", at_response_xx},
    {"at_response_bd", at_response_bd},
    {"at_response_ap", at_response_ap},
    {"at_response_ap_1", at_response_ap_1},
    {"at_response_id", at_response_id},
    {"modem_status_started", modem_status_started},
    {"modem_status_reset", modem_status_reset},
    {"modem_status_watchdog", modem_status_watchdog},
    {"transmit_status_success", transmit_status_success},
    {"transmit_status_discovered", transmit_status_discovered},
    {"transmit_status_not_found", transmit_status_not_found},
    {"receive_packet_rxdata", receive_packet_rxdata},
    {"receive_packet_hello", receive_packet_hello},
    {"receive_packet_empty", receive_packet_empty},
    {"io_sample", io_sample},
    {"io_sample_empty", io_sample_empty},
    {"node_identification_button", node_identification_button},
    {"node_identification_coordinator", node_identification_coordinator},
    {"node_identification_joined", node_identification_joined},
    {"node_identification_echo_router", node_identification_echo_router},
    {"node_identification_sensor_end", node_identification_sensor_end},
    {"remote_response_sl", remote_response_sl},
    {"remote_response_id", remote_response_id},
    {"remote_response_wr_failed", remote_response_wr_failed},
    {"rx16_packet", rx16_packet},
};

// What lies between a frame's length and its checksum, API identifier first.
Bytes data_of(const Bytes& frame);
// The whole frame around frame data: delimiter, length and checksum added.
Bytes framed(const Bytes& frame_data);
