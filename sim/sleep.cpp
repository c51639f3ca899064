// End devices that sleep (SM 4 or 5, cyclic): awake ST ms after data, then
// asleep SP x 10 ms, then a poll of the parent for what it holds. The parent
// (here the coordinator) keeps data and remote commands for a sleeping child
// 1.2 x its own SP, at least 1.2 s and at most 30 s, then drops them; of
// broadcasts, only the last. A
// child it has not heard from for 3 x SP x SN of its own (at least 5 s) it
// drops from its child table; the child joins again at its next poll.
#include "world.h"

#include "radio.h"
#include "timing.h"

#include <algorithm>

namespace xbee_sim {

namespace {
constexpr std::uint64_t shortest_hold_ms = 1200;
constexpr std::uint64_t longest_hold_ms = 30000;
constexpr std::uint64_t shortest_poll_timeout_ms = 5000;
constexpr std::uint64_t sleep_option_stay_awake = 0x02; // SO: always awake ST after a poll
} // namespace

bool World::cyclic_sleeper(std::size_t n) const {
    const Node& node = nodes_[n];
    if (node.id->role != Role::end_device) {
        return false;
    }
    const std::uint64_t mode = node.reg.at("SM");
    return mode == 4 || mode == 5; // pin sleep (1) never sleeps: nobody drives the pin
}

bool World::receiver_off_when_idle(std::size_t n) const {
    return nodes_[n].id->role == Role::end_device && nodes_[n].reg.at("SM") != 0;
}

void World::reach(std::size_t n, std::uint64_t t_us, std::function<void(std::uint64_t)> deliver,
                  std::function<void(std::uint64_t)> lost, bool broadcast) {
    Node& node = nodes_[n];
    if (!node.asleep) {
        deliver(t_us);
        if (cyclic_sleeper(n) && !node.asleep) { // unless what it got was SI
            // Data keeps it awake ST ms longer.
            const std::uint64_t generation = ++node.sleeping;
            const std::uint64_t at = t_us + us(node.reg.at("ST"));
            schedule_(at, [this, n, generation, at] { fall_asleep(n, generation, at); });
        }
        return;
    }
    const std::uint64_t sp_ms = nodes_[coordinator_index].reg.at("SP") * 10;
    const std::uint64_t hold = us(std::clamp(sp_ms * 12 / 10, shortest_hold_ms, longest_hold_ms));
    // User guide, "Manage End Devices", "Parent operation": the parent holds
    // one broadcast for its sleeping children; a new one replaces it.
    if (broadcast) {
        node.held.erase(std::remove_if(node.held.begin(), node.held.end(),
                                       [](const Node::Held& h) { return h.broadcast; }),
                        node.held.end());
    }
    const std::uint64_t id = ++held_ids_;
    node.held.push_back({id, std::move(deliver), broadcast});
    schedule_(t_us + hold, [this, n, id, lost, t_us, hold] {
        std::vector<Node::Held>& held = nodes_[n].held;
        const auto it = std::find_if(held.begin(), held.end(),
                                     [id](const Node::Held& h) { return h.id == id; });
        if (it != held.end()) {
            held.erase(it);
            lost(t_us + hold);
        }
    });
}

void World::start_sleep(std::size_t n, std::uint64_t t_us) {
    Node& node = nodes_[n];
    const std::uint64_t generation = ++node.sleeping;
    node.asleep = false;
    ++node.heard; // awake, it polls every 100 ms
    if (!cyclic_sleeper(n)) {
        std::vector<Node::Held> held;
        held.swap(node.held);
        for (Node::Held& h : held) {
            h.deliver(t_us);
        }
        return;
    }
    const std::uint64_t at = t_us + us(node.reg.at("ST"));
    schedule_(at, [this, n, generation, at] { fall_asleep(n, generation, at); });
}

void World::fall_asleep(std::size_t n, std::uint64_t generation, std::uint64_t t_us) {
    Node& node = nodes_[n];
    if (generation != node.sleeping) {
        return;
    }
    node.asleep = true;
    const std::uint64_t at = t_us + us(node.reg.at("SP") * 10);
    schedule_(at, [this, n, generation, at] { poll_parent(n, generation, at); });

    const auto& parent = nodes_[coordinator_index].reg;
    const std::uint64_t timeout_ms =
        std::max(3 * parent.at("SP") * 10 * parent.at("SN"), shortest_poll_timeout_ms);
    const std::uint64_t heard = ++node.heard;
    schedule_(t_us + us(timeout_ms), [this, n, heard] {
        Node& child = nodes_[n];
        if (heard == child.heard && child.joined) {
            child.joined = false;
            child.forgotten = true;
        }
    });
}

void World::poll_parent(std::size_t n, std::uint64_t generation, std::uint64_t t_us) {
    Node& node = nodes_[n];
    if (generation != node.sleeping) {
        return;
    }
    node.asleep = false;
    ++node.heard;
    if (node.forgotten) {
        join(n, t_us);
    }
    std::vector<Node::Held> held;
    if (node.joined) {
        held.swap(node.held);
    }
    for (Node::Held& h : held) {
        h.deliver(t_us);
    }
    // Reports that fell due while it slept.
    std::vector<Node::Report> due;
    due.swap(node.due);
    for (const Node::Report& r : due) {
        send_report(n, r, t_us);
    }
    // With IR set it samples as it wakes, then every IR while awake for ST.
    bool sampled = !due.empty();
    if (node.reg.at("IR") != 0) {
        start_sampling(n, t_us);
        sampled = send_sample(n, t_us) || sampled;
    }
    if (held.empty() && !sampled && (node.reg.at("SO") & sleep_option_stay_awake) == 0) {
        fall_asleep(n, generation, t_us);
        return;
    }
    const std::uint64_t at = t_us + us(node.reg.at("ST"));
    schedule_(at, [this, n, generation, at] { fall_asleep(n, generation, at); });
}

} // namespace xbee_sim
