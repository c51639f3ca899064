// Forming and joining the network: the PAN the coordinator forms, a node
// leaving (NR, a new ID) and joining again, and AI at each step.
#include "world.h"

#include "radio.h"
#include "timing.h"

namespace xbee_sim {

namespace {
// ID 0 lets the coordinator pick a PAN; each new network gets another one.
std::uint64_t picked_pan(std::uint64_t formation) {
    return formation == 0 ? random_pan : random_pan ^ (formation * 0x9E3779B97F4A7C15u);
}
} // namespace

void World::form_network(bool anew) {
    const std::uint64_t id = nodes_[coordinator_index].reg["ID"];
    if (id != 0) {
        op_ = id;
    } else if (anew || formed_id_ != 0 || op_ == 0) {
        op_ = picked_pan(formations_++);
    }
    formed_id_ = id;
}

bool World::network_setting(const std::string& command) const {
    return command == "ID" || command == "ZS" || command == "EE";
}

void World::leave(std::size_t n, std::uint64_t t_us, bool whole_network) {
    const std::uint64_t left = t_us + us(timing::leave);
    if (n != coordinator_index && !whole_network) {
        const std::uint64_t generation = ++nodes_[n].joining;
        schedule_(left, [this, n, generation] {
            if (generation == nodes_[n].joining) {
                nodes_[n].joined = false;
                nodes_[n].ai = ai_scanning;
            }
        });
        const std::uint64_t rejoined = t_us + us(timing::rejoin);
        schedule_(rejoined, [this, n, generation, rejoined] {
            if (generation == nodes_[n].joining) {
                join(n, rejoined);
            }
        });
        return;
    }
    std::vector<std::uint64_t> generations;
    for (Node& node : nodes_) {
        generations.push_back(++node.joining);
    }
    schedule_(left, [this, generations, left] {
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (generations[i] == nodes_[i].joining) {
                nodes_[i].joined = i == coordinator_index;
                nodes_[i].ai = ai_scanning;
            }
        }
        emit_(left, {0x8A, modem_disassociated});
    });
    const std::uint64_t formed = t_us + us(timing::reform);
    schedule_(formed, [this, generations, formed] {
        if (generations[coordinator_index] != nodes_[coordinator_index].joining) {
            return;
        }
        form_network(true);
        nodes_[coordinator_index].ai = 0;
        emit_(formed, {0x8A, modem_coordinator_started});
    });
    const std::uint64_t rejoined = t_us + us(timing::rejoin);
    schedule_(rejoined, [this, generations, rejoined] {
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (i != coordinator_index && generations[i] == nodes_[i].joining) {
                join(i, rejoined);
            }
        }
    });
}

// After a power-up, a reset or a leave: a node whose ID is another PAN stays out.
void World::join(std::size_t n, std::uint64_t) {
    Node& node = nodes_[n];
    const std::uint64_t id = node.reg["ID"];
    node.forgotten = false;
    if (nodes_[coordinator_index].ai != 0 || (id != 0 && id != op_)) {
        node.joined = false;
        node.ai = ai_no_valid_pan;
        return;
    }
    node.joined = true;
    node.known = false;
    node.ai = 0;
}

} // namespace xbee_sim
