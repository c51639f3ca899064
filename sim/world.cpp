#include "world.h"

#include "at_commands.h"
#include "timing.h"

#include <array>

namespace xbee_sim {

namespace {

constexpr std::uint64_t us(std::uint64_t ms) {
    return ms * 1000;
}

constexpr std::uint8_t status_ok = 0;
constexpr std::uint8_t status_error = 1;
constexpr std::uint8_t status_invalid_command = 2;
constexpr std::uint8_t status_invalid_parameter = 3;
constexpr std::uint8_t status_tx_failure = 4;

constexpr std::uint8_t delivered = 0x00;
constexpr std::uint8_t self_addressed = 0x23;
constexpr std::uint8_t address_not_found = 0x24;
constexpr std::uint8_t payload_too_large = 0x74;

constexpr std::uint8_t rx_acknowledged = 0x01;
constexpr std::uint8_t rx_broadcast = 0x02;

constexpr std::uint8_t modem_hardware_reset = 0x00;
constexpr std::uint8_t modem_watchdog_reset = 0x01;
constexpr std::uint8_t modem_coordinator_started = 0x06;

constexpr std::size_t max_payload = 0x54; // NP
constexpr std::uint16_t digi_profile = 0xC105;
constexpr std::uint16_t digi_manufacturer = 0x101E;
// What the coordinator forms when ID is 0 ("pick one").
constexpr std::uint64_t random_pan = 0x2F61A9C30B7D4E58;
constexpr std::uint16_t operating_pan16 = 0x4C2F;
constexpr std::uint8_t operating_channel = 0x14;
constexpr std::uint8_t last_rssi = 0x2C;

// BD codes; NB and SB in D2XX's parity and stop-bit codes.
constexpr std::array<std::uint32_t, 8> baud_rates = {1200,  2400,  4800,  9600,
                                                     19200, 38400, 57600, 115200};
constexpr std::array<std::uint8_t, 4> parity_codes = {0, 2, 1, 3}; // none even odd mark
constexpr std::array<std::uint8_t, 2> stop_codes = {0, 2};

std::string command_of(const Bytes& f, std::size_t at) {
    return std::string{static_cast<char>(f[at]), static_cast<char>(f[at + 1])};
}

Bytes tail(const Bytes& f, std::size_t from) {
    return from < f.size() ? Bytes(f.begin() + static_cast<std::ptrdiff_t>(from), f.end())
                           : Bytes{};
}

// Byte by byte: GCC 12 at -O2 sees a false out-of-bounds copy in a range insert.
void append(Bytes& out, const Bytes& more) {
    for (std::uint8_t b : more) {
        out.push_back(b);
    }
}

} // namespace

World::World(Emit emit, Schedule schedule, PortChange port_change)
    : emit_(std::move(emit)), schedule_(std::move(schedule)), port_change_(std::move(port_change)) {
}

void World::factory_reset(Node& node) {
    for (std::size_t i = 0; i < at_command_count(); ++i) {
        const AtCommand& c = at_command(i);
        if (c.kind == AtKind::number) {
            node.reg[c.name] = c.factory;
        }
    }
    for (std::size_t line = 0; line < node.id->d.size(); ++line) {
        node.reg[std::string{'D', static_cast<char>('0' + line)}] = node.id->d[line];
    }
    node.ni = node.id->ni;
    node.pending.clear();
}

void World::form_network() {
    const std::uint64_t id = nodes_[coordinator_index].reg["ID"];
    op_ = id != 0 ? id : random_pan;
}

std::vector<Bytes> World::power_up(std::uint64_t) {
    nodes_.assign(nodes.size(), Node{});
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes_[i].id = &nodes[i];
        factory_reset(nodes_[i]);
        nodes_[i].saved = nodes_[i].reg;
        nodes_[i].saved_ni = nodes_[i].ni;
    }
    form_network();
    up_ = true;
    port_change_(port());
    return {{0x8A, modem_hardware_reset}, {0x8A, modem_coordinator_started}};
}

LineSettings World::port() const {
    const auto& reg = nodes_[coordinator_index].reg;
    LineSettings line;
    line.baud = baud_rates[reg.at("BD")];
    line.parity = parity_codes[reg.at("NB")];
    line.stop_bits = stop_codes[reg.at("SB")];
    return line;
}

int World::find64(std::uint64_t address) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (address64(*nodes_[i].id) == address) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int World::find16(std::uint16_t address) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].id->my == address) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---- frames from the host ----

void World::host_frame(const Bytes& f, std::uint64_t t_us) {
    if (!up_ || f.empty()) {
        return;
    }
    struct Handler {
        std::uint8_t type;
        void (World::*take)(const Bytes&, std::uint64_t);
    };
    static constexpr std::array<Handler, 4> handlers = {{
        {0x08, &World::local_at},
        {0x09, &World::queued_at},
        {0x10, &World::transmit},
        {0x17, &World::remote_at},
    }};
    // A radio ignores frame types it does not take.
    for (const Handler& h : handlers) {
        if (h.type == f[0]) {
            (this->*h.take)(f, t_us);
        }
    }
}

void World::local_at(const Bytes& f, std::uint64_t t_us) {
    at_frame(f, t_us, false);
}
void World::queued_at(const Bytes& f, std::uint64_t t_us) {
    at_frame(f, t_us, true);
}

void World::at_frame(const Bytes& f, std::uint64_t t_us, bool queue) {
    if (f.size() < 4) {
        return;
    }
    const std::uint8_t id = f[1];
    const Bytes command(f.begin() + 2, f.begin() + 4);
    Request r;
    r.command = command_of(f, 2);
    r.parameter = tail(f, 4);
    r.apply = !queue;
    r.now = t_us;
    r.answer = t_us + us(timing::local_answer);
    r.reply = [this, id, command](std::uint64_t at, std::uint8_t status, const Bytes& data) {
        if (id == 0) {
            return;
        }
        Bytes out = {0x88, id};
        append(out, command);
        out.push_back(status);
        append(out, data);
        emit_(at, out);
    };
    run_at(coordinator_index, r);
}

void World::remote_at(const Bytes& f, std::uint64_t t_us) {
    if (f.size() < 15) {
        return;
    }
    const std::uint8_t id = f[1];
    const std::uint64_t dest64 = get_be(f, 2, 8);
    const auto dest16 = static_cast<std::uint16_t>(get_be(f, 10, 2));
    const Bytes command(f.begin() + 13, f.begin() + 15);
    auto reply_as = [this, id, command](std::uint64_t address, std::uint16_t network) {
        return [this, id, command, address, network](std::uint64_t at, std::uint8_t status,
                                                     const Bytes& data) {
            if (id == 0) {
                return;
            }
            Bytes out = {0x97, id};
            put_be(out, address, 8);
            put_be(out, network, 2);
            append(out, command);
            out.push_back(status);
            append(out, data);
            emit_(at, out);
        };
    };
    Request r;
    r.command = command_of(f, 13);
    r.parameter = tail(f, 15);
    r.apply = (f[12] & 0x02) != 0;
    r.now = t_us;
    r.answer = t_us + us(timing::air_answer);

    const std::uint64_t own = address64(*nodes_[coordinator_index].id);
    if (dest64 == coordinator64 || dest64 == own) {
        r.answer = t_us + us(timing::local_answer);
        r.reply = reply_as(own, nodes_[coordinator_index].id->my);
        run_at(coordinator_index, r);
        return;
    }
    if (dest64 == broadcast64) {
        // Every node acts on it; only one acknowledgement comes back.
        bool answered = false;
        for (std::size_t n = 0; n < nodes_.size(); ++n) {
            if (n == coordinator_index) {
                continue;
            }
            Request each = r;
            each.reply = answered ? Answer([](std::uint64_t, std::uint8_t, const Bytes&) {})
                                  : Answer(reply_as(address64(*nodes_[n].id), nodes_[n].id->my));
            answered = true;
            run_at(n, each);
        }
        return;
    }
    const int n = dest64 == unknown64 ? find16(dest16) : find64(dest64);
    if (n < 0) {
        r.reply = reply_as(dest64, unknown16);
        r.reply(t_us + us(timing::remote_timeout), status_tx_failure, {});
        return;
    }
    nodes_[static_cast<std::size_t>(n)].known = true;
    r.reply = reply_as(address64(*nodes_[static_cast<std::size_t>(n)].id),
                       nodes_[static_cast<std::size_t>(n)].id->my);
    run_at(static_cast<std::size_t>(n), r);
}

void World::transmit(const Bytes& f, std::uint64_t t_us) {
    if (f.size() < 14) {
        return;
    }
    const std::uint8_t id = f[1];
    const std::uint64_t dest64 = get_be(f, 2, 8);
    const auto dest16 = static_cast<std::uint16_t>(get_be(f, 10, 2));
    const Bytes data = tail(f, 14);
    auto status = [this, id](std::uint64_t at, std::uint16_t reached, std::uint8_t delivery,
                             std::uint8_t discovery) {
        if (id == 0) {
            return;
        }
        Bytes out = {0x8B, id};
        put_be(out, reached, 2);
        out.push_back(0); // retries
        out.push_back(delivery);
        out.push_back(discovery);
        emit_(at, out);
    };
    const std::uint64_t own = address64(*nodes_[coordinator_index].id);
    if (data.size() > max_payload) {
        status(t_us + us(timing::local_answer), unresolved16, payload_too_large, 0);
        return;
    }
    if (dest64 == coordinator64 || dest64 == own || (dest64 == unknown64 && dest16 == 0)) {
        status(t_us + us(timing::local_answer), unresolved16, self_addressed, 0);
        return;
    }
    if (dest64 == broadcast64) {
        for (std::size_t n = 0; n < nodes_.size(); ++n) {
            if (n != coordinator_index) {
                deliver(n, data, t_us);
            }
        }
        status(t_us + us(timing::air_answer), unknown16, delivered, 0);
        return;
    }
    const int found = dest64 == unknown64 ? find16(dest16) : find64(dest64);
    if (found < 0) {
        status(t_us + us(timing::discovery), unresolved16, address_not_found, 0);
        return;
    }
    Node& node = nodes_[static_cast<std::size_t>(found)];
    // Without a 16-bit address it knows, the radio first asks the network.
    const std::uint8_t discovery = (node.known || dest16 == node.id->my) ? 0x00 : 0x01;
    node.known = true;
    deliver(static_cast<std::size_t>(found), data, t_us);
    status(t_us + us(timing::air_answer), node.id->my, delivered, discovery);
}

void World::deliver(std::size_t node, const Bytes& data, std::uint64_t t_us) {
    if (!nodes_[node].id->echoes) {
        return;
    }
    Bytes body = {rx_acknowledged};
    append(body, data);
    schedule_(t_us + us(timing::echo), [this, node, body, t_us] {
        to_host_from(node, 0x90, body, t_us + us(timing::echo));
    });
}

void World::to_host_from(std::size_t node, std::uint8_t type, const Bytes& body,
                         std::uint64_t t_us) {
    if (!up_) {
        return;
    }
    nodes_[node].known = true;
    Bytes out = {type};
    put_be(out, address64(*nodes_[node].id), 8);
    put_be(out, nodes_[node].id->my, 2);
    append(out, body);
    emit_(t_us, out);
}

// ---- AT commands, on any node ----

void World::run_at(std::size_t n, const Request& r) {
    if (r.apply) {
        apply_pending(n, r);
    }
    const AtCommand* c = find_at_command(r.command);
    if (c == nullptr) {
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

Bytes World::query(std::size_t n, const std::string& command) const {
    const Node& node = nodes_[n];
    const NodeIdentity& id = *node.id;
    const AtCommand& c = *find_at_command(command);
    Bytes out;
    if (c.kind == AtKind::text) {
        return Bytes(node.ni.begin(), node.ni.end());
    }
    if (c.kind == AtKind::write_only) {
        return out; // keys are never revealed
    }
    struct Live {
        const char* name;
        std::uint64_t (*value)(const NodeIdentity&, std::uint64_t op);
    };
    static constexpr std::array<Live, 14> live = {{
        {"SH", [](const NodeIdentity& i, std::uint64_t) -> std::uint64_t { return i.sh; }},
        {"SL", [](const NodeIdentity& i, std::uint64_t) -> std::uint64_t { return i.sl; }},
        {"MY", [](const NodeIdentity& i, std::uint64_t) -> std::uint64_t { return i.my; }},
        {"MP", [](const NodeIdentity& i, std::uint64_t) -> std::uint64_t { return i.parent; }},
        {"OP", [](const NodeIdentity&, std::uint64_t op) { return op; }},
        {"OI", [](const NodeIdentity&, std::uint64_t) -> std::uint64_t { return operating_pan16; }},
        {"CH",
         [](const NodeIdentity&, std::uint64_t) -> std::uint64_t { return operating_channel; }},
        {"AI", [](const NodeIdentity&, std::uint64_t) -> std::uint64_t { return 0; }},
        {"VR", [](const NodeIdentity& i, std::uint64_t) -> std::uint64_t { return i.vr; }},
        {"HV", [](const NodeIdentity& i, std::uint64_t) -> std::uint64_t { return i.hv; }},
        {"%V", [](const NodeIdentity& i, std::uint64_t) -> std::uint64_t { return i.supply; }},
        {"TP",
         [](const NodeIdentity& i, std::uint64_t) -> std::uint64_t {
             return static_cast<std::uint16_t>(i.celsius);
         }},
        {"DB", [](const NodeIdentity&, std::uint64_t) -> std::uint64_t { return last_rssi; }},
        {"NP", [](const NodeIdentity&, std::uint64_t) -> std::uint64_t { return max_payload; }},
    }};
    if (c.kind == AtKind::read_only) {
        for (const Live& l : live) {
            if (command == l.name) {
                put_be(out, l.value(id, op_), c.width);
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
            !at_value_ok(c, get_be(r.parameter, first, r.parameter.size() - first))) {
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
    } else {
        node.reg[command] = get_be(value, 0, value.size());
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
    if (n == coordinator_index && (command == "BD" || command == "NB" || command == "SB")) {
        // The answer still leaves with the old settings.
        schedule_(r.answer + 1, [this] { port_change_(port()); });
    }
}

void World::run_action(std::size_t n, const Request& r) {
    Node& node = nodes_[n];
    const std::string& a = r.command;
    if (a == "ND") {
        node_discovery(n, r);
    } else if (a == "FR") {
        r.reply(r.answer, status_ok, {});
        restart(n, r);
    } else if (a == "CB") {
        const std::uint64_t presses = get_be(r.parameter, 0, r.parameter.size());
        if (r.parameter.empty() || r.parameter.size() > 1 ||
            (presses != 1 && presses != 2 && presses != 4)) {
            r.reply(r.answer, status_invalid_parameter, {});
            return;
        }
        r.reply(r.answer, status_ok, {});
        // The node broadcasts its identity; the coordinator hands it to the host
        // unless it is the one that announced itself.
        if (presses == 1 && n != coordinator_index) {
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
    } else if (a == "WR") {
        node.saved = node.reg;
        node.saved_ni = node.ni;
        r.reply(r.answer, status_ok, {});
    } else if (a == "AC") {
        r.reply(r.answer, status_ok, {});
    } else if (a == "RE") {
        factory_reset(node);
        changed(n, "IR", r);
        for (const char* port_setting : {"BD", "NB", "SB"}) {
            changed(n, port_setting, r);
        }
        r.reply(r.answer, status_ok, {});
    } else if (a == "IS") {
        Bytes payload;
        if (sample_payload(n, payload)) {
            r.reply(r.answer, status_ok, payload);
        } else {
            r.reply(r.answer, status_error, {});
        }
    }
}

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
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
        if (n == asking || (!wanted.empty() && nodes_[n].ni != wanted)) {
            continue;
        }
        const std::uint64_t delay = us(timing::nd_first + k * timing::nd_spacing);
        if (delay >= window) {
            break;
        }
        if (asking == coordinator_index) {
            nodes_[n].known = true;
        }
        r.reply(r.now + delay, status_ok, discovery_record(n));
        ++k;
    }
    if (!wanted.empty() && k == 0) {
        r.reply(r.now + window, status_error, {});
    }
}

void World::restart(std::size_t n, const Request& r) {
    const std::uint64_t reset_at = r.now + us(timing::restart);
    auto reboot = [this, n] {
        Node& node = nodes_[n];
        node.reg = node.saved;
        node.ni = node.saved_ni;
        node.pending.clear();
    };
    if (n != coordinator_index) {
        schedule_(reset_at, [this, n, reboot, reset_at] {
            reboot();
            start_sampling(n, reset_at);
        });
        return;
    }
    up_ = false;
    schedule_(reset_at, [this, reboot, reset_at] {
        reboot();
        port_change_(port());
        emit_(reset_at, {0x8A, modem_watchdog_reset});
    });
    const std::uint64_t started_at = r.now + us(timing::restart_start);
    schedule_(started_at, [this, started_at] {
        form_network();
        up_ = true;
        emit_(started_at, {0x8A, modem_coordinator_started});
    });
}

// ---- IO sampling ----

bool World::sample_payload(std::size_t n, Bytes& payload) const {
    const Node& node = nodes_[n];
    std::uint16_t digital = 0;
    std::uint16_t levels = 0;
    std::uint8_t analog = 0;
    Bytes readings;
    auto line = [&](const std::string& name, unsigned bit) {
        const std::uint64_t mode = node.reg.at(name);
        if (mode >= 3 && mode <= 5) { // digital in, out low, out high
            digital = static_cast<std::uint16_t>(digital | 1u << bit);
            const bool high = mode == 5 || (mode == 3 && (node.id->dio_high >> bit & 1) != 0);
            levels = static_cast<std::uint16_t>(levels | (high ? 1u << bit : 0u));
        }
    };
    for (unsigned d = 0; d < 8; ++d) {
        line(std::string{'D', static_cast<char>('0' + d)}, d);
    }
    for (unsigned p = 0; p < 3; ++p) {
        line(std::string{'P', static_cast<char>('0' + p)}, 10 + p);
    }
    for (unsigned a = 0; a < 4; ++a) {
        if (node.reg.at(std::string{'D', static_cast<char>('0' + a)}) == 2) {
            analog = static_cast<std::uint8_t>(analog | 1u << a);
            put_be(readings, node.id->adc[a], 2);
        }
    }
    if (digital == 0 && analog == 0) {
        return false;
    }
    payload = {0x01};
    put_be(payload, digital, 2);
    payload.push_back(analog);
    if (digital != 0) {
        put_be(payload, levels, 2);
    }
    append(payload, readings);
    return true;
}

void World::start_sampling(std::size_t n, std::uint64_t t_us) {
    Node& node = nodes_[n];
    ++node.sampling;
    const std::uint64_t period = us(node.reg["IR"]);
    if (n == coordinator_index || period == 0) {
        return;
    }
    const std::uint64_t generation = node.sampling;
    schedule_(t_us + period,
              [this, n, generation, t_us, period] { sample_due(n, generation, t_us + period); });
}

void World::sample_due(std::size_t n, std::uint64_t generation, std::uint64_t t_us) {
    Node& node = nodes_[n];
    if (generation != node.sampling) {
        return; // IR changed or the node restarted
    }
    const std::uint64_t dh = node.reg["DH"];
    const std::uint64_t dl = node.reg["DL"];
    const NodeIdentity& c = *nodes_[coordinator_index].id;
    const bool to_coordinator = (dh == 0 && dl == 0) || (dh == c.sh && dl == c.sl);
    const bool broadcast = dh == 0 && dl == 0xFFFF;
    Bytes payload;
    if ((to_coordinator || broadcast) && sample_payload(n, payload)) {
        Bytes body = {broadcast ? rx_broadcast : rx_acknowledged};
        append(body, payload);
        to_host_from(n, 0x92, body, t_us);
    }
    const std::uint64_t period = us(node.reg["IR"]);
    schedule_(t_us + period,
              [this, n, generation, t_us, period] { sample_due(n, generation, t_us + period); });
}

} // namespace xbee_sim
