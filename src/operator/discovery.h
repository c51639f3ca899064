// Node discovery for the operator: ND on the open adapter, a table of the
// nodes that answered, and the address file written from them.
#pragma once

#include "decode.h"

#include <cstddef>

struct DiscoveryOptions {
    bool write_config;
    const char* pick;        // "NI,NI,NI" or null for the first three nodes
    const char* config_path; // the address file to write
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
