// --json with --monitor and --live: one JSON object per line for each frame
// sent or received and each word typed, flushed as it is written; the
// fields of each frame type by name. The screen's text goes nowhere then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The version of the records' layout, in every record; a change to the
// layout is a new version.
inline constexpr const char* json_frame_schema = "xbee-console-frame/1";

// Hooks the records into the receive path, the writes and the word reading,
// written to out.
void json_frames_start(std::FILE* out);

// The time now as RFC 3339 in UTC with milliseconds, into text (room for 25).
const char* json_time_now(char* text, std::size_t size);

// A device type byte (ND, a node identification, a neighbour table) as the
// records name it: "coordinator", "router", "end_device" or "unknown".
const char* json_role(std::uint8_t device_type);
