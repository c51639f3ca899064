// Forming and joining the network: the PAN and channel the coordinator
// forms on, a node leaving (NR, a new ID) and joining again, the join window
// (NJ, Mgmt_Permit_Joining_req), and AI at each step.
#include "world.h"

#include "radio.h"
#include "timing.h"

namespace xbee_sim {

namespace {
// ID 0 lets the coordinator pick a PAN; each new network gets another one.
std::uint64_t picked_pan(std::uint64_t formation) {
    return formation == 0 ? random_pan : random_pan ^ (formation * 0x9E3779B97F4A7C15u);
}

// Each network formed gets a 16-bit PAN of its own (never 0xFFFF, "none").
std::uint16_t picked_pan16(std::uint64_t formation) {
    const auto pan = static_cast<std::uint16_t>(operating_pan16 ^ (formation * 0x9E37u));
    return pan == 0xFFFF ? operating_pan16 : pan;
}

// SC bit 0 is channel 0x0B.
constexpr std::uint8_t first_channel = 0x0B;
bool channel_allowed(std::uint64_t sc, std::uint8_t channel) {
    return (sc >> (channel - first_channel) & 1) != 0;
}

// The energy scan finds the simulated air quietest on 0x14; where SC leaves
// that out, the lowest channel SC allows.
std::uint8_t picked_channel(std::uint64_t sc) {
    if (channel_allowed(sc, operating_channel)) {
        return operating_channel;
    }
    std::uint8_t channel = first_channel;
    while (!channel_allowed(sc, channel)) {
        ++channel;
    }
    return channel;
}

constexpr std::uint64_t join_always = 0xFF; // NJ and permit duration: no time limit
constexpr std::uint64_t forever = ~std::uint64_t{0};
} // namespace

void World::form_network(bool anew) {
    Node& coordinator = nodes_[coordinator_index];
    const std::uint64_t id = coordinator.reg["ID"];
    const std::uint64_t before = op_;
    if (id != 0) {
        op_ = id;
    } else if (anew || formed_id_ != 0 || op_ == 0) {
        op_ = picked_pan(formations_++);
    }
    formed_id_ = id;
    const std::uint8_t channel = picked_channel(coordinator.reg["SC"]);
    if (anew || op_ != before || channel != channel_) {
        pan16_ = picked_pan16(pan16_formations_++);
    }
    channel_ = channel;
    coordinator.member_of = op_;
}

bool World::network_setting(const std::string& command) const {
    return command == "ID" || command == "ZS" || command == "EE";
}

// A coordinator whose SC no longer has its channel forms anew; a node whose
// SC leaves out the channel cannot stay.
bool World::channel_lost(std::size_t n) const {
    return !channel_allowed(nodes_[n].reg.at("SC"), channel_);
}

void World::open_join_window(std::size_t n, std::uint64_t seconds, std::uint64_t t_us) {
    nodes_[n].join_window = seconds == join_always ? forever : t_us + us(seconds * 1000);
    if (n != coordinator_index || seconds == 0) {
        return;
    }
    // Nodes that found joining closed try again.
    const std::uint64_t at = t_us + us(timing::permitted_join);
    for (std::size_t other = 0; other < nodes_.size(); ++other) {
        if (nodes_[other].ai == ai_join_not_permitted) {
            const std::uint64_t generation = nodes_[other].joining;
            schedule_(at, [this, other, generation, at] {
                if (generation == nodes_[other].joining &&
                    nodes_[other].ai == ai_join_not_permitted) {
                    join(other, at);
                }
            });
        }
    }
}

bool World::joining_allowed(std::size_t n, std::uint64_t t_us) const {
    return t_us < nodes_[n].join_window;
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
    // The old network is gone from the answer on: AI, OI and CH say so at
    // once, though the radio's disassociation comes a little later. Changes
    // that come while it is already forming make it no new leave.
    if (nodes_[coordinator_index].ai == 0) {
        disassociation_owed_ = true;
    }
    nodes_[coordinator_index].ai = ai_scanning;
    schedule_(left, [this, generations, left] {
        if (generations[coordinator_index] != nodes_[coordinator_index].joining) {
            return;
        }
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (generations[i] == nodes_[i].joining) {
                nodes_[i].joined = i == coordinator_index;
                nodes_[i].ai = ai_scanning;
            }
        }
        if (disassociation_owed_) {
            disassociation_owed_ = false;
            emit_(left, {0x8A, modem_disassociated});
        }
    });
    const std::uint64_t formed = t_us + us(timing::reform);
    schedule_(formed, [this, generations, formed] {
        if (generations[coordinator_index] != nodes_[coordinator_index].joining) {
            return;
        }
        form_network(true);
        nodes_[coordinator_index].ai = 0;
        open_join_window(coordinator_index, nodes_[coordinator_index].reg.at("NJ"), formed);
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

// After a power-up, a reset or a leave: a node whose ID is another PAN, or
// whose SC leaves out its channel, stays out; one new to the PAN needs the
// coordinator's join window open.
void World::join(std::size_t n, std::uint64_t t_us) {
    Node& node = nodes_[n];
    const std::uint64_t id = node.reg["ID"];
    node.forgotten = false;
    node.joined = false;
    if (nodes_[coordinator_index].ai != 0 || (id != 0 && id != op_) || channel_lost(n)) {
        node.ai = ai_no_valid_pan;
        return;
    }
    if (node.member_of != op_ && !joining_allowed(coordinator_index, t_us)) {
        node.ai = ai_join_not_permitted;
        return;
    }
    node.joined = true;
    node.known = false;
    node.ai = 0;
    node.member_of = op_;
    open_join_window(n, node.reg.at("NJ"), t_us);
    announce(n, t_us);
}

} // namespace xbee_sim
