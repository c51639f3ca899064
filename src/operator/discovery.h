// Node discovery for the operator: ND on the open adapter, a table of the
// nodes that answered, and the address file written from them.
#pragma once

#include "decode.h"

#include <cstddef>
#include <cstdint>

struct DiscoveryOptions {
    bool write_config;
    const char* pick;        // "NI,NI,NI" or null for the first three nodes
    const char* config_path; // the address file to write
    bool deep;               // then the neighbour and routing tables
    const char* map_path;    // with deep: the map to draw, or null
};

// Runs on the adapter opened as ftHandle, with the line not yet set up;
// prints only the table (or a line saying nobody answered) on standard
// output, problems as one line on standard error. Returns the exit code.
int run_discovery(const DiscoveryOptions& options);

// The targets an address file holds, and the longest node identifier.
inline constexpr std::size_t max_picks = 3;
inline constexpr std::size_t longest_identifier = 20;

// At most max_picks names, none empty and none longer than an identifier.
bool valid_pick(const char* pick);

// Replaces path by the address file for these nodes, in the format the
// console reads: through a temporary file and a rename, the previous file
// kept as path~. On failure path is untouched and one line on standard
// error says why. At most three nodes are written.
bool write_address_file(const char* path, const NodeRecord* nodes, std::size_t count);

// The line to the radio, for what runs after ND on it.
using FrameHandler = void (*)(const std::uint8_t* frame, void* context);
// Hands every whole frame with a good checksum that arrives within
// duration_ms to the handler; *done (when given) set ends it early. False,
// with a line on standard error, when the adapter fails.
bool collect_frames(std::uint32_t duration_ms, FrameHandler handler, void* context,
                    const bool* done);
// Writes a whole frame (delimiter to checksum), escaped in API mode 2.
bool send_frame(const std::uint8_t* frame, std::size_t n);
// A local AT command (0x08) with up to 20 bytes of parameter.
bool send_at(const char* command, std::uint8_t id, const std::uint8_t* parameter = nullptr,
             std::size_t n = 0);
// An AT command response to the request with this frame ID and command.
bool answers(const std::uint8_t* frame, std::uint8_t id, const char* command);
