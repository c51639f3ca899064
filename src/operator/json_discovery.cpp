/*
 * Writes the outcome of a discovery as one JSON object on a single line. Nodes that answered come
 * first, then those known from the deep tables alone, then links and routes, which appear only
 * when deep tables were passed in. The writing helpers keep no state of their own: each appends to
 * the Json writer it is given, so the order of calls is the order of the output. Addresses,
 * parents and link qualities that stand for unknown become null under their usual key, so a reader
 * finds the key either way.
 */
#include "json_discovery.h"

#include "json_frames.h"
#include "json_out.h"
#include "network_map.h"
#include "operator.h"

#include <cstring>

namespace {

constexpr std::uint64_t unknown64 = 0xFFFFFFFFFFFFFFFFu;
constexpr std::uint16_t no_parent = 0xFFFE;

// Most significant byte first: each step moves the value up 8 bits, so after bytes 01 02 it is
// 0x0102. Exactly 8 bytes are read.
unsigned long long address64_of(const std::uint8_t* bytes) {
    unsigned long long value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

void address64(Json& j, const char* key, std::uint64_t value) {
    if (value == 0 || value == unknown64) {
        json_null(j, key);
    } else {
        json_hex_number(j, key, value, 16);
    }
}

void parent(Json& j, std::uint16_t value) {
    if (value == no_parent) {
        json_null(j, "parent16");
    } else {
        json_hex_number(j, "parent16", value, 4);
    }
}

void lqi(Json& j, const char* key, int value) {
    if (value == lqi_unknown) {
        json_null(j, key);
    } else {
        json_number(j, key, value);
    }
}

// The deep tables' node for an ND record, or null.
const DeepNode* deep_node(const DeepFound* deep, const NodeRecord& r) {
    // The null test is part of the loop condition, so without deep tables the loop never runs and
    // the answer is null. The first node with an equal address wins.
    for (std::size_t i = 0; deep != nullptr && i < deep->node_count; ++i) {
        if (deep->nodes[i].address64 == address64_of(r.address64)) {
            return &deep->nodes[i];
        }
    }
    return nullptr;
}

void listed_node(Json& j, const NodeRecord& r, const DeepFound* deep) {
    json_open_object(j);
    address64(j, "address64", address64_of(r.address64));
    json_hex(j, "address16", r.address16, 2);
    json_string(j, "ni", reinterpret_cast<const char*>(r.ni), r.ni_length);
    json_string(j, "role", json_role(r.device_type));
    // High byte first: FF FE gives 0xFFFE, which equals no_parent and lets the deep tables fill
    // in.
    auto parent16 = static_cast<std::uint16_t>(r.parent[0] << 8 | r.parent[1]);
    // A router's ND answer names no parent; its tables may.
    if (const DeepNode* n = deep_node(deep, r); parent16 == no_parent && n != nullptr) {
        // Only a missing parent is replaced; one that the answer gave is kept. With no match in
        // the tables the value stays 0xFFFE and is printed as null.
        parent16 = n->parent16;
    }
    parent(j, parent16);
    json_number(j, "profile", r.profile);
    json_number(j, "manufacturer", r.manufacturer);
    // The record holds the figure without its sign: a stored 40 is printed as -40. Without a
    // reading the key is left out, not set to null.
    if (r.has_rssi) {
        json_number(j, "rssi", -static_cast<int>(r.rssi));
    }
    json_bool(j, "listed", true);
    json_close_object(j);
}

void unlisted_node(Json& j, const DeepNode& n, bool local) {
    json_open_object(j);
    address64(j, "address64", n.address64);
    json_hex_number(j, "address16", n.address16, 4);
    json_string(j, "ni", reinterpret_cast<const char*>(n.ni), n.ni_length);
    json_string(j, "role", json_role(n.device_type));
    parent(j, n.parent16);
    json_bool(j, "listed", false);
    if (local) {
        json_bool(j, "local", true);
    }
    json_close_object(j);
}

void links(Json& j, const DeepFound& deep) {
    json_open_array(j, "links");
    for (std::size_t i = 0; i < deep.link_count; ++i) {
        const DeepLink& l = deep.links[i];
        // from and to are indexes into deep.nodes, so whoever fills the links must keep them below
        // node_count. The same holds for router in the routes.
        const DeepNode& from = deep.nodes[l.from];
        const DeepNode& to = deep.nodes[l.to];
        json_open_object(j);
        json_hex_number(j, "from16", from.address16, 4);
        address64(j, "from64", from.address64);
        json_hex_number(j, "to16", to.address16, 4);
        address64(j, "to64", to.address64);
        json_string(j, "relationship", l.relationship);
        lqi(j, "lqi", l.lqi);
        lqi(j, "back", l.back);
        json_close_object(j);
    }
    json_close_array(j);
}

void routes(Json& j, const DeepFound& deep) {
    json_open_array(j, "routes");
    for (std::size_t i = 0; i < deep.route_count; ++i) {
        const DeepRoute& r = deep.routes[i];
        json_open_object(j);
        json_hex_number(j, "router16", deep.nodes[r.router].address16, 4);
        json_hex_number(j, "destination16", r.entry.destination, 4);
        json_hex_number(j, "next_hop16", r.entry.next_hop, 4);
        json_string(j, "status", route_status_text(r.entry.status));
        json_bool(j, "many_to_one", r.entry.many_to_one);
        json_bool(j, "route_record_required", r.entry.route_record_required);
        json_bool(j, "memory_constrained", r.entry.memory_constrained);
        json_close_object(j);
    }
    json_close_array(j);
}

} // namespace

bool json_discovery_requested() {
    return json_output() != nullptr;
}

void json_discovery_write(const NodeRecord* listed, std::size_t count, const DeepFound* deep) {
    Json j{json_output(), 0, {}};
    char time[32];
    json_open_object(j);
    json_string(j, "schema", json_discovery_schema);
    json_string(j, "time", json_time_now(time, sizeof time));
    json_open_array(j, "nodes");
    for (std::size_t i = 0; i < count; ++i) {
        listed_node(j, listed[i], deep);
    }
    // Nodes marked as listed were printed by the loop above. Index 0 is taken as the local radio,
    // and i counts skipped nodes too, so the local mark cannot move to a later node.
    for (std::size_t i = 0; deep != nullptr && i < deep->node_count; ++i) {
        if (!deep->nodes[i].listed) {
            unlisted_node(j, deep->nodes[i], i == 0);
        }
    }
    json_close_array(j);
    // Without deep tables the two keys are absent; tables that showed nothing give empty arrays
    // instead.
    if (deep != nullptr) {
        links(j, *deep);
        routes(j, *deep);
    }
    json_close_object(j);
    json_end_line(j);
}
