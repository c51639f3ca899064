#include "decode.h"

#include "code_text.h"
#include "frame_printers.h"
#include "ftdi.h"
#include "node_record.h"
#include "safe_text.h"
#include "xbee_api.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// The frame data of a whole frame: offsets 3 to L + 2.
struct Frame {
    const std::uint8_t* bytes;
    std::size_t end; // offset of the checksum

    std::size_t left(std::size_t offset) const { return offset < end ? end - offset : 0; }
};

Frame frame_of(const std::uint8_t* frame) {
    return {frame, frame[frame_length_at] + frame_data_past_length};
}

unsigned long long big_endian(const std::uint8_t* bytes, std::size_t n) {
    unsigned long long value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// mV from a 10-bit reading of the 1.2 V converter, rounded.
unsigned millivolts(unsigned raw) {
    return (raw * 1200 + 1023 / 2) / 1023;
}

// ---- added lines --------------------------------------------------------

void added_label(const char* label) {
    std::printf("= %-12s: ", label);
}

void added_line(const char* label, const char* text) {
    added_label(label);
    std::printf("%s\n", text);
}

void added_hex(const char* label, const std::uint8_t* bytes, std::size_t n) {
    added_label(label);
    for (std::size_t i = 0; i < n; ++i) {
        std::printf("%02X", bytes[i]);
    }
    std::putchar('\n');
}

void added_text(const char* label, const std::uint8_t* text, std::size_t n) {
    added_label(label);
    print_unambiguous(stdout, reinterpret_cast<const char*>(text), n);
    std::putchar('\n');
}

constexpr std::array<CodeText, 13> association = {{
    {0x00, "joined (or formed) a network"},
    {0x21, "scan found no PANs"},
    {0x22, "scan found no valid PAN for SC and ID"},
    {0x23, "valid PAN found, joining not permitted"},
    {0x24, "no joinable beacons"},
    {0x25, "unexpected state"},
    {0x27, "joining failed"},
    {0x2A, "coordinator start failed"},
    {0x2B, "checking for an existing coordinator"},
    {0x2C, "leaving the network failed"},
    {0xAB, "joining a secured network failed"},
    {0xAD, "joining failed: security settings differ"},
    {0xFF, "scanning for a network"},
}};

// Upper byte of VR and of HV.
constexpr std::array<CodeText, 7> firmware = {{
    {0x10, "XBee 3 Zigbee"},
    {0x20, "coordinator, AT"},
    {0x21, "coordinator, API"},
    {0x22, "router, AT"},
    {0x23, "router, API"},
    {0x28, "end device, AT"},
    {0x29, "end device, API"},
}};
constexpr std::array<CodeText, 5> hardware = {{
    {0x19, "XBee"},
    {0x1A, "XBee-PRO"},
    {0x41, "XBee 3"},
    {0x42, "XBee 3 SMT"},
    {0x43, "XBee 3 TH"},
}};

void print_node(const NodeRecord& node) {
    added_hex("64-bit", node.address64, 8);
    added_hex("16-bit", node.address16, 2);
    added_text("NI", node.ni, node.ni_length);
    added_line("device type", device_type_text(node.device_type));
    added_label("parent");
    std::printf("%02X%02X%s\n", node.parent[0], node.parent[1],
                node.parent[0] == 0xFF && node.parent[1] == 0xFE ? " (none)" : "");
    if (node.has_rssi) {
        added_label("signal");
        std::printf("-%u dBm\n", node.rssi);
    }
}

constexpr unsigned last_digital_line = 12;
constexpr std::array<const char*, 8> analog_names = {"AD0",   "AD1",   "AD2",   "AD3",
                                                     nullptr, nullptr, nullptr, "supply"};

// An IO sample: sets (1), digital mask (2), analog mask (1), digital levels
// (2, only with a digital mask), one 2-byte reading per analog line. Returns
// false when it names no line.
bool print_sample(const std::uint8_t* sample, std::size_t n) {
    if (n < 4) {
        added_line("sample", "cut short");
        return true;
    }
    const auto digital = static_cast<unsigned>(big_endian(sample + 1, 2));
    const unsigned analog = sample[3];
    std::size_t at = 4;
    if (digital != 0) {
        if (n < at + 2) {
            added_line("sample", "cut short");
            return true;
        }
        const auto levels = static_cast<unsigned>(big_endian(sample + at, 2));
        at += 2;
        for (unsigned line = 0; line <= last_digital_line; ++line) {
            if ((digital >> line & 1) != 0) {
                char name[4];
                std::snprintf(name, sizeof name, "D%u", line);
                added_line(name, (levels >> line & 1) != 0 ? "high" : "low");
            }
        }
    }
    bool shown = (digital & ((1u << (last_digital_line + 1)) - 1)) != 0;
    for (unsigned line = 0; line < analog_names.size(); ++line) {
        if ((analog >> line & 1) == 0 || analog_names[line] == nullptr) {
            continue;
        }
        shown = true;
        if (n < at + 2) {
            added_line("sample", "cut short");
            return true;
        }
        added_label(analog_names[line]);
        std::printf("%u mV\n", millivolts(static_cast<unsigned>(big_endian(sample + at, 2))));
        at += 2;
    }
    return shown;
}

// ---- answers to AT commands ---------------------------------------------

// Each prints its line and returns true, or false for data it cannot read.
using Show = bool (*)(const char* label, const std::uint8_t* data, std::size_t n);

bool show_number(const char* label, const std::uint8_t* data, std::size_t n) {
    if (n > 8) {
        return false;
    }
    added_hex(label, data, n);
    return true;
}

bool show_address16(const char* label, const std::uint8_t* data, std::size_t n) {
    if (n != 2) {
        return false;
    }
    added_label(label);
    std::printf("%02X%02X%s\n", data[0], data[1],
                data[0] == 0xFF && data[1] == 0xFE ? " (not joined)" : "");
    return true;
}

bool show_text(const char* label, const std::uint8_t* data, std::size_t n) {
    added_text(label, data, n);
    return true;
}

bool show_association(const char* label, const std::uint8_t* data, std::size_t n) {
    if (n != 1) {
        return false;
    }
    added_line(label, text_of(association, data[0], "unknown code"));
    return true;
}

bool show_signal(const char* label, const std::uint8_t* data, std::size_t n) {
    if (n != 1) {
        return false;
    }
    added_label(label);
    std::printf("-%u dBm\n", data[0]);
    return true;
}

bool show_supply(const char* label, const std::uint8_t* data, std::size_t n) {
    if (n != 2) {
        return false;
    }
    added_label(label);
    std::printf("%u mV\n", millivolts(static_cast<unsigned>(big_endian(data, 2))));
    return true;
}

bool show_temperature(const char* label, const std::uint8_t* data, std::size_t n) {
    if (n != 2) {
        return false;
    }
    const auto raw = static_cast<int>(big_endian(data, 2));
    added_label(label);
    std::printf("%d C\n", raw >= 0x8000 ? raw - 0x10000 : raw);
    return true;
}

template <const auto& table>
bool show_version(const char* label, const std::uint8_t* data, std::size_t n) {
    if (n != 2) {
        return false;
    }
    added_label(label);
    std::printf("%02X%02X", data[0], data[1]);
    const char* kind = text_of(table, data[0], "");
    std::printf(*kind != '\0' ? " (%s)\n" : "%s\n", kind);
    return true;
}

bool show_channel(const char* label, const std::uint8_t* data, std::size_t n) {
    if (n != 1) {
        return false;
    }
    added_label(label);
    if (data[0] == 0) {
        std::puts("none (not joined)");
    } else {
        std::printf("%u (0x%02X)\n", data[0], data[0]);
    }
    return true;
}

bool show_sample(const char*, const std::uint8_t* data, std::size_t n) {
    return print_sample(data, n);
}

bool show_node(const char*, const std::uint8_t* data, std::size_t n) {
    NodeRecord node{};
    if (read_node_record(data, n, node)) {
        print_node(node);
    } else {
        added_line("node", "answer cut short");
    }
    return true;
}

struct AtRow {
    char command[3];
    const char* label;
    Show show;
};

constexpr std::array<AtRow, 15> at_rows = {{
    {"ID", "PAN ID", show_number},
    {"OP", "PAN ID", show_number},
    {"SH", "serial high", show_number},
    {"SL", "serial low", show_number},
    {"MY", "16-bit", show_address16},
    {"NI", "NI", show_text},
    {"AI", "association", show_association},
    {"DB", "signal", show_signal},
    {"%V", "supply", show_supply},
    {"TP", "temperature", show_temperature},
    {"VR", "firmware", show_version<firmware>},
    {"HV", "hardware", show_version<hardware>},
    {"CH", "channel", show_channel},
    {"IS", "sample", show_sample},
    {"ND", "node", show_node},
}};

// An answer's command at `command`, its status after it and its data behind;
// only an answer that holds every fixed field of its type is read.
bool decode_answer(const Frame& f, std::size_t command) {
    const std::size_t status = command + 2;
    const FrameType* type = frame_type(f.bytes[frame_type_at]);
    if (f.bytes[frame_length_at] < type->min_length || f.bytes[status] != 0) {
        return false;
    }
    for (const AtRow& row : at_rows) {
        const auto* c = reinterpret_cast<const std::uint8_t*>(row.command);
        if (f.bytes[command] == c[0] && f.bytes[command + 1] == c[1]) {
            const std::size_t data = status + 1;
            if (f.left(data) == 0) {
                return false;
            }
            return row.show(row.label, f.bytes + data, f.left(data));
        }
    }
    return false;
}

static_assert(frame_field::at_response::status == frame_field::at_response::command + 2 &&
              frame_field::remote_at_response::status ==
                  frame_field::remote_at_response::command + 2);

bool decode_local_answer(const Frame& f) {
    return decode_answer(f, frame_field::at_response::command);
}

bool decode_remote_answer(const Frame& f) {
    return decode_answer(f, frame_field::remote_at_response::command);
}

bool decode_io_sample(const Frame& f) {
    constexpr std::size_t sample = frame_field::io_sample::samples;
    return print_sample(f.bytes + sample, f.left(sample));
}

bool decode_node_identification(const Frame& f) {
    constexpr std::size_t nd_layout = frame_field::node_identification::remote16;
    NodeRecord node{};
    if (read_node_record(f.bytes + nd_layout, f.left(nd_layout), node)) {
        print_node(node);
    } else {
        added_line("node", "identification cut short");
    }
    return true;
}

// Received data beside its hex, when it is text: printable ASCII, tabs and
// line ends (shown as \xNN); binary data gets no line.
bool decode_receive_packet(const Frame& f) {
    constexpr std::size_t data = frame_field::rx_packet::data;
    const std::size_t n = f.left(data);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = f.bytes[data + i];
        if ((c < 0x20 || c > 0x7E) && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    if (n == 0) {
        return false;
    }
    added_text("text", f.bytes + data, n);
    return true;
}

using Decode = bool (*)(const Frame& f);
struct FrameRow {
    std::uint8_t api_id;
    Decode decode;
};

constexpr std::array<FrameRow, 5> value_rows = {{
    {api_at_response, decode_local_answer},
    {api_rx_packet, decode_receive_packet},
    {api_io_sample, decode_io_sample},
    {api_node_identification, decode_node_identification},
    {api_remote_at_response, decode_remote_answer},
}};

} // namespace

bool decode_values(const std::uint8_t* frame) {
    for (const FrameRow& row : value_rows) {
        if (row.api_id == frame[frame_type_at] && row.decode(frame_of(frame))) {
            std::putchar('\n');
            return true;
        }
    }
    return false;
}

void decode_enable() {
    after_decoder = decode_values;
    unknown_frame = decode_other_frame;
}
