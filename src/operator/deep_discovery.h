// Deep discovery: after ND, the neighbour and routing tables of the radio
// itself and of every router, read over ZDO through Explicit Addressing
// frames, with AO set to explicit output for the time of it and put back
// after (a stop signal included). Standard output gets the nodes only the tables showed, the links
// and the routes; the map (network_map.h) is drawn from the same.
#pragma once

#include "node_record.h"
#include "zdo_tables.h"

#include <cstddef>
#include <cstdint>

// Asks the radio its own addresses, name and AO while ND runs (through
// radio_requests.h), for a new run. False after a line on standard error
// when the adapter failed.
bool ask_radio_itself();
// Every frame ND's wait hands over, with the nodes ND listed so far: once
// the radio's own values are in, AO is set to explicit output and the
// tables of the routers listed so far are asked, without waiting for ND's
// end. A stop signal from the setting of AO on puts it back. False when the
// adapter failed: end_during_nd then puts AO back, or says how to.
bool take_during_nd(const std::uint8_t* frame, std::uint8_t answers, const NodeRecord* listed,
                    std::size_t count);
// The time by which check_during_nd must run (a question is late), at the
// latest until; false from it when the adapter failed.
std::uint32_t due_during_nd(std::uint32_t until);
bool check_during_nd();
void end_during_nd();

// The table phase's budget for a network in which ND listed this many
// nodes; it ends there with what was read, and says so.
std::uint32_t deep_discovery_budget_ms(std::size_t listed);

// On every way out AO is as it was found: put back, or, where the adapter
// failed, a line on standard error says how to put it back.
// Runs on the open adapter, its line set up, after ND's window, with the
// nodes ND listed; map_path null for no map. False, after a line on standard error,
// when the radio or the adapter failed or the map could not be written.
// print_tables false: none of the tables on standard output (--json).
// ND's answers may come after its window, held up on the line behind the
// tables' answers: ND's request stays in flight, take gets each of them (it
// adds to listed and *count), and complete is called once no more can come,
// before anything else is printed.
struct NdTail {
    std::uint8_t id;
    const std::size_t* count;
    void (*take)(const std::uint8_t* frame, std::uint8_t answers);
    void (*complete)();
};
bool run_deep_discovery(const NodeRecord* listed, const NdTail& tail, const char* map_path,
                        bool print_tables = true);

// What the last run found, for --json (which prints none of the tables):
// every node (the radio attached, itself not listed by ND, first), one link per pair that heard
// each other (from the parent where one is), every router's routes. Nodes are referred to by index;
// a 64-bit address of 0 or all ones is not known.
struct DeepNode {
    std::uint64_t address64;
    std::uint16_t address16;
    const std::uint8_t* ni;
    std::size_t ni_length;
    std::uint8_t device_type;
    bool listed;            // ND answered for it
    std::uint16_t parent16; // as the tables show, FFFE where they show none
};
struct DeepLink {
    std::size_t from, to;
    const char* relationship; // of `to` to `from`
    int lqi, back;            // lqi_unknown (network_map.h) where not reported
};
struct DeepRoute {
    std::size_t router;
    RouteEntry entry;
};
struct DeepFound {
    const DeepNode* nodes;
    std::size_t node_count;
    const DeepLink* links;
    std::size_t link_count;
    const DeepRoute* routes;
    std::size_t route_count;
};
DeepFound deep_discovery_found();
