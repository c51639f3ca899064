// Node discovery (ND) and the records it answers with.
#include "world.h"

#include "radio.h"
#include "timing.h"

namespace xbee_sim {

Bytes World::discovery_record(std::size_t n) const {
    const Node& node = nodes_[n];
    Bytes out;
    put_be(out, node.id->my, 2);
    put_be(out, address64(*node.id), 8);
    append(out, Bytes(node.ni.begin(), node.ni.end()));
    out.push_back(0);
    put_be(out, node.id->parent, 2);
    out.push_back(static_cast<std::uint8_t>(node.id->role));
    out.push_back(0); // status, reserved
    put_be(out, digi_profile, 2);
    put_be(out, digi_manufacturer, 2);
    return out;
}

void World::node_discovery(std::size_t asking, const Request& r) {
    const std::string wanted(r.parameter.begin(), r.parameter.end());
    const std::uint64_t window = us(nodes_[asking].reg["NT"] * 100);
    std::uint64_t k = 0;
    // NO 0x02: the asking node lists itself as well.
    const bool itself = (nodes_[asking].reg["NO"] & 0x02) != 0;
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
        // Digi's node discovery: only XBees answer it.
        if ((n == asking && !itself) || !nodes_[n].joined || nodes_[n].id->kind != Kind::xbee ||
            (!wanted.empty() && nodes_[n].ni != wanted)) {
            continue;
        }
        const std::uint64_t delay = us(timing::nd_first + k * mesh_.nd_spacing_ms);
        if (delay >= window) {
            break;
        }
        if (asking == coordinator_index) {
            nodes_[n].known = true;
        }
        Bytes record = discovery_record(n);
        if ((nodes_[n].reg.at("NO") & 0x01) != 0) { // NO 0x01: the answer carries DD
            put_be(record, nodes_[n].reg.at("DD"), 4);
        }
        r.reply(r.now + delay, status_ok, record);
        ++k;
    }
    if (!wanted.empty() && k == 0) {
        r.reply(r.now + window, status_error, {});
    }
}

// DN in an API frame answers the named node's 16-bit and 64-bit addresses,
// or ERROR once NT has passed without it (or without a name).
void World::destination_node(std::size_t asking, const Request& r) {
    const std::string wanted(r.parameter.begin(), r.parameter.end());
    for (std::size_t n = 0; n < nodes_.size() && !wanted.empty(); ++n) {
        if (n != asking && nodes_[n].joined && nodes_[n].id->kind == Kind::xbee &&
            nodes_[n].ni == wanted) {
            Bytes addresses;
            put_be(addresses, nodes_[n].id->my, 2);
            put_be(addresses, address64(*nodes_[n].id), 8);
            if (asking == coordinator_index) {
                nodes_[n].known = true;
            }
            r.reply(r.now + us(timing::nd_first), status_ok, addresses);
            return;
        }
    }
    r.reply(r.now + us(nodes_[asking].reg["NT"] * 100), status_error, {});
}

} // namespace xbee_sim
