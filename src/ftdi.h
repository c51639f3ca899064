// The USB serial link: adapter set-up, frame transmission and the receive loop.
#pragma once

#include "d2xx.h"
#include "wire_pieces.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t rs232_in_size = 512;

// The line: 8 data bits, 1 stop bit, no parity, at this rate, the default's
// unless an operator option set another.
inline constexpr std::uint32_t default_line_baud_rate = 9600;
extern std::uint32_t line_baud_rate;
inline constexpr std::uint32_t line_read_timeout_ms = 100;
inline constexpr std::uint32_t line_write_timeout_ms = 100;
// The adapter's factory latency timer.
inline constexpr std::uint32_t latency_timer_ms = 16;
// The adapter's latency timer as it is set, the factory's unless an operator
// option set or read another. The receive loop's pauses follow it.
extern std::uint32_t adapter_latency_ms;

// How long the answer to a request is awaited; an operator option may set it.
inline constexpr std::uint32_t default_answer_timeout_ms = 6000;
extern std::uint32_t answer_timeout_ms;

extern FT_HANDLE ftHandle;
extern FT_STATUS ftStatus;
extern std::uint8_t rs232_in[rs232_in_size];

// The adapter's chip as the device information shows it.
const char* device_type_name(FT_DEVICE type);
// Prints the adapter's chip and description.
void GetDevice_Info();
// Sets up the line as above and prints it; false when a setting failed.
bool SetDevice_Baudrate();
// Kept for completeness, used only by tests: prints the adapter's queue counts.
void GetDevice_Status();
// Kept for completeness, used only by tests: the receive-queue count, 0 on failure.
std::uint32_t GetRx_Bytes();
// Waits `ticks` ms (a stop signal ends the run meanwhile); returns the ms passed.
std::uint32_t delay_ms(std::uint32_t ticks);
// Kept for completeness, used only by tests: appends a carriage return to
// text, which must have room for it; returns the length before.
std::size_t add_return(char* text);

// The answer a mode 1 read waits for: the frame of this type that carries
// this frame ID. Each successful write sets it from the request, a failed
// one clears it, and the read takes it. type 0: nothing awaited, and the
// first whole frame is taken as the answer.
struct AwaitedAnswer {
    std::uint8_t type;
    std::uint8_t frame_id;
};
extern AwaitedAnswer awaited_answer;

// Writes a whole frame (delimiter to checksum), escaped in API mode 2, and
// prints nothing; ftStatus tells how the write went. True when every byte
// was written.
bool write_api_frame(const std::uint8_t* frame, std::uint32_t& written);
// Writes a finished frame as write_api_frame does and prints the count and ID.
void rs232_api_write(std::uint8_t* frame);
// Empties the receive queue and shows its bytes undecoded; returns their count.
std::uint32_t flush_rx_buffer();
// Set by an operator feature, left null otherwise. after_decoder runs after
// each frame's decoder; unknown_frame runs for a frame type without one and
// returns true when it printed the frame, in place of the line saying so.
// Both get the whole frame, delimiter to checksum.
using FrameHook = bool (*)(const std::uint8_t* frame);
extern FrameHook after_decoder;
extern FrameHook unknown_frame;

// Set by the operator's features, left null otherwise. count_line_start runs
// at the start of each count line ("received: ...", "... Bytes in Buffer"),
// before its text. word_start runs before a word is carried out, in place of the screen clear
// and the drain. wait_cancelled is asked in every wait for data; true ends it
// with the line " -> cancelled".
using LineHook = void (*)();
extern LineHook count_line_start;
extern LineHook word_start;
using CancelHook = bool (*)();
extern CancelHook wait_cancelled;

// Set by an operator feature, left null otherwise: shows text the operator
// gave (a word typed, the address file's name) where the console echoes it,
// in place of writing it to standard output as it is.
using TextHook = void (*)(const char* text);
extern TextHook show_operator_text;

// Set by an operator feature, left null otherwise. piece_shown runs after
// each piece of received bytes is shown with its verdict: its wire bytes,
// and for a whole frame the frame (unescaped in API mode 2), null for the
// others. frame_sent runs after each request's write, with the frame and
// whether the write succeeded.
using PieceHook = void (*)(const std::uint8_t* wire, std::size_t size, Piece kind,
                           const std::uint8_t* frame);
extern PieceHook piece_shown;
using SentHook = void (*)(const std::uint8_t* frame, bool written);
extern SentHook frame_sent;

// mode 1 waits for the answer to a request, showing and decoding what comes
// before it; any other mode looks for unasked data.
void rs232_read(int mode);
