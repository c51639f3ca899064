// The receive path: arbitrary bytes arriving in arbitrary chunks and at
// arbitrary ticks through the scripted adapter, drained by flush_rx_buffer and
// collected by rs232_read in both modes, and so handed to every decoder.
//
// The input is a sequence of records, each led by one byte c:
//   c < 0x80          c bytes follow; they arrive, as one chunk, d * 4 ticks
//                     from now, d being the byte after c
//   0x80 to 0x83      flush_rx_buffer, rs232_read(0), rs232_read(1), rs232_read(2)
//   0x84 to 0x87      the call named by the next byte (GetStatus or Read) fails
//                     with the status of the byte after, at the nth call given
//                     by the third byte; 0x86 and 0x87 make a failing Read
//                     report its bytes
//   0x88              API mode 2 from now on: frames are found, judged and
//                     decoded through their unescaped copy
//   0x89 to 0x8B      rs232_read(1) awaiting the answer to a local AT command,
//                     a remote AT command or a transmit request whose frame
//                     ID is the next byte
//   0x8C              the adapter's latency timer is the next byte's ms from
//                     now on (0: the factory's 16)
//   above 0x8C        the rest of the input arrives as one chunk, now
// An input that names no operation ends with a drain and a read, as a word
// typed at the prompt does.
//
// In API mode 1 every drain and read keeps the receive rules on the bytes it
// shows: each verdict on one whole frame and the true one, bytes called not a
// frame hold no start delimiter, a cut frame only on the last line, the count
// line from the first frame, exactly the whole frames decoded, in order.
// A read awaiting an answer ends with it, the rest of a full buffer aside,
// or with " -> Keine Antwort" when none of its frames is the answer.
// Unless a call was made to fail, moreover, every byte the adapter handed over
// shows once, in the order it arrived, in the drain or read that took it (in
// API mode 2 too, where the dumps hold the bytes as they came over the wire);
// a drain takes every byte that waited when it began, as far as the buffer
// holds them, and a read every one; and a frame is cut only
// at the buffer's limit or after a frame gap inside it (100 ticks, or two
// latency periods where they are longer): a drain or read that ends with one
// ends a frame gap after the last byte it took, with nothing more readable,
// and one that goes on took the frame's next byte a frame gap or more after
// the one before. A drain whose bytes end between frames ends at once, within
// one look of 4 ticks after its last byte came.
#include "harness.h"

#include "api_escape.h"
#include "ftdi.h"
#include "receive_rules.h"
#include "scripted_adapter.h"
#include "transcript.h"
#include "virtual_clock.h"
#include "xbee_api.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::uint8_t first_operation = 0x80;
constexpr std::uint8_t first_failure = 0x84;
constexpr std::uint8_t last_failure = 0x87;
constexpr std::uint8_t escaped_mode = 0x88;
constexpr std::uint8_t first_request = 0x89;
constexpr std::uint8_t last_request = 0x8B;
constexpr std::uint8_t latency_timer = 0x8C;
// The requests whose answers 0x89 to 0x8B await.
constexpr std::uint8_t requests[] = {api_at_command, api_remote_at_command, api_tx_request};
constexpr std::uint32_t tick_step = 4;
// How often the terminal looks for more bytes on the scripted adapter, which
// cannot block.
constexpr std::uint32_t look_step = 4;

// The pause inside a frame that a drain or read waits out.
std::uint32_t frame_gap() {
    return std::max<std::uint32_t>(100, 2 * adapter_latency_ms);
}

// The longest a single call may take on the virtual clock: 600 empty polls of
// 10 ticks, or a drain or collection of 512 one-byte reads a frame gap apart.
std::uint32_t longest_call() {
    return 600 * 10 + 512 * frame_gap() + 1000;
}

void run(std::uint8_t operation) {
    const std::uint32_t before = virtual_clock_now();
    switch (operation - first_operation) {
    case 0:
        if (flush_rx_buffer() > rs232_in_size) {
            harness_broken("drained more than the receive buffer holds");
        }
        break;
    case 1:
        rs232_read(0);
        break;
    case 2:
        rs232_read(1);
        break;
    default:
        rs232_read(2);
        break;
    }
    if (virtual_clock_now() - before > longest_call()) {
        harness_broken("a call ran longer than its polls and reads allow");
    }
}

struct Arrival {
    std::uint32_t at;
    std::vector<std::uint8_t> bytes;
};

// The adapter hands bytes over in the order of their ticks, equal ticks in the
// order they were scripted.
struct Stream {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> ticks;
};

Stream handed_over(std::vector<Arrival> arrivals) {
    std::stable_sort(arrivals.begin(), arrivals.end(),
                     [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
    Stream stream;
    for (const Arrival& arrival : arrivals) {
        stream.bytes.insert(stream.bytes.end(), arrival.bytes.begin(), arrival.bytes.end());
        stream.ticks.insert(stream.ticks.end(), arrival.bytes.size(), arrival.at);
    }
    return stream;
}

// One drain or read, and what the adapter held around it.
struct Operation {
    std::size_t from, to; // the stream bytes it took
    std::uint32_t began;  // its start
    std::uint32_t ended;  // its last status query
    std::size_t waited;   // bytes readable at its start
    std::size_t readable; // bytes readable at its end, as far as they were scripted
    int api_mode;
    std::uint32_t frame_gap;
    bool read;
    AwaitedAnswer awaited;
    std::size_t out_from, out_to;
};

std::size_t readable_at(const std::vector<Arrival>& arrivals, std::uint32_t tick,
                        std::size_t taken) {
    std::size_t arrived = 0;
    for (const Arrival& arrival : arrivals) {
        arrived += arrival.at <= tick ? arrival.bytes.size() : 0;
    }
    return arrived - taken;
}

bool ends_cut(const ShownCall& call) {
    return !call.lines.empty() && call.lines.back().ending == Ending::crc_not_checked;
}

void check(const Operation& op, const std::string& out, const Stream& stream, bool failing) {
    const Shown shown = shown_in(out);
    if (!shown.problems.empty()) {
        harness_broken("a drain or read whose dump does not read back");
    }
    if (op.api_mode == 1) {
        for (const ShownCall& call : shown.calls) {
            const std::vector<std::string> broken = broken_receive_rules(call);
            if (!broken.empty()) {
                harness_broken(broken.front().c_str());
            }
        }
    }
    if (failing) {
        return;
    }
    if (op.api_mode == 1 && op.awaited.type != 0) {
        const std::vector<std::string> broken =
            broken_answer_rules(out, op.awaited.type, op.awaited.frame_id);
        if (!broken.empty()) {
            harness_broken(broken.front().c_str());
        }
    }
    if (op.read && op.api_mode == 1 && op.to - op.from < op.waited) {
        harness_broken("a read that left bytes waiting that were there when it began");
    }
    if (!op.read && op.api_mode == 1 && op.to - op.from < std::min(op.waited, rs232_in_size)) {
        harness_broken("a drain that left bytes waiting that were there when it began");
    }
    // A read that went on past a cut frame took its next byte after a pause.
    std::size_t at = op.from;
    for (std::size_t i = 0; i + 1 < shown.calls.size(); ++i) {
        at += shown.calls[i].count;
        if (ends_cut(shown.calls[i]) && !shown.calls[i].buffer_full && at < op.to &&
            stream.ticks[at] - stream.ticks[at - 1] < op.frame_gap) {
            harness_broken("a frame cut inside a shorter pause");
        }
    }
    if ((op.to > op.from) != !shown.calls.empty() || (!op.read && shown.calls.size() > 1) ||
        shown.bytes != std::vector<std::uint8_t>(stream.bytes.begin() + op.from,
                                                 stream.bytes.begin() + op.to)) {
        harness_broken("bytes read from the adapter that the screen does not show");
    }
    if (shown.calls.empty()) {
        return;
    }
    const ShownCall& call = shown.calls.back();
    const bool at_limit = call.drain ? call.count == rs232_in_size : call.buffer_full;
    // A drain or read that ends with a cut frame ends at a frame gap; a
    // drain that ends between frames ends at once, with nothing more there.
    if (!at_limit && ends_cut(call) &&
        (op.readable != 0 || op.ended < stream.ticks[op.to - 1] + op.frame_gap)) {
        harness_broken("a frame cut before a frame gap");
    }
    if (!at_limit && call.drain && !ends_cut(call) &&
        (op.readable != 0 || op.ended > std::max(op.began, stream.ticks[op.to - 1]) + look_step)) {
        harness_broken("a drain that waited between frames");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harness_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    harness_reset();
    std::FILE* const screen = stdout;
    char* text = nullptr;
    std::size_t text_size = 0;
    stdout = open_memstream(&text, &text_size);
    if (stdout == nullptr) {
        harness_broken("cannot capture standard output");
    }

    std::vector<Arrival> arrivals;
    std::vector<Operation> operations;
    std::size_t arrived = 0;
    bool failing = false;
    const auto operate = [&](std::uint8_t operation, AwaitedAnswer awaited) {
        std::fflush(stdout);
        const std::size_t taken = arrived - scripted::unread();
        const std::uint32_t began = virtual_clock_now();
        Operation op{taken,
                     0,
                     began,
                     0,
                     readable_at(arrivals, began, taken),
                     0,
                     api_mode,
                     frame_gap(),
                     operation != first_operation,
                     awaited,
                     text_size,
                     0};
        awaited_answer = awaited;
        run(operation);
        std::fflush(stdout);
        op.to = arrived - scripted::unread();
        op.ended = virtual_clock_now();
        op.readable = readable_at(arrivals, op.ended, op.to);
        op.out_to = text_size;
        operations.push_back(op);
    };
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t c = data[i++];
        if (c < first_operation) {
            const std::uint32_t at = virtual_clock_now() + (i < size ? data[i++] : 0) * tick_step;
            const std::size_t end = std::min(size, i + c);
            arrivals.push_back({at, std::vector<std::uint8_t>(data + i, data + end)});
            i = end;
        } else if (c < first_failure) {
            operate(c, {});
            continue;
        } else if (c <= last_failure) {
            if (size - i < 3) {
                break;
            }
            const auto call = data[i] % 2 == 0 ? scripted::Call::GetStatus : scripted::Call::Read;
            scripted::fail(call, data[i + 1], data[i + 2], c >= 0x86);
            failing = failing || data[i + 1] != FT_OK;
            i += 3;
            continue;
        } else if (c == escaped_mode) {
            api_mode = 2;
            continue;
        } else if (c == latency_timer) {
            const std::uint8_t ms = i < size ? data[i++] : 0;
            adapter_latency_ms = ms == 0 ? latency_timer_ms : ms;
            continue;
        } else if (c <= last_request) {
            const std::uint8_t id = i < size ? data[i++] : 0;
            operate(first_operation + 2, {answer_type_for(requests[c - first_request]), id});
            continue;
        } else {
            arrivals.push_back(
                {virtual_clock_now(), std::vector<std::uint8_t>(data + i, data + size)});
            i = size;
        }
        scripted::arrive(arrivals.back().at, arrivals.back().bytes);
        arrived += arrivals.back().bytes.size();
    }
    if (operations.empty()) {
        operate(first_operation, {});
        operate(first_operation + 2, {});
    }

    std::fclose(stdout);
    stdout = screen;
    const std::string out(text, text_size);
    std::free(text);
    if (std::getenv("XBEE_FUZZ_SHOW") != nullptr) {
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    const Stream stream = handed_over(arrivals);
    for (const Operation& op : operations) {
        check(op, out.substr(op.out_from, op.out_to - op.out_from), stream, failing);
    }
    if (!failing) {
        const std::size_t taken = arrived - scripted::unread();
        if (shown_in(out).bytes !=
            std::vector<std::uint8_t>(stream.bytes.begin(), stream.bytes.begin() + taken)) {
            harness_broken("bytes read from the adapter that the screen does not show");
        }
    }
    return 0;
}
