// AT commands on any node: queries, sets, queued sets, and actions.
#include "world.h"

#include "at_commands.h"
#include "radio.h"
#include "timing.h"

#include <map>

namespace xbee_sim {

void World::run_at(std::size_t n, const Request& r) {
    if (r.apply && r.command != "FR") { // a reset drops what was not written
        apply_pending(n, r);
    }
    const AtCommand* c = find_at_command(r.command);
    // The older ZB hardware has no HS.
    if (c == nullptr || !at_command_on(*c, nodes_[n].id->role) ||
        (r.command == "HS" && nodes_[n].id->hs == 0)) {
        r.reply(r.answer, status_invalid_command, {});
        return;
    }
    if (r.parameter.empty() && c->kind != AtKind::exec) {
        r.reply(r.answer, status_ok, query(n, r.command));
        return;
    }
    switch (c->kind) {
    case AtKind::read_only:
        r.reply(r.answer, status_invalid_parameter, {});
        return;
    case AtKind::write_only:
        r.reply(r.answer, r.parameter.size() <= c->width ? status_ok : status_invalid_parameter,
                {});
        return;
    case AtKind::number:
    case AtKind::text:
        r.reply(r.answer, set_value(n, r), {});
        return;
    case AtKind::exec:
        run_action(n, r);
        return;
    }
}

namespace {

// What a node reports for a read-only command, from its identity and state.
struct NodeView {
    const NodeIdentity& id;
    const std::map<std::string, std::uint64_t>& reg;
    bool joined;
    std::uint8_t ai;
    std::uint64_t op;
    std::uint16_t pan16;
    std::uint8_t channel;
    std::uint64_t children; // end devices in its child table
    std::uint8_t rssi;
};

struct Live {
    const char* name;
    std::uint64_t (*value)(const NodeView&);
};

// Output power at PL4 of a non-PRO module, dBm.
constexpr std::uint64_t peak_power = 3;

constexpr std::array<Live, 18> live = {{
    {"SH", [](const NodeView& v) -> std::uint64_t { return v.id.sh; }},
    {"SL", [](const NodeView& v) -> std::uint64_t { return v.id.sl; }},
    {"MY", [](const NodeView& v) -> std::uint64_t { return v.joined ? v.id.my : unknown16; }},
    {"MP", [](const NodeView& v) -> std::uint64_t { return v.id.parent; }},
    {"NC",
     [](const NodeView& v) -> std::uint64_t {
         return (v.id.role == Role::coordinator ? coordinator_end_devices : router_end_devices) -
                v.children;
     }},
    {"N?", [](const NodeView& v) -> std::uint64_t { return v.reg.at("NT") * 100; }},
    {"OP", [](const NodeView& v) -> std::uint64_t { return v.joined ? v.op : 0; }},
    {"OI", [](const NodeView& v) -> std::uint64_t { return v.joined ? v.pan16 : 0xFFFF; }},
    {"CH", [](const NodeView& v) -> std::uint64_t { return v.joined ? v.channel : 0; }},
    {"AI", [](const NodeView& v) -> std::uint64_t { return v.ai; }},
    {"VR", [](const NodeView& v) -> std::uint64_t { return v.id.vr; }},
    {"HV", [](const NodeView& v) -> std::uint64_t { return v.id.hv; }},
    {"HS", [](const NodeView& v) -> std::uint64_t { return v.id.hs; }},
    {"%V", [](const NodeView& v) -> std::uint64_t { return v.id.supply; }},
    {"TP",
     [](const NodeView& v) -> std::uint64_t { return static_cast<std::uint16_t>(v.id.celsius); }},
    {"DB", [](const NodeView& v) -> std::uint64_t { return v.rssi; }},
    {"NP", [](const NodeView&) -> std::uint64_t { return max_payload; }},
    {"PP", [](const NodeView&) -> std::uint64_t { return peak_power; }},
}};

} // namespace

Bytes World::query(std::size_t n, const std::string& command) const {
    const Node& node = nodes_[n];
    const AtCommand& c = *find_at_command(command);
    Bytes out;
    if (c.kind == AtKind::text) {
        return Bytes(node.ni.begin(), node.ni.end());
    }
    if (c.kind == AtKind::write_only) {
        return out; // keys are never revealed
    }
    if (c.kind == AtKind::read_only) {
        // The coordinator is on its network even while it forms a new one.
        std::uint64_t children = 0;
        for (const Node& other : nodes_) {
            children += other.id->role == Role::end_device && other.id->parent == node.id->my &&
                        other.joined;
        }
        const NodeView view{*node.id, node.reg, node.joined && node.ai == 0,
                            node.ai,  op_,      pan16_,
                            channel_, children, node.rssi};
        for (const Live& l : live) {
            if (command == l.name) {
                put_be(out, l.value(view), c.width);
            }
        }
        return out;
    }
    put_be(out, node.reg.at(command), c.width);
    return out;
}

std::uint8_t World::set_value(std::size_t n, const Request& r) {
    const AtCommand& c = *find_at_command(r.command);
    if (c.kind == AtKind::text) {
        if (r.parameter.size() > c.width) {
            return status_invalid_parameter;
        }
        for (std::uint8_t ch : r.parameter) {
            if (ch < 0x20 || ch > 0x7E) {
                return status_invalid_parameter;
            }
        }
    } else {
        // Leading zero bytes are padding: a value may come in any width.
        std::size_t first = 0;
        while (first < r.parameter.size() && r.parameter[first] == 0) {
            ++first;
        }
        if (r.parameter.size() - first > c.width ||
            !at_value_ok(c, get_be(r.parameter, first, r.parameter.size() - first),
                         nodes_[n].id->role)) {
            return status_invalid_parameter;
        }
    }
    if (r.apply) {
        store(n, r.command, r.parameter, r);
    } else {
        nodes_[n].pending[r.command] = r.parameter;
    }
    return status_ok;
}

void World::store(std::size_t n, const std::string& command, const Bytes& value, const Request& r) {
    Node& node = nodes_[n];
    if (find_at_command(command)->kind == AtKind::text) {
        node.ni.assign(value.begin(), value.end());
        return;
    }
    const std::uint64_t before = node.reg[command];
    node.reg[command] = get_be(value, 0, value.size());
    if ((network_setting(command) && node.reg[command] != before) ||
        (command == "SC" && channel_lost(n))) {
        leave(n, r.answer, false);
    }
    changed(n, command, r);
}

void World::apply_pending(std::size_t n, const Request& r) {
    std::map<std::string, Bytes> pending;
    pending.swap(nodes_[n].pending);
    for (const auto& [command, value] : pending) {
        store(n, command, value, r);
    }
}

void World::changed(std::size_t n, const std::string& command, const Request& r) {
    if (command == "IR") {
        start_sampling(n, r.now);
    }
    if (command == "NJ") {
        open_join_window(n, nodes_[n].reg.at("NJ"), r.now);
    }
    if (command == "SM" || command == "SP" || command == "ST" || command == "SO") {
        start_sleep(n, r.answer);
    }
    if (n == coordinator_index &&
        (command == "BD" || command == "NB" || command == "SB" || command == "AP")) {
        // The answer still leaves with the old settings.
        schedule_(r.answer + 1, [this] { port_change_(port()); });
    }
}

} // namespace xbee_sim
