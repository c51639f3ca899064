// The radios and what they do: the coordinator's answers to the host's
// frames, remote nodes' answers over the air, their own traffic.
// Times are microseconds on the network's clock.
#pragma once

#include "codec.h"
#include "mesh.h"
#include "network.h"
#include "radio.h"
#include "saved_settings.h"
#include "topology.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace xbee_sim {

class World {
  public:
    // The coordinator hands a frame (its frame data) to its serial port at t.
    using Emit = std::function<void(std::uint64_t t_us, const Bytes& frame_data)>;
    // Something happens at t (never earlier than the present).
    using Schedule = std::function<void(std::uint64_t t_us, std::function<void()> action)>;
    // The coordinator's serial port: its line (BD, NB, SB) and API mode 2 (AP).
    struct Port {
        LineSettings line;
        bool escaped = false;
    };
    // The coordinator's serial port changed its settings.
    using PortChange = std::function<void(const Port& port)>;

    // WR wrote the saved set of one radio (kept in `saved`, which outlives the
    // world); false when it could not be kept, and WR then answers an error.
    using Written = std::function<bool()>;

    World(Emit emit, Schedule schedule, PortChange port_change, SavedSettings& saved,
          Written written, const Mesh& mesh = default_mesh());

    // The saved settings in force (factory where none were saved), network
    // formed; the frames of the boot in order.
    std::vector<Bytes> power_up(std::uint64_t t_us);
    // A frame from the host reached the coordinator's serial port at t.
    void host_frame(const Bytes& frame_data, std::uint64_t t_us);
    // The coordinator's serial port settings.
    Port port() const;
    // Starts the coordinator's serial port at BD and AP codes of its own
    // (-1 keeps the setting), in force and saved, over what was saved.
    void start_port(int bd, int ap);

  private:
    struct Node {
        const NodeIdentity* id = nullptr;
        std::map<std::string, std::uint64_t> reg;
        std::string ni;
        std::map<std::string, Bytes> pending; // sets that wait for AC
        std::uint64_t sampling = 0;           // generation of the periodic sampling
        std::uint64_t joining = 0;            // generation of its leave-and-join steps
        bool known = false;                   // the coordinator knows its 16-bit address
        bool joined = true;                   // on the coordinator's network
        std::uint8_t ai = 0;                  // AI: where it is in forming or joining
        std::uint64_t sleeping = 0;           // generation of its sleep cycle
        bool asleep = false;                  // an end device between two polls
        std::uint64_t heard = 0;              // generation of its parent's poll timeout
        bool forgotten = false;               // its parent dropped it; it does not know yet
        struct Held {
            std::uint64_t id;
            std::function<void(std::uint64_t t_us)> deliver;
            bool broadcast;
        };
        std::vector<Held> held;        // what its parent keeps for it until it polls
        std::uint64_t join_window = 0; // others may join through it until then
        std::uint64_t member_of = 0;   // the PAN it last joined: a rejoin needs no permit
        // Its ZCL state (another maker's device): On/Off, Identify, the
        // reports configured, those due while it slept.
        struct Report {
            std::uint16_t cluster, attribute;
            std::uint16_t most;       // maximum interval, s
            std::uint8_t to_endpoint; // of the host, which configured it
            std::uint64_t generation;
        };
        std::uint8_t rssi = last_rssi; // DB: -dBm of the last packet it heard
        bool on = false;
        std::uint64_t identify_until = 0;
        std::vector<Report> reports;
        std::vector<Report> due;
        std::uint8_t zcl_sequence = 0;
        // The many-to-one broadcast (AR, round) its last route record answered.
        std::uint64_t recorded_ar = 0xFF, recorded_round = 0;
    };
    using Answer = std::function<void(std::uint64_t t_us, std::uint8_t status, const Bytes& data)>;
    struct Request {
        std::string command;
        Bytes parameter;
        bool apply = true;        // false: a set waits for AC
        std::uint64_t now = 0;    // when the node got it
        std::uint64_t answer = 0; // when its (first) answer leaves
        Answer reply;
    };

    void factory_reset(Node& node);
    void run_at(std::size_t node, const Request& request);
    std::uint8_t set_value(std::size_t node, const Request& request);
    void store(std::size_t node, const std::string& command, const Bytes& value,
               const Request& request);
    void apply_pending(std::size_t node, const Request& request);
    Bytes query(std::size_t node, const std::string& command) const;
    void changed(std::size_t node, const std::string& command, const Request& request);
    void node_discovery(std::size_t asking, const Request& request);
    void destination_node(std::size_t asking, const Request& request);
    void restart(std::size_t node, const Request& request);
    void form_network(bool anew);
    void leave(std::size_t node, std::uint64_t t_us, bool whole_network);
    void reform(std::uint64_t t_us);
    void join(std::size_t node, std::uint64_t t_us);
    bool network_setting(const std::string& command) const;
    bool channel_lost(std::size_t node) const;
    void run_action(std::size_t node, const Request& request);
    void action_acknowledge(std::size_t node, const Request& request);
    void action_restart(std::size_t node, const Request& request);
    void action_button(std::size_t node, const Request& request);
    void action_write(std::size_t node, const Request& request);
    void action_network_reset(std::size_t node, const Request& request);
    void action_factory_reset(std::size_t node, const Request& request);
    void action_sleep_now(std::size_t node, const Request& request);
    void action_sample(std::size_t node, const Request& request);
    void action_energy_scan(std::size_t node, const Request& request);
    // Node a heard a packet from its neighbour b: DB follows the link's LQI.
    void heard_from(std::size_t a, std::size_t b);
    // A packet between the coordinator and n: each end of the last hop hears it.
    void heard_on_the_way(std::size_t n, bool to_coordinator);
    // The next per-packet draw, from the network's seed.
    std::uint64_t draw();
    // Whether a data packet between the coordinator and n is lost on one of
    // its hops, each as likely as the link's loss share (mesh.h).
    bool lost_on_the_way(std::size_t n, bool to_coordinator);
    // 0x24: a joining device's link key or install code for the trust centre.
    void register_device(const Bytes& f, std::uint64_t t_us);
    struct KeyEntry {
        std::uint64_t address;
        std::uint64_t expires; // 0: never
    };
    void start_sampling(std::size_t node, std::uint64_t t_us);
    // Takes an entry of the broadcast transmission table at t_us; false
    // when all are in use.
    bool take_broadcast(std::uint64_t t_us);
    void reach(std::size_t node, std::uint64_t t_us, std::function<void(std::uint64_t)> deliver,
               std::function<void(std::uint64_t)> lost, bool broadcast = false);
    void start_sleep(std::size_t node, std::uint64_t t_us);
    void fall_asleep(std::size_t node, std::uint64_t generation, std::uint64_t t_us);
    void poll_parent(std::size_t node, std::uint64_t generation, std::uint64_t t_us);
    bool cyclic_sleeper(std::size_t node) const;
    void sample_due(std::size_t node, std::uint64_t generation, std::uint64_t t_us);
    bool send_sample(std::size_t node, std::uint64_t t_us);
    bool sample_payload(std::size_t node, Bytes& payload) const;
    Bytes discovery_record(std::size_t node) const;

    void local_at(const Bytes& f, std::uint64_t t_us);
    void queued_at(const Bytes& f, std::uint64_t t_us);
    void at_frame(const Bytes& f, std::uint64_t t_us, bool queue);
    // Where application data goes and comes from: endpoints, cluster, profile.
    struct Envelope {
        std::uint8_t source = 0xE8, destination = 0xE8;
        std::uint16_t cluster = 0x0011, profile = 0xC105;
        // For the ZigBee Device Objects of the node it reaches.
        bool to_zdo() const { return destination == zdo_endpoint && profile == zdo_profile; }
        // From one node's ZigBee Device Objects to another's.
        static Envelope zdo(std::uint16_t cluster) {
            return {zdo_endpoint, zdo_endpoint, cluster, zdo_profile};
        }
    };
    void transmit(const Bytes& f, std::uint64_t t_us);
    void explicit_transmit(const Bytes& f, std::uint64_t t_us);
    void send_data(std::uint8_t id, std::uint64_t dest64, std::uint16_t dest16,
                   const Envelope& envelope, const Bytes& data, std::uint64_t t_us);
    void zdo_request(std::size_t node, const Envelope& envelope, const Bytes& data, bool broadcast,
                     std::uint64_t t_us);
    // The echo router sends what reached its data endpoint back.
    void echo(std::size_t node, const Envelope& envelope, const Bytes& data, std::uint64_t t_us);
    // Data a node sends back to the host, unless a hop loses it.
    void data_back(std::size_t node, const Envelope& envelope, const Bytes& data,
                   std::uint64_t t_us);
    // A ZDO request as the node asked got it; data starts with its sequence number.
    struct ZdoQuestion {
        std::size_t node;
        const Bytes& data;
        bool broadcast;
        std::uint64_t t_us;
    };
    void address_answer(std::size_t node, bool found, std::uint64_t ieee, std::uint8_t type,
                        std::uint8_t start, Bytes& out) const;
    bool zdo_nwk_addr(const ZdoQuestion& question, Bytes& out);
    bool zdo_ieee_addr(const ZdoQuestion& question, Bytes& out);
    bool zdo_node_desc(const ZdoQuestion& question, Bytes& out);
    bool zdo_simple_desc(const ZdoQuestion& question, Bytes& out);
    bool zdo_active_ep(const ZdoQuestion& question, Bytes& out);
    bool zdo_match_desc(const ZdoQuestion& question, Bytes& out);
    bool zdo_power_desc(const ZdoQuestion& question, Bytes& out);
    bool zdo_permit_joining(const ZdoQuestion& question, Bytes& out);
    bool zdo_mgmt_lqi(const ZdoQuestion& question, Bytes& out);
    bool zdo_mgmt_rtg(const ZdoQuestion& question, Bytes& out);
    std::uint8_t capability(std::size_t node) const;

    // ZCL on the endpoints of other makers' devices (zcl.cpp).
    struct ZclAttribute;
    static const std::array<ZclAttribute, 15> zcl_attributes;
    static const ZclAttribute* zcl_attribute(std::uint16_t cluster, std::uint16_t id);
    void zcl_request(std::size_t node, const Endpoint& endpoint, const Envelope& envelope,
                     const Bytes& data, bool broadcast, std::uint64_t t_us);
    void zcl_read(std::size_t node, std::uint16_t cluster, const Bytes& payload, std::uint64_t t_us,
                  Bytes& out) const;
    std::uint8_t zcl_write(std::size_t node, std::uint16_t cluster, const Bytes& payload,
                           bool undivided, std::uint64_t t_us, Bytes& out);
    std::uint8_t zcl_configure(std::size_t node, const Envelope& envelope, const Bytes& payload,
                               std::uint64_t t_us, Bytes& out);
    void zcl_discover(std::uint16_t cluster, const Bytes& payload, Bytes& out) const;
    std::uint8_t zcl_cluster_command(std::size_t node, const Envelope& envelope,
                                     std::uint8_t command, const Bytes& payload,
                                     std::uint8_t sequence, std::uint64_t t_us);
    void zcl_send(std::size_t node, const Envelope& to, const Bytes& frame, std::uint64_t t_us);
    std::uint16_t identify_seconds(std::size_t node, std::uint64_t t_us) const;
    void report_now(std::size_t node, std::uint16_t cluster, std::uint16_t id, std::uint64_t t_us);
    void send_report(std::size_t node, const Node::Report& report, std::uint64_t t_us);
    void schedule_report(std::size_t node, std::uint16_t cluster, std::uint16_t id,
                         std::uint64_t generation, std::uint64_t t_us);
    void announce(std::size_t node, std::uint64_t t_us);
    // Joining through the node allowed for this many seconds (0xFF: for good).
    void open_join_window(std::size_t node, std::uint64_t seconds, std::uint64_t t_us);
    bool joining_allowed(std::size_t node, std::uint64_t t_us) const;
    void data_to_host(std::size_t node, const Envelope& envelope, const Bytes& data,
                      std::uint64_t t_us, bool zdo, bool broadcast);
    void remote_at(const Bytes& f, std::uint64_t t_us);
    void deliver(std::size_t node, const Envelope& envelope, const Bytes& data, bool broadcast,
                 std::uint64_t t_us);
    static std::uint16_t group_of(std::uint64_t dest64, std::uint16_t dest16);
    // Whether a broadcast to this 16-bit group reaches the node.
    bool in_group(std::size_t node, std::uint16_t group) const;
    // An end device that sleeps (SM not 0): broadcasts to 0xFFFD miss it.
    bool receiver_off_when_idle(std::size_t node) const;
    void to_host_from(std::size_t node, std::uint8_t type, const Bytes& body, std::uint64_t t_us);

    int find64(std::uint64_t address) const;
    int find16(std::uint16_t address) const;

    void route_record(std::size_t node, std::uint64_t t_us);

    const Mesh& mesh_;
    Emit emit_;
    Schedule schedule_;
    PortChange port_change_;
    SavedSettings& saved_;
    Written written_;
    std::vector<Node> nodes_;
    bool up_ = false;             // false while the coordinator restarts
    std::uint64_t op_ = 0;        // the PAN the coordinator formed
    std::uint64_t formed_id_ = 0; // the ID it formed it with
    std::uint64_t formations_ = 0;
    std::uint64_t held_ids_ = 0;
    std::vector<KeyEntry> keys_; // the trust centre's key table
    std::uint64_t draws_ = 0;
    bool disassociation_owed_ = false; // it left a network; its 0x8A 0x03 is still to come
    // When each entry of its broadcast transmission table frees up.
    std::array<std::uint64_t, 8> broadcasts_{};
    std::uint8_t zdo_sequence_ = 0;      // of the ZDO frames the nodes send unasked
    std::uint8_t channel_ = 0;           // CH of the network formed
    std::uint16_t pan16_ = 0;            // OI of the network formed
    std::uint64_t pan16_formations_ = 0; // networks formed so far, for a new OI each
};

} // namespace xbee_sim
