// The radios as a whole: power-up with factory settings, the network the
// coordinator forms, looking nodes up by address, and software resets.
#include "world.h"

#include "at_commands.h"
#include "radio.h"
#include "timing.h"

namespace xbee_sim {

// The mesh and the saved settings are held by reference, so both must outlive the World. No nodes
// exist yet: power_up() fills nodes_, and methods that index the coordinator, such as port() and
// start_port(), need it to have run first.
World::World(Emit emit, Schedule schedule, PortChange port_change, SavedSettings& saved,
             Written written, const Mesh& mesh)
    : mesh_(mesh), emit_(std::move(emit)), schedule_(std::move(schedule)),
      port_change_(std::move(port_change)), saved_(saved), written_(std::move(written)) {}

// Resets only the settings in force. saved_ is untouched, so a restart() brings the saved values
// back unless the factory ones are saved first. Sets waiting for AC are dropped, or a later AC
// would apply them over the factory values.
void World::factory_reset(Node& node) {
    const SavedNode factory = factory_settings(*node.id);
    node.reg = factory.registers;
    node.ni = factory.ni;
    node.pending.clear();
}

std::vector<Bytes> World::power_up(std::uint64_t) {
    const std::vector<NodeIdentity>& radios = mesh_.nodes;
    nodes_.assign(radios.size(), Node{});
    // The saved list only ever grows here, so entries beyond this mesh survive. New entries have
    // no registers, which the loop below takes as never saved and fills from the factory.
    if (saved_.size() < radios.size()) {
        saved_.resize(radios.size());
    }
    for (std::size_t i = 0; i < radios.size(); ++i) {
        nodes_[i].id = &radios[i];
        if (saved_[i].registers.empty()) {
            saved_[i] = factory_settings(radios[i]);
        }
        nodes_[i].reg = saved_[i].registers;
        nodes_[i].ni = saved_[i].ni;
    }
    // Forming comes before the loop below, which copies op_ into each remote node as the network
    // it already belongs to.
    form_network(false);
    open_join_window(coordinator_index, nodes_[coordinator_index].reg.at("NJ"), 0);
    for (std::size_t i = 0; i < radios.size(); ++i) {
        if (i != coordinator_index) {
            nodes_[i].member_of = op_; // its network from before it was switched off
            join(i, 0);
        }
    }
    up_ = true;
    port_change_(port());
    for (std::size_t i = 0; i < radios.size(); ++i) {
        // A saved IR samples from the power-up on, as after FR.
        start_sampling(i, 0);
        start_sleep(i, 0);
    }
    return {{0x8A, modem_hardware_reset}, {0x8A, modem_coordinator_started}};
}

// A negative code leaves that setting alone: (3, -1) changes BD only. The code goes into the saved
// registers too, so that restart(), which reloads them, keeps it.
void World::start_port(int bd, int ap) {
    const std::pair<const char*, int> settings[] = {{"BD", bd}, {"AP", ap}};
    for (const auto& [command, value] : settings) {
        if (value >= 0) {
            nodes_[coordinator_index].reg[command] = static_cast<std::uint64_t>(value);
            saved_[coordinator_index].registers[command] = static_cast<std::uint64_t>(value);
        }
    }
    port_change_(port());
}

// BD, NB and SB are used directly as table indexes, so their registers must hold codes within
// those tables.
World::Port World::port() const {
    const auto& reg = nodes_[coordinator_index].reg;
    Port port;
    port.line.baud = baud_rates[reg.at("BD")];
    port.line.parity = parity_codes[reg.at("NB")];
    port.line.stop_bits = stop_codes[reg.at("SB")];
    port.escaped = reg.at("AP") == 2;
    return port;
}

// A node that is not joined is passed over, so -1 means either an unknown address or a node off
// the network.
int World::find64(std::uint64_t address) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (address64(*nodes_[i].id) == address && nodes_[i].joined) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int World::find16(std::uint16_t address) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].id->my == address && nodes_[i].joined) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void World::restart(std::size_t n, const Request& r) {
    const std::uint64_t reset_at = r.now + us(timing::restart);
    // Captures the index and looks the node up when it runs, so it loads whatever is saved at that
    // moment. Settings never saved are lost here.
    auto reboot = [this, n] {
        Node& node = nodes_[n];
        node.reg = saved_[n].registers;
        node.ni = saved_[n].ni;
        node.pending.clear();
    };
    if (n != coordinator_index) {
        schedule_(reset_at, [this, n, reboot, reset_at] {
            reboot();
            join(n, reset_at);
            start_sampling(n, reset_at);
            start_sleep(n, reset_at);
        });
        return;
    }
    // Stays false until the network is formed again at started_at, beyond the reset itself.
    up_ = false;
    disassociation_owed_ = false;
    for (Node& node : nodes_) {
        ++node.joining; // steps of a leave in progress are void
    }
    schedule_(reset_at, [this, reboot, reset_at] {
        reboot();
        port_change_(port());
        emit_(reset_at, {0x8A, modem_watchdog_reset});
    });
    const std::uint64_t started_at = r.now + us(timing::restart_start);
    schedule_(started_at, [this, started_at] {
        // Kept to tell whether forming gave a different PAN; if it did not, the other nodes stay
        // where they are.
        const std::uint64_t before = op_;
        form_network(false);
        open_join_window(coordinator_index, nodes_[coordinator_index].reg.at("NJ"), started_at);
        up_ = true;
        emit_(started_at, {0x8A, modem_coordinator_started});
        if (op_ != before) {
            // Saved settings with another PAN: the others find the new network.
            for (std::size_t other = 0; other < nodes_.size(); ++other) {
                if (other != coordinator_index) {
                    leave(other, started_at, false);
                }
            }
        }
    });
}

} // namespace xbee_sim
