/*
 * Reads the settings of XBee radios by AT commands and prints them, saves them as a text profile,
 * or compares them with a profile and writes the differences. settings_run takes the choice that
 * settings_choose stored, opens the adapter and hands over to settings_job, which builds the node
 * list and works through it one node at a time. Beneath that, run_batch sends an array of requests
 * and fills in their answers as frames arrive. read_settings leaves a node's answers in the shared
 * reads array, which printing, JSON, saving and comparing then use, so it must run first for each
 * node. What a node did not take collects in failures, for the closing table and the exit code.
 */
#include "settings.h"

#include "adapter_choice.h"
#include "address_file_writer.h"
#include "at_parameters.h"
#include "entry.h"
#include "ftdi.h"
#include "json_settings.h"
#include "main.h"
#include "node_record.h"
#include "operator_notes.h"
#include "platform.h"
#include "radio_requests.h"
#include "safe_text.h"
#include "stop.h"
#include "xbee_api.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

namespace {

// Requests in flight at once. The XBee 3 Zigbee user guide gives no count of
// frames its serial receive buffer holds, only that without flow control
// what overflows it is lost, and that CTS drops 17 bytes before it is full;
// four queries of 8 bytes each keep the line busy both ways at 9600 baud
// and stay far below any buffer the guide's FT thresholds describe.
constexpr std::size_t window = local_in_flight;
// A sleeping end device's answer comes at its poll, within the wait too.
constexpr std::uint32_t remote_wait_ms = 6000;
// The local radio answers over the serial line without a hop through the air, so a silent one is
// given up sooner than a remote node.
constexpr std::uint32_t local_wait_ms = 2000;
// Goes into the options byte of a remote request that is not queued, so the node applies it at
// once. A queued one carries 0 there and takes effect with the later AC.
constexpr std::uint8_t remote_apply = 0x02;
// The statuses on_answer tells apart. Any other non-zero status becomes Got::refused, with the
// number kept in the answer for the messages.
constexpr std::uint8_t status_ok = 0, status_invalid_command = 2, status_tx_failure = 4;

// For the local radio both addresses stay zero and are not used: its requests carry no address and
// its name is a fixed text.
struct Node {
    bool local;
    std::array<std::uint8_t, 8> address64;
    std::array<std::uint8_t, 2> address16;
};

// The order matters: write_json uses the numeric value as an index into its table of SettingGot,
// so a new or moved entry must be matched there.
enum class Got : std::uint8_t { pending, value, absent, refused, no_answer };

// One command's result. Only the first size bytes of data belong to the answer, and a reply longer
// than 32 bytes is cut to fit. The status keeps its meaning for refusals, where it is printed.
struct Answer {
    Got got = Got::pending;
    std::uint8_t status = 0;
    std::uint8_t size = 0;
    std::array<std::uint8_t, 32> data{};
};

// One request of a batch: a command, with a value when it is written.
struct Request {
    const char* command;
    // Borrowed, not copied: the bytes must outlive the batch. In write_phase they point into the
    // profile array, which does not change while settings are applied. Null with size 0 asks for
    // the value instead of setting it.
    const std::uint8_t* value;
    std::size_t size;
    bool queue; // written without applying it (AC applies)
    Answer answer;
};

// Each snprintf writes two digits and a terminator, and the next pair overwrites that terminator.
// The last one lands at index 16, which is why the buffer holds 17.
std::string hex64(const std::array<std::uint8_t, 8>& a) {
    char text[17];
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::snprintf(text + 2 * i, 3, "%02X", a[i]);
    }
    return text;
}

std::string node_name(const Node& node) {
    return node.local ? "the local radio" : hex64(node.address64);
}

// A local request that applies at once goes through radio_send_at; the other cases, a local queued
// write and anything remote, are built here byte by byte. The answer comes back later under the
// same frame ID, so the caller must have recorded id in a slot.
bool send_request(const Node& node, std::uint8_t id, const Request& r) {
    namespace local = frame_field::at_command;
    namespace remote = frame_field::remote_at_command;
    if (node.local && !r.queue) {
        return radio_send_at(id, r.command, r.value, r.size);
    }
    // 0x09 has 0x08's fields; 0x17 adds the address and its options.
    const std::size_t at = node.local ? local::parameter : remote::parameter;
    // The high length byte can stay 0 because these frames are far shorter than 256 bytes. A
    // remote write of one byte has its parameter at offset 18, so the length is 18 + 1 - 3 = 16,
    // the checksum sits at offset 19 and 20 bytes are sent. r.size has to stay within
    // longest_at_parameter, as the length and the checksum's place follow from it.
    std::uint8_t frame[remote::parameter + longest_at_parameter + 1] = {
        start_delimiter, 0, static_cast<std::uint8_t>(at + r.size - frame_data_past_length),
        node.local ? api_at_queue : api_remote_at_command, id};
    if (!node.local) {
        std::memcpy(frame + remote::address64, node.address64.data(), 8);
        std::memcpy(frame + remote::address16, node.address16.data(), 2);
        frame[remote::options] = r.queue ? 0 : remote_apply;
    }
    std::uint8_t* command = frame + (node.local ? local::command : remote::command);
    command[0] = static_cast<std::uint8_t>(r.command[0]);
    command[1] = static_cast<std::uint8_t>(r.command[1]);
    if (r.size > 0) {
        std::memcpy(frame + at, r.value, std::min(r.size, longest_at_parameter));
    }
    // Computed last, since it covers the address, options, command and value filled in above.
    frame[at + r.size] = checksum(frame);
    return radio_send(frame, at + r.size + 1);
}

// One request in flight: the frame ID its answer will carry, its index in the batch and the clock
// time at which it is given up. The other fields mean nothing while busy is false.
struct Slot {
    std::uint8_t id = 0;
    std::size_t request = 0;
    std::uint32_t deadline = 0;
    bool busy = false;
};

// The context handed through radio_take to on_answer. It lives on run_batch's stack, so it is
// valid just for that call.
struct Batch {
    Request* requests;
    std::array<Slot, window> slots;
    bool answered;
};

// Matches the answer to its request by frame ID, so answers may arrive in any order. One whose
// slot was already given up finds no busy slot with its ID and changes nothing.
void on_answer(const std::uint8_t* frame, std::uint8_t answers, void* context) {
    auto& batch = *static_cast<Batch*>(context);
    for (Slot& slot : batch.slots) {
        if (!slot.busy || slot.id != answers) {
            continue;
        }
        // The length counts from the frame type up to, but not including, the checksum. The status
        // byte sits directly before the data, hence at - 1 below. For a local response the data
        // starts at offset 8: a length of 7 gives 7 + 3 - 8 = 2 data bytes, and a length of 5
        // gives a status without data.
        const std::size_t length = static_cast<std::size_t>(frame[1]) << 8 | frame[2];
        const std::size_t at = frame[frame_type_at] == api_remote_at_response
                                   ? frame_field::remote_at_response::data
                                   : frame_field::at_response::data;
        Answer& a = batch.requests[slot.request].answer;
        // A frame too short for its status counts as the radio's ERROR.
        a.status = length + frame_data_past_length >= at ? frame[at - 1] : 1;
        const std::size_t size = length + 3 > at ? length + 3 - at : 0;
        a.size = static_cast<std::uint8_t>(std::min(size, a.data.size()));
        std::memcpy(a.data.data(), frame + at, a.size);
        // Status 2 means the firmware does not know the command, which is kept apart from a
        // refusal so that older or different firmware is not reported as an error. Status 4 means
        // the request never reached the node, so it counts like silence.
        a.got = a.status == status_ok                ? Got::value
                : a.status == status_invalid_command ? Got::absent
                : a.status == status_tx_failure      ? Got::no_answer
                                                     : Got::refused;
        // Freeing the slot here, before run_batch looks at the deadlines, keeps an answer that
        // came just in time from being overwritten with no_answer.
        radio_forget(slot.id);
        slot.busy = false;
        batch.answered = true;
    }
}

// Remembers whether a progress line is on the terminal, so that end_progress erases it once and
// leaves standard error alone otherwise.
struct Progress {
    bool shown = false;
    const char* what = "";
};

// Redraws one line in place: the carriage return goes back to its start and the escape sequence
// clears what a longer earlier text left behind. Nothing is written when standard error is not a
// terminal, so a redirected file gets no control characters.
void show_progress(Progress& p, const Node& node, std::size_t done, std::size_t count) {
    if (isatty(STDERR_FILENO) == 0) {
        return;
    }
    p.shown = true;
    std::fprintf(stderr, "\r%s: %s %s, %zu of %zu\033[K", program_name().c_str(), p.what,
                 node_name(node).c_str(), done, count);
    std::fflush(stderr);
}

// Called before results or notes are printed, so that they do not land on the same terminal line
// as the progress text.
void end_progress(Progress& p) {
    if (p.shown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        p.shown = false;
    }
}

// Sends the requests, window at once, and waits for each answer until its
// deadline; false when the adapter failed.
bool run_batch(const Node& node, Request* requests, std::size_t count, Progress& progress) {
    Batch batch{requests, {}, false};
    const std::uint32_t wait = node.local ? local_wait_ms : remote_wait_ms;
    std::size_t next = 0, done = 0;
    // While requests remain, at least one slot is busy after the filling loop: if none were, done
    // would equal next, next would be below count, and a free slot would have been filled. So
    // there is a deadline to wait for. With count 0 the loop is skipped and the result is true.
    while (done < count) {
        for (Slot& slot : batch.slots) {
            if (!slot.busy && next < count) {
                // The deadline starts when this request is sent, not when the batch starts, so
                // later requests get the full wait too. The old answer is cleared before sending,
                // so nothing from an earlier run can pass for a new result.
                slot = {next_frame_id(), next, platform_clock_ms() + wait, true};
                requests[next].answer = {};
                if (!send_request(node, slot.id, requests[next++])) {
                    return false;
                }
            }
        }
        std::uint32_t until = 0;
        bool first = true;
        for (const Slot& slot : batch.slots) {
            // Finds the earliest deadline. The signed difference keeps the order right when the
            // millisecond clock wraps: 0xFFFFFFF0 against 0x10 gives -32 and so counts as earlier,
            // where a plain comparison would say later.
            if (slot.busy && (first || static_cast<std::int32_t>(slot.deadline - until) < 0)) {
                until = slot.deadline;
                first = false;
            }
        }
        // Cleared before each wait, so that the flag tells of an answer during this wait and a
        // freed slot can be refilled without waiting for the deadline.
        batch.answered = false;
        if (!radio_take(until, on_answer, &batch, &batch.answered)) {
            return false;
        }
        const std::uint32_t now = platform_clock_ms();
        // Counts what is finished as everything sent less what is still in flight. With 7 sent and
        // 3 slots busy, done is 4. Requests that timed out count as finished too; their answer
        // says no_answer.
        done = next;
        for (Slot& slot : batch.slots) {
            if (slot.busy && static_cast<std::int32_t>(now - slot.deadline) >= 0) {
                radio_forget(slot.id);
                slot.busy = false;
                requests[slot.request].answer.got = Got::no_answer;
            }
            done -= slot.busy ? 1 : 0;
        }
        show_progress(progress, node, done, count);
    }
    return true;
}

// Reads the bytes big-endian: 12 34 gives 0x1234. An empty answer gives 0, and bytes past the
// eighth are left out, so callers that care about longer values look at the size first.
std::uint64_t number_of(const Answer& a) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < a.size && i < 8; ++i) {
        v = v << 8 | a.data[i];
    }
    return v;
}

// The value as the radio gives it: hex without leading zeros, NI as text.
std::string value_text(const AtParameter& p, const Answer& a) {
    // The buffer allows four characters for each of the 32 possible bytes, the length of a \xNN
    // escape, plus the terminator.
    if (p.text) {
        char text[4 * 32 + 1];
        format_unambiguous(text, sizeof text, reinterpret_cast<const char*>(a.data.data()), a.size);
        return text;
    }
    // A value that does not fit a 64-bit number is written byte by byte, which keeps its leading
    // zeros. Shorter ones go through number_of and lose them: 00 12 is shown as 12.
    if (a.size > 8) {
        std::string text;
        for (std::size_t i = 0; i < a.size; ++i) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", a.data[i]);
            text += two;
        }
        return text;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(number_of(a)));
    return text;
}

// The factory text is a single space rather than an empty string. Numbers are compared by value,
// so the count of leading zero bytes does not matter, and an answer over eight bytes never counts
// as the factory default.
bool factory_value(const AtParameter& p, const Answer& a) {
    if (p.text) {
        return a.size == 1 && a.data[0] == ' ';
    }
    return a.size <= 8 && number_of(a) == p.factory;
}

// ---- the nodes -----------------------------------------------------------

std::array<Node, max_nodes> nodes;
// How many of nodes are in use. settings_job resets it at the start of a run.
std::size_t node_count;

// Nodes beyond max_nodes are dropped without a note, so a discovery in a large network ends with
// the first ones that answered.
void add_node(const std::uint8_t* address64, const std::uint8_t* address16) {
    if (node_count < nodes.size()) {
        Node& n = nodes[node_count++];
        n.local = false;
        std::memcpy(n.address64.data(), address64, 8);
        std::memcpy(n.address16.data(), address16, 2);
    }
}

struct Discovered {
    std::uint8_t id;
};

// Called for frames that arrive during discovery. The check of the ID keeps answers to other
// commands out, and a reply that carries an error or no readable node record is ignored.
void on_node(const std::uint8_t* frame, std::uint8_t answers, void* context) {
    const auto& d = *static_cast<Discovered*>(context);
    const AtAnswer answer = at_answer_of(frame);
    NodeRecord record{};
    if (answers == d.id && answer.status == 0 &&
        read_node_record(answer.data, answer.size, record)) {
        // Starts at 1 because entry 0 is the local radio, whose address fields are zero. A node
        // that answers twice is kept once, so it is not read or written twice.
        for (std::size_t i = 1; i < node_count; ++i) {
            if (std::memcmp(nodes[i].address64.data(), record.address64, 8) == 0) {
                return;
            }
        }
        add_node(record.address64, record.address16);
    }
}

// Every node ND finds, after the local radio; false when the adapter failed.
bool discover_nodes() {
    Request nt{"NT", nullptr, 0, false, {}};
    Progress progress{false, "asking NT of"};
    if (!run_batch(nodes[0], &nt, 1, progress)) {
        return false;
    }
    end_progress(progress);
    // NT counts tenths of a second. If the radio does not give it, 0x3C is assumed: 60 * 100 ms
    // plus one second of margin makes 7000 ms, shown as 7.0 s.
    const std::uint32_t backoff = nt.answer.got == Got::value ? number_of(nt.answer) : 0x3C;
    Discovered d{next_frame_id()};
    if (!radio_send_at(d.id, "ND", nullptr, 0, true)) {
        return false;
    }
    if (isatty(STDERR_FILENO) != 0) {
        std::fprintf(stderr, "%s: discovering the nodes for %u.%u s\n", program_name().c_str(),
                     (backoff * 100 + 1000) / 1000, (backoff * 100 + 1000) % 1000 / 100);
    }
    // No flag for an early end is passed, unlike in run_batch: how many nodes will answer is
    // unknown, so the whole time is waited out.
    const bool ok = radio_take(platform_clock_ms() + backoff * 100 + 1000, on_node, &d);
    radio_forget(d.id);
    return ok;
}

// ---- reading -------------------------------------------------------------

std::array<Request, 96> reads;
// How many of reads belong to the node read last. The next read_settings overwrites them.
std::size_t read_count;

// Reads every readable parameter the table lists; false when the node did
// not answer (said on standard error) or the adapter failed.
bool read_settings(const Node& node, bool* adapter_failed) {
    read_count = 0;
    for (std::size_t i = 0; i < at_parameter_count() && read_count < reads.size(); ++i) {
        const AtParameter& p = at_parameter(i);
        if (readable(p)) {
            reads[read_count++] = {p.command, nullptr, 0, false, {}};
        }
    }
    Progress progress{false, "reading"};
    // One first: a node that does not answer costs one wait, not all.
    bool ok = run_batch(node, reads.data(), 1, progress);
    // An absent or refused first parameter still proves that the node is there, so just silence
    // skips the rest.
    if (ok && reads[0].answer.got != Got::no_answer) {
        ok = run_batch(node, reads.data() + 1, read_count - 1, progress);
    }
    end_progress(progress);
    *adapter_failed = !ok;
    if (!ok) {
        return false;
    }
    // Both failures return false; *adapter_failed tells the caller whether to stop the whole run
    // or go on with the next node.
    if (reads[0].answer.got == Got::no_answer) {
        note_operator(node_name(node) + " does not answer");
        return false;
    }
    return true;
}

// Looks in the answers of the node read last. Null means the command was not asked for, as with a
// write-only key; a command the node did not answer gives an Answer whose got says so. The pointer
// holds until the next read_settings.
const Answer* read_value(const char* command) {
    for (std::size_t i = 0; i < read_count; ++i) {
        if (std::strcmp(reads[i].command, command) == 0) {
            return &reads[i].answer;
        }
    }
    return nullptr;
}

void write_json(const Node& node, bool answered) {
    std::array<SettingRead, 96> out;
    std::size_t count = 0;
    for (std::size_t i = 0; answered && i < read_count; ++i) {
        // The result needs no null check: the commands in reads were taken from the parameter
        // table itself.
        const AtParameter& p = *find_at_parameter(reads[i].command);
        const Answer& a = reads[i].answer;
        // Indexed by Got in its declared order. A request still pending is reported as no_answer,
        // as the output has no state for it.
        constexpr std::array<SettingGot, 5> got = {SettingGot::no_answer, SettingGot::value,
                                                   SettingGot::absent, SettingGot::refused,
                                                   SettingGot::no_answer};
        const bool value = a.got == Got::value;
        // The entry points into reads instead of copying the data, so it must be used before
        // another node is read. The last field marks a setting that was read and differs from its
        // factory value.
        out[count++] = {
            &p,       got[static_cast<std::size_t>(a.got)],
            a.status, a.data.data(),
            a.size,   value && p.kind == ParameterKind::setting && !factory_value(p, a)};
    }
    json_settings_node(node.local ? nullptr : node.address64.data(),
                       node.local ? nullptr : node.address16.data(), answered, out.data(), count);
}

// Prints what read_settings collected, without asking the radio again. Parameters that are not
// settings, such as read-only ones, get no star, since they have no factory value to differ from
// in a useful way.
void print_settings(const Node& node) {
    std::printf("%s\n", node.local ? "local radio" : ("node " + hex64(node.address64)).c_str());
    std::printf("%-3s %-30s %-18s   %s\n", "AT", "name", "value", "meaning");
    for (std::size_t i = 0; i < read_count; ++i) {
        const AtParameter& p = *find_at_parameter(reads[i].command);
        const Answer& a = reads[i].answer;
        std::string value = "absent", meaning;
        bool differs = false;
        if (a.got == Got::value) {
            value = value_text(p, a);
            char text[64];
            meaning_of(p, number_of(a), text, sizeof text);
            meaning = p.text ? "" : text;
            differs = p.kind == ParameterKind::setting && !factory_value(p, a);
        } else if (a.got == Got::no_answer) {
            value = "no answer";
        } else if (a.got == Got::refused) {
            value = "status " + std::to_string(a.status);
        }
        std::printf("%-3s %-30s %-18s %c %s\n", p.command, p.name, value.c_str(),
                    differs ? '*' : ' ', meaning.c_str());
    }
    std::printf("(* differs from the factory default)\n\n");
}

// ---- profiles ------------------------------------------------------------

struct Wanted {
    const AtParameter* p;
    std::array<std::uint8_t, 20> value;
    std::size_t size;
};
std::array<Wanted, 96> profile;
std::size_t profile_count;

// Builds the file from the answers already in reads. Just settings that gave a value are written,
// so absent or unanswered ones leave no line and applying the file later does not touch them.
std::string profile_text(const Node& node) {
    std::string text = "# xbee-console profile\n";
    const Answer* sh = read_value("SH");
    const Answer* sl = read_value("SL");
    const Answer* vr = read_value("VR");
    const Answer* hv = read_value("HV");
    auto shown = [](const char* command, const Answer* a) {
        return a != nullptr && a->got == Got::value ? value_text(*find_at_parameter(command), *a)
                                                    : std::string("unknown");
    };
    std::string address = node.local ? "" : hex64(node.address64);
    // The local radio's Node holds no address, so it is put together from SH and SL. Both are
    // padded to eight digits: SH 13A200 and SL 1234 give 0013A20000001234. Without the padding the
    // halves would run together wrongly.
    if (node.local && sh != nullptr && sl != nullptr && sh->got == Got::value &&
        sl->got == Got::value) {
        char text[17];
        std::snprintf(text, sizeof text, "%08llX%08llX",
                      static_cast<unsigned long long>(number_of(*sh)),
                      static_cast<unsigned long long>(number_of(*sl)));
        address = text;
    }
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
    text += "# read from " + (address.empty() ? std::string("unknown") : address) + ", VR " +
            shown("VR", vr) + ", HV " + shown("HV", hv) + ", on " + date + "\n";
    text += "# one COMMAND=value a line, hex as the radio gives it; NI as text\n";
    for (std::size_t i = 0; i < read_count; ++i) {
        const AtParameter& p = *find_at_parameter(reads[i].command);
        if (p.kind == ParameterKind::setting && reads[i].answer.got == Got::value) {
            text += std::string(p.command) + "=" + value_text(p, reads[i].answer) + "\n";
        }
    }
    return text;
}

// The whole text is built first and handed over in one call, so a problem while building cannot
// leave half a profile behind.
bool save_profile(const char* path, const Node& node) {
    const std::string text = profile_text(node);
    const char* why = nullptr;
    if (!platform_replace_file(path, text.data(), text.size(), nullptr, false, &why)) {
        note_operator("'" + std::string(path) + "' not written: " + why);
        return false;
    }
    note_operator("saved " + node_name(node) + "'s settings to '" + path + "'");
    return true;
}

// Turns hex digits into the bytes to send, most significant first, and sets w just on success. Two
// digits a byte are allowed, so a parameter of 2 bytes takes at most 4 digits; an empty text is
// refused.
bool hex_value(const std::string& text, std::size_t width, Wanted& w) {
    if (text.empty() || text.size() > 2 * width) {
        return false;
    }
    std::uint64_t v = 0;
    std::array<std::uint8_t, 20> bytes{};
    std::size_t digits = 0;
    for (char c : text) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
        if (d < 0) {
            return false;
        }
        // For widths up to 8 the limit on digits keeps this within 64 bits. For a key the upper
        // digits are shifted out, which does no harm because the key's bytes are taken from the
        // text instead.
        v = v << 4 | static_cast<unsigned>(d);
        ++digits;
    }
    if (width > 8) { // a key: every byte as written, whole bytes
        if (digits % 2 != 0) {
            return false;
        }
        for (std::size_t i = 0; i < digits / 2; ++i) {
            bytes[i] = static_cast<std::uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
        }
        w.value = bytes;
        w.size = digits / 2;
        return true;
    }
    // The fewest bytes that hold it, as the console's own words send them.
    std::size_t size = 1;
    // With a width of 2, "0012" becomes the one byte 12 and "1234" the two bytes 12 34; "0" still
    // gives one byte. Testing size < width first also keeps the shift below 64 bits.
    while (size < width && (v >> (8 * size)) != 0) {
        ++size;
    }
    for (std::size_t i = 0; i < size; ++i) {
        w.value[i] = static_cast<std::uint8_t>(v >> (8 * (size - 1 - i)));
    }
    w.size = size;
    return true;
}

// NI as the table shows it: \\ a backslash, \xNN any byte.
bool text_value(const std::string& text, std::size_t width, Wanted& w) {
    w.size = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint8_t byte = static_cast<std::uint8_t>(text[i]);
        if (byte == '\\') {
            // A doubled backslash gives one: byte already holds it, and the second is skipped.
            // \x41 gives the byte 41 hex, and i moves over the three characters after the
            // backslash. Any other use of a backslash is an error, not taken literally.
            if (text.compare(i, 2, "\\\\") == 0) {
                ++i;
            } else if (i + 3 < text.size() && text[i + 1] == 'x' &&
                       std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0 &&
                       std::isxdigit(static_cast<unsigned char>(text[i + 3])) != 0) {
                byte = static_cast<std::uint8_t>(std::stoul(text.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                return false;
            }
        }
        // Checked before each byte is stored, after escapes are resolved, so the limit counts
        // bytes sent and not characters typed.
        if (w.size == width || w.size == w.value.size()) {
            return false;
        }
        w.value[w.size++] = byte;
    }
    return true;
}

// Either sign is enough: the name's ending or the four bytes a zip file begins with. The rewind is
// needed because load_profile reads the same stream from its start afterwards. Checking n first
// keeps the pointer from going before a short path's beginning.
bool zip_archive(const char* path, std::FILE* file) {
    const std::size_t n = std::strlen(path);
    unsigned char head[4] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    return (n >= 5 && std::strcmp(path + n - 5, ".xpro") == 0) ||
           (got == 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4);
}

// Fills profile from the file and stops at the first bad line with its number. Its caller ends the
// run on false before any node is read or written, so a profile with an error is never applied in
// part.
bool load_profile(const char* path) {
    const char* why = nullptr;
    std::FILE* file = platform_open_own(path, &why);
    if (file == nullptr) {
        note_operator("'" + std::string(path) + "' not read: " + why);
        return false;
    }
    if (zip_archive(path, file)) {
        std::fclose(file);
        note_operator("'" + std::string(path) +
                      "' is a zip archive (the vendor tool's .xpro profile): it is not read, "
                      "as reading one needs a zip library; unpack its profile.xml and write "
                      "its settings as COMMAND=value lines");
        return false;
    }
    profile_count = 0;
    char line[256];
    unsigned number = 0;
    bool ok = true;
    while (ok && std::fgets(line, sizeof line, file) != nullptr) {
        ++number;
        std::string text = line;
        // Removes both characters of a CR LF ending, so files written on Windows load too. Other
        // trailing blanks stay: in NI they are part of the text, while after a hex value they make
        // it invalid.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        const std::size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == '#') {
            continue;
        }
        text = text.substr(start);
        // Split at the first equals sign, so an NI value may contain further ones.
        const std::size_t eq = text.find('=');
        std::string command = eq == std::string::npos ? text : text.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : text.substr(eq + 1);
        for (char& c : command) {
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        const AtParameter* p = find_at_parameter(command.c_str());
        std::string problem;
        Wanted w{p, {}, 0};
        if (eq == std::string::npos) {
            problem = "not COMMAND=value";
        } else if (p == nullptr || p->kind == ParameterKind::read_only ||
                   p->kind == ParameterKind::action) {
            problem = "'" + command + "' is no setting a profile can hold";
        } else if (p->text) {
            if (!text_value(value, p->width, w)) {
                problem = "NI takes up to 20 characters (\\\\ and \\xNN as the table shows them)";
            }
        } else if (!hex_value(value, p->width, w)) {
            problem =
                "'" + value + "' is no hex value of up to " + std::to_string(p->width) + " bytes";
        }
        // This and the next check run only while no problem was found, so p is not null here. A
        // setting given twice is an error because it would be unclear which value is wanted.
        for (std::size_t i = 0; problem.empty() && i < profile_count; ++i) {
            if (profile[i].p == p) {
                problem = command + " is given twice";
            }
        }
        if (problem.empty() && profile_count == profile.size()) {
            problem = "too many settings";
        }
        if (!problem.empty()) {
            note_operator(std::string(path) + ":" + std::to_string(number) + ": " + problem);
            ok = false;
        } else {
            profile[profile_count++] = w;
        }
    }
    // fgets returns null both at the end and on a read error, so the error flag is asked for
    // before the file is closed. A profile cut short by an error is refused rather than applied
    // without its last lines.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (ok && failed) {
        note_operator("'" + std::string(path) + "' could not be read whole");
        return false;
    }
    return ok;
}

// ---- applying ------------------------------------------------------------

struct Failure {
    std::string node, command, wanted, result;
};
std::array<Failure, 64> failures;
// The table keeps the first 64 problems and the second counter the rest. Both enter the exit code,
// and settings_job resets both.
std::size_t failure_count, failures_left_out;

void fail(const Node& node, const char* command, const std::string& wanted,
          const std::string& result) {
    if (failure_count < failures.size()) {
        failures[failure_count++] = {node_name(node), command, wanted, result};
    } else {
        ++failures_left_out;
    }
}

// Borrows value_text by wrapping the wanted bytes in an Answer, so now and wanted look alike in
// the table. A write-only value is shown as (key), which keeps it out of the listing and the
// failures.
std::string wanted_text(const Wanted& w) {
    Answer a;
    a.size = static_cast<std::uint8_t>(w.size);
    std::memcpy(a.data.data(), w.value.data(), w.size);
    return w.p->kind == ParameterKind::write_only ? "(key)" : value_text(*w.p, a);
}

// Text must match byte for byte. Numbers are compared by value, because a radio may pad its
// answer: 12 in the profile equals 00 12 from the node. An answer without a value equals nothing,
// so such a setting is written.
bool same_value(const Wanted& w, const Answer& a) {
    if (a.got != Got::value) {
        return false;
    }
    if (w.p->text) {
        return a.size == w.size && std::memcmp(a.data.data(), w.value.data(), w.size) == 0;
    }
    Answer mine;
    mine.size = static_cast<std::uint8_t>(w.size);
    std::memcpy(mine.data.data(), w.value.data(), w.size);
    return number_of(mine) == number_of(a);
}

// Settings that would cut this console off from the local radio.
bool line_setting(const AtParameter& p) {
    for (const char* c : {"BD", "AP", "NB", "SB"}) {
        if (std::strcmp(p.command, c) == 0) {
            return true;
        }
    }
    return false;
}

// The words of an AT status as the frame decoders show them.
std::string status_words(const Node& node, std::uint8_t status) {
    const char* text =
        status_text(node.local ? StatusField::at_local : StatusField::at_remote, status);
    return *text != '\0' ? std::string(" (") + text + ")" : std::string();
}

// The counts for one node's closing line. unverified also takes a failed AC or WR, so the sum can
// exceed the number of settings in the profile.
struct Tally {
    std::size_t set = 0, unchanged = 0, refused = 0, unverified = 0, held = 0, absent = 0;
};

// Writes the changes of one phase, then AC and WR, and reads them back.
bool write_phase(const Node& node, std::array<std::size_t, 96>& which, std::size_t count,
                 Tally& tally) {
    // Without changes neither AC nor WR is sent, which spares the radio a needless write to its
    // flash memory.
    if (count == 0) {
        return true;
    }
    // Room for as many settings as a profile can hold, plus AC and WR.
    std::array<Request, 98> writes;
    for (std::size_t i = 0; i < count; ++i) {
        const Wanted& w = profile[which[i]];
        writes[i] = {w.p->command, w.value.data(), w.size, true, {}};
    }
    writes[count] = {"AC", nullptr, 0, false, {}};
    writes[count + 1] = {"WR", nullptr, 0, false, {}};
    Progress progress{false, "writing"};
    // Three batches in a row, since requests within a batch overlap. Each waits until the one
    // before has been answered or given up, so AC cannot overtake a queued value and WR stores
    // what AC has applied. An answer that reports an error does not stop the sequence; it is
    // judged below.
    if (!run_batch(node, writes.data(), count, progress) ||
        !run_batch(node, writes.data() + count, 1, progress) ||
        !run_batch(node, writes.data() + count + 1, 1, progress)) {
        end_progress(progress);
        return false;
    }
    std::array<Request, 96> back;
    std::size_t back_count = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Keys cannot be read, so they get no entry in back, which makes it shorter than writes.
        // If just keys were written, back_count is 0 and the batch below returns at once.
        if (profile[which[i]].p->kind != ParameterKind::write_only) {
            back[back_count++] = {profile[which[i]].p->command, nullptr, 0, false, {}};
        }
    }
    progress.what = "reading back";
    if (!run_batch(node, back.data(), back_count, progress)) {
        end_progress(progress);
        return false;
    }
    end_progress(progress);
    // The place in back that belongs to the current setting. With three settings of which the
    // second is a key, back[0] goes with the first and back[1] with the third.
    std::size_t b = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Wanted& w = profile[which[i]];
        const Answer& written = writes[i].answer;
        std::string result;
        if (written.got == Got::no_answer) {
            // The write may have been taken although its answer was lost, so this is not called a
            // refusal.
            result = "not verified: no answer to the write";
        } else if (written.got != Got::value) {
            result = "refused: status " + std::to_string(written.status) +
                     status_words(node, written.status);
        } else if (w.p->kind == ParameterKind::write_only) {
            result = "set (not readable)";
        } else if (same_value(w, back[b].answer)) {
            result = "set";
        } else {
            result = back[b].answer.got == Got::value
                         ? "not verified: reads " + value_text(*w.p, back[b].answer)
                         : std::string("not verified: no answer to the read back");
        }
        // Moves on for each readable setting, whatever its write's result, because each of them
        // was read back. Advancing on success alone would compare later settings with the wrong
        // answers.
        b += w.p->kind == ParameterKind::write_only ? 0 : 1;
        std::printf("  %-3s %-18s %s\n", w.p->command, wanted_text(w).c_str(), result.c_str());
        // The tally goes by the first word of result: "set" and "set (not readable)" both count as
        // set. Rewording these texts changes the counts and the exit code.
        if (result.rfind("set", 0) == 0) {
            ++tally.set;
        } else {
            (result.rfind("refused", 0) == 0 ? tally.refused : tally.unverified) += 1;
            fail(node, w.p->command, wanted_text(w), result);
        }
    }
    const Answer& ac = writes[count].answer;
    const Answer& wr = writes[count + 1].answer;
    // Without AC the values may not be in effect, and without WR they are lost at the next
    // restart, so either failure makes the run fail even if every setting read back well. When
    // both fail, AC is named.
    if (ac.got != Got::value || wr.got != Got::value) {
        const std::string result = std::string(ac.got != Got::value ? "AC" : "WR") + " failed";
        std::printf("  %s\n", result.c_str());
        fail(node, ac.got != Got::value ? "AC" : "WR", "", result);
        ++tally.unverified;
    }
    return true;
}

// Lists the differences and, when asked, writes them; false when the
// adapter failed. A node's problems go to the failures.
bool apply_to(const Node& node, const SettingsAsked& asked) {
    bool adapter_failed = false;
    if (!read_settings(node, &adapter_failed)) {
        if (!adapter_failed) {
            std::printf("%s: no answer\n", node_name(node).c_str());
            fail(node, "-", "", "no answer");
        }
        // A silent node is recorded and the run goes on with the next one; false is kept for the
        // adapter.
        return !adapter_failed;
    }
    Tally tally;
    std::array<std::size_t, 96> ordinary{}, network{};
    std::size_t ordinary_count = 0, network_count = 0;
    std::printf("%s\n%-3s %-18s %s\n", node_name(node).c_str(), "AT", "now", "wanted");
    for (std::size_t i = 0; i < profile_count; ++i) {
        const Wanted& w = profile[i];
        const Answer* now = read_value(w.p->command);
        // Counted apart and not put into the failures, so one profile can serve nodes with
        // different firmware without making the run fail.
        if (now != nullptr && now->got == Got::absent) {
            std::printf("%-3s %-18s %s\n", w.p->command, "absent", wanted_text(w).c_str());
            ++tally.absent; // the node's firmware has no such setting
            continue;
        }
        if (now != nullptr && same_value(w, *now)) {
            ++tally.unchanged;
            continue;
        }
        // A key has no answer to compare, so it is listed and written on each run. A setting that
        // was asked but not answered is written too, since nothing shows that it already matches.
        const std::string shown = now == nullptr           ? "(not readable)"
                                  : now->got == Got::value ? value_text(*w.p, *now)
                                                           : "no answer";
        std::printf("%-3s %-18s %s\n", w.p->command, shown.c_str(), wanted_text(w).c_str());
        // Held even with --yes: after such a change the answers to AC, WR and the reading back
        // could no longer be understood on this line. On a remote node the same settings concern
        // its own serial port and may be written.
        if (node.local && line_setting(*w.p)) {
            ++tally.held;
            fail(node, w.p->command, wanted_text(w),
                 "held: it would change the line to this console");
        } else if (w.p->network && !node.local && !asked.yes_network) {
            ++tally.held;
            fail(node, w.p->command, wanted_text(w), "held: needs --yes-network");
        } else if (w.p->network) {
            network[network_count++] = i;
        } else {
            ordinary[ordinary_count++] = i;
        }
    }
    // Up to here the node has just been read, so a dry run changes nothing. Three differences of
    // which one is held show as 2 to write and 1 held.
    if (!asked.yes) {
        std::printf(
            "%zu to write, %zu unchanged, %zu absent, %zu held (a dry run: --yes writes)\n\n",
            ordinary_count + network_count, tally.unchanged, tally.absent, tally.held);
        return true;
    }
    // The network's settings last: they may take the node off its network.
    if (!write_phase(node, ordinary, ordinary_count, tally) ||
        !write_phase(node, network, network_count, tally)) {
        return false;
    }
    std::printf(
        "%s: %zu set, %zu unchanged, %zu absent, %zu refused, %zu not verified, %zu held\n\n",
        node_name(node).c_str(), tally.set, tally.unchanged, tally.absent, tally.refused,
        tally.unverified, tally.held);
    return true;
}

// Prints nothing when no problem was recorded, which includes runs that just read, as failures are
// recorded while applying.
void print_failures() {
    if (failure_count == 0) {
        return;
    }
    std::printf("not taken\n%-16s %-3s %-18s %s\n", "node", "AT", "wanted", "result");
    for (std::size_t i = 0; i < failure_count; ++i) {
        const Failure& f = failures[i];
        std::printf("%-16s %-3s %-18s %s\n", f.node.c_str(), f.command.c_str(), f.wanted.c_str(),
                    f.result.c_str());
    }
    if (failures_left_out > 0) {
        std::printf("and %zu more\n", failures_left_out);
    }
}

} // namespace

// Turns a list or a range into bits, bit t for target t: "2-4" gives 4 + 8 + 16 = 28 and "2,4"
// gives 4 + 16 = 20. Returns 0 for anything else, which a caller can tell from a valid choice
// because that sets at least one bit. A falling range such as "4-2" fails the first test and is
// then refused as a list.
unsigned targets_of(const char* text) {
    auto digit = [](char c) { return c >= '2' && c <= '4' ? c - '0' : -1; };
    if (std::strlen(text) == 3 && text[1] == '-' && digit(text[0]) > 0 && digit(text[2]) > 0 &&
        text[0] <= text[2]) {
        unsigned bits = 0;
        for (int t = digit(text[0]); t <= digit(text[2]); ++t) {
            bits |= 1u << t;
        }
        return bits;
    }
    unsigned bits = 0;
    // Steps from digit to digit. It moves on just after a comma, so the next character is at worst
    // the terminator, and "2," ends there with 0. A target named twice sets the same bit again.
    for (const char* c = text;; c += 2) {
        if (digit(c[0]) < 0 || (c[1] != ',' && c[1] != '\0')) {
            return 0;
        }
        bits |= 1u << digit(c[0]);
        if (c[1] == '\0') {
            return bits;
        }
    }
}

// Returns the first conflict found, or null when the options go together. settings_job relies on
// these rules, for instance that discovery runs with the local radio in entry 0.
const char* settings_problem(const SettingsAsked& asked) {
    if (asked.save_profile != nullptr && asked.apply_profile != nullptr) {
        return "--save-profile and --apply-profile are runs of their own; give one";
    }
    if (asked.targets != 0 && asked.all_nodes) {
        return "--target and --all-nodes both choose the nodes; give one";
    }
    if (asked.save_profile != nullptr &&
        (asked.all_nodes || (asked.targets & (asked.targets - 1)) != 0)) {
        return "--save-profile reads one node: the local radio or one --target";
    }
    if ((asked.yes || asked.yes_network) && asked.apply_profile == nullptr) {
        return "--yes and --yes-network need --apply-profile";
    }
    return nullptr;
}

int settings_job(const SettingsAsked& asked) {
    if (!radio_start()) {
        return 1;
    }
    if (asked.save_profile != nullptr) {
        // Asked before any node is read, so a refused path ends the run at once instead of after a
        // long reading.
        if (WriteFailure why{}; address_file_refused(asked.save_profile, why)) {
            print_write_failure(asked.save_profile, why);
            return 1;
        }
    }
    if (asked.apply_profile != nullptr && !load_profile(asked.apply_profile)) {
        return 1;
    }
    node_count = 0;
    failure_count = failures_left_out = 0;
    // With no target chosen the local radio is the first node. discover_nodes depends on that, as
    // it sends its NT query to entry 0.
    if (asked.targets == 0) {
        nodes[node_count++] = {true, {}, {}};
    }
    for (int t = 2; t < target_count; ++t) {
        if ((asked.targets >> t & 1) != 0) {
            add_node(target_adr[t], target_network_adr[t]);
        }
    }
    if (asked.all_nodes && !discover_nodes()) {
        return 1;
    }
    bool all_read = true;
    for (std::size_t i = 0; i < node_count; ++i) {
        const Node& node = nodes[i];
        if (asked.apply_profile != nullptr) {
            if (!apply_to(node, asked)) {
                return 1;
            }
            continue;
        }
        bool adapter_failed = false;
        if (!read_settings(node, &adapter_failed)) {
            if (adapter_failed) {
                return 1;
            }
            // One silent node does not stop the others from being read, but it makes the exit code
            // 1. The JSON output still gets an entry for it, marked as not answered.
            all_read = false;
            if (json_settings_requested()) {
                write_json(node, false);
            }
            continue;
        }
        if (json_settings_requested()) {
            write_json(node, true);
        }
        print_settings(node);
        // Shows each node's table as soon as it is ready, as the next node may take many seconds.
        std::fflush(stdout);
        if (asked.save_profile != nullptr && !save_profile(asked.save_profile, node)) {
            return 1;
        }
    }
    if (asked.apply_profile != nullptr && !asked.yes) {
        return 0; // a dry run lists, and fails only when the adapter does
    }
    print_failures();
    // Zero needs both: each node answered when reading, and nothing was held, refused or left
    // unverified when applying.
    return all_read && failure_count == 0 && failures_left_out == 0 ? 0 : 1;
}

namespace {
SettingsAsked chosen_settings;
bool settings_chosen;
} // namespace

void settings_choose(const SettingsAsked& asked) {
    // Copies the struct but not the strings its path pointers refer to, so those must stay valid
    // until settings_run has ended.
    chosen_settings = asked;
    settings_chosen = true;
}

bool settings_requested() {
    return settings_chosen;
}

// Runs the stored choice from start to end and returns the exit code. The address file is needed
// just when targets were named, and it is checked before the adapter is opened, so a bad file
// leaves the radio untouched.
int settings_run(const char* path, bool (*load)(std::FILE* file)) {
    if (chosen_settings.targets != 0) {
        const char* why = nullptr;
        std::FILE* file = platform_open_regular(path, &why);
        if (file == nullptr) {
            note_address_file_unopened(path, why);
            return 1;
        }
        const bool valid = load(file);
        // Taken before the file is closed: the loader stopped just past the byte it could not use,
        // so one less than the position points at that byte.
        const long invalid_at = std::ftell(file) - 1;
        std::fclose(file);
        if (!valid) {
            note_address_file_invalid(path, invalid_at);
            return 1;
        }
    }
    if (!open_adapter_for_run()) {
        return 1;
    }
    // The code is kept while the JSON output and the adapter are closed, so both happen after a
    // failed run as well.
    const int code = settings_job(chosen_settings);
    json_settings_close();
    close_adapter();
    return code;
}
