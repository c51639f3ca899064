// The ZigBee Cluster Library on the endpoints of other makers' devices
// (ZCL 07-5123): the foundation commands (read, write, discover attributes,
// configure reporting and its reports, default response) and the cluster
// commands of Identify and On/Off. ZCL fields are little-endian.
#include "world.h"

#include "codec.h"
#include "radio.h"
#include "timing.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace xbee_sim {

namespace {

// Frame control (07-5123, "General ZCL Frame Format").
constexpr std::uint8_t frame_cluster_specific = 0x01;
constexpr std::uint8_t frame_manufacturer = 0x04;
constexpr std::uint8_t frame_to_client = 0x08;
constexpr std::uint8_t frame_no_default_response = 0x10;
// 0x08 | 0x10 = 0x18: a global frame (low two bits 0) from server to client that asks for no
// default response, so an answer never draws another answer.
constexpr std::uint8_t answer_global = frame_to_client | frame_no_default_response;

// Foundation commands.
constexpr std::uint8_t read_attributes = 0x00, read_attributes_response = 0x01;
constexpr std::uint8_t write_attributes = 0x02, write_undivided = 0x03;
constexpr std::uint8_t write_attributes_response = 0x04, write_no_response = 0x05;
constexpr std::uint8_t configure_reporting = 0x06, configure_reporting_response = 0x07;
constexpr std::uint8_t report_attributes = 0x0A, default_response = 0x0B;
constexpr std::uint8_t discover_attributes = 0x0C, discover_attributes_response = 0x0D;

// Status codes (07-5123, "Status Enumerations"), of ZCL version 3.
constexpr std::uint8_t zcl_success = 0x00;
constexpr std::uint8_t malformed_command = 0x80;
constexpr std::uint8_t unsupported_cluster_command = 0x81;
constexpr std::uint8_t unsupported_general_command = 0x82;
constexpr std::uint8_t unsupported_manufacturer_cluster_command = 0x83;
constexpr std::uint8_t unsupported_manufacturer_general_command = 0x84;
constexpr std::uint8_t unsupported_attribute = 0x86;
constexpr std::uint8_t invalid_value = 0x87;
constexpr std::uint8_t read_only = 0x88;
constexpr std::uint8_t unreportable_attribute = 0x8C;
constexpr std::uint8_t invalid_data_type = 0x8D;
constexpr std::uint8_t unsupported_cluster = 0xC3;

// Data types.
constexpr std::uint8_t type_bool = 0x10, type_u8 = 0x20, type_u16 = 0x21, type_s16 = 0x29;
constexpr std::uint8_t type_enum8 = 0x30, type_string = 0x42;

// Bytes of a value of the type; 0 for a string (its length byte says).
constexpr std::size_t fixed_size(std::uint8_t type) {
    // The 0 for strings doubles as the mark by which zcl_write() knows to take the size from the
    // length byte in the payload.
    return type == type_u16 || type == type_s16 ? 2 : type == type_string ? 0 : 1;
}
// Only these types carry a reportable change field in a configure reporting record, so
// zcl_configure() needs this to find where the next record starts.
constexpr bool analog(std::uint8_t type) {
    return type == type_u8 || type == type_u16 || type == type_s16;
}

void put_string(Bytes& out, const char* text) {
    // The length goes out as one byte and no terminator follows, so "abc" becomes 03 61 62 63. The
    // text must therefore stay within 255 characters.
    const std::size_t n = std::strlen(text);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), text, text + n);
}

constexpr std::uint8_t zcl_version = 0x03;
constexpr std::int16_t temperature_min = -4000, temperature_max = 8500; // 0.01 degC
constexpr std::uint16_t temperature_tolerance = 50;

} // namespace

// One row per attribute served: its cluster, id, type, whether a client may
// write it or have it reported, and its value now.
struct World::ZclAttribute {
    // Rows of one cluster must stand in ascending id order: zcl_discover() walks the table as it
    // is and stops at the client's limit, and the client then asks on from the last id it got.
    std::uint16_t cluster, id;
    std::uint8_t type;
    bool writable, reportable;
    // Appends the value alone, in the wire format of the row's type. The callers write the type
    // byte before it, so the two must agree or the client misreads the rest of the frame. The
    // lambdas capture nothing and get all they need as arguments.
    void (*value)(const World& world, std::size_t node, std::uint64_t t_us, Bytes& out);
};

// clang-format off
const std::array<World::ZclAttribute, 15> World::zcl_attributes = {{
    {cluster_basic, 0x0000, type_u8, false, false,
     [](const World&, std::size_t, std::uint64_t, Bytes& o) { o.push_back(zcl_version); }},
    {cluster_basic, 0x0001, type_u8, false, false,  // application version
     [](const World&, std::size_t, std::uint64_t, Bytes& o) { o.push_back(1); }},
    {cluster_basic, 0x0003, type_u8, false, false,  // hardware version
     [](const World&, std::size_t, std::uint64_t, Bytes& o) { o.push_back(1); }},
    {cluster_basic, 0x0004, type_string, false, false,
     [](const World& w, std::size_t n, std::uint64_t, Bytes& o) {
         put_string(o, device_kind(w.nodes_[n].id->kind).maker); }},
    {cluster_basic, 0x0005, type_string, false, false,
     [](const World& w, std::size_t n, std::uint64_t, Bytes& o) {
         put_string(o, device_kind(w.nodes_[n].id->kind).model); }},
    {cluster_basic, 0x0007, type_enum8, false, false,
     [](const World& w, std::size_t n, std::uint64_t, Bytes& o) {
         o.push_back(device_kind(w.nodes_[n].id->kind).power_source); }},
    {cluster_basic, 0x4000, type_string, false, false,
     [](const World& w, std::size_t n, std::uint64_t, Bytes& o) {
         put_string(o, device_kind(w.nodes_[n].id->kind).build); }},
    {cluster_power, 0x0020, type_u8, false, true,   // battery voltage, 100 mV
     [](const World& w, std::size_t n, std::uint64_t, Bytes& o) {
         // A supply reading of 1023 stands for 1200 mV. A reading of 2560 gives 2560 * 12 / 1023 =
         // 30, which is 3.0 V; the division rounds down.
         o.push_back(static_cast<std::uint8_t>(std::uint32_t{w.nodes_[n].id->supply} * 12 / 1023)); }},
    {cluster_power, 0x0021, type_u8, false, true,   // remaining, 0.5 %: 3 V full, 2.4 V empty
     [](const World& w, std::size_t n, std::uint64_t, Bytes& o) {
         const std::uint32_t mv = std::uint32_t{w.nodes_[n].id->supply} * 1200 / 1023;
         // The clamp comes before the subtraction, which is unsigned and would wrap below 2400 mV.
         // 2400 gives 800 - 800 = 0, 2700 gives 900 - 800 = 100 (50 %), 3000 and above give 200
         // (100 %).
         o.push_back(static_cast<std::uint8_t>(std::clamp<std::uint32_t>(mv, 2400, 3000) / 3 - 800)); }},
    {cluster_identify, 0x0000, type_u16, true, false,
     [](const World& w, std::size_t n, std::uint64_t t, Bytes& o) {
         // The time left is worked out at each read, so nothing has to count it down.
         put_le(o, w.identify_seconds(n, t), 2); }},
    {cluster_on_off, 0x0000, type_bool, false, true,
     [](const World& w, std::size_t n, std::uint64_t, Bytes& o) {
         o.push_back(w.nodes_[n].on ? 1 : 0); }},
    {cluster_temperature, 0x0000, type_s16, false, true,
     [](const World& w, std::size_t n, std::uint64_t, Bytes& o) {
         // Hundredths of a degree, low byte first: 21 degrees is 2100 and goes out as 34 08.
         put_le(o, static_cast<std::uint16_t>(w.nodes_[n].id->celsius * 100), 2); }},
    {cluster_temperature, 0x0001, type_s16, false, false,
     [](const World&, std::size_t, std::uint64_t, Bytes& o) {
         // The cast keeps the two's complement bits: -4000 becomes 0xF060 and goes out as 60 F0.
         put_le(o, static_cast<std::uint16_t>(temperature_min), 2); }},
    {cluster_temperature, 0x0002, type_s16, false, false,
     [](const World&, std::size_t, std::uint64_t, Bytes& o) {
         put_le(o, static_cast<std::uint16_t>(temperature_max), 2); }},
    {cluster_temperature, 0x0003, type_u16, false, false,
     [](const World&, std::size_t, std::uint64_t, Bytes& o) {
         put_le(o, temperature_tolerance, 2); }},
}};
// clang-format on

std::uint16_t World::identify_seconds(std::size_t n, std::uint64_t t_us) const {
    const std::uint64_t until = nodes_[n].identify_until;
    // Rounds up, so a node that is still identifying never reads 0: 1500000 us left gives 2 and a
    // single microsecond gives 1. The comparison also keeps the unsigned subtraction from wrapping
    // once the time has passed.
    return static_cast<std::uint16_t>(until > t_us ? (until - t_us + 999999) / 1000000 : 0);
}

const World::ZclAttribute* World::zcl_attribute(std::uint16_t cluster, std::uint16_t id) {
    // A null result is how the callers learn that the attribute is unsupported. A row found lies
    // in the static table, so the pointer may be kept, as zcl_write() does between its two passes.
    const auto row = std::find_if(
        zcl_attributes.begin(), zcl_attributes.end(),
        [cluster, id](const ZclAttribute& a) { return a.cluster == cluster && a.id == id; });
    return row == zcl_attributes.end() ? nullptr : &*row;
}

void World::zcl_send(std::size_t n, const Envelope& to, const Bytes& frame, std::uint64_t t_us) {
    // The envelope and the frame are captured by value because the callers' buffers are gone when
    // the action runs. The frame's content is thus fixed when it is built, not when it is sent.
    schedule_(t_us, [this, n, to, frame, t_us] { data_to_host(n, to, frame, t_us, false, false); });
}

// A frame for endpoint `number` of node n, which has it. Answers go back to
// the endpoint it came from, from this one, on its cluster and profile.
void World::zcl_request(std::size_t n, const Endpoint& endpoint, const Envelope& envelope,
                        const Bytes& data, bool broadcast, std::uint64_t t_us) {
    // Control, sequence number and command are the least a frame can have. Without them there is
    // no sequence number to answer to, so the frame is dropped in silence.
    if (data.size() < 3) {
        return;
    }
    const std::uint8_t control = data[0];
    // Index of the sequence number: a manufacturer frame has a two-byte code between it and the
    // control byte. In 00 2A 00 04 00 the head is 1, the sequence number 2A, the command 00 and
    // the payload 04 00.
    const std::size_t head = (control & frame_manufacturer) != 0 ? 3 : 1;
    // The length is checked again because a manufacturer frame needs five bytes, not three, before
    // its command can be read.
    if ((control & frame_to_client) != 0 || data.size() < head + 2) {
        return; // an answer: its devices have no client clusters
    }
    const std::uint8_t sequence = data[head];
    const std::uint8_t command = data[head + 1];
    const Bytes payload(data.begin() + static_cast<std::ptrdiff_t>(head + 2), data.end());
    // The low two bits hold the frame type; whatever is not cluster specific is handled as a
    // foundation command.
    const bool specific = (control & 0x03) == frame_cluster_specific;
    Envelope back = envelope;
    std::swap(back.source, back.destination);
    const std::uint64_t at = t_us + us(timing::zcl_answer);

    // 07-5123, "Default Response Command": on an error always, on success
    // unless the request turned it off; never to a broadcast.
    auto default_answer = [&](std::uint8_t status) {
        // An error is reported even when the request set the no-default-response bit, since that
        // bit silences success only.
        if (broadcast || (status == zcl_success && (control & frame_no_default_response) != 0)) {
            return;
        }
        zcl_send(n, back, {answer_global, sequence, default_response, command, status}, at);
    };
    // This test comes before those of manufacturer and command, so a cluster the endpoint lacks is
    // reported as such whatever the frame asks of it.
    if (!endpoint.has_input(envelope.cluster)) {
        default_answer(unsupported_cluster);
        return;
    }
    // No manufacturer's extensions are served. The frame stops here, before its command number
    // could be taken for the standard command of the same number.
    if ((control & frame_manufacturer) != 0) {
        default_answer(specific ? unsupported_manufacturer_cluster_command
                                : unsupported_manufacturer_general_command);
        return;
    }
    if (specific) {
        // The command takes effect at once, at t_us; only its answer waits for the answer delay.
        // It is carried out even if the default response is then withheld.
        default_answer(zcl_cluster_command(n, envelope, command, payload, sequence, t_us));
        return;
    }
    // The answer grows in place: this header, then the response's command, then the records the
    // helper appends. It is thrown away if the helper finds the payload malformed.
    Bytes out = {answer_global, sequence};
    std::uint8_t status = zcl_success;
    switch (command) {
    case read_attributes:
        out.push_back(read_attributes_response);
        zcl_read(n, envelope.cluster, payload, t_us, out);
        break;
    case write_attributes:
    case write_undivided:
    case write_no_response:
        out.push_back(write_attributes_response);
        status = zcl_write(n, envelope.cluster, payload, command == write_undivided, t_us, out);
        // The values are written by now. This command gets no answer at all, not even for a
        // malformed payload or a failed record.
        if (command == write_no_response) {
            return;
        }
        break;
    case configure_reporting:
        out.push_back(configure_reporting_response);
        status = zcl_configure(n, envelope, payload, t_us, out);
        break;
    case discover_attributes:
        out.push_back(discover_attributes_response);
        zcl_discover(envelope.cluster, payload, out);
        break;
    // Never answered, or two devices could go on sending default responses to each other.
    case default_response:
        return;
    default:
        default_answer(unsupported_general_command);
        return;
    }
    // The helpers return this only when a record is cut short. Failures of single records are
    // already listed in out and go the normal way below.
    if (status == malformed_command) {
        default_answer(malformed_command);
        return;
    }
    // A broadcast request is answered here as well; the broadcast flag holds back default
    // responses only.
    zcl_send(n, back, out, at);
}

void World::zcl_read(std::size_t n, std::uint16_t cluster, const Bytes& payload, std::uint64_t t_us,
                     Bytes& out) const {
    // Two bytes per id; an odd byte at the end is ignored and an empty payload gives an answer
    // without records. Reading the On/Off attribute of a device that is on appends 00 00, 00, 10,
    // 01: id, status, type, value.
    for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
        const auto id = static_cast<std::uint16_t>(get_le(payload, i, 2));
        put_le(out, id, 2);
        const ZclAttribute* a = zcl_attribute(cluster, id);
        // A failed record ends at its status, with no type or value, and the remaining ids are
        // still read.
        if (a == nullptr) {
            out.push_back(unsupported_attribute);
            continue;
        }
        out.push_back(zcl_success);
        out.push_back(a->type);
        a->value(*this, n, t_us, out);
    }
}

// Records: id (2), type, value. All well: one status byte; else a status
// and id for each record that failed. Undivided: nothing is written unless
// all can be.
std::uint8_t World::zcl_write(std::size_t n, std::uint16_t cluster, const Bytes& payload,
                              bool undivided, std::uint64_t t_us, Bytes& out) {
    struct Write {
        const ZclAttribute* attribute;
        std::uint64_t value;
    };
    // Every record is parsed and checked before any is written. Undivided writes depend on this,
    // and a malformed record returns before anything has changed, even if good ones came before
    // it.
    std::vector<Write> writes;
    Bytes failed;
    for (std::size_t i = 0; i < payload.size();) {
        if (i + 3 > payload.size()) {
            return malformed_command;
        }
        const auto id = static_cast<std::uint16_t>(get_le(payload, i, 2));
        const std::uint8_t type = payload[i + 2];
        // A string takes its length byte plus that many characters. If the payload ends right
        // after the type, the length counts as 0 and the size as 1, which the next check then
        // rejects.
        const std::size_t size =
            fixed_size(type) != 0 ? fixed_size(type)
                                  : 1 + std::size_t{i + 3 < payload.size() ? payload[i + 3] : 0u};
        if (i + 3 + size > payload.size()) {
            return malformed_command;
        }
        // At most eight bytes are read because that is all the 64-bit value holds. A longer string
        // is cut, which does no harm: no writable attribute is a string, so the checks below
        // refuse it.
        const std::uint64_t value = get_le(payload, i + 3, std::min<std::size_t>(size, 8));
        // Moves on before the record is judged, so that a refused record does not stop the
        // following ones from being read.
        i += 3 + size;
        const ZclAttribute* a = zcl_attribute(cluster, id);
        // The first test that fails decides the status: an unknown attribute before a read-only
        // one, and that before a wrong type.
        const std::uint8_t status = a == nullptr      ? unsupported_attribute
                                    : !a->writable    ? read_only
                                    : a->type != type ? invalid_data_type
                                                      : zcl_success;
        if (status != zcl_success) {
            failed.push_back(status);
            put_le(failed, id, 2);
            continue;
        }
        writes.push_back({a, value});
    }
    // An ordinary write still carries out its good records when others failed; only an undivided
    // one with a failure writes nothing.
    if (!(undivided && !failed.empty())) {
        for (const Write& w : writes) {
            if (w.attribute->cluster == cluster_identify) { // the one writable attribute
                // us() takes milliseconds, hence the factor of 1000: a value of 60 ends the
                // identifying 60 s from now. Writing 0 sets the end to now and so stops it.
                nodes_[n].identify_until = t_us + us(w.value * 1000);
            }
        }
    }
    if (failed.empty()) {
        out.push_back(zcl_success);
    } else {
        append(out, failed);
    }
    return zcl_success;
}

// Records: direction 0, id (2), type, minimum and maximum interval (s, 2
// each), reportable change (analog types, the type's size); or direction 1,
// id, time-out (2). A maximum of 0xFFFF stops the report; 0 sends none
// periodically. Reports go to the endpoint that configured them (no binding
// table is modelled).
std::uint8_t World::zcl_configure(std::size_t n, const Envelope& envelope, const Bytes& payload,
                                  std::uint64_t t_us, Bytes& out) {
    Bytes failed;
    // Unlike in zcl_write(), each good record takes effect as soon as it is read, so those before
    // a malformed one stay configured.
    for (std::size_t i = 0; i < payload.size();) {
        if (i + 3 > payload.size()) {
            return malformed_command;
        }
        const std::uint8_t direction = payload[i];
        const auto id = static_cast<std::uint16_t>(get_le(payload, i + 1, 2));
        if (direction != 0) {
            // Direction, id and time-out: 1 + 2 + 2 bytes. The record is skipped without an error.
            i += 5;
            continue; // reports it would receive: it receives none
        }
        // The part that all records of direction 0 share: direction 1, id 2, type 1 and two
        // intervals of 2 each.
        if (i + 8 > payload.size()) {
            return malformed_command;
        }
        const std::uint8_t type = payload[i + 3];
        const auto least = static_cast<std::uint16_t>(get_le(payload, i + 4, 2));
        const auto most = static_cast<std::uint16_t>(get_le(payload, i + 6, 2));
        // The reportable change is stepped over and not used. A temperature record (signed 16-bit)
        // takes 8 + 2 = 10 bytes, an On/Off one (boolean) just 8.
        i += 8 + (analog(type) ? fixed_size(type) : 0);
        const ZclAttribute* a = zcl_attribute(envelope.cluster, id);
        // The intervals are compared only when the maximum is a real interval, since 0 and 0xFFFF
        // have meanings of their own. A minimum of 60 with a maximum of 30 is refused. The minimum
        // is not stored.
        const std::uint8_t status = a == nullptr      ? unsupported_attribute
                                    : !a->reportable  ? unreportable_attribute
                                    : a->type != type ? invalid_data_type
                                    : most != 0 && most != 0xFFFF && most < least ? invalid_value
                                                                                  : zcl_success;
        if (status != zcl_success) {
            // Each failure is four bytes, with the direction between status and id, which the
            // failures of zcl_write() do not have.
            failed.push_back(status);
            failed.push_back(direction);
            put_le(failed, id, 2);
            continue;
        }
        std::vector<Node::Report>& reports = nodes_[n].reports;
        auto it = std::find_if(reports.begin(), reports.end(), [&](const Node::Report& r) {
            return r.cluster == envelope.cluster && r.attribute == id;
        });
        // There is one entry per cluster and attribute, so configuring again replaces the earlier
        // settings. A stopped report keeps its entry, and with it the generation count that tells
        // old schedules from new ones.
        if (it == reports.end()) {
            it = reports.insert(reports.end(), Node::Report{envelope.cluster, id, 0, 0, 0});
        }
        it->most = most;
        it->to_endpoint = envelope.source;
        // Makes any periodic report already scheduled for this attribute void, as
        // schedule_report() compares generations when it runs. Without it, configuring twice would
        // leave two series running side by side.
        const std::uint64_t generation = ++it->generation;
        // For 0 and 0xFFFF no new series starts, and the old one has just been voided. The first
        // periodic report comes one full interval after the request, not at once.
        if (most != 0 && most != 0xFFFF) {
            schedule_report(n, envelope.cluster, id, generation, t_us + us(most * 1000ull));
        }
    }
    if (failed.empty()) {
        out.push_back(zcl_success);
    } else {
        append(out, failed);
    }
    return zcl_success;
}

// Start id (2), most records (1): discovery complete, then id and type.
void World::zcl_discover(std::uint16_t cluster, const Bytes& payload, Bytes& out) const {
    const auto start = static_cast<std::uint16_t>(get_le(payload, 0, 2));
    // A request without the count byte asks for no records, so the answer carries the completion
    // flag alone.
    const std::uint8_t most = payload.size() > 2 ? payload[2] : 0;
    Bytes records;
    std::size_t listed = 0;
    bool complete = true;
    for (const ZclAttribute& a : zcl_attributes) {
        if (a.cluster != cluster || a.id < start) {
            continue;
        }
        // Reached only when one more attribute matches, so a list that ends exactly at the limit
        // still counts as complete. For the temperature cluster from id 0, a limit of 4 lists all
        // four and is complete; a limit of 2 lists 0x0000 and 0x0001 and is not.
        if (listed == most) {
            complete = false;
            break;
        }
        put_le(records, a.id, 2);
        records.push_back(a.type);
        ++listed;
    }
    // The flag goes before the records but is known only after the walk, which is why they are
    // gathered in a buffer of their own.
    out.push_back(complete ? 1 : 0);
    append(out, records);
}

// Identify: Identify (time, 2) and Identify Query; On/Off: Off, On, Toggle.
std::uint8_t World::zcl_cluster_command(std::size_t n, const Envelope& envelope,
                                        std::uint8_t command, const Bytes& payload,
                                        std::uint8_t sequence, std::uint64_t t_us) {
    Node& node = nodes_[n];
    if (envelope.cluster == cluster_identify && command == 0x00 && payload.size() >= 2) {
        // A new time replaces the one running; it is not added to it. A time of 0 ends the
        // identifying.
        node.identify_until = t_us + us(get_le(payload, 0, 2) * 1000);
        return zcl_success;
    }
    if (envelope.cluster == cluster_identify && command == 0x01) {
        // A node that is not identifying sends no query response, so a host that asks everyone
        // hears its time only from those that are.
        if (identify_seconds(n, t_us) != 0) {
            Envelope back = envelope;
            std::swap(back.source, back.destination);
            // This reply is cluster specific, unlike the global answers, and carries the request's
            // own sequence number so that the host can match the two.
            Bytes out = {frame_to_client | frame_no_default_response | frame_cluster_specific,
                         sequence, 0x00};
            // The time left is taken as of the request's arrival, not of the answer's departure.
            put_le(out, identify_seconds(n, t_us), 2);
            zcl_send(n, back, out, t_us + us(timing::zcl_answer));
        }
        return zcl_success;
    }
    if (envelope.cluster == cluster_on_off && command <= 0x02) {
        const bool was = node.on;
        // 0x02 inverts the state; otherwise the comparison with 0x01 gives true for On and false
        // for Off.
        node.on = command == 0x02 ? !node.on : command == 0x01;
        // Only a real change is reported: On sent to a device that is already on succeeds without
        // a report.
        if (node.on != was) {
            report_now(n, cluster_on_off, 0x0000, t_us + us(timing::zcl_answer));
        }
        return zcl_success;
    }
    return unsupported_cluster_command;
}

// A report when a reported attribute changed (its minimum interval taken as 0).
void World::report_now(std::size_t n, std::uint16_t cluster, std::uint16_t id, std::uint64_t t_us) {
    for (const Node::Report& r : nodes_[n].reports) {
        // A maximum of 0xFFFF means the report was stopped. One of 0 has no periodic series but
        // still passes here, so its changes are reported.
        if (r.cluster == cluster && r.attribute == id && r.most != 0xFFFF) {
            send_report(n, r, t_us);
        }
    }
}

void World::send_report(std::size_t n, const Node::Report& r, std::uint64_t t_us) {
    // Not null, because zcl_configure() keeps a report only for an attribute it found in the
    // table.
    const ZclAttribute* a = zcl_attribute(r.cluster, r.attribute);
    // Reports leave from the first endpoint of the device's kind, with that endpoint's profile.
    const Endpoint& from = device_kind(nodes_[n].id->kind).endpoints[0];
    // A report answers no request, so it takes a number from the node's own counter, which starts
    // at 1 and wraps from 255 to 0.
    Bytes out = {answer_global, ++nodes_[n].zcl_sequence, report_attributes};
    put_le(out, r.attribute, 2);
    out.push_back(a->type);
    // The value is read now, even if t_us lies ahead, so a report of a change shows the state that
    // this change made.
    a->value(*this, n, t_us, out);
    zcl_send(n, Envelope{from.number, r.to_endpoint, r.cluster, from.profile}, out, t_us);
}

// Every maximum interval; a sleeping device sends it as it next wakes to
// poll its parent.
void World::schedule_report(std::size_t n, std::uint16_t cluster, std::uint16_t id,
                            std::uint64_t generation, std::uint64_t t_us) {
    // Captures what identifies the report rather than a pointer to it, since the list may grow and
    // move its entries before the action runs.
    schedule_(t_us, [this, n, cluster, id, generation, t_us] {
        std::vector<Node::Report>& reports = nodes_[n].reports;
        const auto it = std::find_if(reports.begin(), reports.end(), [&](const Node::Report& r) {
            return r.cluster == cluster && r.attribute == id && r.generation == generation;
        });
        // The report was configured anew or stopped in the meantime. Returning without scheduling
        // again ends this series.
        if (it == reports.end()) {
            return;
        }
        const Node::Report report = *it;
        std::vector<Node::Report>& due = nodes_[n].due;
        // Only the due entry is noted while it sleeps, not the value, so a report sent later from
        // it reads the value of that moment.
        if (nodes_[n].asleep) {
            if (std::none_of(due.begin(), due.end(), [&](const Node::Report& r) {
                    return r.cluster == cluster && r.attribute == id;
                })) {
                due.push_back(report); // one report of it, however long it sleeps
            }
        } else {
            send_report(n, report, t_us);
        }
        // Counts from the planned time, so the series does not drift, and goes on whether the
        // report was sent or put aside. The interval cannot be 0 here: a series starts only with a
        // real maximum, and changing that maximum changes the generation.
        schedule_report(n, cluster, id, generation, t_us + us(report.most * 1000ull));
    });
}

} // namespace xbee_sim
