#include "deep_discovery.h"

#include "explicit_frame.h"
#include "network_map.h"
#include "node_record.h"
#include "node_table.h"
#include "operator_notes.h"
#include "platform.h"
#include "radio_requests.h"
#include "safe_text.h"
#include "xbee_api.h"
#include "zdo_tables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

constexpr std::size_t max_neighbours = 4096;
constexpr std::size_t max_routes = 4096;

// Radios asked at once, each with one question out at a time. The radio's
// manual gives no count of the unicasts it holds at once: they share its
// packet buffers with routing and broadcasts, and when none is free the
// Transmit Status says so (resource error, 0x2C or 0x32). So this many go
// out, a question refused so is asked again without counting as a try, and
// each refusal takes one question off the flight until the run ends. 16:
// on the simulated network of 100 nodes 8 left the line idle between
// answers and 32 queued questions behind each other (bench/README.md).
constexpr std::size_t most_in_flight = 16;
// A ZDO answer is awaited this long before it is asked again; a node that
// answered neither question about its first table is not asked the second.
constexpr std::uint32_t zdo_answer_wait_ms = 3000;
constexpr std::uint8_t tries = 2;
constexpr std::uint32_t local_answer_ms = 1000;
// After a resource error, before the question goes again.
constexpr std::uint32_t resource_pause_ms = 100;
constexpr std::array<std::uint8_t, 2> resource_errors = {0x2C, 0x32};
// The whole table phase ends by this budget: a base and a share per node
// ND listed (see --help).
constexpr std::uint32_t budget_base_ms = 15000;
constexpr std::uint32_t budget_per_node_ms = 2000;

constexpr std::uint64_t unknown64 = 0xFFFFFFFFFFFFFFFFu;
constexpr std::uint16_t unknown16 = 0xFFFE;
constexpr std::uint8_t unknown_type = 3;
constexpr std::uint8_t explicit_output = 1; // AO: 0x91 for everything

// waiting must stay the first value: node_for adds a node with zeroed tables, and that has to mean
// "not asked yet". A table goes from waiting to reading and then to one of the last four.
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
    bool routes_beside; // its routing table is asked beside a long neighbour table
};

// reporter and node are indexes into nodes. They stay good for the whole run because nodes are
// appended and never moved or removed.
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
    bool refused;  // the radio had no room for it: asked again, not a try
    bool after_nd; // sent after ND's window: its answer comes behind ND's
};

std::array<Node, max_nodes> nodes;
std::size_t node_count;
std::array<Neighbour, max_neighbours> neighbours;
std::size_t neighbour_count;
std::array<RouteRow, max_routes> route_rows;
std::size_t route_count;
std::array<Asking, most_in_flight> asking;
std::size_t in_flight; // slots of asking in use at most
std::uint8_t sequence;
std::size_t frames_sent;
bool overflowed;

// As large as neighbours on purpose: a row adds at most one link, so gather_links can append
// without a check of its own.
std::array<MapLink, max_neighbours> links;
std::size_t link_count;

std::array<DeepNode, max_nodes> found_nodes;
std::array<DeepLink, max_neighbours> found_links;
std::array<DeepRoute, max_routes> found_routes;

// The nodes ND listed (the radio itself first), in the order it listed them,
// however early the tables met them.
std::array<std::size_t, max_nodes> listed_order;
std::size_t listed_count;
std::size_t records_taken; // of discovery's list, while ND still runs
// The tables are asked while ND still runs, once the radio's own answers
// are in and AO is explicit.
bool itself_added;
bool asking_open;
// ND's answers held up on the line behind the tables' answers, after its
// window: taken until a frame answering a question sent after the window
// shows that the radio has nothing of ND's left, or until the table phase
// ends with nothing in flight.
NdTail nd_tail;
bool nd_tail_open;
const NodeRecord* listed_records;

void finish_nd() {
    if (nd_tail_open) {
        nd_tail_open = false;
        radio_forget(nd_tail.id);
        nd_tail.complete();
    }
}

// ---- nodes ------------------------------------------------------------------

bool known64(std::uint64_t address) {
    return address != unknown64 && address != 0;
}

// The most significant byte comes first, as in the frames.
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
    nodes[node_count] = Node{address64, address16, {}, 0, type, false, {}, {}, false};
    return node_count++;
}

// Type 0 is a coordinator and 1 a router; end devices and nodes of unknown type are not asked.
bool asks_tables(const Node& n) {
    return n.device_type == 0 || n.device_type == 1;
}

// ---- the radio itself ---------------------------------------------------------

// Its own values, asked while ND runs, in this order.
struct LocalAnswer {
    const char* command;
    std::uint8_t id;
    bool answered;
    std::uint8_t status;
    std::uint8_t data[kept_identifier];
    std::size_t size;
};
enum Local : std::size_t { sh, sl, my, ni, ao, local_count };
std::array<LocalAnswer, local_count> itself;
LocalAnswer ao_set;

void take_local(LocalAnswer& a, const std::uint8_t* frame) {
    const AtAnswer answer = at_answer_of(frame);
    a.answered = true;
    a.status = answer.status;
    a.size = std::min(answer.size, sizeof a.data);
    std::copy_n(answer.data, a.size, a.data);
}

bool send_local(LocalAnswer& a, const char* command, const std::uint8_t* parameter, std::size_t n) {
    a = LocalAnswer{command, next_frame_id(), false, 0, {}, 0};
    ++frames_sent;
    return radio_send_at(a.id, command, parameter, n);
}

void take_local_frame(const std::uint8_t* frame, std::uint8_t answers, void* context) {
    auto& a = *static_cast<LocalAnswer*>(context);
    if (answers != 0 && answers == a.id) {
        take_local(a, frame);
    }
}

// True once every one of these answered; says which did not, or refused.
bool all_answered(const LocalAnswer* answers, std::size_t n, bool set) {
    for (std::size_t i = 0; i < n; ++i) {
        const LocalAnswer& a = answers[i];
        if (!a.answered || a.status != 0) {
            std::fprintf(stderr, "%s: the radio %s %s%s\n", program_name().c_str(),
                         a.answered ? "refused" : "did not answer", a.command, set ? " (set)" : "");
            return false;
        }
    }
    return true;
}

// Whether every one of these answered, and none refused.
bool all_taken(const LocalAnswer* answers, std::size_t n) {
    return std::all_of(answers, answers + n,
                       [](const LocalAnswer& a) { return a.answered && a.status == 0; });
}

// Awaits the answers of these that have not come, up to local_answer_ms.
bool await_local(LocalAnswer* answers, std::size_t n) {
    const std::uint32_t deadline = platform_clock_ms() + local_answer_ms;
    for (std::size_t i = 0; i < n; ++i) {
        if (!answers[i].answered &&
            !radio_take(deadline, take_local_frame, &answers[i], &answers[i].answered)) {
            return false;
        }
    }
    return !radio_failed();
}

// A local AT command that sets a value, and its answer.
bool set_local(const char* command, std::uint8_t value) {
    return send_local(ao_set, command, &value, 1) && await_local(&ao_set, 1) &&
           all_answered(&ao_set, 1, true);
}

// Reads the answer with its first byte highest, whatever its length: 12 34 gives 0x1234, and an
// answer without data gives 0.
std::uint64_t number(const LocalAnswer& a) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < a.size; ++i) {
        value = value << 8 | a.data[i];
    }
    return value;
}

// Adds the radio itself as the first node.
void add_itself() {
    const auto address16 = static_cast<std::uint16_t>(number(itself[my]));
    Node& self = nodes[node_for(number(itself[sh]) << 32 | number(itself[sl]), address16,
                                address16 == 0 ? 0 : 1)];
    self.listed = true;
    self.ni_length = itself[ni].size;
    std::memcpy(self.ni, itself[ni].data, itself[ni].size);
    listed_order[listed_count++] = static_cast<std::size_t>(&self - nodes.data());
    itself_added = true;
}

// The nodes of ND's list not taken yet.
void add_listed(const NodeRecord* listed, std::size_t count) {
    for (; records_taken < count; ++records_taken) {
        const NodeRecord& r = listed[records_taken];
        const std::size_t n = node_for(
            address_of(r.address64),
            static_cast<std::uint16_t>(r.address16[0] << 8 | r.address16[1]), r.device_type);
        if (n == max_nodes) {
            records_taken = count;
            return;
        }
        nodes[n].listed = true;
        nodes[n].device_type = r.device_type;
        nodes[n].ni_length = r.ni_length < kept_identifier ? r.ni_length : kept_identifier;
        std::memcpy(nodes[n].ni, r.ni, nodes[n].ni_length);
        listed_order[listed_count++] = n;
    }
}

// ---- AO, put back on every way out --------------------------------------------

std::uint8_t found_ao;
bool ao_changed;

// Says how AO can be put back by hand.
void tell_ao_left() {
    std::fprintf(stderr,
                 "%s: the radio's AO is left at %u (explicit output): put it back with the word "
                 "'++ao%02X' at the console's prompt, or reset the radio\n",
                 program_name().c_str(), explicit_output, found_ao);
}

// ZDO answers reach the host only as explicit output.
bool explicit_already() {
    found_ao = static_cast<std::uint8_t>(number(itself[ao]));
    return found_ao == 1 || found_ao == 3;
}

bool put_ao_back() {
    if (!ao_changed) {
        return true;
    }
    ao_changed = false;
    if (radio_failed() || !set_local("AO", found_ao)) {
        tell_ao_left();
        return false;
    }
    return true;
}

// ---- questions and answers ----------------------------------------------------

bool ask(Asking& a) {
    const Node& n = nodes[a.node];
    const std::uint8_t payload[table_request_size] = {++sequence, n.reads[a.kind].next};
    if (a.frame_id != 0) {
        radio_forget(a.frame_id); // its status comes too late to matter
    }
    a.sequence = payload[0];
    a.frame_id = next_frame_id();
    // Not one in flight (ND's own, while it runs); far fewer than 255 are.
    for (int k = 0; k < 255 && radio_in_flight(a.frame_id); ++k) {
        a.frame_id = next_frame_id();
    }
    a.sent_ms = platform_clock_ms();
    a.after_nd = nd_tail_open;
    const ExplicitRequest request = {
        a.frame_id,  n.address64, n.address16, zdo_endpoint, zdo_endpoint,  kinds[a.kind].cluster,
        zdo_profile, 0,           0,           payload,      sizeof payload};
    std::uint8_t frame[explicit_header + table_request_size + frame_overhead];
    const std::size_t size = build_explicit_frame(request, frame, sizeof frame);
    ++frames_sent;
    return radio_send(frame, size);
}

// The table this question was about is finished: the next, unless it is
// asked already, or the slot frees. A node that never answered for its first
// table is not asked its second.
bool next_table(Asking& a, Table outcome) {
    Node& n = nodes[a.node];
    n.tables[a.kind] = outcome;
    if (a.kind + 1 < kinds.size() && outcome != Table::unanswered &&
        n.tables[a.kind + 1] == Table::waiting) {
        ++a.kind;
        a.tries = 0;
        n.tables[a.kind] = Table::reading;
        return ask(a);
    }
    for (std::size_t k = a.kind + 1; k < kinds.size(); ++k) {
        if (n.tables[k] == Table::waiting) {
            n.tables[k] = Table::unanswered;
        }
    }
    if (a.frame_id != 0) {
        radio_forget(a.frame_id);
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
        // A route is told apart by its destination alone, so one with a changed next hop or status
        // still counts as met.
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
        // The pages of one table go one after the other, each a round trip
        // behind every other question on the line: a neighbour table with
        // more than one page still to come has the routing table asked beside
        // it, so that the two do not trail the run one after the other.
        Node& n = nodes[a.node];
        n.routes_beside = n.routes_beside || (a.kind == 0 && read.total - read.next > page.count);
        a.tries = 0;
        return ask(a);
    }
    return next_table(a, step == PageStep::done ? Table::read : Table::changing);
}

// What the table phase saw, and its progress at a terminal.
struct Reading {
    bool failed;
    bool answered; // an answer came: the next question can go at once
    std::uint32_t deadline;
    std::uint32_t shown_ms;
};

Reading early; // while ND runs

bool refused_for_room(std::uint8_t delivery) {
    return std::find(resource_errors.begin(), resource_errors.end(), delivery) !=
           resource_errors.end();
}

void on_answer(const std::uint8_t* frame, std::uint8_t answers, void* context) {
    auto& reading = *static_cast<Reading*>(context);
    if (nd_tail_open && answers != 0 && answers == nd_tail.id) {
        nd_tail.take(frame, answers);
        add_listed(listed_records, *nd_tail.count);
        reading.answered = true; // its tables can be asked at once
        return;
    }
    if (nd_tail_open && answers != 0 &&
        std::any_of(asking.begin(), asking.end(), [answers](const Asking& a) {
            return a.active && a.after_nd && a.frame_id == answers;
        })) {
        finish_nd();
    }
    const std::size_t length =
        static_cast<std::size_t>(frame[frame_length_high_at]) << 8 | frame[frame_length_at];
    const std::uint8_t type = frame[frame_type_at];
    if (type == api_tx_status && length >= frame_type(api_tx_status)->min_length) {
        const std::uint8_t delivery = frame[frame_field::tx_status::delivery];
        for (Asking& a : asking) {
            if (!a.active || answers == 0 || a.frame_id != answers || delivery == 0) {
                continue;
            }
            reading.answered = true;
            if (refused_for_room(delivery)) {
                a.refused = true;
                a.sent_ms = platform_clock_ms() - zdo_answer_wait_ms + resource_pause_ms;
                in_flight = std::max<std::size_t>(1, in_flight - 1);
                continue;
            }
            // Not delivered (no route, not found, to itself): no answer will come.
            a.tries = tries;
            a.sent_ms -= zdo_answer_wait_ms;
        }
        return;
    }
    namespace rx = frame_field::explicit_rx;
    const std::size_t head = frame_type(api_explicit_rx)->min_length; // up to its data
    const auto field16 = [frame](std::size_t at) {
        return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
    };
    if (type != api_explicit_rx || length <= head || frame[rx::source_endpoint] != zdo_endpoint ||
        field16(rx::profile) != zdo_profile) {
        return;
    }
    const std::uint64_t from64 = address_of(frame + rx::address64);
    const std::uint16_t from16 = field16(rx::address16);
    const std::uint16_t cluster = field16(rx::cluster);
    const std::uint8_t* data = frame + rx::data;
    for (Asking& a : asking) {
        const Node& n = nodes[a.node];
        if (a.active && data[0] == a.sequence &&
            cluster == (kinds[a.kind].cluster | zdo_answer_bit) &&
            (known64(n.address64) ? from64 == n.address64 : from16 == n.address16)) {
            reading.answered = true;
            if (!take_answer(a, data, length - head)) {
                reading.failed = true;
            }
            return;
        }
    }
}

// The table phase's progress line is on standard error (at a terminal).
bool progress_shown;

void clear_progress() {
    if (progress_shown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        progress_shown = false;
    }
}

void tell_unanswered(const Node& n, const char* table) {
    clear_progress();
    std::fprintf(stderr, "%s: no answer from %04X (", program_name().c_str(), n.address16);
    print_unambiguous(stderr, reinterpret_cast<const char*>(n.ni), n.ni_length);
    std::fprintf(stderr, ") with its %s\n", table);
}

// Questions whose answer is late are asked again, then given up.
bool check_times() {
    const std::uint32_t now = platform_clock_ms();
    for (Asking& a : asking) {
        if (!a.active || now - a.sent_ms < zdo_answer_wait_ms) {
            continue;
        }
        if (a.refused || ++a.tries < tries) {
            a.refused = false;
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

// The first table stands for both, as next_table goes on to the second within the same slot.
bool waiting(const Node& n) {
    return asks_tables(n) && n.tables[0] == Table::waiting;
}

// Whether both its tables are finished, read or not.
bool tables_finished(const Node& n) {
    return std::none_of(std::begin(n.tables), std::end(n.tables),
                        [](Table t) { return t == Table::waiting || t == Table::reading; });
}

bool routes_due(const Node& n) {
    return n.routes_beside && n.tables[1] == Table::waiting;
}

// The earliest time a question in flight is due again.
std::uint32_t next_due(std::uint32_t deadline) {
    const std::uint32_t now = platform_clock_ms();
    std::uint32_t until = deadline;
    for (const Asking& a : asking) {
        if (a.active) {
            const std::uint32_t due = a.sent_ms + zdo_answer_wait_ms;
            const auto left = static_cast<std::int32_t>(due - now);
            if (left <= 0) {
                return now;
            }
            if (static_cast<std::int32_t>(due - until) < 0) {
                until = due;
            }
        }
    }
    return until;
}

// At a terminal, standard error shows how far the table phase is.
void show_reading(Reading& reading, bool at_terminal) {
    const std::uint32_t now = platform_clock_ms();
    if (!at_terminal || (progress_shown && now - reading.shown_ms < 1000)) {
        return;
    }
    std::size_t asked = 0, done = 0;
    for (std::size_t i = 0; i < node_count; ++i) {
        if (asks_tables(nodes[i])) {
            ++asked;
            done += tables_finished(nodes[i]);
        }
    }
    const auto left = static_cast<std::int32_t>(reading.deadline - now);
    std::fprintf(stderr, "\r%s: reading tables, %zu of %zu routers done, %d s left at most\033[K",
                 program_name().c_str(), done, asked, std::max(0, left) / 1000);
    std::fflush(stderr);
    progress_shown = true;
    reading.shown_ms = now;
}

// The nodes whose tables were not asked for by the end of the budget.
void tell_budget_spent(std::uint32_t budget_ms) {
    std::size_t left = 0;
    for (std::size_t i = 0; i < node_count; ++i) {
        left += asks_tables(nodes[i]) && !tables_finished(nodes[i]);
    }
    std::fprintf(stderr,
                 "%s: deep discovery ended at its budget of %u s; %zu router%s not read whole\n",
                 program_name().c_str(), budget_ms / 1000, left, left == 1 ? "" : "s");
}

// Every free slot asks the next table due.
bool fill_slots() {
    for (std::size_t slot = 0; slot < in_flight; ++slot) {
        Asking& a = asking[slot];
        for (std::size_t i = 0; i < node_count && !a.active; ++i) {
            const std::size_t kind = waiting(nodes[i]) ? 0 : routes_due(nodes[i]) ? 1 : 2;
            if (kind < kinds.size()) {
                a = Asking{true, i, kind, 0, 0, 0, 0, false, false};
                nodes[i].tables[kind] = Table::reading;
                if (!ask(a)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Until every table is read, or the budget, which grows with each node ND
// lists late, is spent.
bool read_tables() {
    const std::uint32_t start = platform_clock_ms();
    Reading reading{false, false, start + deep_discovery_budget_ms(*nd_tail.count), 0};
    progress_shown = false;
    const bool at_terminal = isatty(STDERR_FILENO) != 0;
    for (;;) {
        if (!fill_slots()) {
            return false;
        }
        const bool busy =
            std::any_of(asking.begin(), asking.end(), [](const Asking& a) { return a.active; });
        if (!busy) {
            clear_progress();
            return true;
        }
        if (static_cast<std::int32_t>(platform_clock_ms() - reading.deadline) >= 0) {
            clear_progress();
            tell_budget_spent(deep_discovery_budget_ms(*nd_tail.count));
            return true;
        }
        show_reading(reading, at_terminal);
        reading.answered = false;
        reading.deadline = start + deep_discovery_budget_ms(*nd_tail.count);
        std::uint32_t until = next_due(reading.deadline);
        if (at_terminal && static_cast<std::int32_t>(until - (reading.shown_ms + 1000)) > 0) {
            until = reading.shown_ms + 1000;
        }
        if (!radio_take(until, on_answer, &reading, &reading.answered) || reading.failed ||
            !check_times()) {
            clear_progress();
            return false;
        }
    }
}

// ---- one order, whatever the order of the answers -----------------------------

// The nodes, links and routes in the order one question at a time would have
// met them: the radio, the nodes ND listed, then each table's new nodes in
// its order, reporter by reporter. With many questions in flight the answers
// come in any order; what is printed does not follow it.
void put_in_reading_order() {
    static std::array<std::size_t, max_nodes> rank, order;
    static std::array<bool, max_nodes> placed;
    static std::array<Node, max_nodes> moved;
    static std::array<Neighbour, max_neighbours> neighbours_moved;
    static std::array<RouteRow, max_routes> routes_moved;
    std::size_t count = 0;
    placed = {};
    const auto place = [&](std::size_t node) {
        if (!placed[node]) {
            placed[node] = true;
            order[count++] = node;
        }
    };
    for (std::size_t i = 0; i < listed_count; ++i) {
        place(listed_order[i]);
    }
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t i = 0; i < neighbour_count; ++i) {
            if (neighbours[i].reporter == order[r]) {
                place(neighbours[i].node);
            }
        }
    }
    for (std::size_t i = 0; i < node_count; ++i) {
        place(i);
    }
    for (std::size_t i = 0; i < node_count; ++i) {
        rank[order[i]] = i;
        moved[i] = nodes[order[i]];
    }
    std::copy_n(moved.begin(), node_count, nodes.begin());
    std::size_t kept = 0;
    for (std::size_t r = 0; r < node_count; ++r) {
        for (std::size_t i = 0; i < neighbour_count; ++i) {
            if (rank[neighbours[i].reporter] == r) {
                neighbours_moved[kept++] = {r, rank[neighbours[i].node], neighbours[i].relationship,
                                            neighbours[i].lqi};
            }
        }
    }
    std::copy_n(neighbours_moved.begin(), neighbour_count, neighbours.begin());
    kept = 0;
    for (std::size_t r = 0; r < node_count; ++r) {
        for (std::size_t i = 0; i < route_count; ++i) {
            if (rank[route_rows[i].router] == r) {
                routes_moved[kept++] = {r, route_rows[i].entry};
            }
        }
    }
    std::copy_n(routes_moved.begin(), route_count, route_rows.begin());
}

// ---- what was found -----------------------------------------------------------

// Turns a link round so that it starts at `from`.
void start_at(MapLink& link, std::size_t from) {
    if (link.from != from) {
        // The two qualities change places with the ends: a link with LQI 200 and back 120 becomes
        // one with LQI 120 and back 200.
        link = MapLink{link.to, link.from, link.parent_child, link.back, link.lqi};
    }
}

// One link per pair that heard each other, from the parent where it is one.
void gather_links() {
    link_count = 0;
    for (std::size_t i = 0; i < neighbour_count; ++i) {
        const Neighbour& e = neighbours[i];
        std::size_t k = 0;
        // The pair is looked for in both directions, so the row of A about B and that of B about A
        // end in one link.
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
            // Relationship 1 says the neighbour is the reporter's child, 0 that it is its parent.
            // If A reports B with 0, the link is turned to run from B to A, whichever way it was
            // first entered.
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
        // The row of the other end can be used unturned: parent and child, the relationships that
        // differ by side, have set parent_child and returned above.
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

// Works on the links, so gather_links must have run. A node that no table showed as a child gets
// FFFE.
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
        // Same order as nodes, because the links name their ends by index. The names are not
        // copied but point into nodes, which must stay as they are until the map is written.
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

bool ask_radio_itself() {
    frames_sent = 0;
    node_count = neighbour_count = route_count = link_count = 0;
    listed_count = records_taken = 0;
    itself_added = asking_open = false;
    sequence = 0;
    overflowed = false;
    asking = {};
    in_flight = most_in_flight;
    ao_changed = false;
    ao_set = {};
    early = {};
    constexpr std::array<const char*, local_count> commands = {"SH", "SL", "MY", "NI", "AO"};
    for (std::size_t i = 0; i < local_count; ++i) {
        if (!send_local(itself[i], commands[i], nullptr, 0)) {
            return false;
        }
    }
    return true;
}

bool take_during_nd(const std::uint8_t* frame, std::uint8_t answers, const NodeRecord* listed,
                    std::size_t count) {
    for (LocalAnswer* a :
         {&itself[sh], &itself[sl], &itself[my], &itself[ni], &itself[ao], &ao_set}) {
        if (answers != 0 && answers == a->id && !a->answered) {
            take_local(*a, frame);
        }
    }
    if (!itself_added) {
        if (!all_taken(itself.data(), itself.size())) {
            return true;
        }
        add_itself();
        if (!explicit_already()) {
            ao_changed = true;
            radio_on_stop(put_ao_back);
            if (!send_local(ao_set, "AO", &explicit_output, 1)) {
                return false;
            }
        }
    }
    add_listed(listed, count);
    if (!asking_open) {
        // The first question goes once the radio took AO.
        asking_open = !ao_changed || all_taken(&ao_set, 1);
        if (!asking_open) {
            return true;
        }
    }
    on_answer(frame, answers, &early);
    return !early.failed && fill_slots();
}

std::uint32_t due_during_nd(std::uint32_t until) {
    return asking_open ? next_due(until) : until;
}

bool check_during_nd() {
    return !asking_open || check_times();
}

void end_during_nd() {
    put_ao_back();
    radio_on_stop(nullptr);
}

std::uint32_t deep_discovery_budget_ms(std::size_t listed) {
    return budget_base_ms + budget_per_node_ms * static_cast<std::uint32_t>(listed);
}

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

namespace {

bool read_all(const NodeRecord* listed) {
    if (!itself_added) {
        if (!await_local(itself.data(), itself.size()) ||
            !all_answered(itself.data(), itself.size(), false)) {
            return false;
        }
        add_itself();
        if (!explicit_already()) {
            // A stop signal from here on puts AO back before the run ends.
            ao_changed = true;
            radio_on_stop(put_ao_back);
            if (!set_local("AO", explicit_output)) {
                ao_changed = false;
                return false;
            }
        }
    } else if (ao_changed && !asking_open &&
               (!await_local(&ao_set, 1) || !all_answered(&ao_set, 1, true))) {
        ao_changed = false;
        return false;
    }
    asking_open = true;
    add_listed(listed, *nd_tail.count);
    const bool read = read_tables();
    finish_nd();
    const bool back = put_ao_back();
    radio_on_stop(nullptr);
    return read && back;
}

} // namespace

bool run_deep_discovery(const NodeRecord* listed, const NdTail& tail, const char* map_path,
                        bool print_tables) {
    listed_records = listed;
    nd_tail = tail;
    nd_tail_open = true;
    const bool read = read_all(listed);
    finish_nd();
    if (!read) {
        return false;
    }

    put_in_reading_order();
    gather_links();
    if (print_tables) {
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
