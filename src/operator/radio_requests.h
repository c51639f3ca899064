// The operator's one link to the radio for runs of their own (discovery,
// deep discovery, and what later features ask): requests go out through the
// core's escaping and writer, frames come in through the seam's blocking
// wait and the core's wire pieces, in API mode 1 or 2 as set.
//
// Contract:
// - A request is a whole frame, delimiter to checksum, unescaped. Once
//   written, a request whose type gets an answer (answer_type_for) and whose
//   frame ID is not 0 is in flight under that frame ID: any number at once,
//   one per frame ID. A frame answers it when it is of the answer type and
//   carries the frame ID. It leaves the flight when its answer is handed
//   over, or, for one sent with several answers (ND), at radio_forget.
// - The waits sleep in d2xx_wait_for_receive until bytes come or their
//   deadline (platform clock, ms) passes; nothing polls where the back end
//   can block. Every whole frame with a good checksum is handed over once,
//   in order of arrival, with the frame ID of the request it answers (0 for
//   a frame that answers none: unsolicited).
// - On a stop signal a wait first runs the undo set by radio_on_stop, which
//   may send and wait here (its waits run to their deadlines), then ends the
//   run as stop_if_signalled does (stop.h).
// - A taker may send but not wait; the frame it gets is valid until it
//   returns.
// - False, after one line on standard error, when the adapter fails or is
//   gone: from then on every call fails at once, without a line.
#pragma once

#include <cstddef>
#include <cstdint>

// Forgets what is in flight and what was held: at the start of a run.
void radio_reset();
// radio_reset, then the line set up as the session sets it; false, with the
// call that failed said on standard error.
bool radio_start();

// Writes a request; several_answers keeps it in flight until radio_forget.
bool radio_send(const std::uint8_t* frame, std::size_t n, bool several_answers = false);
// A local AT command (0x08), with up to longest_at_parameter bytes.
inline constexpr std::size_t longest_at_parameter = 20;
bool radio_send_at(std::uint8_t id, const char* command, const std::uint8_t* parameter = nullptr,
                   std::size_t n = 0, bool several_answers = false);
void radio_forget(std::uint8_t id);
bool radio_in_flight(std::uint8_t id);

// Hands each frame that arrives to taker until the deadline, or until
// *done (when given) is set by it.
using FrameTaker = void (*)(const std::uint8_t* frame, std::uint8_t answers, void* context);
bool radio_take(std::uint32_t deadline_ms, FrameTaker taker, void* context,
                const bool* done = nullptr);

// The answer to request id, copied into answer (room bytes, delimiter to
// checksum; its size in *size): true once it came, false at the deadline
// without it (radio_failed says whether the adapter failed). Answers to other
// requests in flight that come meanwhile are kept (up to 8) for their own
// radio_await, which then returns at once; every other frame goes to the
// taker set by radio_take_unsolicited, or is dropped.
bool radio_await(std::uint8_t id, std::uint32_t deadline_ms, std::uint8_t* answer, std::size_t room,
                 std::size_t* size);
void radio_take_unsolicited(FrameTaker taker, void* context);

// Whether the adapter failed (a line on standard error said so).
bool radio_failed();
// What a stop signal must put back first (null: nothing); false from it
// means it could not, and it has said so.
void radio_on_stop(bool (*undo)());
// Frames of this type dropped for their checksum since radio_reset.
std::size_t radio_failed_checksums(std::uint8_t type);

// The status byte and data of an AT command response (0x88).
struct AtAnswer {
    std::uint8_t status;
    const std::uint8_t* data;
    std::size_t size;
};
AtAnswer at_answer_of(const std::uint8_t* frame);
