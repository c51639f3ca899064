#include "ftdi.h"

#include "api_escape.h"
#include "platform.h"
#include "safe_text.h"
#include "stop.h"
#include "wire_pieces.h"
#include "xbee_api.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

std::uint32_t line_baud_rate = default_line_baud_rate;
std::uint32_t answer_timeout_ms = default_answer_timeout_ms;
std::uint32_t adapter_latency_ms = latency_timer_ms;
FT_HANDLE ftHandle;
FT_STATUS ftStatus;
std::uint8_t rs232_in[rs232_in_size];
FrameHook after_decoder;
FrameHook unknown_frame;
LineHook count_line_start;
LineHook word_start;
CancelHook wait_cancelled;
AwaitedAnswer awaited_answer;
TextHook show_operator_text;
PieceHook piece_shown;
SentHook frame_sent;

namespace {

// How long a read waits for its first byte: a request's answer
// answer_timeout_ms, six seconds unless the operator sets it; unasked data
// 100 polls of 10 ms, about one second.
constexpr std::uint32_t empty_poll_wait = 10;
constexpr std::uint32_t look_wait_ms = 100 * empty_poll_wait;
// The adapter hands over what it holds at least once per latency-timer period
// while the radio sends, so two periods without a byte mean the radio has
// stopped: frames it sends back to back are still collected together. Never
// less than two of the factory's periods, which a loaded PC's late wake-ups
// have always had.
std::uint32_t silence_ms() {
    return 2 * std::max(latency_timer_ms, adapter_latency_ms);
}
// A frame whose bytes stop coming is awaited this long for its rest: on a
// loaded PC or behind a USB hub, pauses of 100 ms inside a frame are
// ordinary, and a long latency timer holds its rest back for a period.
std::uint32_t frame_gap_ms() {
    return std::max(std::uint32_t{100}, 2 * adapter_latency_ms);
}
// Between looks while more bytes are due: a quarter of the latency timer
// adds little to an answer and keeps the processor idle.
constexpr std::uint32_t arrival_poll_wait = 4;
// However the adapter behaves, a collection ends within its budget (the
// answer wait's for a request) and a drain within budget_ms(), but for the
// frame still arriving then, and both end after this many reads in a row that
// gave no byte although bytes were reported. The budgets count from the first
// byte, so they come on top of the waits for it above. Ten frame gaps, a
// second at the factory's timer, leave room for frames whose pieces come a
// latency period apart.
std::uint32_t budget_ms() {
    return 10 * frame_gap_ms();
}
constexpr unsigned empty_reads_allowed = 3;
// Above this count the collection stops, leaving room for one more read.
constexpr std::uint32_t buffer_full_mark = 482;

// Indexed by the D2XX type code.
constexpr std::array<const char*, 8> device_names = {
    "FTU232BM",    // FT_DEVICE_BM
    "FT232AM",     // FT_DEVICE_AM
    "FT8100AX",    // FT_DEVICE_100AX
    "unbekannt",   // FT_DEVICE_UNKNOWN
    "FT2232C/L/D", // FT_DEVICE_2232C
    "FT232R",      // FT_DEVICE_232R
    "FT2232H",     // FT_DEVICE_2232H
    "FT4232H",     // FT_DEVICE_4232H
};
constexpr const char* device_name_unknown = "unbekannt";

// The receive-queue count, or 0 with ftStatus set when the query fails.
std::uint32_t query_rx_queue() {
    std::uint32_t rx = 0, tx = 0, event = 0;
    ftStatus = FT_GetStatus(ftHandle, &rx, &tx, &event);
    return ftStatus == FT_OK ? rx : 0;
}

void start_count_line() {
    if (count_line_start != nullptr) {
        count_line_start();
    }
}

bool cancelled() {
    return wait_cancelled != nullptr && wait_cancelled();
}

// The line that ends a request's wait without its answer.
const char* no_answer_line() {
    return cancelled() ? " -> cancelled\n" : " -> Keine Antwort\n";
}

// The bytes waiting as soon as some do; 0 once `quiet` ms passed without any,
// or when the query fails (ftStatus tells). Called right after a read, it
// waits first: where the back end blocks, the wait returns at once for bytes
// already there, so the queue is asked once per wake-up.
std::uint32_t await_more_bytes(std::uint32_t quiet) {
    const std::uint32_t start = platform_clock_ms();
    for (;;) {
        stop_if_signalled();
        if (cancelled()) {
            return 0;
        }
        const std::uint32_t passed = platform_clock_ms() - start;
        if (d2xx_wait_for_receive(ftHandle, passed < quiet ? quiet - passed : 0) != FT_OK) {
            delay_ms(arrival_poll_wait);
        }
        const std::uint32_t waiting = query_rx_queue();
        if (waiting != 0 || ftStatus != FT_OK || platform_clock_ms() - start >= quiet) {
            return waiting;
        }
    }
}

// The queue asked every poll step, polls times at most: the bytes waiting
// once some do, else 0.
std::uint32_t poll_for_bytes(unsigned polls) {
    for (;;) {
        delay_ms(empty_poll_wait);
        if (--polls == 0 || cancelled()) {
            return 0;
        }
        if (const std::uint32_t waiting = query_rx_queue(); waiting != 0) {
            return waiting;
        }
    }
}

// The bytes waiting once some do, 0 when none came within `budget` ms. Where
// the back end can block, one sleep lasts until they come or the time is
// spent, instead of a wake-up every poll step, and the queue is asked after
// each wake-up. Right after a request the answer cannot be there yet, so the
// wait comes first (it returns at once for bytes already there); otherwise
// bytes are likely waiting, and the queue is asked first.
std::uint32_t await_first_bytes(std::uint32_t budget, bool wait_first) {
    const std::uint32_t start = platform_clock_ms();
    bool looked = false; // the queue was asked, and nothing waited, since the start
    if (!wait_first) {
        if (const std::uint32_t waiting = query_rx_queue(); waiting != 0) {
            return waiting;
        }
        looked = true;
    }
    for (;;) {
        const std::uint32_t passed = std::min(budget, platform_clock_ms() - start);
        const bool blocked = d2xx_wait_for_receive(ftHandle, budget - passed) == FT_OK;
        if (blocked || !looked) {
            if (const std::uint32_t waiting = query_rx_queue(); waiting != 0) {
                return waiting;
            }
        }
        stop_if_signalled();
        if (cancelled()) {
            return 0;
        }
        const std::uint32_t left = budget - std::min(budget, platform_clock_ms() - start);
        if (left == 0) {
            return 0;
        }
        if (!blocked) {
            return poll_for_bytes((left + empty_poll_wait - 1) / empty_poll_wait);
        }
    }
}

// What waits after a read that took `got` of the `waiting` bytes reported:
// asked again at once while the report held more, else awaited for `quiet` ms.
std::uint32_t next_waiting(std::uint32_t waiting, std::uint32_t got, std::uint32_t quiet) {
    return waiting > got ? query_rx_queue() : await_more_bytes(quiet);
}

// True when the read that just gave `got` bytes was one empty read too many.
bool stalled(unsigned& empty_reads, std::uint32_t got) {
    empty_reads = got == 0 ? empty_reads + 1 : 0;
    return empty_reads >= empty_reads_allowed;
}

// Reads what waits, as far as rs232_in has room from `at` on; returns the
// count placed there, never more than was asked.
std::uint32_t read_into_buffer(std::uint32_t at, std::uint32_t waiting) {
    const std::uint32_t wanted = std::min<std::uint32_t>(waiting, rs232_in_size - at);
    std::uint32_t got = 0;
    ftStatus = FT_Read(ftHandle, rs232_in + at, wanted, &got);
    return std::min(got, wanted);
}

static_assert(unescaped_frame_size >= rs232_in_size);

Span piece_at(std::uint32_t at, std::uint32_t received) {
    return ::piece_at(rs232_in, at, received);
}

template <class F> void for_each_piece(std::uint32_t received, F&& f) {
    for (std::uint32_t at = 0; at < received;) {
        const Span piece = piece_at(at, received);
        f(piece);
        at += piece.size;
    }
}

// The first piece that starts a frame, or a noise piece when none does.
Span first_frame(std::uint32_t received) {
    Span first = {0, 0, Piece::noise};
    for_each_piece(received, [&first](const Span& piece) {
        if (first.kind == Piece::noise && piece.kind != Piece::noise) {
            first = piece;
        }
    });
    return first;
}

// The last piece when it is a frame still arriving; otherwise an empty piece
// at the end.
Span frame_in_progress(std::uint32_t received) {
    Span last = {received, 0, Piece::noise};
    for_each_piece(received, [&last](const Span& piece) { last = piece; });
    return last.kind == Piece::cut ? last : Span{received, 0, Piece::noise};
}

// How long a collection waits for more, `in_progress` being what
// frame_in_progress gave: inside a frame for its rest, between frames only
// for the next that follows back to back.
std::uint32_t quiet_after(const Span& in_progress) {
    return in_progress.kind == Piece::cut ? frame_gap_ms() : silence_ms();
}

// Bytes the frame in progress still lacks: its length first, then the rest.
// In API mode 2, as many as it lacks unescaped: the fewest that can end it.
std::uint32_t lacking(const Span& cut) {
    if (api_mode == 2) {
        const WireFrame f =
            unescape_frame(rs232_in + cut.at, cut.size, unescaped_frame, unescaped_frame_size);
        const std::size_t known =
            f.size > 2
                ? (std::size_t{unescaped_frame[1]} << 8 | unescaped_frame[2]) + frame_overhead
                : 3;
        return static_cast<std::uint32_t>(known > f.size ? known - f.size : 1);
    }
    const std::uint32_t known = cut.size > 2 ? rs232_in[cut.at + 2] + frame_overhead : 3;
    return known - cut.size;
}

// How long `bytes` take on the line: 10 bits each.
std::uint32_t line_ms(std::uint32_t bytes) {
    return (bytes * 10000 + line_baud_rate - 1) / line_baud_rate;
}

// A collection's or drain's budget. At its end a frame still arriving is read
// on, and only it: it is given the time its rest takes on the line and a
// frame gap more, so that steady traffic does not cut a frame in two.
struct Budget {
    std::uint32_t start, length;
    bool spent;
    std::uint32_t close_by;
};

// True when the collection must end now, its budget spent; `cut` is what
// frame_in_progress gave.
bool budget_ends(Budget& budget, const Span& cut) {
    const std::uint32_t now = platform_clock_ms();
    if (!budget.spent && now - budget.start >= budget.length) {
        budget.spent = true;
        budget.close_by =
            now + (cut.kind == Piece::cut ? line_ms(lacking(cut)) + frame_gap_ms() : 0);
    }
    return budget.spent &&
           (cut.kind != Piece::cut || static_cast<std::int32_t>(now - budget.close_by) >= 0);
}

// The frame a whole piece holds, unescaped in API mode 2.
const std::uint8_t* frame_of(const Span& piece) {
    return frame_in(rs232_in, piece);
}

// A frame gets its checksum verdict; the other pieces say why they get none.
void print_piece(const Span& piece) {
    print_hex(rs232_in + piece.at, piece.size);
    if (piece.kind == Piece::frame) {
        print_verdict(test_checksum(frame_of(piece)));
    } else {
        std::puts(piece.kind == Piece::cut ? ". crc not checked" : ". not a frame");
    }
    if (piece_shown != nullptr) {
        piece_shown(rs232_in + piece.at, piece.size, piece.kind,
                    piece.kind == Piece::frame ? frame_of(piece) : nullptr);
    }
}

void report(std::uint32_t received) {
    // Byte 0 is an earlier call's when nothing arrived.
    if (received > 0 && rs232_in[0] != start_delimiter) {
        std::fputs("\nNo Start Delimiter 0x7E", stdout);
    }
    std::putchar('\n');
    start_count_line();
    std::printf("received: %X ", received);
    // The count line speaks of the frame at the first start delimiter.
    const Span first = first_frame(received);
    if (first.kind == Piece::noise) {
        std::putchar('\n');
    } else if (first.kind == Piece::cut) {
        std::puts(" -> Frame incomplete");
    } else if (first.at + first.size == received) {
        std::puts(" -> Frame complete !");
    } else {
        std::puts(" -> more than 1 Frame");
    }

    if (ftStatus != FT_OK) {
        std::puts("Error reading");
    } else if (received == 0) {
        std::puts("no answer");
    } else {
        for_each_piece(received, print_piece);
    }
}

void dispatch(std::uint32_t received) {
    // A frame shorter than its decoder's fixed fields has them read from
    // what follows it, but only from bytes that arrived: past them the buffer
    // holds an earlier call's bytes.
    for_each_piece(received, [received](const Span& piece) {
        if (piece.kind != Piece::frame) {
            return;
        }
        const HeldFrame f = held_frame_in(rs232_in, piece, received);
        const std::uint8_t* frame = f.bytes;
        const std::uint8_t api_id = frame[frame_type_at];
        if (const DecodeFrame decode = decoder_for(api_id); decode != nullptr) {
            frame_bytes_held = f.held;
            decode(frame);
            frame_bytes_held = 0;
            if (after_decoder != nullptr) {
                after_decoder(frame);
            }
        } else if (unknown_frame == nullptr || !unknown_frame(frame)) {
            std::printf("\nFrame Type %X not yet programmed\n\n", api_id);
        }
    });
}

void show(std::uint32_t received) {
    report(received);
    dispatch(received);
}

// Whether a whole frame among the first `received` bytes is the awaited
// answer; with none awaited, whether the first frame is whole.
bool holds_answer(std::uint32_t received, const AwaitedAnswer& awaited) {
    if (awaited.type == 0) {
        return first_frame(received).kind == Piece::frame;
    }
    bool found = false;
    for_each_piece(received, [&](const Span& piece) {
        if (!found && piece.kind == Piece::frame) {
            const std::uint8_t* frame = frame_of(piece);
            // Type and frame ID: a length of 2 holds both.
            found = frame[frame_length_at] >= 2 && frame[frame_type_at] == awaited.type &&
                    frame[frame_id_at] == awaited.frame_id;
        }
    });
    return found;
}

// At a full buffer: shows what lies before the frame still arriving and moves
// that frame to the buffer's start, to be completed there. Returns the bytes
// held now; all of them when that frame alone fills the buffer.
std::uint32_t show_all_but_cut(std::uint32_t received) {
    const Span cut = frame_in_progress(received);
    if (cut.at == 0) {
        return received;
    }
    show(cut.at);
    std::memmove(rs232_in, rs232_in + cut.at, cut.size);
    return cut.size;
}

} // namespace

const char* device_type_name(FT_DEVICE type) {
    return type < device_names.size() ? device_names[type] : device_name_unknown;
}

void GetDevice_Info() {
    FT_DEVICE type = 0;
    std::uint32_t id = 0;
    char serial[FT_SERIAL_NUMBER_SIZE] = {};
    char description[FT_DESCRIPTION_SIZE] = {};
    ftStatus = FT_GetDeviceInfo(ftHandle, &type, &id, serial, description, nullptr);
    if (ftStatus != FT_OK) {
        std::puts("\nDevice-Info failed");
        return;
    }
    description[sizeof description - 1] = '\0';
    std::printf("\nUSB-Device : %s", device_type_name(type));
    std::fputs("\nDescription: ", stdout);
    print_safe(stdout, description);
    std::putchar('\n');
}

void GetDevice_Status() {
    std::uint32_t rx = 0, tx = 0, event = 0;
    ftStatus = FT_GetStatus(ftHandle, &rx, &tx, &event);
    if (ftStatus != FT_OK) {
        std::fputs(" Status: Error ", stdout);
    } else {
        std::printf("Status: RX: %u TX: %u Event: %u ", rx, tx, event);
    }
}

std::uint32_t GetRx_Bytes() {
    return query_rx_queue();
}

std::uint32_t delay_ms(std::uint32_t ticks) {
    const std::uint32_t start = platform_clock_ms();
    for (;;) {
        stop_if_signalled();
        const std::uint32_t passed = platform_clock_ms() - start;
        if (passed >= ticks) {
            return passed;
        }
        platform_sleep_ms(ticks - passed);
    }
}

std::size_t add_return(char* text) {
    const std::size_t n = std::strlen(text);
    text[n] = '\r';
    text[n + 1] = '\0';
    return n;
}

bool write_api_frame(const std::uint8_t* frame, std::uint32_t& written) {
    const std::uint8_t* wire = nullptr;
    const std::size_t length = std::size_t{frame[1]} << 8 | frame[2];
    const auto size = static_cast<std::uint32_t>(wire_bytes(frame, length + frame_overhead, wire));
    written = 0;
    ftStatus = FT_Write(ftHandle, const_cast<std::uint8_t*>(wire), size, &written);
    return ftStatus == FT_OK && written == size;
}

void rs232_api_write(std::uint8_t* frame) {
    std::uint32_t written = 0;
    write_api_frame(frame, written);
    if (ftStatus != FT_OK) {
        awaited_answer = {};
        std::printf("Write Failed: %X ", platform_last_error());
        if (frame_sent != nullptr) {
            frame_sent(frame, false);
        }
        return;
    }
    awaited_answer = {answer_type_for(frame[frame_type_at]), frame[frame_id_at]};
    std::printf("tx bytes: %X ", written);
    std::printf("Frame_ID: %X \n", last_frame_id);
    if (frame_sent != nullptr) {
        frame_sent(frame, true);
    }
}

std::uint32_t flush_rx_buffer() {
    std::uint32_t drained = 0;
    Budget budget = {platform_clock_ms(), budget_ms(), false, 0};
    unsigned empty_reads = 0;
    for (std::uint32_t waiting = query_rx_queue();;) {
        // A full buffer leaves the rest queued for the next drain or read.
        if (ftStatus != FT_OK || waiting == 0 || drained == rs232_in_size) {
            break;
        }
        const std::uint32_t wanted =
            budget.spent ? std::min(waiting, lacking(frame_in_progress(drained))) : waiting;
        const std::uint32_t got = read_into_buffer(drained, wanted);
        drained += got;
        if (ftStatus != FT_OK || stalled(empty_reads, got)) {
            break;
        }
        const Span in_progress = frame_in_progress(drained);
        if (budget_ends(budget, in_progress)) {
            break;
        }
        // The whole frames that waited are shown and the word goes out at
        // once; only a frame still arriving is awaited, for its rest.
        if (in_progress.kind != Piece::cut && waiting <= got) {
            break;
        }
        waiting = next_waiting(waiting, got, frame_gap_ms());
    }
    if (drained == 0) {
        return 0;
    }
    start_count_line();
    std::printf("%u Bytes in Buffer : ", drained);
    // A frame the drain could not take whole is set apart, unchecked.
    const Span cut = frame_in_progress(drained);
    print_hex(rs232_in, cut.at);
    if (cut.kind == Piece::cut) {
        if (cut.at > 0) {
            std::putchar('\n');
        }
        print_piece(cut);
    } else {
        std::putchar('\n');
    }
    return drained;
}

void rs232_read(int mode) {
    // What was printed shows before the wait, also through a pipe.
    std::fflush(stdout);
    const AwaitedAnswer awaited = mode == 1 ? awaited_answer : AwaitedAnswer{};
    awaited_answer = {};
    const std::uint32_t called = platform_clock_ms();
    std::uint32_t waiting =
        await_first_bytes(mode == 1 ? answer_timeout_ms : look_wait_ms, awaited.type != 0);
    if (waiting == 0) {
        std::fputs(mode == 1 || cancelled() ? no_answer_line() : "no data", stdout);
        return;
    }

    Budget budget = {platform_clock_ms(), mode == 1 ? answer_timeout_ms : budget_ms(), false, 0};
    std::uint32_t received = 0;
    bool answered = false; // the awaited answer (the first frame if none) is whole
    bool backlog = false;  // the buffer filled while more bytes waited
    bool shown = false;    // bytes of this call were shown before its end
    unsigned empty_reads = 0;
    for (;;) {
        if (ftStatus != FT_OK || waiting == 0) {
            break;
        }
        // Once the answer is in, only the frame still arriving is awaited; what
        // follows it stays queued for the next drain or read.
        const bool taking_all = !budget.spent && (!answered || backlog);
        const std::uint32_t wanted =
            taking_all ? waiting : std::min(waiting, lacking(frame_in_progress(received)));
        const std::uint32_t got = read_into_buffer(received, wanted);
        received += got;
        const bool read_failed = ftStatus != FT_OK;
        answered = answered || holds_answer(received, awaited);
        backlog = false;
        if (received > buffer_full_mark) {
            std::fputs("\rx-buffer full", stdout);
            const std::uint32_t kept = show_all_but_cut(received);
            if (kept == received) {
                break;
            }
            received = kept;
            shown = true;
            backlog = taking_all && got < waiting;
        }
        if (read_failed) {
            break;
        }
        const Span in_progress = frame_in_progress(received);
        const bool between_frames = in_progress.kind != Piece::cut;
        if (answered && between_frames && !backlog) {
            break;
        }
        if (budget_ends(budget, in_progress)) {
            break;
        }
        if (stalled(empty_reads, got)) {
            break;
        }
        // The answer's wait counts from the request; a frame still arriving
        // at its end is completed first.
        const bool answer_due = awaited.type != 0 && !answered;
        if (answer_due && between_frames && platform_clock_ms() - called >= answer_timeout_ms) {
            break;
        }
        waiting = next_waiting(waiting, got, quiet_after(in_progress));
        if (waiting != 0) {
            continue;
        }
        if (!answer_due || ftStatus != FT_OK) {
            break;
        }
        // What came before the answer, a frame whose rest stopped coming
        // included, shows while the answer is awaited.
        if (received > 0) {
            show(received);
            received = 0;
            shown = true;
        }
        const std::uint32_t passed = platform_clock_ms() - called;
        waiting =
            passed < answer_timeout_ms ? await_first_bytes(answer_timeout_ms - passed, true) : 0;
        if (waiting == 0) {
            std::fputs(no_answer_line(), stdout);
            return;
        }
    }

    if (received > 0 || !shown || ftStatus != FT_OK) {
        show(received);
    }
    if (awaited.type != 0 && !answered && ftStatus == FT_OK) {
        std::fputs(no_answer_line(), stdout);
    }
}
