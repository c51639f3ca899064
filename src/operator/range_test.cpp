/*
 * Measures a radio link by sending numbered packets for the target to echo, one in flight at a
 * time, and tallying signal strength, round trips and delivery statuses. range_test_run relies on
 * range_test_problem having accepted the options; it loads the targets, opens the adapter and
 * calls range_test. That loop sends a packet, waits in short slices for its status and echo, reads
 * DB here and at times on the target, prints the result and waits out the interval. The tallies
 * live in file-level arrays, which range_test resets through their counters and print_summary
 * reads at the end.
 */
#include "range_test.h"

#include "adapter_choice.h"
#include "api_frames.h"
#include "cli.h"
#include "d2xx.h"
#include "entry.h"
#include "explicit_frame.h"
#include "ftdi.h"
#include "operator_notes.h"
#include "platform.h"
#include "radio_requests.h"
#include "stop.h"
#include "xbee_api.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

constexpr std::uint32_t default_count = 100;
constexpr std::uint32_t default_interval_ms = 200;
constexpr std::size_t default_size = 32;
// Both the upper limit of --count and the size of the result arrays. A packet adds at most one
// entry to an array, so the counters cannot run past the end.
constexpr std::uint32_t most_packets = 10000;
constexpr std::uint32_t longest_interval_ms = 60000;
// The radio's NP (the longest payload without encryption or source
// routing) is 84 bytes (XBee 3 Zigbee user guide, "NP (Maximum Packet
// Payload Bytes)").
constexpr std::size_t longest_payload = longest_loopback_payload;
// Every few packets the remote DB is read, between echoes.
constexpr std::uint32_t remote_every = 5;
// A local DB answers at once; the deadline is for a radio that stopped.
constexpr std::uint32_t local_wait_ms = 1000;
// The last packets' RSSI the chart shows, and its levels, weak to strong.
constexpr std::size_t chart_width = 32;
// Eight steps of 10 dB each; chart's arithmetic depends on there being eight.
constexpr std::array<char, 8> chart_levels = {'_', '.', ',', '-', '~', '=', '*', '#'};
// How long an echo is awaited without --timeout: a lost packet costs this.
constexpr std::uint32_t default_wait_ms = 2000;
// The longest a transmit status takes: the radio's address discovery with
// its retries (XBee 3 Zigbee user guide, "Transmission timeouts").
constexpr std::uint32_t status_wait_ms = 10000;
// A slice of a wait, after which an interrupt is looked for.
constexpr std::uint32_t slice_ms = 50;

// The remote AT command response (0x97): status and value (XBee 3 Zigbee
// user guide, "Remote AT Command Response frame - 0x97").
constexpr std::size_t remote_status_at = 17;
// Offsets count from the delimiter at 0. A DB answer has its single value byte here and the
// checksum after it.
constexpr std::size_t remote_data_at = 18;

// What came back per packet, for the summary; 0 stands for none read.
std::array<std::uint8_t, most_packets> local_rssi;
// Readings are packed from the front, so an index is not a packet number: a lost packet or a
// failed read leaves no gap.
std::array<std::uint8_t, most_packets> remote_rssi;
std::array<std::uint32_t, most_packets> round_trip;
// How many entries of the three arrays above are filled. Entries past these counts may be left
// from an earlier run and must not be read.
std::uint32_t local_count, remote_count, trip_count;
// The 0x8B delivery statuses seen, and the packets without one.
std::array<std::uint32_t, 256> statuses;
std::uint32_t without_status;
// Values are copied here before sorting, so the result arrays keep their order of arrival.
std::array<std::uint32_t, most_packets> scratch;

// The bytes 01 2C give 1 * 256 + 44 = 300. The result holds at most eight bytes; a larger width
// would shift the first ones out.
std::uint64_t big_endian(const std::uint8_t* bytes, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// Adding frame_data_past_length to this gives the offset just past the last data byte, which is
// where the checksum stands.
std::size_t length_of(const std::uint8_t* frame) {
    return big_endian(frame + frame_length_high_at, 2);
}

// The signed difference keeps this right when the millisecond clock wraps: with the clock at
// 0xFFFFFFF0 and the deadline at 0x10 it is -32, so not passed. It holds for deadlines less than
// 2^31 ms away, about 24 days.
bool passed(std::uint32_t deadline) {
    return static_cast<std::int32_t>(platform_clock_ms() - deadline) >= 0;
}

bool interrupted() {
    return platform_interrupt_pending() || platform_stop_signal() != 0;
}

// One packet in flight: what it carries, and what came back for it.
struct Packet {
    std::uint8_t id;
    // Points into range_test's buffer, which is refilled for the next packet, so a Packet is good
    // for one turn of the loop.
    const std::uint8_t* payload;
    std::size_t size;
    // Taken just before radio_send, so the round trip includes the time spent writing the frame.
    std::uint32_t sent_at;
    bool status_came;
    std::uint8_t status;
    bool echoed;
    std::uint32_t trip_ms;
};

bool echo_of(const Packet& p, const std::uint8_t* frame) {
    return loopback_echo(frame, p.payload, p.size);
}

// Status and echo may come in either order. The status is matched by frame ID; the echo is a
// received frame with no such link to the request, so its payload is compared instead. A second
// echo of the same packet does not change trip_ms.
void take_for_packet(const std::uint8_t* frame, std::uint8_t answers, void* context) {
    auto& p = *static_cast<Packet*>(context);
    // The frame must reach past the delivery byte before that byte is read.
    if (answers == p.id && frame[frame_type_at] == api_tx_status &&
        length_of(frame) + frame_data_past_length > frame_field::tx_status::delivery) {
        p.status_came = true;
        p.status = frame[frame_field::tx_status::delivery];
    } else if (!p.echoed && echo_of(p, frame)) {
        p.echoed = true;
        p.trip_ms = platform_clock_ms() - p.sent_at;
    }
}

// Keeps the receive queue moving during the pause between packets; what arrives then is discarded.
void drop(const std::uint8_t*, std::uint8_t, void*) {}

// Takes frames until the deadline, done, or an interrupt; false when the
// adapter failed.
bool take_until(std::uint32_t deadline, FrameTaker taker, void* context, const bool* done) {
    while ((done == nullptr || !*done) && !passed(deadline) && !interrupted()) {
        const std::uint32_t now = platform_clock_ms();
        // With 2000 ms left, radio_take gets a deadline 50 ms away and the loop comes round again;
        // with 30 ms left it gets the real deadline. The signed comparison also copes with a
        // deadline that passed since the loop test.
        const std::uint32_t until =
            static_cast<std::int32_t>(deadline - now) > static_cast<std::int32_t>(slice_ms)
                ? now + slice_ms
                : deadline;
        if (!radio_take(until, taker, context, done)) {
            return false;
        }
    }
    return true;
}

// Ties a packet to the flag that radio_take watches, so the wait ends as soon as the outcome is
// known.
struct PacketWait {
    Packet* p;
    bool done;
};

void take_and_judge(const std::uint8_t* frame, std::uint8_t answers, void* context) {
    auto& w = *static_cast<PacketWait*>(context);
    take_for_packet(frame, answers, w.p);
    // A failed delivery brings no echo; a good one is done with both.
    w.done = (w.p->status_came && w.p->status != 0) || (w.p->status_came && w.p->echoed);
}

// DB's answer: the last reception's RSSI in -dBm, or 0 when there is none.
std::uint8_t local_db() {
    // Called right after an echo, because DB reports the last reception and a later frame would
    // replace the value.
    const std::uint8_t id = next_frame_id();
    std::uint8_t answer[frame_overhead + 255];
    std::size_t size = 0;
    if (!radio_send_at(id, "DB") ||
        !radio_await(id, platform_clock_ms() + local_wait_ms, answer, sizeof answer, &size)) {
        // Takes the request out of flight, so an answer that comes after the deadline counts as
        // unsolicited and not as the answer to a later request.
        radio_forget(id);
        return 0;
    }
    const AtAnswer a = at_answer_of(answer);
    return a.status == 0 && a.size == 1 ? a.data[0] : 0;
}

// The target's DB through a remote AT command (0x17).
std::uint8_t remote_db(int target, std::uint32_t wait_ms) {
    const std::uint8_t id = next_frame_id();
    namespace f = frame_field::remote_at_command;
    // The header up to where a parameter would start, plus the checksum. Without a parameter the
    // command asks for DB's value. The zero fill also leaves the high length byte at 0.
    std::array<std::uint8_t, f::parameter + 1> frame{};
    frame[0] = start_delimiter;
    frame[frame_length_at] = static_cast<std::uint8_t>(f::parameter - frame_data_past_length);
    frame[frame_type_at] = api_remote_at_command;
    frame[frame_id_at] = id;
    std::memcpy(frame.data() + f::address64, target_adr[target], address64_size);
    std::memcpy(frame.data() + f::address16, target_network_adr[target], address16_size);
    frame[f::options] = 0;
    frame[f::command] = 'D';
    frame[f::command + 1] = 'B';
    // Has to come last, since it is computed from the fields filled in above.
    frame[f::parameter] = checksum(frame.data());
    std::uint8_t answer[frame_overhead + 255];
    std::size_t size = 0;
    if (!radio_send(frame.data(), frame.size()) ||
        !radio_await(id, platform_clock_ms() + wait_ms, answer, sizeof answer, &size)) {
        radio_forget(id);
        return 0;
    }
    const std::size_t end = length_of(answer) + frame_data_past_length;
    // Accepts exactly one value byte: with the value at 18, the data must end at 19. An error
    // status or another length counts as no reading.
    return end == remote_data_at + 1 && answer[remote_status_at] == 0 ? answer[remote_data_at] : 0;
}

// Min, median and max of n values, in place.
struct Spread {
    std::uint32_t least, median, most;
};
// Needs n of at least 1, which the callers check. For an even n the median is the upper of the two
// middle values: with four it is values[2].
Spread spread_of(std::uint32_t* values, std::size_t n) {
    std::sort(values, values + n);
    return {values[0], values[n / 2], values[n - 1]};
}

Spread rssi_spread(const std::uint8_t* rssi, std::size_t n) {
    std::copy_n(rssi, n, scratch.data());
    return spread_of(scratch.data(), n);
}

void print_rssi_line(const char* end, const std::uint8_t* rssi, std::size_t n) {
    if (n == 0) {
        std::printf("RSSI %s: none read\n", end);
        return;
    }
    // The weakest signal has the largest -dBm.
    const Spread s = rssi_spread(rssi, n);
    // Stored values of 40, 70 and 90 print as min -90, median -70 and max -40 dBm, hence the
    // swapped ends.
    std::printf("RSSI %s: min -%u dBm, median -%u dBm, max -%u dBm\n", end, s.most, s.median,
                s.least);
}

void print_summary(const RangeAsked& asked, std::uint32_t sent, std::uint32_t received) {
    // 100.0 makes the division floating point, and a run stopped before its first packet shows 0.0
    // instead of dividing by zero.
    const double percent = sent == 0 ? 0.0 : 100.0 * received / sent;
    std::printf("range test to target #%d: %u sent, %u received, %.1f %%\n", asked.target, sent,
                received, percent);
    print_rssi_line("here", local_rssi.data(), local_count);
    print_rssi_line("there", remote_rssi.data(), remote_count);
    if (trip_count == 0) {
        std::puts("round trip: none");
    } else {
        std::copy_n(round_trip.data(), trip_count, scratch.data());
        const Spread s = spread_of(scratch.data(), trip_count);
        std::printf("round trip: min %u ms, median %u ms, max %u ms\n", s.least, s.median, s.most);
    }
    print_delivery_statuses(statuses, without_status);
}

std::string dbm(std::uint8_t rssi) {
    return rssi == 0 ? "?" : "-" + std::to_string(rssi) + " dBm";
}

// The last packets' RSSI here as one character each, '!' for a lost one;
// -100 dBm and weaker at the bottom, -20 dBm and stronger at the top.
std::string chart(const std::array<std::uint8_t, chart_width>& last, std::size_t n) {
    std::string text;
    // last is a ring indexed by packet number. After 40 packets i runs from 8 to 39, reading slots
    // 8 to 31 and then 0 to 7, oldest first.
    for (std::size_t i = n > chart_width ? n - chart_width : 0; i < n; ++i) {
        const std::uint8_t rssi = last[i % chart_width];
        if (rssi == 0) {
            text += '!';
            continue;
        }
        // 65 (-65 dBm) gives strength 35 and level 35 * 8 / 80 = 3, a '-'. The cap of 79 keeps the
        // level at 7 or below, inside chart_levels.
        const int strength = std::clamp(100 - static_cast<int>(rssi), 0, 79);
        text += chart_levels[static_cast<std::size_t>(strength * 8 / 80)];
    }
    return text;
}

} // namespace

// The echo carries the payload back whole, as 0x91 (AO 1 or 3) or as 0x90
// (AO 0); a late echo of an earlier packet differs in its sequence number.
void print_delivery_statuses(const std::array<std::uint32_t, 256>& statuses,
                             std::uint32_t without_status) {
    for (std::size_t status = 0; status < statuses.size(); ++status) {
        if (statuses[status] != 0) {
            std::printf("delivery status 0x%02X (%s): %u\n", static_cast<unsigned>(status),
                        delivery_status_text(static_cast<std::uint8_t>(status)), statuses[status]);
        }
    }
    if (without_status != 0) {
        std::printf("no delivery status: %u\n", without_status);
    }
}

// An explicit frame must also carry the loopback cluster and profile; a plain receive packet is
// judged by its payload alone. The size must match exactly, so a longer frame that begins with the
// payload is refused.
bool loopback_echo(const std::uint8_t* frame, const std::uint8_t* payload, std::size_t size) {
    const std::uint8_t type = frame[frame_type_at];
    std::size_t data = 0;
    if (type == api_explicit_rx) {
        namespace f = frame_field::explicit_rx;
        // The length is tested first, so the cluster and profile are not read from a frame too
        // short to hold them.
        if (length_of(frame) + frame_data_past_length < f::data ||
            big_endian(frame + f::cluster, 2) != loopback_cluster ||
            big_endian(frame + f::profile, 2) != digi_profile) {
            return false;
        }
        data = f::data;
    } else if (type == api_rx_packet) {
        data = frame_field::rx_packet::data;
    } else {
        return false;
    }
    const std::size_t end = length_of(frame) + frame_data_past_length;
    // end >= data guards the unsigned subtraction, which would wrap to a huge number for a short
    // frame.
    return end >= data && end - data == size && std::memcmp(frame + data, payload, size) == 0;
}

// The first four bytes are the packet number, high byte first, and the rest count up from its low
// byte. Packet 258 begins 00 00 01 02 and goes on 06 07 08. A size below sequence_bytes would cut
// the number off, and packets could no longer be told apart.
void fill_loopback_payload(std::uint32_t number, std::uint8_t* payload, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) {
        payload[k] = k < sequence_bytes ? static_cast<std::uint8_t>(number >> (8 * (3 - k)))
                                        : static_cast<std::uint8_t>(number + k);
    }
}

// Both address tables hold the high byte first, so they are turned into numbers for the request.
// The result is the frame size that range_test passes on to radio_send.
std::size_t loopback_frame(int target, std::uint8_t id, const std::uint8_t* payload,
                           std::size_t size, std::uint8_t* frame, std::size_t room) {
    const ExplicitRequest request{
        id,
        big_endian(target_adr[target], address64_size),
        static_cast<std::uint16_t>(big_endian(target_network_adr[target], address16_size)),
        loopback_endpoint,
        loopback_endpoint,
        loopback_cluster,
        digi_profile,
        0,
        0,
        payload,
        size};
    return build_explicit_frame(request, frame, room);
}

// Returns the message for the first problem found, or null when the options fit together. It also
// covers --throughput, which shares --target and --size. Missing and conflicting options are dealt
// with before values are parsed, so target is known to be given when it is read.
const char* range_test_problem(const OperatorOptions& options) {
    const bool asked = options.range_test;
    const bool rate = options.throughput;
    // --target alone is the settings' check: it serves all three.
    if (!asked &&
        (options.count != nullptr || options.interval != nullptr || options.remote_rssi)) {
        return "--count, --interval and --remote-rssi need --range-test";
    }
    if (!asked && !rate) {
        return options.size != nullptr ? "--size needs --range-test or --throughput" : nullptr;
    }
    if (asked && rate) {
        return "--range-test and --throughput are runs of their own; give one";
    }
    if (options.discover || options.monitor || options.live) {
        return asked ? "--range-test is a run of its own: not with --discover, --monitor or --live"
                     : "--throughput is a run of its own: not with --discover, --monitor or --live";
    }
    std::uint64_t n = 0;
    if (options.target == nullptr) {
        return asked ? "--range-test needs --target" : "--throughput needs --target";
    }
    // Index 1 is within the table's range but is refused here, as the message says.
    if (!cli::whole_number(options.target, target_count - 1, n) || n == 1) {
        return "--target takes 0 (the coordinator) or 2 to 4 (the address file's targets)";
    }
    if (options.count != nullptr &&
        (!cli::whole_number(options.count, most_packets, n) || n == 0)) {
        return "--count takes 1 to 10000 packets";
    }
    if (options.interval != nullptr &&
        (!cli::whole_number(options.interval, longest_interval_ms, n) || n == 0)) {
        return "--interval takes 1 to 60000 milliseconds";
    }
    if (options.size != nullptr &&
        (!cli::whole_number(options.size, longest_payload, n) || n < sequence_bytes)) {
        // The message spells the limits out as text; this stops the build if the constants change
        // without it.
        static_assert(sequence_bytes == 4 && longest_payload == 84);
        return "--size takes 4 to 84 bytes";
    }
    return nullptr;
}

// Returns the exit code: 0 when the adapter kept working and at least one echo came back,
// otherwise 1. Lost packets alone do not fail the run.
int range_test(const RangeAsked& asked) {
    local_count = remote_count = trip_count = without_status = 0;
    statuses = {};
    if (!radio_start()) {
        return 1;
    }
    // Switched off again after the loop. The loop leaves by its condition or by break, not by
    // return, so that line is reached.
    platform_catch_interrupts(true);
    std::array<std::uint8_t, longest_payload> payload{};
    std::array<std::uint8_t, frame_overhead + explicit_header + longest_payload> frame{};
    std::array<std::uint8_t, chart_width> last{};
    std::uint32_t sent = 0, received = 0;
    std::uint8_t there = 0;
    bool ok = true;
    // i is also the sequence number in the payload, so numbering starts at 1.
    for (std::uint32_t i = 1; ok && i <= asked.count && !interrupted(); ++i) {
        fill_loopback_payload(i, payload.data(), asked.size);
        Packet p{next_frame_id(), payload.data(), asked.size, 0, false, 0, false, 0};
        const std::size_t n = loopback_frame(asked.target, p.id, payload.data(), asked.size,
                                             frame.data(), frame.size());
        p.sent_at = platform_clock_ms();
        if (!radio_send(frame.data(), n)) {
            ok = false;
            break;
        }
        ++sent;
        PacketWait wait{&p, false};
        radio_take_unsolicited(take_for_packet, &p);
        ok = take_until(p.sent_at + asked.wait_ms, take_and_judge, &wait, &wait.done);
        // The radio tells a failed delivery only after its own retries and
        // address discovery: its status is awaited longer than an echo.
        if (ok && !p.status_came) {
            // Measured from sending, not from the end of the first wait. An echo arriving during
            // this longer wait still counts, since take_for_packet records both.
            ok = take_until(p.sent_at + status_wait_ms, take_for_packet, &p, &p.status_came);
        }
        radio_forget(p.id);
        // A packet whose wait an interrupt cut short is left out: neither
        // lost nor back.
        if (ok && interrupted() && !p.echoed) {
            --sent;
            break;
        }
        // A packet that stays in sent is counted once, here or in without_status, so the delivery
        // figures in the summary add up to sent.
        p.status_came ? ++statuses[p.status] : ++without_status;
        std::uint8_t here = 0;
        if (ok && p.echoed) {
            ++received;
            round_trip[trip_count++] = p.trip_ms;
            here = local_db();
            if (here != 0) {
                local_rssi[local_count++] = here;
            }
            // Without remote_each the turns are packets 1, 6, 11 and so on. A lost packet skips
            // its turn, and there keeps the last reading for the lines printed in between.
            if (asked.remote_each || (i - 1) % remote_every == 0) {
                there = remote_db(asked.target, asked.wait_ms);
                if (there != 0) {
                    remote_rssi[remote_count++] = there;
                }
            }
        }
        // p ends with this turn of the loop, so its address must not stay registered for the next
        // packet's waits.
        radio_take_unsolicited(nullptr, nullptr);
        // 0 is reserved for a lost packet, which chart draws as '!'. An echo whose RSSI could not
        // be read is stored as 1 and draws as '#'.
        last[(i - 1) % chart_width] = p.echoed ? (here != 0 ? here : 1) : 0;
        // The two halves of the byte pick the hex digits: 0x24 gives index 2 and then index 4.
        const std::string status =
            p.status_came ? "delivery 0x" + std::string{"0123456789ABCDEF"[p.status >> 4]} +
                                "0123456789ABCDEF"[p.status & 15] + " (" +
                                delivery_status_text(p.status) + ")"
                          : std::string("no delivery status");
        // At a terminal one line is redrawn in place: return to column one, erase, print without a
        // newline. Elsewhere each packet gets a line of its own, which suits a log.
        if (asked.at_terminal) {
            std::printf("\r\033[K%u sent, %u received, %u lost | here %s, there %s | %s | %s", sent,
                        received, sent - received, dbm(here).c_str(), dbm(there).c_str(),
                        p.echoed ? (std::to_string(p.trip_ms) + " ms").c_str() : "lost",
                        chart(last, i).c_str());
        } else if (p.echoed) {
            std::printf("packet %u: echoed in %u ms, here %s, there %s, %s; %u of %u back\n", i,
                        p.trip_ms, dbm(here).c_str(), dbm(there).c_str(), status.c_str(), received,
                        sent);
        } else {
            std::printf("packet %u: lost, %s; %u of %u back\n", i, status.c_str(), received, sent);
        }
        std::fflush(stdout);
        // The interval runs from send to send. If the waits and DB reads already took longer, the
        // deadline has passed and the next packet goes at once. There is no pause after the last
        // packet.
        if (ok && i < asked.count) {
            ok = take_until(p.sent_at + asked.interval_ms, drop, nullptr, nullptr);
        }
    }
    // Clears the live line so that the summary starts on an empty one.
    if (asked.at_terminal) {
        std::fputs("\r\033[K", stdout);
    }
    platform_take_interrupt();
    platform_catch_interrupts(false);
    print_summary(asked, sent, received);
    std::fflush(stdout);
    // Comes after the summary is printed and flushed, because on a stop signal it ends the run.
    stop_if_signalled();
    return ok && received > 0 ? 0 : 1;
}

bool range_test_requested() {
    return operator_options().range_test;
}

// Only targets from 2 up need the address file, so for the coordinator a file that cannot be
// opened is passed over. A file that does open must be valid whatever the target.
bool load_field_test_targets(const char* path, std::uint64_t target,
                             bool (*load)(std::FILE* file)) {
    const char* why = nullptr;
    std::FILE* file = platform_open_regular(path, &why);
    if (file == nullptr && target >= 2) {
        note_operator(std::string("can't open '") + path + "': " + why);
        return false;
    }
    if (file != nullptr) {
        const bool valid = load(file);
        std::fclose(file);
        if (!valid) {
            note_operator(std::string("'") + path + "' holds an invalid character");
            return false;
        }
    }
    return true;
}

// The address file is loaded before the adapter is opened, so a bad file ends the run without
// touching the radio.
int range_test_run(const char* path, bool (*load)(std::FILE* file)) {
    const OperatorOptions& options = operator_options();
    std::uint64_t target = 0;
    // The result is not looked at: range_test_problem applies the same limit and has to have
    // accepted the text before.
    cli::whole_number(options.target, target_count - 1, target);
    if (!load_field_test_targets(path, target, load)) {
        return 1;
    }
    // An option not given keeps its default. The limits passed in must match those in
    // range_test_problem, since a refused number is not reported here.
    auto number = [](const char* text, std::uint64_t most, std::uint64_t otherwise) {
        std::uint64_t value = otherwise;
        if (text != nullptr) {
            cli::whole_number(text, most, value);
        }
        return value;
    };
    const RangeAsked asked{
        static_cast<int>(target),
        static_cast<std::uint32_t>(number(options.count, most_packets, default_count)),
        static_cast<std::uint32_t>(
            number(options.interval, longest_interval_ms, default_interval_ms)),
        static_cast<std::size_t>(number(options.size, longest_payload, default_size)),
        options.remote_rssi,
        isatty(STDOUT_FILENO) != 0,
        options.timeout != nullptr ? answer_timeout_ms : default_wait_ms};
    // From here on close_adapter is the matching step, and it runs whether range_test returns 0 or
    // 1.
    if (!open_adapter_for_run()) {
        return 1;
    }
    const int code = range_test(asked);
    close_adapter();
    return code;
}
