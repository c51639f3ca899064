/*
 * Turns console traffic into JSON records, one per line, by way of hooks that the start function
 * installs. A received piece, a sent frame or a typed word reaches its hook, which opens a record,
 * adds what it knows and closes the line. Whole frames are decoded from a constant table that
 * gives each type's fields, their offsets and their kinds, so a new layout is mostly a new row.
 * The hooks share one writer, so each must close its record before another begins.
 */
#include "json_frames.h"

#include "api_escape.h"
#include "api_frames.h"
#include "console_words.h"
#include "ftdi.h"
#include "json_out.h"
#include "node_record.h"
#include "xbee_api.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The writer behind all records. Each hook closes what it opened, which brings the depth back to 0
// for the next line.
Json json;
// The check that was installed before on_word took its place; null when there was none.
WordCheck earlier_check;

// How a field's bytes are read and printed. The first six kinds have a fixed size; the last three
// take whatever is left before the checksum.
enum class Field : std::uint8_t {
    number8,
    code8,     // a number, and the decoders' words for it beside it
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
    std::size_t offset; // in the whole frame, the delimiter at 0
    Field kind;
    StatusField words = StatusField::at_local; // of a code8
};

// The explicit request fills all nine places, so it has no empty entry after its last field. A
// type with more fields needs this raised.
constexpr std::size_t most_fields = 9;
struct TypeRow {
    std::uint8_t type; // its name and offsets in api_frames.h
    bool has_frame_id;
    std::array<FieldRow, most_fields> fields;
};

namespace f = frame_field;

// The fields of each frame type by the names the records give them.
constexpr std::array<TypeRow, 14> types = {{
    {api_at_command,
     true,
     {{{"command", f::at_command::command, Field::command},
       {"parameter", f::at_command::parameter, Field::data}}}},
    {api_at_queue, // laid out as 0x08
     true,
     {{{"command", f::at_command::command, Field::command},
       {"parameter", f::at_command::parameter, Field::data}}}},
    {api_tx_request,
     true,
     {{{"destination64", f::tx_request::address64, Field::address64},
       {"destination16", f::tx_request::address16, Field::address16},
       {"radius", f::tx_request::radius, Field::number8},
       {"options", f::tx_request::options, Field::number8},
       {"data", f::tx_request::data, Field::data}}}},
    {api_explicit_request,
     true,
     {{{"destination64", f::explicit_request::address64, Field::address64},
       {"destination16", f::explicit_request::address16, Field::address16},
       {"source_endpoint", f::explicit_request::source_endpoint, Field::number8},
       {"destination_endpoint", f::explicit_request::destination_endpoint, Field::number8},
       {"cluster", f::explicit_request::cluster, Field::number16},
       {"profile", f::explicit_request::profile, Field::number16},
       {"radius", f::explicit_request::radius, Field::number8},
       {"options", f::explicit_request::options, Field::number8},
       {"data", f::explicit_request::data, Field::data}}}},
    {api_remote_at_command,
     true,
     {{{"destination64", f::remote_at_command::address64, Field::address64},
       {"destination16", f::remote_at_command::address16, Field::address16},
       {"options", f::remote_at_command::options, Field::number8},
       {"command", f::remote_at_command::command, Field::command},
       {"parameter", f::remote_at_command::parameter, Field::data}}}},
    {api_at_response,
     true,
     {{{"command", f::at_response::command, Field::command},
       {"status", f::at_response::status, Field::code8, StatusField::at_local},
       {"data", f::at_response::data, Field::data}}}},
    {api_modem_status,
     false,
     {{{"status", f::modem_status::status, Field::code8, StatusField::modem}}}},
    {api_tx_status,
     true,
     {{{"destination16", f::tx_status::address16, Field::address16},
       {"retries", f::tx_status::retries, Field::number8},
       {"delivery_status", f::tx_status::delivery, Field::code8, StatusField::delivery},
       {"discovery_status", f::tx_status::discovery, Field::code8, StatusField::discovery}}}},
    {api_rx_packet,
     false,
     {{{"source64", f::rx_packet::address64, Field::address64},
       {"source16", f::rx_packet::address16, Field::address16},
       {"options", f::rx_packet::options, Field::number8},
       {"data", f::rx_packet::data, Field::data}}}},
    {api_explicit_rx,
     false,
     {{{"source64", f::explicit_rx::address64, Field::address64},
       {"source16", f::explicit_rx::address16, Field::address16},
       {"source_endpoint", f::explicit_rx::source_endpoint, Field::number8},
       {"destination_endpoint", f::explicit_rx::destination_endpoint, Field::number8},
       {"cluster", f::explicit_rx::cluster, Field::number16},
       {"profile", f::explicit_rx::profile, Field::number16},
       {"options", f::explicit_rx::options, Field::number8},
       {"data", f::explicit_rx::data, Field::data}}}},
    {api_io_sample,
     false,
     {{{"source64", f::io_sample::address64, Field::address64},
       {"source16", f::io_sample::address16, Field::address16},
       {"options", f::io_sample::options, Field::number8},
       {"sample_sets", f::io_sample::samples, Field::number8},
       {"digital_mask", f::io_sample::digital_mask, Field::number16},
       {"analog_mask", f::io_sample::analog_mask, Field::number8},
       {"data", f::io_sample::readings, Field::data}}}},
    {api_node_identification,
     false,
     {{{"source64", f::node_identification::address64, Field::address64},
       {"source16", f::node_identification::address16, Field::address16},
       {"options", f::node_identification::options, Field::number8},
       {"node", f::node_identification::remote16, Field::node}}}},
    {api_remote_at_response,
     true,
     {{{"remote64", f::remote_at_response::address64, Field::address64},
       {"remote16", f::remote_at_response::address16, Field::address16},
       {"command", f::remote_at_response::command, Field::command},
       {"status", f::remote_at_response::status, Field::code8, StatusField::at_remote},
       {"data", f::remote_at_response::data, Field::data}}}},
    {api_route_record,
     false,
     {{{"source64", f::route_record::address64, Field::address64},
       {"source16", f::route_record::address16, Field::address16},
       {"options", f::route_record::options, Field::number8},
       {"hop_count", f::route_record::hop_count, Field::number8},
       {"hops", f::route_record::hops, Field::hops}}}},
}};

// Every frame type the program knows has its fields here.
constexpr bool every_type_laid_out() {
    // Runs at compile time: a type added to frame_types without a row here stops the build. It
    // checks only that a row exists, not that its names and offsets are right.
    for (const FrameType& known : frame_types) {
        bool found = false;
        for (const TypeRow& row : types) {
            found = found || row.type == known.api_id;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}
static_assert(every_type_laid_out());

// Null for a type without a row; the record then carries no fields object and no frame ID, but
// still its checksum verdict and raw bytes.
const TypeRow* row_for(std::uint8_t type) {
    for (const TypeRow& row : types) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

// The bytes a field needs before it may be read. A new kind of fixed size must be added here, or
// the default treats it as open-ended and fields() reads it without checking that it fits.
constexpr std::size_t size_of(Field kind) {
    switch (kind) {
    case Field::number16:
    case Field::address16:
    case Field::command:
        return 2;
    case Field::address64:
        return 8;
    case Field::number8:
    case Field::code8:
        return 1;
    default:
        return 0; // runs to the frame's end
    }
}

// Plain ASCII only, from space to tilde; a line end or a UTF-8 letter makes the answer false. It
// is true for no bytes at all, so the caller tests for that itself.
bool printable(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

// High byte first: 01 04 gives 0x0104, printed as 260.
unsigned big_endian16(const std::uint8_t* bytes) {
    return static_cast<unsigned>(bytes[0] << 8 | bytes[1]);
}

// The words for a code as key_text, where the decoders have words for it.
void text_beside(const char* key, const char* text) {
    // An empty text means there are no words for the code, and then no key is written. The name
    // buffer holds a key of up to 34 characters with _text and the NUL; a longer one would be cut.
    if (*text != '\0') {
        char name[40];
        std::snprintf(name, sizeof name, "%s_text", key);
        json_string(json, name, text);
    }
}

// Adds its keys straight to the open fields object, so the row's own name, node, never appears in
// the output. A record that cannot be read whole leaves a single flag in place of all its keys.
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
    text_beside("source_event", status_text(StatusField::source_event, node.status));
    json_number(json, "profile", node.profile);
    json_number(json, "manufacturer", node.manufacturer);
}

void hops_field(const std::uint8_t* bytes, std::size_t n) {
    json_open_array(json, "hops");
    // Only whole pairs are taken: 5 bytes give two hops and the odd last byte is left out. It
    // still shows in the record's raw bytes. The count comes from the bytes present, not from the
    // hop_count field.
    for (std::size_t i = 0; i + 2 <= n; i += 2) {
        json_hex(json, nullptr, bytes + i, 2);
    }
    json_close_array(json);
}

// Every field the frame holds whole; the trailing ones as far as it goes.
void fields(const TypeRow& row, const std::uint8_t* frame) {
    // The length counts the bytes between the 3-byte header and the checksum: length 4 puts data
    // at 3 to 6 and the checksum at 7. Only the low length byte is read, so the high one has to be
    // 0.
    const std::size_t end = std::size_t{frame[2]} + 3; // the checksum's offset
    json_open_object(json, "fields");
    for (const FieldRow& f : row.fields) {
        // Places a row leaves unused are zero-initialised, so a null name marks the end of its
        // fields.
        if (f.name == nullptr) {
            break;
        }
        const std::size_t size = size_of(f.kind);
        // A fixed field must end before the checksum; the first that does not fit ends the walk,
        // so a short frame gives fewer keys. An open-ended field may start right at the checksum:
        // it then has left 0 and comes out as an empty string or array. The test also keeps end -
        // f.offset from wrapping below zero.
        if (f.offset + (size == 0 ? 0 : size) > end) {
            break;
        }
        const std::uint8_t* at = frame + f.offset;
        const std::size_t left = end - f.offset;
        switch (f.kind) {
        case Field::number8:
            json_number(json, f.name, at[0]);
            break;
        case Field::code8:
            json_number(json, f.name, at[0]);
            text_beside(f.name, status_text(f.words, at[0]));
            break;
        case Field::number16:
            json_number(json, f.name, big_endian16(at));
            break;
        case Field::address64:
        case Field::address16:
            json_hex(json, f.name, at, size);
            break;
        case Field::command:
            // The two bytes are printed as they came, without a check that they are letters;
            // json_string escapes what JSON does not allow.
            json_string(json, f.name, reinterpret_cast<const char*>(at), 2);
            break;
        case Field::data:
            json_hex(json, f.name, at, left);
            // The text is an addition to the hex, which is always there, so a reader can rely on
            // the hex alone.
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

// Writes the keys that every record shares and leaves the object open. The caller adds its own
// keys, then closes the object and ends the line.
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
    // With a length of 0 the byte at offset 3 is the checksum, not a type, so it must not be read
    // as one. Such a frame gets no type, name or fields.
    const std::uint8_t type = frame[2] >= 1 ? frame[3] : 0;
    const TypeRow* row = frame[2] >= 1 ? row_for(type) : nullptr;
    if (frame[2] >= 1) {
        const FrameType* known = frame_type(type);
        json_number(json, "type", type);
        json_string(json, "name", known != nullptr ? known->name : "unknown");
    }
    // The frame ID is the second data byte, so a frame of length 1 has none and the next byte
    // would be its checksum.
    if (row != nullptr && row->has_frame_id && frame[2] >= 2) {
        json_number(json, "frame_id", frame[frame_id_at]);
    }
    if (row != nullptr) {
        fields(*row, frame);
    }
    // A failed checksum does not stop the decoding above; the fields are printed and this verdict
    // tells the reader how far to believe them.
    json_string(json, "checksum", test_checksum(frame) > 0 ? "ok" : "error");
    // Taken from wire and not from frame, since the bytes on the line can differ in escaping from
    // the frame the fields were read from. The object stays open for the caller to add to.
    json_hex(json, "raw", wire, size);
}

void on_piece(const std::uint8_t* wire, std::size_t size, Piece kind, const std::uint8_t* frame) {
    // frame is used for a whole frame alone; the other kinds are recorded from their wire bytes.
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
    // wire_bytes sets wire to the bytes to show and returns how many there are. The count passed
    // in is the data length plus the fixed overhead around it.
    const std::size_t size = wire_bytes(frame, frame[2] + frame_overhead, wire);
    frame_record("sent", frame, wire, size);
    // A write that failed is recorded too, with false here, so a sent record by itself does not
    // prove that the bytes went out.
    json_bool(json, "written", written);
    json_close_object(json);
    json_end_line(json);
}

int on_word(int read, const char* word) {
    // The earlier check runs first and may change the result; the record shows the word as that
    // check left it.
    const int result = earlier_check != nullptr ? earlier_check(read, word) : read;
    // A negative result is no word and leaves no record. Zero or more is the word's length, so an
    // empty word is recorded as an empty string. The caller gets the result unchanged.
    if (result >= 0) {
        begin_record("typed", "word");
        json_string(json, "word", word, static_cast<std::size_t>(result));
        json_close_object(json);
        json_end_line(json);
    }
    return result;
}

// Indexed by the device type byte, so the order matters: 0, 1, 2. A byte of 3 or more falls
// through to unknown in json_role.
constexpr std::array<const char*, 3> roles = {"coordinator", "router", "end_device"};

} // namespace

const char* json_role(std::uint8_t device_type) {
    return device_type < roles.size() ? roles[device_type] : "unknown";
}

const char* json_time_now(char* text, std::size_t size) {
    using std::chrono::system_clock;
    // Seconds and milliseconds come from this one reading; two readings could fall on either side
    // of a second and disagree.
    const system_clock::time_point now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm utc{};
#if defined(_WIN32)
    // The Windows function takes the result first and the time second, the reverse of gmtime_r.
    // Both fill the local utc and not a shared buffer.
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    // The date and time take 19 characters and a NUL. The point, three digits and Z bring the
    // result to 24, hence the room for 25 that callers must give.
    char whole[24];
    std::strftime(whole, sizeof whole, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text, size, "%s.%03ldZ", whole, millis);
    return text;
}

void json_frames_start(std::FILE* out) {
    // The writer is set before the hooks, so no hook can run with an unset stream.
    json = Json{out, 0, {}};
    piece_shown = on_piece;
    frame_sent = on_sent;
    // The old check must be saved before it is replaced. Call this once only: a second call would
    // save on_word as its own earlier check, and it would then call itself without end.
    earlier_check = word_check;
    word_check = on_word;
}
