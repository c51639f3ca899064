// Deep discovery: after ND, the neighbour and routing tables of the radio
// itself and of every router, read over ZDO through Explicit Addressing
// frames, with AO set to explicit output for the time of it and put back
// after. Standard output gets the nodes only the tables showed, the links
// and the routes; the map (network_map.h) is drawn from the same.
#pragma once

#include "node_record.h"

#include <cstddef>

// Runs on the open adapter, its line set up, after ND answered with these
// nodes; map_path null for no map. False, after a line on standard error,
// when the radio or the adapter failed or the map could not be written.
bool run_deep_discovery(const NodeRecord* listed, std::size_t count, const char* map_path);
