// AT actions (exec commands): one row per command, one function per action.
#include "world.h"

#include "at_commands.h"
#include "radio.h"
#include "timing.h"

#include <algorithm>
#include <array>

namespace xbee_sim {

void World::run_action(std::size_t n, const Request& r) {
    struct Action {
        char name[3];
        void (World::*run)(std::size_t, const Request&);
    };
    static constexpr std::array<Action, 12> actions = {{
        {"ND", &World::node_discovery},
        {"FR", &World::action_restart},
        {"CB", &World::action_button},
        {"WR", &World::action_write},
        {"AC", &World::action_acknowledge},
        {"CN", &World::action_acknowledge},
        {"NR", &World::action_network_reset},
        {"RE", &World::action_factory_reset},
        {"DN", &World::destination_node},
        {"SI", &World::action_sleep_now},
        {"IS", &World::action_sample},
        {"ED", &World::action_energy_scan},
    }};
    const auto action = std::find_if(actions.begin(), actions.end(),
                                     [&r](const Action& a) { return r.command == a.name; });
    if (action != actions.end()) {
        (this->*action->run)(n, r);
    }
}

// AC has applied what waited (run_at does that first) and CN has no command
// mode to leave in API mode: both only answer.
void World::action_acknowledge(std::size_t, const Request& r) {
    r.reply(r.answer, status_ok, {});
}

void World::action_restart(std::size_t n, const Request& r) {
    r.reply(r.answer, status_ok, {});
    restart(n, r);
}

void World::action_button(std::size_t n, const Request& r) {
    const Node& node = nodes_[n];
    const std::uint64_t presses = get_be(r.parameter, 0, r.parameter.size());
    if (r.parameter.empty() || r.parameter.size() > 1 ||
        (presses != 1 && presses != 2 && presses != 4)) {
        r.reply(r.answer, status_invalid_parameter, {});
        return;
    }
    r.reply(r.answer, status_ok, {});
    // The node broadcasts its identity; the coordinator hands it to the host
    // unless it is the one that announced itself, or AO asks for explicit frames.
    if (presses == 1 && n != coordinator_index && nodes_[coordinator_index].reg.at("AO") == 0) {
        Bytes body = {rx_broadcast};
        put_be(body, node.id->my, 2);
        put_be(body, address64(*node.id), 8);
        const Bytes record = discovery_record(n);
        body.insert(body.end(), record.begin() + 10, record.end() - 5); // NI, 0, parent, type
        body.push_back(0x01);                                           // source event: button
        put_be(body, digi_profile, 2);
        put_be(body, digi_manufacturer, 2);
        const std::uint64_t at = r.now + us(timing::identify);
        schedule_(at, [this, n, body, at] { to_host_from(n, 0x95, body, at); });
    }
}

// Queued values are written too; FR then starts with them.
void World::action_write(std::size_t n, const Request& r) {
    const Node& node = nodes_[n];
    SavedNode& saved = saved_[n];
    const SavedNode before = saved;
    saved.registers = node.reg;
    saved.ni = node.ni;
    for (const auto& [command, value] : node.pending) {
        if (find_at_command(command)->kind == AtKind::text) {
            saved.ni.assign(value.begin(), value.end());
        } else {
            saved.registers[command] = get_be(value, 0, value.size());
        }
    }
    if (!written_()) {
        saved = before; // what the next power-up finds is what was kept
        r.reply(r.answer, status_error, {});
        return;
    }
    r.reply(r.answer, status_ok, {});
}

// 0: this node leaves and joins again; 1: the whole network does.
void World::action_network_reset(std::size_t n, const Request& r) {
    const std::uint64_t scope = get_be(r.parameter, 0, r.parameter.size());
    if (r.parameter.size() > 1 || scope > 1) {
        r.reply(r.answer, status_invalid_parameter, {});
        return;
    }
    r.reply(r.answer, status_ok, {});
    leave(n, r.answer, scope == 1);
}

void World::action_factory_reset(std::size_t n, const Request& r) {
    factory_reset(nodes_[n]);
    changed(n, "IR", r);
    changed(n, "SM", r);
    for (const char* port_setting : {"BD", "NB", "SB", "AP"}) {
        changed(n, port_setting, r);
    }
    r.reply(r.answer, status_ok, {});
}

void World::action_sleep_now(std::size_t n, const Request& r) {
    r.reply(r.answer, status_ok, {});
    Node& node = nodes_[n];
    if (cyclic_sleeper(n) && !node.asleep) {
        fall_asleep(n, ++node.sleeping, r.answer);
    }
}

void World::action_sample(std::size_t n, const Request& r) {
    Bytes payload;
    if (sample_payload(n, payload)) {
        r.reply(r.answer, status_ok, payload);
    } else {
        r.reply(r.answer, status_error, {});
    }
}

// User guide, ED: the highest energy heard on each channel SC allows, one
// byte each in -dBm, lowest channel first. The parameter (scan time) is
// taken; the answer does not wait for it.
void World::action_energy_scan(std::size_t n, const Request& r) {
    const std::uint64_t sc = nodes_[n].reg.at("SC");
    Bytes energies;
    for (std::size_t i = 0; i < channel_energy.size(); ++i) {
        if ((sc >> i & 1) != 0) {
            energies.push_back(channel_energy[i]);
        }
    }
    r.reply(r.answer, status_ok, energies);
}

} // namespace xbee_sim
