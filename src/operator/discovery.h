// Node discovery for the operator: ND on the open adapter, a table of the
// nodes that answered, and the address file written from them. The run
// itself is discovery_run (entry.h): it prints only the table (or a line
// saying nobody answered) on standard output, problems as one line on
// standard error.
#pragma once

#include "address_file_writer.h"
#include "node_record.h"

#include <cstddef>
#include <cstdint>

// At most max_picks names, none empty and none longer than an identifier.
bool valid_pick(const char* pick);

// The line to the radio, for what runs on it after ND (deep discovery).
using FrameHandler = void (*)(const std::uint8_t* frame, void* context);
// Hands every whole frame with a good checksum that arrives within
// duration_ms to the handler; *done (when given) set ends it early; with
// progress the wait shows at a terminal. False, with a line on standard
// error, when the adapter fails.
bool collect_frames(std::uint32_t duration_ms, FrameHandler handler, void* context,
                    const bool* done, bool progress = false);
// Writes a whole frame (delimiter to checksum), escaped in API mode 2.
bool send_frame(const std::uint8_t* frame, std::size_t n);
// A local AT command (0x08) with up to longest_parameter bytes of parameter.
inline constexpr std::size_t longest_parameter = 20;
bool send_at(const char* command, std::uint8_t id, const std::uint8_t* parameter = nullptr,
             std::size_t n = 0);
// An AT command response to the request with this frame ID and command.
bool answers(const std::uint8_t* frame, std::uint8_t id, const char* command);
