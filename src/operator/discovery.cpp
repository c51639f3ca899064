#include "discovery.h"

#include "deep_discovery.h"

#include "adapter_choice.h"
#include "address_file_writer.h"
#include "d2xx.h"
#include "entry.h"
#include "ftdi.h"
#include "json_discovery.h"
#include "node_record.h"
#include "node_table.h"
#include "operator.h"
#include "operator_notes.h"
#include "platform.h"
#include "radio_requests.h"
#include "stop.h"
#include "xbee_api.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// The radio's NT when it does not say, the range its manual gives NT, and
// the time the radio is given to say.
constexpr std::uint32_t default_nt = 0x3C;
constexpr std::uint32_t shortest_nt = 0x20;
constexpr std::uint32_t longest_nt = 0xFF;
constexpr std::uint32_t answer_wait_ms = 1000;
// Answers may still be on the line when NT has passed.
constexpr std::uint32_t discovery_guard_ms = 1000;

// The nodes that answered, their identifiers kept here.
std::array<NodeRecord, max_nodes> found;
std::array<std::array<std::uint8_t, kept_identifier>, max_nodes> identifiers;
std::size_t found_count;

// ---- progress ------------------------------------------------------------

// At a terminal, a wait the operator did not start by hand shows on standard
// error how long it still lasts and what it found so far, on one line that
// goes again at its end; nothing of it goes to standard output or a pipe.
struct Progress {
    bool shown = false;
    std::uint32_t seconds_left = 0;
    std::size_t nodes = 0;
};

void show_progress(Progress& progress, std::uint32_t left_ms) {
    // Rounded up, so 1001 ms shows as 2 s and the last millisecond still as 1 s rather than 0.
    const std::uint32_t seconds = (left_ms + 999) / 1000;
    // The wait comes by here about every 10 ms; the line is written again just when a number in it
    // changes.
    if (progress.shown && seconds == progress.seconds_left && found_count == progress.nodes) {
        return;
    }
    progress = {true, seconds, found_count};
    std::fprintf(stderr, "\r%s: discovering, %u s left, %zu node%s found\033[K",
                 program_name().c_str(), seconds, found_count, found_count == 1 ? "" : "s");
    std::fflush(stderr);
}

void end_progress(const Progress& progress) {
    if (progress.shown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

// NT's answer: its value in 100 ms, the default when it gave none, kept to
// the range the radio's manual gives it (said so when it was out of it).
std::uint32_t nt_of(const std::uint8_t* frame) {
    const AtAnswer answer = at_answer_of(frame);
    if (answer.status != 0 || answer.size < 1 || answer.size > 2) {
        return default_nt;
    }
    std::uint32_t nt = answer.data[0];
    if (answer.size == 2) {
        nt = nt << 8 | answer.data[1];
    }
    const std::uint32_t kept = std::clamp(nt, shortest_nt, longest_nt);
    if (kept != nt) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "the radio's NT of 0x%X is outside its range 0x20 to 0xFF: the answers "
                      "are awaited as for 0x%X (%u.%u s)",
                      static_cast<unsigned>(nt), static_cast<unsigned>(kept), kept / 10, kept % 10);
        note_operator(text);
    }
    return kept;
}

struct NdWait {
    std::uint8_t id;
    bool deep;
    bool added; // a node was added since the countdown was shown
    bool failed;
};

void take_node(NdWait& wait, const std::uint8_t* frame, std::uint8_t answers) {
    NodeRecord node{};
    const AtAnswer answer = at_answer_of(frame);
    if (answers != wait.id || answer.status != 0 ||
        !read_node_record(answer.data, answer.size, node) || found_count == max_nodes) {
        return;
    }
    for (std::size_t i = 0; i < found_count; ++i) {
        if (std::memcmp(found[i].address64, node.address64, 8) == 0) {
            return; // answered twice
        }
    }
    auto& ni = identifiers[found_count];
    NodeRecord& entry = found[found_count++];
    entry = node;
    entry.ni_length = std::min(node.ni_length, ni.size());
    std::memcpy(ni.data(), node.ni, entry.ni_length);
    entry.ni = ni.data();
    wait.added = true;
}

// Deep discovery asks tables while ND runs: every frame ends the wait, so
// that the next question and the next due time are seen at once.
void on_node(const std::uint8_t* frame, std::uint8_t answers, void* context) {
    auto& wait = *static_cast<NdWait*>(context);
    take_node(wait, frame, answers);
    if (wait.deep) {
        wait.added = true;
        wait.failed = wait.failed || !take_during_nd(frame, answers, found.data(), found_count);
    }
}

NdWait nd_wait;
std::size_t failed_before;
std::size_t failed; // ND's answers dropped for their checksum
bool listing_shown;

// An ND answer after ND's window, while deep discovery reads the tables.
void take_late(const std::uint8_t* frame, std::uint8_t answers) {
    take_node(nd_wait, frame, answers);
}

// No more of ND's answers can come: the node table.
void nd_complete() {
    radio_forget(nd_wait.id);
    failed = radio_failed_checksums(api_at_response) - failed_before;
    if (listing_shown) {
        print_node_table(found.data(), found_count);
        std::fflush(stdout);
    }
}

bool during_nd_ok(const NdWait& wait) {
    return !wait.failed && (!wait.deep || check_during_nd());
}

// ND's answers until NT and the guard have passed, counting down at a
// terminal; false when the adapter failed.
bool collect_nodes(NdWait& wait, std::uint32_t duration_ms) {
    const std::uint32_t start = platform_clock_ms();
    const std::uint32_t end = start + duration_ms;
    const bool progress = isatty(STDERR_FILENO) != 0;
    Progress shown;
    bool ok = true;
    for (std::uint32_t now = start; ok && now - start < duration_ms; now = platform_clock_ms()) {
        std::uint32_t until = end;
        if (progress) {
            show_progress(shown, duration_ms - (now - start));
            // The next whole second left, when the countdown changes.
            const std::uint32_t left = duration_ms - (now - start);
            until = now + (left % 1000 == 0 ? 1000 : left % 1000);
        }
        if (wait.deep) {
            until = due_during_nd(until);
        }
        wait.added = false;
        ok = radio_take(until, on_node, &wait, progress || wait.deep ? &wait.added : nullptr) &&
             during_nd_ok(wait);
    }
    end_progress(shown);
    return ok;
}

// ---- choosing and writing ---------------------------------------------------

// The next name of a pick list: its start and length; the list moves past it.
const char* next_name(const char*& list, std::size_t& length) {
    const char* name = list;
    const char* comma = std::strchr(list, ',');
    length = comma == nullptr ? std::strlen(list) : static_cast<std::size_t>(comma - list);
    list = comma == nullptr ? list + length : comma + 1;
    return name;
}

const NodeRecord* named(const char* name, std::size_t length) {
    for (std::size_t i = 0; i < found_count; ++i) {
        const NodeRecord& node = found[i];
        // Length and bytes must both match, upper and lower case included. Of two nodes with the
        // same name, the one that answered first is taken.
        if (node.ni_length == length && std::memcmp(node.ni, name, length) == 0) {
            return &node;
        }
    }
    return nullptr;
}

// The nodes to write, in target order; 0 with a line on standard error when
// a picked name did not answer.
std::size_t choose(const char* pick, std::array<NodeRecord, max_picks>& chosen) {
    if (pick == nullptr) {
        std::size_t count = 0;
        // Without a pick, the first max_picks nodes are taken in the order they answered.
        for (; count < max_picks && count < found_count; ++count) {
            chosen[count] = found[count];
        }
        return count;
    }
    std::size_t count = 0;
    for (const char* list = pick; count < max_picks;) {
        std::size_t length = 0;
        const char* name = next_name(list, length);
        const NodeRecord* node = named(name, length);
        if (node == nullptr) {
            note_operator("no node named '" + std::string(name, length) +
                          "' answered the discovery");
            return 0;
        }
        // Targets follow the order of the names given, not of the answers, and a name given twice
        // is entered twice.
        chosen[count++] = *node;
        if (*list == '\0') {
            break;
        }
    }
    return count;
}

void tell_failed_answers(std::size_t failed) {
    if (failed > 0) {
        const bool one = failed == 1;
        std::fprintf(stderr,
                     "%s: %zu discovery answer%s failed %s checksum and %s not listed (check "
                     "the API mode)\n",
                     program_name().c_str(), failed, one ? "" : "s", one ? "its" : "their",
                     one ? "is" : "are");
    }
}

bool write_chosen(const DiscoveryAsked& asked) {
    if (found_count == 0) {
        note_operator("'" + std::string(asked.path) + "' not written: no node answered");
        return false;
    }
    std::array<NodeRecord, max_picks> chosen{};
    const std::size_t count = choose(asked.pick, chosen);
    if (count == 0) {
        return false;
    }
    if (WriteFailure why{}; !write_address_file(asked.path, chosen.data(), count, why)) {
        print_write_failure(asked.path, why);
        return false;
    }
    note_operator("wrote " + std::to_string(count) + " target" + (count == 1 ? "" : "s") + " to '" +
                  asked.path + "'");
    return true;
}

} // namespace

int discover(const DiscoveryAsked& asked) {
    found_count = 0;
    if (!radio_start()) {
        return 1;
    }

    const std::uint8_t nt_id = next_frame_id();
    std::uint8_t answer[frame_overhead + 255];
    std::size_t size = 0;
    if (!radio_send_at(nt_id, "NT") ||
        !radio_await(nt_id, platform_clock_ms() + answer_wait_ms, answer, sizeof answer, &size)) {
        if (!radio_failed()) {
            std::fprintf(stderr,
                         "%s: the radio does not answer (check its line speed and API mode)\n",
                         program_name().c_str());
        }
        return 1;
    }
    const std::uint32_t nt = nt_of(answer);

    NdWait& nd = nd_wait;
    nd = NdWait{next_frame_id(), asked.deep, false, false};
    failed_before = radio_failed_checksums(api_at_response);
    listing_shown = !asked.json;
    // The radio's own values are asked while ND runs, and the routers'
    // tables as soon as they may.
    if (!radio_send_at(nd.id, "ND", nullptr, 0, true) || (asked.deep && !ask_radio_itself()) ||
        !collect_nodes(nd, nt * 100 + discovery_guard_ms)) {
        if (asked.deep) {
            end_during_nd();
        }
        return 1;
    }
    if (!asked.deep) {
        nd_complete();
    } else if (!run_deep_discovery(found.data(), {nd.id, &found_count, take_late, nd_complete},
                                   asked.map, !asked.json)) {
        return 1;
    }
    if (asked.json && asked.deep) {
        const DeepFound deep = deep_discovery_found();
        json_discovery_write(found.data(), found_count, &deep);
    } else if (asked.json) {
        json_discovery_write(found.data(), found_count, nullptr);
    }
    tell_failed_answers(failed);
    return !asked.write_config || write_chosen(asked) ? 0 : 1;
}

bool valid_pick(const char* pick) {
    std::size_t count = 0;
    for (const char* list = pick;;) {
        std::size_t length = 0;
        next_name(list, length);
        // Turns down an empty name, as in "A,,B", one longer than an identifier can be, and a list
        // with more than max_picks names.
        if (length == 0 || length > longest_identifier || ++count > max_picks) {
            return false;
        }
        if (*list == '\0') {
            // In "A," the list also ends after the first name, but the character before the end is
            // the comma, which gives the missing last name away. At least one character has been
            // passed by then, so list[-1] lies inside the string.
            return list[-1] != ',';
        }
    }
}

int discovery_run(const char* path) {
    const OperatorOptions& options = operator_options();
    // Refused before the discovery, not after it.
    if (WriteFailure why{}; options.write_config && address_file_refused(path, why)) {
        print_write_failure(path, why);
        return 1;
    }
    if (!open_adapter_for_run()) {
        return 1;
    }
    const DiscoveryAsked asked{options.write_config, options.pick, path,
                               options.deep,         options.map,  json_discovery_requested()};
    const int code = discover(asked);
    close_adapter();
    return code;
}
