// The network drawn as a graph: Graphviz DOT, and the picture `dot` renders
// from it. Node shape by role, NI and 16-bit address in it; parent-child
// links solid, other neighbour links dashed (or left out), each coloured
// from weak (red) to strong (green) and labelled with its LQI, but for the
// dashed ones of a large network, whose labels would cover the middle; a
// legend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct MapNode {
    std::uint16_t address16;
    const char* ni; // may hold any byte; shown escaped
    std::size_t ni_length;
    std::uint8_t device_type; // 0 coordinator, 1 router, 2 end device, other unknown
};

inline constexpr int lqi_unknown = -1;

struct MapLink {
    std::size_t from, to; // indexes into the nodes; from is the parent of a child link
    bool parent_child;
    int lqi, back; // as from hears to and to hears from; lqi_unknown where not reported
};

// --map-links: every neighbour link, or parent and child links alone.
enum class MapLinks { all, tree };
// The links the maps from now on draw; all until chosen.
void choose_map_links(MapLinks which);
// The choice a --map-links value names, false for another value.
bool map_links_of(const char* text, MapLinks& which);

// What a map file's name asks for, by its ending; none for another ending.
enum class MapFormat { none, dot, svg, png };
MapFormat map_format(const char* path);

// The DOT text of the network.
void write_dot(std::string& out, const MapNode* nodes, std::size_t node_count, const MapLink* links,
               std::size_t link_count);

// Writes the map at path through a temporary file and a rename: DOT as it
// is, SVG and PNG rendered by `dot`. Without `dot` the DOT is written beside
// (the name with .dot instead) and a note says so. False, after a line on
// standard error, when nothing could be written or dot failed.
bool write_map(const char* path, const MapNode* nodes, std::size_t node_count, const MapLink* links,
               std::size_t link_count);
