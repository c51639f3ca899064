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

// What a discovery run is asked: the address file written (with the names
// picked, null for the first nodes) at path, the tables read too (deep),
// the map drawn (null for none), JSON on standard output instead of the
// tables.
struct DiscoveryAsked {
    bool write_config;
    const char* pick;
    const char* path;
    bool deep;
    const char* map;
    bool json;
};

// Discovery on the adapter opened as ftHandle; returns the exit code.
int discover(const DiscoveryAsked& asked);
