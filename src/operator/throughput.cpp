#include "throughput.h"

#include "adapter_choice.h"
#include "api_frames.h"
#include "cli.h"
#include "d2xx.h"
#include "entry.h"
#include "explicit_frame.h"
#include "ftdi.h"
#include "operator.h"
#include "operator_notes.h"
#include "platform.h"
#include "radio_requests.h"
#include "range_test.h"
#include "stop.h"
#include "xbee_api.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {

constexpr std::uint32_t default_duration_s = 10;
constexpr std::size_t default_size = longest_loopback_payload;
// An echo later than this after its status is taken as lost; a status is
// awaited as long as the radio's address discovery with its retries may
// take (XBee 3 Zigbee user guide, "Transmission timeouts").
constexpr std::uint32_t echo_wait_ms = 2000;
constexpr std::uint32_t status_wait_ms = 10000;
constexpr std::uint32_t slice_ms = 50;
// A UART byte on the wire: start bit, 8 data bits, stop bit.
constexpr std::uint32_t bits_a_byte = 10;
// The transmit status (0x8B) that answers every packet, delimiter to checksum.
constexpr std::size_t status_wire = frame_field::tx_status::discovery + 2;

struct Slot {
    bool busy;
    std::uint8_t id;
    std::uint32_t sent_at;
    bool status_came;
    std::uint8_t status;
    bool echoed;
    std::array<std::uint8_t, longest_loopback_payload> payload;
};

struct Run {
    std::array<Slot, throughput_in_flight> slots;
    std::size_t size;
    bool settled;          // a slot may be retired
    std::size_t echo_wire; // an echo's bytes on the wire, once one came
};

Run run;
std::array<std::uint32_t, 256> statuses;

bool passed(std::uint32_t deadline) {
    return static_cast<std::int32_t>(platform_clock_ms() - deadline) >= 0;
}

bool interrupted() {
    return platform_interrupt_pending() || platform_stop_signal() != 0;
}

std::size_t wire_of(const std::uint8_t* frame) {
    return (std::size_t{frame[frame_length_high_at]} << 8 | frame[frame_length_at]) +
           frame_overhead;
}

void take(const std::uint8_t* frame, std::uint8_t answers, void*) {
    for (Slot& s : run.slots) {
        if (!s.busy) {
            continue;
        }
        if (answers == s.id && frame[frame_type_at] == api_tx_status &&
            wire_of(frame) > frame_field::tx_status::delivery + 1) {
            s.status_came = true;
            s.status = frame[frame_field::tx_status::delivery];
            run.settled = run.settled || s.status != 0 || s.echoed;
            return;
        }
        if (!s.echoed && loopback_echo(frame, s.payload.data(), run.size)) {
            s.echoed = true;
            run.echo_wire = wire_of(frame);
            run.settled = run.settled || s.status_came;
            return;
        }
    }
}

// Done: delivered and back, failed, or past its waits.
bool settled(const Slot& s) {
    if (s.status_came) {
        return s.status != 0 || s.echoed || passed(s.sent_at + echo_wait_ms);
    }
    return passed(s.sent_at + status_wait_ms);
}

std::uint32_t next_wake() {
    std::uint32_t wake = platform_clock_ms() + slice_ms;
    for (const Slot& s : run.slots) {
        if (s.busy) {
            const std::uint32_t due = s.sent_at + (s.status_came ? echo_wait_ms : status_wait_ms);
            if (static_cast<std::int32_t>(due - wake) < 0) {
                wake = due;
            }
        }
    }
    return wake;
}

void print_rate(const char* way, double bytes_per_s, double limit) {
    std::printf("%s: %.0f bytes/s, %.1f kbit/s, %.1f %% of the line's limit\n", way, bytes_per_s,
                bytes_per_s * 8 / 1000, limit > 0 ? 100 * bytes_per_s / limit : 0.0);
}

} // namespace

double line_payload_limit(std::uint32_t baud, std::size_t size, std::size_t out_wire,
                          std::size_t in_wire) {
    const double bytes_per_s = static_cast<double>(baud) / bits_a_byte;
    return bytes_per_s * static_cast<double>(size) /
           static_cast<double>(std::max(out_wire, in_wire));
}

bool throughput_requested() {
    return operator_options().throughput;
}

namespace {

int throughput(int target, std::uint32_t duration_ms, std::size_t size) {
    run = {};
    run.size = size;
    statuses = {};
    if (!radio_start()) {
        return 1;
    }
    platform_catch_interrupts(true);
    std::array<std::uint8_t, frame_overhead + explicit_header + longest_loopback_payload> frame{};
    std::size_t out_wire = 0;
    std::uint32_t number = 0, sent = 0, back = 0, without_status = 0;
    const std::uint32_t start = platform_clock_ms();
    const std::uint32_t end = start + duration_ms;
    bool ok = true;
    while (ok && !interrupted()) {
        std::size_t busy = 0;
        for (Slot& s : run.slots) {
            if (s.busy && settled(s)) {
                s.busy = false;
                radio_forget(s.id);
                s.status_came ? ++statuses[s.status] : ++without_status;
                back += s.echoed ? 1 : 0;
            }
            if (!s.busy && ok && !passed(end)) {
                s = Slot{true, next_frame_id(), 0, false, 0, false, {}};
                fill_loopback_payload(++number, s.payload.data(), size);
                out_wire = loopback_frame(target, s.id, s.payload.data(), size, frame.data(),
                                          frame.size());
                s.sent_at = platform_clock_ms();
                ok = radio_send(frame.data(), out_wire);
                sent += ok ? 1 : 0;
                s.busy = ok;
            }
            busy += s.busy ? 1 : 0;
        }
        if (!ok || busy == 0) {
            break;
        }
        run.settled = false;
        ok = radio_take(next_wake(), take, nullptr, &run.settled);
    }
    const std::uint32_t last = platform_clock_ms();
    // Packets an interrupt cut short are left out: neither lost nor back.
    for (const Slot& s : run.slots) {
        if (s.busy) {
            radio_forget(s.id);
            --sent;
        }
    }
    platform_take_interrupt();
    platform_catch_interrupts(false);

    const double seconds = std::max<std::uint32_t>(last - start, 1) / 1000.0;
    const std::size_t in_wire =
        (run.echo_wire != 0 ? run.echo_wire : frame_field::explicit_rx::data + size + 1) +
        status_wire;
    const double limit = line_payload_limit(line_baud_rate, size, out_wire, in_wire);
    std::printf("throughput to target #%d: %u packets of %zu payload bytes sent, %u back, in "
                "%.1f s\n",
                target, sent, size, back, seconds);
    print_rate("out", sent * static_cast<double>(size) / seconds, limit);
    print_rate("back", back * static_cast<double>(size) / seconds, limit);
    std::printf("line limit at %u baud: %.0f bytes/s, %.1f kbit/s each way (%zu bytes out, %zu "
                "back a packet)\n",
                static_cast<unsigned>(line_baud_rate), limit, limit * 8 / 1000, out_wire, in_wire);
    print_delivery_statuses(statuses, without_status);
    std::fflush(stdout);
    stop_if_signalled();
    return ok && back > 0 ? 0 : 1;
}

} // namespace

int throughput_run(const char* path, bool (*load)(std::FILE* file)) {
    const OperatorOptions& options = operator_options();
    std::uint64_t target = 0, seconds = default_duration_s, size = default_size;
    cli::whole_number(options.target, target_count - 1, target);
    if (options.duration != nullptr) {
        cli::whole_number(options.duration, ~std::uint32_t{0} / 1000, seconds);
    }
    if (options.size != nullptr) {
        cli::whole_number(options.size, longest_loopback_payload, size);
    }
    if (!load_field_test_targets(path, target, load)) {
        return 1;
    }
    if (!open_adapter_for_run()) {
        return 1;
    }
    const int code =
        throughput(static_cast<int>(target), static_cast<std::uint32_t>(seconds) * 1000,
                   static_cast<std::size_t>(size));
    close_adapter();
    return code;
}
