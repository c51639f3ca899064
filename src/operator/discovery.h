// Node discovery for the operator: ND on the open adapter, a table of the
// nodes that answered, and the address file written from them. The run
// itself is discovery_run (entry.h): it prints only the table (or a line
// saying nobody answered) on standard output, problems as one line on
// standard error.
#pragma once

#include "address_file_writer.h"
#include "node_record.h"

// At most max_picks names, none empty and none longer than an identifier.
bool valid_pick(const char* pick);
