// XBee API frames: envelope, checksum, frame IDs, the three request builders,
// the seven decoders, and the storage of the target table.
#pragma once

#include "api_frames.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t api_cmd_size = 112;
inline constexpr std::uint8_t start_delimiter = 0x7E;
// Start delimiter, two length bytes and the checksum.
inline constexpr unsigned frame_overhead = 4;

// The longest word the console hands a request builder, in characters.
inline constexpr unsigned longest_word = 31;
// The longest text line, when lines are read whole: what a ZigBee radio
// carries in one unencrypted packet.
inline constexpr unsigned longest_text_line = 84;

extern std::uint8_t api_cmd[api_cmd_size];
extern std::uint8_t frame_id;
extern std::uint8_t last_frame_id;

inline constexpr int target_count = 5;
// A target's 64-bit device address and 16-bit network address, in bytes.
inline constexpr std::size_t address64_size = 8;
inline constexpr std::size_t address16_size = 2;
extern std::uint8_t target_adr[target_count][address64_size];
extern std::uint8_t target_network_adr[target_count][address16_size];

std::uint8_t checksum(const std::uint8_t* frame);
// 1 for an intact frame, -1 otherwise; reads offsets 2 to L + 3.
int test_checksum(const std::uint8_t* frame);
// Ends a dump with the verdict of test_checksum and a line end.
void print_verdict(int verdict);
// Dumps api_cmd with its verdict; returns the verdict.
int print_api_cmd();
// The hex dump shared by every printout: each byte as "%X ".
void print_hex(const std::uint8_t* bytes, std::size_t count);
// The field lines of the decoders' printouts, exported for the operator's
// printers: of a frame, only the bytes at offsets below held are shown, "--"
// stands for any other. The label, then count bytes from first on, each
// followed by a space; or the label, the byte at offset, " - " and its text.
void print_field_bytes(const char* label, const std::uint8_t* frame, long held, long first,
                       long count);
void print_field_code(const char* label, const std::uint8_t* frame, long held, long offset,
                      const char* text);

// The decoders' words for a receive option or a device type; "" for a code
// they have none for.
const char* receive_options_text(std::uint8_t options);
const char* device_type_text(std::uint8_t type);

// The status codes the decoders name, by the field that holds them.
enum class StatusField : std::uint8_t {
    at_local,     // 0x88
    at_remote,    // 0x97
    modem,        // 0x8A
    delivery,     // 0x8B
    discovery,    // 0x8B
    source_event, // 0x95
};
// The words the decoders show beside that field's code, from their own
// table; "" where they show none.
const char* status_text(StatusField field, std::uint8_t code);

// The type of the frame that answers a request of this type, carrying the
// request's frame ID; 0 for a type that gets no answer.
std::uint8_t answer_type_for(std::uint8_t request_type);

// Takes the next frame ID (255 is followed by 1) and records it in last_frame_id.
std::uint8_t next_frame_id();
// The words for a transmit status's delivery status (0x8B), "unknown" when
// there are none.
const char* delivery_status_text(std::uint8_t status);

void API_at_cmd(const std::uint8_t* cmd, unsigned n);
void API_Tx_Request(int target, const char* word);
void API_remote_at_cmd_request(int target, const std::uint8_t* cmd, unsigned n);

// Decoders take a pointer to a start delimiter and read only the bytes
// below frame_bytes_held from it on, which their caller sets before each
// call to what the buffer holding the frame has from there; a field beyond
// shows as "--".
extern std::size_t frame_bytes_held;
using DecodeFrame = void (*)(const std::uint8_t* frame);
// The decoder for a frame type; null for a type without one.
DecodeFrame decoder_for(std::uint8_t api_id);
void frame88(const std::uint8_t* frame);
void frame8A(const std::uint8_t* frame);
void frame97(const std::uint8_t* frame);
void frame8B(const std::uint8_t* frame);
void frame90(const std::uint8_t* frame);
void frame92(const std::uint8_t* frame);
void frame95(const std::uint8_t* frame);
