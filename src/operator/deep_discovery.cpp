#include "deep_discovery.h"

#include "discovery.h"
#include "explicit_frame.h"
#include "json_discovery.h"
#include "network_map.h"
#include "node_record.h"
#include "node_table.h"
#include "operator_notes.h"
#include "platform.h"
#include "safe_text.h"
#include "xbee_api.h"
#include "zdo_tables.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t max_neighbours = 4096;
constexpr std::size_t max_routes = 4096;

// Radios asked at once: each has one question out at a time.
constexpr std::size_t in_flight = 4;
constexpr std::uint32_t answer_timeout_ms = 3000;
constexpr std::uint8_t tries = 2;
constexpr std::uint32_t local_answer_ms = 1000;
constexpr std::uint32_t slice_ms = 50;

constexpr std::uint64_t unknown64 = 0xFFFFFFFFFFFFFFFFu;
constexpr std::uint16_t unknown16 = 0xFFFE;
constexpr std::uint8_t unknown_type = 3;
constexpr std::uint8_t explicit_output = 1; // AO: 0x91 for everything
constexpr std::uint8_t api_transmit_status = 0x8B;

enum class Table : std::uint8_t { waiting, reading, read, unanswered, unsupported, changing };

struct Node {
    std::uint64_t address64;
    std::uint16_t address16;
    std::uint8_t ni[kept_identifier];
    std::size_t ni_length;
    std::uint8_t device_type;
    bool listed; // ND answered for it, or it is the radio itself
    Table tables[2];
    PagedRead reads[2];
};

struct Neighbour {
    std::size_t reporter, node;
    std::uint8_t relationship, lqi;
};

struct RouteRow {
    std::size_t router;
    RouteEntry entry;
};

// The two tables, in the order they are read.
struct TableKind {
    std::uint16_t cluster;
    std::size_t entry_size;
    const char* name;
};
constexpr std::array<TableKind, 2> kinds = {{
    {zdo_mgmt_lqi, lqi_entry_size, "neighbour table"},
    {zdo_mgmt_rtg, route_entry_size, "routing table"},
}};

struct Asking {
    bool active;
    std::size_t node, kind;
    std::uint8_t sequence, frame_id, tries;
    std::uint32_t sent_ms;
};

std::array<Node, max_nodes> nodes;
std::size_t node_count;
std::array<Neighbour, max_neighbours> neighbours;
std::size_t neighbour_count;
std::array<RouteRow, max_routes> route_rows;
std::size_t route_count;
std::array<Asking, in_flight> asking;
std::uint8_t sequence;
std::size_t frames_sent;
bool progress; // an answer came: the next question can go at once
bool overflowed;

std::array<MapLink, max_neighbours> links;
std::size_t link_count;

std::array<DeepNode, max_nodes> found_nodes;
std::array<DeepLink, max_neighbours> found_links;
std::array<DeepRoute, max_routes> found_routes;

// ---- nodes ------------------------------------------------------------------

bool known64(std::uint64_t address) {
    return address != unknown64 && address != 0;
}

std::uint64_t address_of(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// The node with these addresses, added when new; max_nodes when full.
std::size_t node_for(std::uint64_t address64, std::uint16_t address16, std::uint8_t type) {
    for (std::size_t i = 0; i < node_count; ++i) {
        Node& n = nodes[i];
        if (known64(address64) ? n.address64 == address64
                               : (!known64(n.address64) && n.address16 == address16)) {
            if (n.address16 == unknown16) {
                n.address16 = address16;
            }
            if (n.device_type == unknown_type) {
                n.device_type = type;
            }
            return i;
        }
    }
    if (node_count == max_nodes) {
        overflowed = true;
        return max_nodes;
    }
    nodes[node_count] = Node{address64, address16, {}, 0, type, false, {}, {}};
    return node_count++;
}

bool asks_tables(const Node& n) {
    return n.device_type == 0 || n.device_type == 1;
}

// ---- the radio itself ---------------------------------------------------------

struct LocalAnswer {
    std::uint8_t id;
    const char* command;
    bool answered;
    std::uint8_t status;
    std::uint8_t data[kept_identifier];
    std::size_t size;
};

void on_local(const std::uint8_t* frame, void* context) {
    auto& a = *static_cast<LocalAnswer*>(context);
    if (!answers(frame, a.id, a.command)) {
        return;
    }
    a.answered = true;
    a.status = frame[7];
    const std::size_t n = frame[2] - 5u;
    a.size = n < sizeof a.data ? n : sizeof a.data;
    std::memcpy(a.data, frame + 8, a.size);
}

// A local AT command and its answer; false after a line on standard error.
bool local_at(const char* command, const std::uint8_t* parameter, std::size_t n,
              LocalAnswer& answer) {
    answer = LocalAnswer{next_frame_id(), command, false, 0, {}, 0};
    ++frames_sent;
    if (!send_at(command, answer.id, parameter, n) ||
        !collect_frames(local_answer_ms, on_local, &answer, &answer.answered)) {
        return false;
    }
    if (!answer.answered || answer.status != 0) {
        std::fprintf(stderr, "%s: the radio %s %s%s\n", program_name().c_str(),
                     answer.answered ? "refused" : "did not answer", command,
                     n > 0 ? " (set)" : "");
        return false;
    }
    return true;
}

std::uint64_t number(const LocalAnswer& a) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < a.size; ++i) {
        value = value << 8 | a.data[i];
    }
    return value;
}

// Adds the radio itself as the first node.
bool add_itself() {
    LocalAnswer sh{}, sl{}, my{}, ni{};
    if (!local_at("SH", nullptr, 0, sh) || !local_at("SL", nullptr, 0, sl) ||
        !local_at("MY", nullptr, 0, my) || !local_at("NI", nullptr, 0, ni)) {
        return false;
    }
    const auto address16 = static_cast<std::uint16_t>(number(my));
    Node& self = nodes[node_for(number(sh) << 32 | number(sl), address16, address16 == 0 ? 0 : 1)];
    self.listed = true;
    self.ni_length = ni.size;
    std::memcpy(self.ni, ni.data, ni.size);
    return true;
}

// ---- questions and answers ----------------------------------------------------

bool ask(Asking& a) {
    const Node& n = nodes[a.node];
    const std::uint8_t payload[table_request_size] = {++sequence, n.reads[a.kind].next};
    a.sequence = payload[0];
    a.frame_id = next_frame_id();
    a.sent_ms = platform_clock_ms();
    const ExplicitRequest request = {
        a.frame_id,  n.address64, n.address16, zdo_endpoint, zdo_endpoint,  kinds[a.kind].cluster,
        zdo_profile, 0,           0,           payload,      sizeof payload};
    std::uint8_t frame[explicit_header + table_request_size + frame_overhead];
    const std::size_t size = build_explicit_frame(request, frame, sizeof frame);
    ++frames_sent;
    return send_frame(frame, size);
}

// The table this question was about is finished: the next, or the slot frees.
bool next_table(Asking& a, Table outcome) {
    Node& n = nodes[a.node];
    n.tables[a.kind] = outcome;
    if (a.kind + 1 < kinds.size()) {
        ++a.kind;
        a.tries = 0;
        n.tables[a.kind] = Table::reading;
        return ask(a);
    }
    a.active = false;
    return true;
}

void drop_entries(std::size_t node, std::size_t kind) {
    std::size_t kept = 0;
    if (kind == 0) {
        for (std::size_t i = 0; i < neighbour_count; ++i) {
            if (neighbours[i].reporter != node) {
                neighbours[kept++] = neighbours[i];
            }
        }
        neighbour_count = kept;
        return;
    }
    for (std::size_t i = 0; i < route_count; ++i) {
        if (route_rows[i].router != node) {
            route_rows[kept++] = route_rows[i];
        }
    }
    route_count = kept;
}

// Whether this entry is already in the reporter's rows.
bool met(std::size_t reporter, std::size_t kind, const std::uint8_t* e) {
    if (kind == 0) {
        const NeighbourEntry entry = read_neighbour_entry(e);
        for (std::size_t i = 0; i < neighbour_count; ++i) {
            const Node& other = nodes[neighbours[i].node];
            if (neighbours[i].reporter == reporter && other.address64 == entry.address64 &&
                other.address16 == entry.address16) {
                return true;
            }
        }
        return false;
    }
    const RouteEntry entry = read_route_entry(e);
    for (std::size_t i = 0; i < route_count; ++i) {
        if (route_rows[i].router == reporter &&
            route_rows[i].entry.destination == entry.destination) {
            return true;
        }
    }
    return false;
}

void keep_entry(std::size_t reporter, std::size_t kind, const std::uint8_t* e) {
    if (met(reporter, kind, e)) {
        return;
    }
    if (kind == 1) {
        if (route_count == max_routes) {
            overflowed = true;
            return;
        }
        route_rows[route_count++] = {reporter, read_route_entry(e)};
        return;
    }
    const NeighbourEntry entry = read_neighbour_entry(e);
    const std::size_t node = node_for(entry.address64, entry.address16, entry.device_type);
    if (node == reporter) {
        return; // a router listing itself is no link
    }
    if (node == max_nodes || neighbour_count == max_neighbours) {
        overflowed = true;
        return;
    }
    neighbours[neighbour_count++] = {reporter, node, entry.relationship, entry.lqi};
}

bool take_answer(Asking& a, const std::uint8_t* data, std::size_t n) {
    TablePage page{};
    if (!read_table_page(data, n, kinds[a.kind].entry_size, page)) {
        return true; // cut short: asked again when its time is up
    }
    if (page.status != zdo_success) {
        return next_table(a, Table::unsupported);
    }
    PagedRead& read = nodes[a.node].reads[a.kind];
    if (page.start != read.next) {
        return true;
    }
    bool repeated = false;
    for (std::size_t i = 0; i < page.count && !repeated; ++i) {
        repeated = met(a.node, a.kind, page.entries + i * kinds[a.kind].entry_size);
    }
    const PageStep step = take_page(read, page, repeated);
    if (step == PageStep::restart) {
        drop_entries(a.node, a.kind);
        a.tries = 0;
        return ask(a);
    }
    for (std::size_t i = 0; i < page.count; ++i) {
        keep_entry(a.node, a.kind, page.entries + i * kinds[a.kind].entry_size);
    }
    if (step == PageStep::ask) {
        a.tries = 0;
        return ask(a);
    }
    return next_table(a, step == PageStep::done ? Table::read : Table::changing);
}

struct Answers {
    bool failed;
};

void on_answer(const std::uint8_t* frame, void* context) {
    auto& answers = *static_cast<Answers*>(context);
    const std::size_t length = static_cast<std::size_t>(frame[1]) << 8 | frame[2];
    if (frame[3] == api_transmit_status && length >= 7) {
        // Not delivered (no route, not found, to itself): no answer will come.
        for (Asking& a : asking) {
            if (a.active && a.frame_id == frame[4] && frame[8] != 0) {
                progress = true;
                a.tries = tries;
                a.sent_ms -= answer_timeout_ms;
            }
        }
        return;
    }
    constexpr std::size_t head = 18; // 0x91 up to its data
    if (frame[3] != api_explicit_rx || length <= head || frame[14] != zdo_endpoint ||
        (frame[18] << 8 | frame[19]) != zdo_profile) {
        return;
    }
    const std::uint64_t from64 = address_of(frame + 4);
    const auto from16 = static_cast<std::uint16_t>(frame[12] << 8 | frame[13]);
    const auto cluster = static_cast<std::uint16_t>(frame[16] << 8 | frame[17]);
    const std::uint8_t* data = frame + 3 + head;
    for (Asking& a : asking) {
        const Node& n = nodes[a.node];
        if (a.active && data[0] == a.sequence &&
            cluster == (kinds[a.kind].cluster | zdo_answer_bit) &&
            (known64(n.address64) ? from64 == n.address64 : from16 == n.address16)) {
            progress = true;
            if (!take_answer(a, data, length - head)) {
                answers.failed = true;
            }
            return;
        }
    }
}

void tell_unanswered(const Node& n, const char* table) {
    std::fprintf(stderr, "%s: no answer from %04X (", program_name().c_str(), n.address16);
    print_unambiguous(stderr, reinterpret_cast<const char*>(n.ni), n.ni_length);
    std::fprintf(stderr, ") with its %s\n", table);
}

// Questions whose answer is late are asked again, then given up.
bool check_times() {
    const std::uint32_t now = platform_clock_ms();
    for (Asking& a : asking) {
        if (!a.active || now - a.sent_ms < answer_timeout_ms) {
            continue;
        }
        if (++a.tries < tries) {
            if (!ask(a)) {
                return false;
            }
            continue;
        }
        tell_unanswered(nodes[a.node], kinds[a.kind].name);
        if (!next_table(a, Table::unanswered)) {
            return false;
        }
    }
    return true;
}

bool waiting(const Node& n) {
    return asks_tables(n) && n.tables[0] == Table::waiting;
}

bool read_tables() {
    Answers answers{false};
    for (;;) {
        for (Asking& a : asking) {
            for (std::size_t i = 0; i < node_count && !a.active; ++i) {
                if (waiting(nodes[i])) {
                    a = Asking{true, i, 0, 0, 0, 0, 0};
                    nodes[i].tables[0] = Table::reading;
                    if (!ask(a)) {
                        return false;
                    }
                }
            }
        }
        bool busy = false;
        for (const Asking& a : asking) {
            busy = busy || a.active;
        }
        if (!busy) {
            return true;
        }
        progress = false;
        if (!collect_frames(slice_ms, on_answer, &answers, &progress) || answers.failed ||
            !check_times()) {
            return false;
        }
    }
}

// ---- what was found -----------------------------------------------------------

// Turns a link round so that it starts at `from`.
void start_at(MapLink& link, std::size_t from) {
    if (link.from != from) {
        link = MapLink{link.to, link.from, link.parent_child, link.back, link.lqi};
    }
}

// One link per pair that heard each other, from the parent where it is one.
void gather_links() {
    link_count = 0;
    for (std::size_t i = 0; i < neighbour_count; ++i) {
        const Neighbour& e = neighbours[i];
        std::size_t k = 0;
        while (k < link_count && !((links[k].from == e.reporter && links[k].to == e.node) ||
                                   (links[k].from == e.node && links[k].to == e.reporter))) {
            ++k;
        }
        if (k == link_count) {
            links[link_count++] = {e.reporter, e.node, false, lqi_unknown, lqi_unknown};
        }
        MapLink& link = links[k];
        (link.from == e.reporter ? link.lqi : link.back) = e.lqi;
        if (e.relationship == 0 || e.relationship == 1) {
            start_at(link, e.relationship == 1 ? e.reporter : e.node);
            link.parent_child = true;
        }
    }
}

// The relationship a link's `from` end has to `to`, as the tables said.
const char* link_relationship(const MapLink& l) {
    if (l.parent_child) {
        return relationship_text(1);
    }
    for (std::size_t i = 0; i < neighbour_count; ++i) {
        if (neighbours[i].reporter == l.from && neighbours[i].node == l.to) {
            return relationship_text(neighbours[i].relationship);
        }
        if (neighbours[i].reporter == l.to && neighbours[i].node == l.from) {
            return relationship_text(neighbours[i].relationship);
        }
    }
    return relationship_text(3);
}

// The identifier column of the tables below, as wide as the widest.
std::size_t ni_column = longest_identifier;

void print_ni(const Node& n) {
    print_identifier(n.ni, n.ni_length, ni_column);
}

std::uint16_t parent_of(std::size_t node) {
    for (std::size_t i = 0; i < link_count; ++i) {
        if (links[i].parent_child && links[i].to == node) {
            return nodes[links[i].from].address16;
        }
    }
    return unknown16;
}

void print_unlisted() {
    bool any = false;
    for (std::size_t i = 0; i < node_count; ++i) {
        const Node& n = nodes[i];
        if (n.listed && i != 0) {
            continue;
        }
        if (!any) {
            std::printf("\nnot listed by ND\n%-16s  %-6s  %-*s  %-11s  %s\n", "64-bit", "16-bit",
                        static_cast<int>(ni_column), "NI", "device type", "parent");
            any = true;
        }
        const char* type = device_type_text(n.device_type);
        std::printf("%016llX  %04X    ", static_cast<unsigned long long>(n.address64), n.address16);
        print_ni(n);
        std::printf("  %-11s  %04X\n", *type != '\0' ? type : "unknown", parent_of(i));
    }
}

void print_lqi(int lqi, int width) {
    if (lqi == lqi_unknown) {
        std::printf("%*s", width, "-");
    } else {
        std::printf("%*d", width, lqi);
    }
}

void print_links() {
    const int column = static_cast<int>(ni_column);
    std::printf("\nlinks\n%-4s  %-*s  %-4s  %-*s  %-14s  %3s  %4s\n", "from", column, "NI", "to",
                column, "NI", "relationship", "LQI", "back");
    for (std::size_t i = 0; i < link_count; ++i) {
        const MapLink& l = links[i];
        std::printf("%04X  ", nodes[l.from].address16);
        print_ni(nodes[l.from]);
        std::printf("  %04X  ", nodes[l.to].address16);
        print_ni(nodes[l.to]);
        std::printf("  %-14s  ", link_relationship(l));
        print_lqi(l.lqi, 3);
        std::fputs("  ", stdout);
        print_lqi(l.back, 4);
        std::putchar('\n');
    }
}

void print_routes() {
    std::printf("\nroutes\n%-6s  %-*s  %-11s  %-8s  %s\n", "router", static_cast<int>(ni_column),
                "NI", "destination", "next hop", "status");
    for (std::size_t i = 0; i < route_count; ++i) {
        const RouteRow& r = route_rows[i];
        std::printf("%04X    ", nodes[r.router].address16);
        print_ni(nodes[r.router]);
        std::printf("  %04X         %04X      %s%s%s%s\n", r.entry.destination, r.entry.next_hop,
                    route_status_text(r.entry.status), r.entry.many_to_one ? ", many-to-one" : "",
                    r.entry.route_record_required ? ", route record required" : "",
                    r.entry.memory_constrained ? ", memory constrained" : "");
    }
}

bool draw(const char* path) {
    static std::array<MapNode, max_nodes> drawn;
    for (std::size_t i = 0; i < node_count; ++i) {
        drawn[i] = {nodes[i].address16, reinterpret_cast<const char*>(nodes[i].ni),
                    nodes[i].ni_length, nodes[i].device_type};
    }
    return write_map(path, drawn.data(), node_count, links.data(), link_count);
}

void tell_changing() {
    for (std::size_t i = 0; i < node_count; ++i) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            if (nodes[i].tables[k] == Table::changing) {
                std::fprintf(stderr,
                             "%s: the %s of %04X kept changing while it was read; what was "
                             "read is listed\n",
                             program_name().c_str(), kinds[k].name, nodes[i].address16);
            }
        }
    }
}

} // namespace

DeepFound deep_discovery_found() {
    for (std::size_t i = 0; i < node_count; ++i) {
        const Node& n = nodes[i];
        found_nodes[i] = {n.address64,   n.address16,        n.ni,        n.ni_length,
                          n.device_type, n.listed && i != 0, parent_of(i)};
    }
    for (std::size_t i = 0; i < link_count; ++i) {
        const MapLink& l = links[i];
        found_links[i] = {l.from, l.to, link_relationship(l), l.lqi, l.back};
    }
    for (std::size_t i = 0; i < route_count; ++i) {
        found_routes[i] = {route_rows[i].router, route_rows[i].entry};
    }
    return {found_nodes.data(), node_count,          found_links.data(),
            link_count,         found_routes.data(), route_count};
}

bool run_deep_discovery(const NodeRecord* listed, std::size_t count, const char* map_path) {
    node_count = neighbour_count = route_count = link_count = frames_sent = 0;
    overflowed = false;
    asking = {};
    if (!add_itself()) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const NodeRecord& r = listed[i];
        const std::size_t n = node_for(
            address_of(r.address64),
            static_cast<std::uint16_t>(r.address16[0] << 8 | r.address16[1]), r.device_type);
        if (n == max_nodes) {
            break;
        }
        nodes[n].listed = true;
        nodes[n].device_type = r.device_type;
        nodes[n].ni_length = r.ni_length < kept_identifier ? r.ni_length : kept_identifier;
        std::memcpy(nodes[n].ni, r.ni, nodes[n].ni_length);
    }

    // ZDO answers reach the host only as explicit output.
    LocalAnswer ao{};
    if (!local_at("AO", nullptr, 0, ao)) {
        return false;
    }
    const auto found_ao = static_cast<std::uint8_t>(number(ao));
    const bool set_ao = found_ao != 1 && found_ao != 3;
    if (set_ao && !local_at("AO", &explicit_output, 1, ao)) {
        return false;
    }
    const bool read = read_tables();
    if (set_ao && !local_at("AO", &found_ao, 1, ao)) {
        return false;
    }
    if (!read) {
        return false;
    }

    gather_links();
    if (!json_discovery_requested()) {
        for (std::size_t i = 0; i < node_count; ++i) {
            ni_column = identifier_column(ni_column, nodes[i].ni, nodes[i].ni_length);
        }
        print_unlisted();
        print_links();
        print_routes();
        std::fflush(stdout);
    }
    tell_changing();
    if (overflowed) {
        std::fprintf(stderr,
                     "%s: the network is larger than the %zu nodes kept; some are left out\n",
                     program_name().c_str(), max_nodes);
    }
    std::fprintf(stderr, "%s: deep discovery: %zu nodes, %zu links, %zu routes; %zu frames sent\n",
                 program_name().c_str(), node_count, link_count, route_count, frames_sent);
    return map_path == nullptr || draw(map_path);
}
