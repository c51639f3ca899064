#include "radio_requests.h"

#include "api_frames.h"
#include "d2xx.h"
#include "ftdi.h"
#include "line_setup.h"
#include "operator_notes.h"
#include "platform.h"
#include "stop.h"
#include "wire_pieces.h"
#include "xbee_api.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

// Where the back end cannot block: how often the queue is asked.
constexpr std::uint32_t poll_step_ms = 10;

// The answer type awaited under each frame ID (0: none), and whether more
// than one answer comes.
std::array<std::uint8_t, 256> awaited;
std::array<bool, 256> several;

// Wire bytes read and not yet handed over: at most a frame still arriving,
// the longest of which, escaped in API mode 2, takes twice its bytes but
// the delimiter.
constexpr std::size_t longest_wire_frame = 2 * (255 + frame_overhead) - 1;
std::array<std::uint8_t, longest_wire_frame> line;
std::uint32_t held;
std::array<std::size_t, 256> failed_checksums;
bool failed;

bool (*stop_undo)();
bool stopping;

FrameTaker unsolicited_taker;
void* unsolicited_context;

// Answers that came for other requests while one was awaited, each kept for
// its own radio_await.
struct HeldAnswer {
    bool used;
    std::uint8_t id;
    std::size_t size;
    std::array<std::uint8_t, frame_overhead + 255> frame;
};
constexpr std::size_t most_held = 8;
std::array<HeldAnswer, most_held> held_answers;

bool line_failed(const char* call) {
    failed = true;
    if (d2xx_adapter_gone(ftHandle)) {
        note_operator("the adapter is gone");
    } else {
        std::fprintf(stderr, "%s: %s failed with D2XX status %u\n", program_name().c_str(), call,
                     static_cast<unsigned>(ftStatus));
    }
    return false;
}

std::size_t length_of(const std::uint8_t* frame) {
    return std::size_t{frame[frame_length_high_at]} << 8 | frame[frame_length_at];
}

// The frame ID of the request in flight this frame answers, or 0.
std::uint8_t answered(const std::uint8_t* frame) {
    if (length_of(frame) < 2) {
        return 0;
    }
    const std::uint8_t id = frame[frame_id_at];
    if (id == 0 || awaited[id] == 0 || awaited[id] != frame[frame_type_at]) {
        return 0;
    }
    if (!several[id]) {
        awaited[id] = 0;
    }
    return id;
}

// Hands each whole frame among the bytes held to the taker, and keeps a
// frame still arriving for the next read.
void hand_over(FrameTaker taker, void* context) {
    std::uint32_t at = 0;
    while (at < held) {
        const Span piece = piece_at(line.data(), at, held);
        if (piece.kind == Piece::cut && at + piece.size == held) {
            break;
        }
        if (piece.kind == Piece::frame) {
            const std::uint8_t* frame = frame_in(line.data(), piece);
            if (test_checksum(frame) > 0) {
                taker(frame, answered(frame), context);
            } else {
                ++failed_checksums[frame[frame_type_at]];
            }
        }
        at += piece.size;
    }
    // A frame that fills the whole room can never end: dropped.
    held = at == 0 && held == line.size() ? 0 : held - at;
    std::memmove(line.data(), line.data() + at, held);
}

bool passed(std::uint32_t deadline) {
    return static_cast<std::int32_t>(platform_clock_ms() - deadline) >= 0;
}

// A stop signal: what must be put back is, then the run ends.
void stop_here() {
    if (stopping || platform_stop_signal() == 0) {
        return;
    }
    stopping = true;
    if (stop_undo != nullptr) {
        stop_undo();
    }
    stop_if_signalled();
}

// Sleeps until bytes come or the deadline; false when the adapter failed.
bool sleep_until(std::uint32_t deadline) {
    const std::uint32_t left = deadline - platform_clock_ms();
    const FT_STATUS status = stopping ? FT_NOT_SUPPORTED : d2xx_wait_for_receive(ftHandle, left);
    if (status == FT_NOT_SUPPORTED) {
        platform_sleep_ms(std::min(left, poll_step_ms));
        return true;
    }
    ftStatus = status;
    return status == FT_OK || line_failed("waiting for the radio");
}

struct Awaiting {
    std::uint8_t id;
    std::uint8_t* answer;
    std::size_t room;
    std::size_t* size;
    bool got;
};

// Keeps an answer to another request; false when there is no room.
bool hold(const std::uint8_t* frame, std::uint8_t id) {
    for (HeldAnswer& h : held_answers) {
        if (!h.used) {
            h.used = true;
            h.id = id;
            h.size = length_of(frame) + frame_overhead;
            std::memcpy(h.frame.data(), frame, h.size);
            return true;
        }
    }
    return false;
}

void give(Awaiting& a, const std::uint8_t* frame, std::size_t size) {
    const std::size_t n = std::min(size, a.room);
    std::memcpy(a.answer, frame, n);
    *a.size = n;
    a.got = true;
}

void take_awaited(const std::uint8_t* frame, std::uint8_t answers, void* context) {
    auto& a = *static_cast<Awaiting*>(context);
    if (answers == a.id && !a.got) {
        give(a, frame, length_of(frame) + frame_overhead);
        return;
    }
    // A request of several answers (ND) is for radio_take, not kept.
    if ((answers == 0 || several[answers] || !hold(frame, answers)) &&
        unsolicited_taker != nullptr) {
        unsolicited_taker(frame, answers, unsolicited_context);
    }
}

} // namespace

void radio_reset() {
    awaited = {};
    several = {};
    held = 0;
    failed_checksums = {};
    failed = false;
    stop_undo = nullptr;
    stopping = false;
    unsolicited_taker = nullptr;
    unsolicited_context = nullptr;
    held_answers = {};
}

bool radio_start() {
    radio_reset();
    if (const char* call = set_up_line(); call != nullptr) {
        std::fprintf(stderr, "%s: %s failed with D2XX status %u\n", program_name().c_str(), call,
                     static_cast<unsigned>(ftStatus));
        return false;
    }
    return true;
}

bool radio_send(const std::uint8_t* frame, std::size_t n, bool several_answers) {
    if (failed) {
        return false;
    }
    stop_here();
    std::uint32_t written = 0;
    if (n < frame_overhead + 2 || length_of(frame) + frame_overhead != n) {
        return false;
    }
    if (!write_api_frame(frame, written)) {
        return line_failed("FT_Write");
    }
    const std::uint8_t id = frame[frame_id_at];
    if (id != 0) {
        awaited[id] = answer_type_for(frame[frame_type_at]);
        several[id] = several_answers;
    }
    return true;
}

bool radio_send_at(std::uint8_t id, const char* command, const std::uint8_t* parameter,
                   std::size_t n, bool several_answers) {
    n = std::min(n, longest_at_parameter);
    std::uint8_t frame[frame_field::at_command::parameter + longest_at_parameter + 1] = {
        start_delimiter,
        0x00,
        static_cast<std::uint8_t>(4 + n),
        api_at_command,
        id,
        static_cast<std::uint8_t>(command[0]),
        static_cast<std::uint8_t>(command[1])};
    std::copy_n(parameter, n, frame + frame_field::at_command::parameter);
    frame[frame_field::at_command::parameter + n] = checksum(frame);
    return radio_send(frame, frame_field::at_command::parameter + n + 1, several_answers);
}

void radio_forget(std::uint8_t id) {
    awaited[id] = 0;
    several[id] = false;
}

bool radio_in_flight(std::uint8_t id) {
    return awaited[id] != 0;
}

bool radio_take(std::uint32_t deadline_ms, FrameTaker taker, void* context, const bool* done) {
    while (!failed && (done == nullptr || !*done)) {
        stop_here();
        const std::uint32_t waiting = GetRx_Bytes();
        if (ftStatus != FT_OK) {
            return line_failed("asking the receive queue");
        }
        if (waiting == 0) {
            if (passed(deadline_ms)) {
                return true;
            }
            if (!sleep_until(deadline_ms)) {
                return false;
            }
            continue;
        }
        const std::uint32_t wanted = std::min<std::uint32_t>(waiting, line.size() - held);
        std::uint32_t got = 0;
        ftStatus = FT_Read(ftHandle, line.data() + held, wanted, &got);
        if (ftStatus != FT_OK) {
            return line_failed("FT_Read");
        }
        held += std::min(got, wanted);
        hand_over(taker, context);
    }
    return !failed;
}

bool radio_await(std::uint8_t id, std::uint32_t deadline_ms, std::uint8_t* answer, std::size_t room,
                 std::size_t* size) {
    Awaiting a{id, answer, room, size, false};
    *size = 0;
    for (HeldAnswer& h : held_answers) {
        if (h.used && h.id == id) {
            h.used = false;
            give(a, h.frame.data(), h.size);
            return true;
        }
    }
    return radio_take(deadline_ms, take_awaited, &a, &a.got) && a.got;
}

void radio_take_unsolicited(FrameTaker taker, void* context) {
    unsolicited_taker = taker;
    unsolicited_context = context;
}

bool radio_failed() {
    return failed;
}

void radio_on_stop(bool (*undo)()) {
    stop_undo = undo;
}

std::size_t radio_failed_checksums(std::uint8_t type) {
    return failed_checksums[type];
}

AtAnswer at_answer_of(const std::uint8_t* frame) {
    const std::size_t length = length_of(frame);
    namespace field = frame_field::at_response;
    const std::size_t least = frame_type(api_at_response)->min_length;
    if (frame[frame_type_at] != api_at_response || length < least) {
        return {0xFF, nullptr, 0};
    }
    return {frame[field::status], frame + field::data, length - least};
}
