// Deep discovery: after ND, the neighbour and routing tables of the radio
// itself and of every router, read over ZDO through Explicit Addressing
// frames, with AO set to explicit output for the time of it and put back
// after (a stop signal included). Standard output gets the nodes only the tables showed, the links
// and the routes; the map (network_map.h) is drawn from the same.
#pragma once

#include "node_record.h"

#include <cstddef>
#include <cstdint>

// Asks the radio its own addresses, name and AO while ND runs (through
// radio_requests.h); take_radio_itself takes their answers among the frames
// ND's wait hands over. False after a line on standard error when the
// adapter failed.
bool ask_radio_itself();
void take_radio_itself(const std::uint8_t* frame, std::uint8_t answers);

// The table phase's budget for a network in which ND listed this many
// nodes; it ends there with what was read, and says so.
std::uint32_t deep_discovery_budget_ms(std::size_t listed);

// On every way out AO is as it was found: put back, or, where the adapter
// failed, a line on standard error says how to put it back.
// Runs on the open adapter, its line set up, after ND answered with these
// nodes; map_path null for no map. False, after a line on standard error,
// when the radio or the adapter failed or the map could not be written.
bool run_deep_discovery(const NodeRecord* listed, std::size_t count, const char* map_path);
