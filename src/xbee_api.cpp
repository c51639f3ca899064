#include "xbee_api.h"

#include "api_escape.h"
#include "code_text.h"
#include "ftdi.h"
#include "hex_text.h"
#include "safe_text.h"

#include <array>
#include <cstdio>
#include <cstring>

std::uint8_t api_cmd[api_cmd_size];
std::uint8_t frame_id;
std::uint8_t last_frame_id;
std::size_t frame_bytes_held;

std::uint8_t target_adr[target_count][address64_size] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // the coordinator
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF}, // broadcast
};
std::uint8_t target_network_adr[target_count][address16_size] = {
    {0x00, 0x00}, {0xFF, 0xFE}, // network address not known to the sender
};

namespace {

constexpr std::uint8_t tx_radius_default = 0x00;
constexpr std::uint8_t tx_options_none = 0x00;
constexpr std::uint8_t remote_apply_changes = 0x02;

// Where the three requests' payloads begin: the AT command's letters, or
// the transmitted data.
constexpr unsigned at_payload = frame_field::at_command::command;
constexpr unsigned tx_payload = frame_field::tx_request::data;
constexpr unsigned remote_payload = frame_field::remote_at_command::command;

// The longest word, and the longest text line, fit each request.
static_assert(at_payload + (longest_word - 2) + 1 <= api_cmd_size);
static_assert(tx_payload + longest_text_line + 1 <= api_cmd_size);
static_assert(remote_payload + (longest_word - 2) + 1 <= api_cmd_size);

void begin_request(std::uint8_t api_id) {
    api_cmd[0] = start_delimiter;
    api_cmd[frame_length_high_at] = 0x00;
    api_cmd[frame_type_at] = api_id;
    api_cmd[frame_id_at] = next_frame_id();
}

// The two requests to a target place its addresses alike.
static_assert(frame_field::tx_request::address64 == frame_field::remote_at_command::address64 &&
              frame_field::tx_request::address16 == frame_field::remote_at_command::address16);
void put_target(int target) {
    std::memcpy(api_cmd + frame_field::tx_request::address64, target_adr[target], address64_size);
    std::memcpy(api_cmd + frame_field::tx_request::address16, target_network_adr[target],
                address16_size);
}

// Copies command letters and parameter (positions 2 to n - 1 of the packed
// word); never past the end of api_cmd.
unsigned put_at_command(unsigned at, const std::uint8_t* cmd, unsigned n) {
    unsigned copied = 0;
    for (unsigned i = 2; i < n && at + copied < api_cmd_size - 1; ++i) {
        api_cmd[at + copied++] = cmd[i];
    }
    return copied;
}

// The length field of a request whose payload of `size` bytes begins at `at`.
unsigned length_with(unsigned at, unsigned size) {
    return at - frame_data_past_length + size;
}

void send_request(unsigned length) {
    api_cmd[frame_length_at] = static_cast<std::uint8_t>(length);
    api_cmd[length + frame_data_past_length] = checksum(api_cmd);
    print_api_cmd();
    rs232_api_write(api_cmd);
}

// ---- decoders ----------------------------------------------------------

constexpr std::array<CodeText, 5> command_status_local = {{
    {0, "OK"},
    {1, "ERROR"},
    {2, "Invalid Command"},
    {3, "Invalid Parameter"},
    {4, "Tx Failure"},
}};

constexpr std::array<CodeText, 5> command_status_remote = {{
    {0, "OK"},
    {1, "ERROR"},
    {2, "Invalid Command"},
    {3, "Invalid Parameter"},
    {4, "Remote Command Transmission Failed"},
}};

constexpr std::array<CodeText, 9> modem_status_texts = {{
    {0x00, "Hardware reset"},
    {0x01, "Watchdog timer reset"},
    {0x02, "Joined network (routers and end device)"},
    {0x03, "Disassociated"},
    {0x06, "Coordinator started"},
    {0x07, "Network security key was updated"},
    {0x0D, "Voltage supply limit exceeded"},
    {0x10, "Key establishment complete"},
    {0x80, "Stack error"},
}};

constexpr std::array<CodeText, 15> delivery_status = {{
    {0x00, "Success"},
    {0x01, "MAC ACK Failure"},
    {0x02, "CCA Failure"},
    {0x15, "Invalid Destination Endpoint"},
    {0x21, "Network ACK Failure"},
    {0x22, "Not Joined to Network"},
    {0x23, "Self addressed"},
    {0x24, "Address not Found"},
    {0x25, "Route not Found"},
    {0x26, "Broadcast source failed to hear a neighbor relay the message"},
    {0x2B, "Invalid binding table index"},
    {0x2C, "Resource error lack of free buffers, timers etc."},
    {0x32, "Resource error lack of free buffers, timers etc."},
    {0x74, "Data Payload too large"},
    {0x75, "Indirect message unrequested"},
}};
constexpr const char* delivery_status_unknown = "unknown";

constexpr std::array<CodeText, 4> discovery_status = {{
    {0x00, "No Discovery Overhead"},
    {0x01, "Address Discovery"},
    {0x02, "Route Discovery"},
    {0x03, "Address and Route Discovery"},
}};
constexpr std::uint8_t discovery_extended_timeout = 0x40;

// The first two options are known to every decoder, the rest only to 0x90.
constexpr std::array<CodeText, 4> receive_options = {{
    {0x01, "Packet Acknowledged"},
    {0x02, "Packet was a broadcast packet"},
    {0x20, "Packet encrypted with APS encryption"},
    {0x40, "Packet was send from an end device"},
}};
constexpr std::array<CodeText, 2> receive_options_common = {
    {receive_options[0], receive_options[1]}};

constexpr std::array<CodeText, 3> device_type = {{
    {0x00, "Coordinator"},
    {0x01, "Router"},
    {0x02, "End device"},
}};

constexpr std::array<CodeText, 3> source_event = {{
    {0x01, "Pushbutton Event"},
    {0x02, "Joining Event"},
    {0x03, "Power Cycle Event"},
}};

// The tables of StatusField, in its order, with the text for a code none has.
struct StatusTable {
    const CodeText* rows;
    std::size_t count;
    const char* otherwise;
};
template <std::size_t N>
constexpr StatusTable status_table(const std::array<CodeText, N>& rows,
                                   const char* otherwise = "") {
    return {rows.data(), N, otherwise};
}
constexpr std::array<StatusTable, 6> status_tables = {{
    status_table(command_status_local),
    status_table(command_status_remote),
    status_table(modem_status_texts),
    status_table(delivery_status, delivery_status_unknown),
    status_table(discovery_status),
    status_table(source_event),
}};
static_assert(status_tables.size() == static_cast<std::size_t>(StatusField::source_event) + 1);

// A decoder reads a frame only below frame_bytes_held, which its caller set;
// an offset that reaches before the frame or past that bound stands for a
// byte that is not there.
using Offset = long;

Offset held_count() {
    return static_cast<Offset>(frame_bytes_held);
}

bool held_below(Offset held, Offset offset) {
    return offset >= 0 && offset < held;
}

bool held(Offset offset) {
    return held_below(held_count(), offset);
}

// L + 3, the end of the frame data, or a value so negative that every offset
// computed from it is not held.
constexpr Offset length_missing = -4096;
Offset data_end_of(const std::uint8_t* frame) {
    return held(frame_length_at) ? frame[frame_length_at] + Offset{frame_data_past_length}
                                 : length_missing;
}

// A dump in the making: the bytes' text gathers here and goes out in one
// write when the dump is whole (or the buffer full).
char dump_text[3 * rs232_in_size];
std::size_t dump_used;

void dump_flush() {
    std::fwrite(dump_text, 1, dump_used, stdout);
    dump_used = 0;
}

void dump_byte(std::uint8_t byte) {
    if (dump_used > sizeof dump_text - sizeof(HexCell::text)) {
        dump_flush();
    }
    dump_used += put_hex_spaced(dump_text + dump_used, byte);
}

// A byte the buffer does not hold.
void dump_missing() {
    if (dump_used > sizeof dump_text - sizeof(HexCell::text)) {
        dump_flush();
    }
    std::memcpy(dump_text + dump_used, "-- ", sizeof(HexCell::text));
    dump_used += sizeof(HexCell::text);
}

void print_byte(const std::uint8_t* frame, Offset held, Offset offset) {
    if (held_below(held, offset)) {
        char text[sizeof(HexCell::text)];
        std::fwrite(text, 1, put_hex_spaced(text, frame[offset]) - 1, stdout);
    } else {
        std::fputs("--", stdout);
    }
}

void print_value(const std::uint8_t* frame, Offset offset) {
    print_byte(frame, held_count(), offset);
}

void title(std::uint8_t api_id) {
    std::printf("\nFrame Type 0x%02X - %s\n", api_id, frame_type(api_id)->name);
}

void closing() {
    std::fputs("\n\n", stdout);
}

void value_line(const char* label, const std::uint8_t* frame, Offset offset,
                const char* after = "") {
    std::fputs(label, stdout);
    print_value(frame, offset);
    std::fputs(after, stdout);
}

void dump_line(const char* label, const std::uint8_t* frame, Offset first, Offset count) {
    print_field_bytes(label, frame, held_count(), first, count);
}

// Frame data from `first` through offset L + 2, as far as the buffer holds
// it, or up to its first zero byte when asked.
void trailing_dump_line(const char* label, const std::uint8_t* frame, Offset first,
                        bool to_zero = false) {
    std::fputs(label, stdout);
    const Offset end = data_end_of(frame);
    for (Offset offset = first; offset < end && held(offset); ++offset) {
        if (to_zero && frame[offset] == 0) {
            break;
        }
        dump_byte(frame[offset]);
    }
    dump_flush();
}

template <std::size_t N>
void status_line(const char* label, const std::uint8_t* frame, Offset offset,
                 const std::array<CodeText, N>& table, const char* otherwise = "") {
    print_field_code(label, frame, held_count(), offset,
                     held(offset) ? text_of(table, frame[offset], otherwise) : "");
}

void command_line(const std::uint8_t* frame, Offset offset) {
    char command[3] = {};
    for (Offset i = 0; i < 2 && held(offset + i); ++i) {
        command[i] = static_cast<char>(frame[offset + i]);
    }
    std::fputs("\ncommand     : ", stdout);
    print_safe(stdout, command);
}

} // namespace

void print_field_bytes(const char* label, const std::uint8_t* frame, long held, long first,
                       long count) {
    std::fputs(label, stdout);
    for (Offset offset = first; offset < first + count; ++offset) {
        if (held_below(held, offset)) {
            dump_byte(frame[offset]);
        } else {
            dump_missing();
        }
    }
    dump_flush();
}

void print_field_code(const char* label, const std::uint8_t* frame, long held, long offset,
                      const char* text) {
    std::fputs(label, stdout);
    print_byte(frame, held, offset);
    std::fputs(" - ", stdout);
    std::fputs(text, stdout);
}

void print_hex(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        dump_byte(bytes[i]);
    }
    dump_flush();
}

const char* receive_options_text(std::uint8_t options) {
    return text_of(receive_options, options);
}

const char* status_text(StatusField field, std::uint8_t code) {
    const StatusTable& table = status_tables[static_cast<std::size_t>(field)];
    for (std::size_t i = 0; i < table.count; ++i) {
        if (table.rows[i].code == code) {
            return table.rows[i].text;
        }
    }
    return table.otherwise;
}

const char* device_type_text(std::uint8_t type) {
    return text_of(device_type, type);
}

std::uint8_t checksum(const std::uint8_t* frame) {
    const unsigned length = frame[2];
    std::uint8_t sum = 0;
    for (unsigned offset = 3; offset < length + 3; ++offset) {
        sum = static_cast<std::uint8_t>(sum + frame[offset]);
    }
    return static_cast<std::uint8_t>(0xFF - sum);
}

int test_checksum(const std::uint8_t* frame) {
    const unsigned length = frame[2];
    std::uint8_t sum = 0;
    for (unsigned offset = 3; offset <= length + 3; ++offset) {
        sum = static_cast<std::uint8_t>(sum + frame[offset]);
    }
    return sum == 0xFF ? 1 : -1;
}

void print_verdict(int verdict) {
    std::puts(verdict > 0 ? ". crc ok" : ". crc error");
}

int print_api_cmd() {
    // The dump shows what goes on the wire; the verdict judges the frame.
    const std::uint8_t* wire = nullptr;
    // Two statements: wire is set by wire_bytes, and the order in which a
    // call's arguments are evaluated is not defined.
    const std::size_t count = wire_bytes(api_cmd, api_cmd[frame_length_at] + frame_overhead, wire);
    print_hex(wire, count);
    const int verdict = test_checksum(api_cmd);
    print_verdict(verdict);
    return verdict;
}

const char* delivery_status_text(std::uint8_t status) {
    return text_of(delivery_status, status, delivery_status_unknown);
}

std::uint8_t next_frame_id() {
    frame_id = frame_id == 255 ? 1 : static_cast<std::uint8_t>(frame_id + 1);
    last_frame_id = frame_id;
    return frame_id;
}

void API_at_cmd(const std::uint8_t* cmd, unsigned n) {
    begin_request(api_at_command);
    send_request(length_with(at_payload, put_at_command(at_payload, cmd, n)));
    rs232_read(1);
}

void API_Tx_Request(int target, const char* word) {
    begin_request(api_tx_request);
    put_target(target);
    api_cmd[frame_field::tx_request::radius] = tx_radius_default;
    api_cmd[frame_field::tx_request::options] = tx_options_none;
    unsigned copied = 0;
    while (word[copied] != '\0' && tx_payload + copied < api_cmd_size - 1) {
        api_cmd[tx_payload + copied] = static_cast<std::uint8_t>(word[copied]);
        ++copied;
    }
    send_request(length_with(tx_payload, copied));
}

void API_remote_at_cmd_request(int target, const std::uint8_t* cmd, unsigned n) {
    begin_request(api_remote_at_command);
    put_target(target);
    api_cmd[frame_field::remote_at_command::options] = remote_apply_changes;
    send_request(length_with(remote_payload, put_at_command(remote_payload, cmd, n)));
    rs232_read(1);
}

void frame88(const std::uint8_t* frame) {
    namespace at = frame_field::at_response;
    title(api_at_response);
    value_line("\nFrame ID    : ", frame, frame_id_at, " ");
    command_line(frame, at::command);
    status_line("\nstatus      : ", frame, at::status, command_status_local);
    trailing_dump_line("\ndata        : ", frame, at::data);
    closing();
}

void frame97(const std::uint8_t* frame) {
    namespace at = frame_field::remote_at_response;
    title(api_remote_at_response);
    value_line("\nFrame ID    : ", frame, frame_id_at, " ");
    dump_line("\nRemote64    : ", frame, at::address64, address64_size);
    dump_line("\nRemote16    : ", frame, at::address16, address16_size);
    command_line(frame, at::command);
    status_line("\nstatus      : ", frame, at::status, command_status_remote);
    trailing_dump_line("\ndata        : ", frame, at::data);
    closing();
}

void frame8A(const std::uint8_t* frame) {
    title(api_modem_status);
    status_line("\nstatus      : ", frame, frame_field::modem_status::status, modem_status_texts);
    closing();
}

void frame8B(const std::uint8_t* frame) {
    namespace at = frame_field::tx_status;
    title(api_tx_status);
    value_line("\nFrame ID         : ", frame, frame_id_at, " ");
    dump_line("\nDestination16bit : ", frame, at::address16, address16_size);
    value_line("\nTX Retry Count   : ", frame, at::retries);
    status_line("\nDelivery  Status : ", frame, at::delivery, delivery_status,
                delivery_status_unknown);
    status_line("\nDiscovery Status : ", frame, at::discovery, discovery_status);
    if (held(at::discovery) && (frame[at::discovery] & discovery_extended_timeout) != 0) {
        std::fputs(" Extended timeout Disovery", stdout);
    }
    closing();
}

void frame90(const std::uint8_t* frame) {
    namespace at = frame_field::rx_packet;
    title(api_rx_packet);
    // This line shows the type byte, where the other frames' ID stands.
    value_line("\nFrame ID    : ", frame, frame_type_at, " ");
    dump_line("\nSource64bit : ", frame, at::address64, address64_size);
    dump_line("\nSource16Bit : ", frame, at::address16, address16_size);
    status_line("\nRx-Options  : ", frame, at::options, receive_options);
    trailing_dump_line("\nRx-Data     : ", frame, at::data);
    closing();
}

void frame92(const std::uint8_t* frame) {
    namespace at = frame_field::io_sample;
    title(api_io_sample);
    dump_line("\nSource64bit : ", frame, at::address64, address64_size);
    dump_line("\nSource16bit : ", frame, at::address16, address16_size);
    status_line("\nRx-Options  : ", frame, at::options, receive_options_common);
    value_line("\nSamples     : ", frame, at::samples);
    value_line("\nDigCh.Mask  : ", frame, at::digital_mask, " ");
    print_value(frame, at::digital_mask + 1);
    value_line("\nAnaCh.Mask  : ", frame, at::analog_mask);
    trailing_dump_line("\ndata        : ", frame, at::readings);
    closing();
}

void frame95(const std::uint8_t* frame) {
    namespace at = frame_field::node_identification;
    title(api_node_identification);
    dump_line("\nSource64bit : ", frame, at::address64, address64_size);
    dump_line("\nSource16bit : ", frame, at::address16, address16_size);
    status_line("\nRx-Options  : ", frame, at::options, receive_options_common);
    dump_line("\nRemote16bit : ", frame, at::remote16, address16_size);
    dump_line("\nRemote64bit : ", frame, at::remote64, address64_size);

    // The identifier ends at its zero byte; without one, at the end of the
    // frame data.
    const Offset end = data_end_of(frame);
    trailing_dump_line("\nNodeId$     : ", frame, at::identifier, true);

    dump_line("\nParent Adr  : ", frame, end - Offset{at::parent_before_end}, address16_size);
    status_line("\nDevice Typ  : ", frame, end - Offset{at::device_type_before_end}, device_type);
    status_line("\nSource Evt  : ", frame, end - Offset{at::event_before_end}, source_event);
    dump_line("\nProfile ID  : ", frame, end - Offset{at::profile_before_end}, 2);
    dump_line("\nManufac.ID  : ", frame, end - Offset{at::manufacturer_before_end}, 2);
    closing();
}

namespace {

struct TypeDecoder {
    std::uint8_t api_id;
    DecodeFrame decode;
};
constexpr std::array<TypeDecoder, 7> decoders = {{
    {api_at_response, frame88},
    {api_modem_status, frame8A},
    {api_tx_status, frame8B},
    {api_rx_packet, frame90},
    {api_io_sample, frame92},
    {api_node_identification, frame95},
    {api_remote_at_response, frame97},
}};

} // namespace

std::uint8_t answer_type_for(std::uint8_t request_type) {
    const FrameType* row = frame_type(request_type);
    return row != nullptr ? row->answer : 0;
}

DecodeFrame decoder_for(std::uint8_t api_id) {
    for (const TypeDecoder& entry : decoders) {
        if (entry.api_id == api_id) {
            return entry.decode;
        }
    }
    return nullptr;
}
