#include "json_frames.h"

#include "api_escape.h"
#include "console_words.h"
#include "ftdi.h"
#include "json_out.h"
#include "node_record.h"
#include "xbee_api.h"

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>

namespace {

Json json;
WordCheck earlier_check;

enum class Field : std::uint8_t {
    number8,
    number16,  // big-endian
    address64, // hex string
    address16, // hex string
    command,   // two letters
    data,      // from here to the checksum: hex, and text when printable
    node,      // a node identification's record, from here on
    hops,      // a route record's 16-bit addresses, from here on
};

struct FieldRow {
    const char* name;
    std::uint8_t offset; // in the whole frame, the delimiter at 0
    Field kind;
};

constexpr std::size_t most_fields = 9;
struct TypeRow {
    std::uint8_t type;
    const char* name;
    bool has_frame_id; // at offset 4
    std::array<FieldRow, most_fields> fields;
};

// The frame layouts of the XBee ZigBee API reference, requests and answers.
constexpr std::array<TypeRow, 14> types = {{
    {0x08, "AT Command", true, {{{"command", 5, Field::command}, {"parameter", 7, Field::data}}}},
    {0x09,
     "AT Command - Queue Parameter Value",
     true,
     {{{"command", 5, Field::command}, {"parameter", 7, Field::data}}}},
    {0x10,
     "ZigBee Transmit Request",
     true,
     {{{"destination64", 5, Field::address64},
       {"destination16", 13, Field::address16},
       {"radius", 15, Field::number8},
       {"options", 16, Field::number8},
       {"data", 17, Field::data}}}},
    {0x11,
     "Explicit Addressing Command Frame",
     true,
     {{{"destination64", 5, Field::address64},
       {"destination16", 13, Field::address16},
       {"source_endpoint", 15, Field::number8},
       {"destination_endpoint", 16, Field::number8},
       {"cluster", 17, Field::number16},
       {"profile", 19, Field::number16},
       {"radius", 21, Field::number8},
       {"options", 22, Field::number8},
       {"data", 23, Field::data}}}},
    {0x17,
     "Remote AT Command Request",
     true,
     {{{"destination64", 5, Field::address64},
       {"destination16", 13, Field::address16},
       {"options", 15, Field::number8},
       {"command", 16, Field::command},
       {"parameter", 18, Field::data}}}},
    {0x88,
     "AT Command Response",
     true,
     {{{"command", 5, Field::command}, {"status", 7, Field::number8}, {"data", 8, Field::data}}}},
    {0x8A, "Modem Status", false, {{{"status", 4, Field::number8}}}},
    {0x8B,
     "ZigBee Transmit Status",
     true,
     {{{"destination16", 5, Field::address16},
       {"retries", 7, Field::number8},
       {"delivery_status", 8, Field::number8},
       {"discovery_status", 9, Field::number8}}}},
    {0x90,
     "ZigBee Receive Packet",
     false,
     {{{"source64", 4, Field::address64},
       {"source16", 12, Field::address16},
       {"options", 14, Field::number8},
       {"data", 15, Field::data}}}},
    {0x91,
     "ZigBee Explicit Rx Indicator",
     false,
     {{{"source64", 4, Field::address64},
       {"source16", 12, Field::address16},
       {"source_endpoint", 14, Field::number8},
       {"destination_endpoint", 15, Field::number8},
       {"cluster", 16, Field::number16},
       {"profile", 18, Field::number16},
       {"options", 20, Field::number8},
       {"data", 21, Field::data}}}},
    {0x92,
     "ZigBee IO Data Sample Rx Indicator",
     false,
     {{{"source64", 4, Field::address64},
       {"source16", 12, Field::address16},
       {"options", 14, Field::number8},
       {"sample_sets", 15, Field::number8},
       {"digital_mask", 16, Field::number16},
       {"analog_mask", 18, Field::number8},
       {"data", 19, Field::data}}}},
    {0x95,
     "Node Identification Indicator",
     false,
     {{{"source64", 4, Field::address64},
       {"source16", 12, Field::address16},
       {"options", 14, Field::number8},
       {"node", 15, Field::node}}}},
    {0x97,
     "Remote Command Response",
     true,
     {{{"remote64", 5, Field::address64},
       {"remote16", 13, Field::address16},
       {"command", 15, Field::command},
       {"status", 17, Field::number8},
       {"data", 18, Field::data}}}},
    {0xA1,
     "Route Record Indicator",
     false,
     {{{"source64", 4, Field::address64},
       {"source16", 12, Field::address16},
       {"options", 14, Field::number8},
       {"hop_count", 15, Field::number8},
       {"hops", 16, Field::hops}}}},
}};

const TypeRow* row_for(std::uint8_t type) {
    for (const TypeRow& row : types) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

constexpr std::size_t size_of(Field kind) {
    switch (kind) {
    case Field::number16:
    case Field::address16:
    case Field::command:
        return 2;
    case Field::address64:
        return 8;
    case Field::number8:
        return 1;
    default:
        return 0; // runs to the frame's end
    }
}

bool printable(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

unsigned big_endian16(const std::uint8_t* bytes) {
    return static_cast<unsigned>(bytes[0] << 8 | bytes[1]);
}

void node_fields(const std::uint8_t* bytes, std::size_t n) {
    NodeRecord node{};
    if (!read_node_record(bytes, n, node)) {
        json_bool(json, "node_cut_short", true);
        return;
    }
    json_hex(json, "remote16", node.address16, 2);
    json_hex(json, "remote64", node.address64, 8);
    json_string(json, "ni", reinterpret_cast<const char*>(node.ni), node.ni_length);
    json_hex(json, "parent16", node.parent, 2);
    json_string(json, "role", json_role(node.device_type));
    json_number(json, "source_event", node.status);
    json_number(json, "profile", node.profile);
    json_number(json, "manufacturer", node.manufacturer);
}

void hops_field(const std::uint8_t* bytes, std::size_t n) {
    json_open_array(json, "hops");
    for (std::size_t i = 0; i + 2 <= n; i += 2) {
        json_hex(json, nullptr, bytes + i, 2);
    }
    json_close_array(json);
}

// Every field the frame holds whole; the trailing ones as far as it goes.
void fields(const TypeRow& row, const std::uint8_t* frame) {
    const std::size_t end = std::size_t{frame[2]} + 3; // the checksum's offset
    json_open_object(json, "fields");
    for (const FieldRow& f : row.fields) {
        if (f.name == nullptr) {
            break;
        }
        const std::size_t size = size_of(f.kind);
        if (f.offset + (size == 0 ? 0 : size) > end) {
            break;
        }
        const std::uint8_t* at = frame + f.offset;
        const std::size_t left = end - f.offset;
        switch (f.kind) {
        case Field::number8:
            json_number(json, f.name, at[0]);
            break;
        case Field::number16:
            json_number(json, f.name, big_endian16(at));
            break;
        case Field::address64:
        case Field::address16:
            json_hex(json, f.name, at, size);
            break;
        case Field::command:
            json_string(json, f.name, reinterpret_cast<const char*>(at), 2);
            break;
        case Field::data:
            json_hex(json, f.name, at, left);
            if (left > 0 && printable(at, left)) {
                json_string(json, "text", reinterpret_cast<const char*>(at), left);
            }
            break;
        case Field::node:
            node_fields(at, left);
            break;
        case Field::hops:
            hops_field(at, left);
            break;
        }
    }
    json_close_object(json);
}

void begin_record(const char* direction, const char* kind) {
    char time[32];
    json_open_object(json);
    json_string(json, "schema", json_frame_schema);
    json_string(json, "time", json_time_now(time, sizeof time));
    json_string(json, "direction", direction);
    json_string(json, "kind", kind);
}

// A whole frame: its type, ID and fields, its verdict and its bytes.
void frame_record(const char* direction, const std::uint8_t* frame, const std::uint8_t* wire,
                  std::size_t size) {
    begin_record(direction, "frame");
    const std::uint8_t type = frame[2] >= 1 ? frame[3] : 0;
    const TypeRow* row = frame[2] >= 1 ? row_for(type) : nullptr;
    if (frame[2] >= 1) {
        json_number(json, "type", type);
        json_string(json, "name", row != nullptr ? row->name : "unknown");
    }
    if (row != nullptr && row->has_frame_id && frame[2] >= 2) {
        json_number(json, "frame_id", frame[4]);
    }
    if (row != nullptr) {
        fields(*row, frame);
    }
    json_string(json, "checksum", test_checksum(frame) > 0 ? "ok" : "error");
    json_hex(json, "raw", wire, size);
}

void on_piece(const std::uint8_t* wire, std::size_t size, Piece kind, const std::uint8_t* frame) {
    if (kind == Piece::frame) {
        frame_record("received", frame, wire, size);
    } else {
        // Bytes that belong to no frame, or a frame whose rest never came.
        begin_record("received", kind == Piece::cut ? "cut" : "noise");
        json_string(json, "checksum", "not checked");
        json_hex(json, "raw", wire, size);
    }
    json_close_object(json);
    json_end_line(json);
}

void on_sent(const std::uint8_t* frame, bool written) {
    const std::uint8_t* wire = nullptr;
    const std::size_t size = wire_bytes(frame, frame[2] + frame_overhead, wire);
    frame_record("sent", frame, wire, size);
    json_bool(json, "written", written);
    json_close_object(json);
    json_end_line(json);
}

int on_word(int read, const char* word) {
    const int result = earlier_check != nullptr ? earlier_check(read, word) : read;
    if (result >= 0) {
        begin_record("typed", "word");
        json_string(json, "word", word, static_cast<std::size_t>(result));
        json_close_object(json);
        json_end_line(json);
    }
    return result;
}

constexpr std::array<const char*, 3> roles = {"coordinator", "router", "end_device"};

} // namespace

const char* json_role(std::uint8_t device_type) {
    return device_type < roles.size() ? roles[device_type] : "unknown";
}

const char* json_time_now(char* text, std::size_t size) {
    using std::chrono::system_clock;
    const system_clock::time_point now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char whole[24];
    std::strftime(whole, sizeof whole, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text, size, "%s.%03ldZ", whole, millis);
    return text;
}

void json_frames_start(std::FILE* out) {
    json = Json{out, 0, {}};
    piece_shown = on_piece;
    frame_sent = on_sent;
    earlier_check = word_check;
    word_check = on_word;
}
