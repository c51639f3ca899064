#include "discovery.h"

#include "deep_discovery.h"

#include "adapter_choice.h"
#include "address_file_writer.h"
#include "api_escape.h"
#include "d2xx.h"
#include "entry.h"
#include "ftdi.h"
#include "json_discovery.h"
#include "line_setup.h"
#include "node_record.h"
#include "node_table.h"
#include "operator.h"
#include "operator_notes.h"
#include "platform.h"
#include "stop.h"
#include "wire_pieces.h"
#include "xbee_api.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// The radio's NT when it does not say, and the time it is given to say.
constexpr std::uint32_t default_nt = 0x3C;
constexpr std::uint32_t answer_wait_ms = 1000;
// Answers may still be on the line when NT has passed.
constexpr std::uint32_t discovery_guard_ms = 1000;
constexpr std::uint32_t poll_ms = 10;
constexpr std::uint32_t read_size = 64;

// The nodes that answered, their identifiers kept here.
std::array<NodeRecord, max_nodes> found;
std::array<std::array<std::uint8_t, kept_identifier>, max_nodes> identifiers;
std::size_t found_count;

// Wire bytes read and not yet taken: at most a frame still arriving behind
// the last read, escaped in API mode 2.
std::uint8_t line[2 * (255 + frame_overhead) + read_size];
std::uint32_t line_held;
// AT command responses dropped for their checksum, told so that a short
// table does not pass for a whole one.
std::size_t failed_answers;

// Hands each whole frame with a good checksum among the bytes held to the
// handler, and keeps a frame still arriving for the next read.
void take_frames(FrameHandler handler, void* context) {
    std::uint32_t at = 0;
    while (at < line_held) {
        const Span piece = piece_at(line, at, line_held);
        if (piece.kind == Piece::cut && at + piece.size == line_held) {
            break;
        }
        if (piece.kind == Piece::frame) {
            const std::uint8_t* frame = frame_in(line, piece);
            if (test_checksum(frame) > 0) {
                handler(frame, context);
            } else if (frame[3] == api_at_response) {
                ++failed_answers;
            }
        }
        at += piece.size;
    }
    // A frame that fills the whole room can never end: dropped.
    line_held = at == 0 && line_held == sizeof line ? 0 : line_held - at;
    std::memmove(line, line + at, line_held);
}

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
    const std::uint32_t seconds = (left_ms + 999) / 1000;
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

bool line_failed(const char* call) {
    std::fprintf(stderr, "%s: %s failed with D2XX status %u\n", program_name().c_str(), call,
                 static_cast<unsigned>(ftStatus));
    return false;
}

} // namespace

bool collect_frames(std::uint32_t duration_ms, FrameHandler handler, void* context,
                    const bool* done, bool progress) {
    const std::uint32_t start = platform_clock_ms();
    Progress shown;
    progress = progress && isatty(STDERR_FILENO);
    while (done == nullptr || !*done) {
        std::uint32_t rx = 0, tx = 0, event = 0;
        ftStatus = FT_GetStatus(ftHandle, &rx, &tx, &event);
        if (ftStatus != FT_OK) {
            end_progress(shown);
            return line_failed("FT_GetStatus");
        }
        const std::uint32_t passed = platform_clock_ms() - start;
        if (progress && passed < duration_ms) {
            show_progress(shown, duration_ms - passed);
        }
        if (rx == 0) {
            if (passed >= duration_ms) {
                break;
            }
            delay_ms(poll_ms);
            continue;
        }
        const std::uint32_t room = sizeof line - line_held;
        const std::uint32_t wanted = std::min({rx, read_size, room});
        std::uint32_t got = 0;
        ftStatus = FT_Read(ftHandle, line + line_held, wanted, &got);
        if (ftStatus != FT_OK) {
            end_progress(shown);
            return line_failed("FT_Read");
        }
        line_held += std::min(got, wanted);
        take_frames(handler, context);
    }
    end_progress(shown);
    return true;
}

bool send_frame(const std::uint8_t* frame, std::size_t n) {
    const std::uint8_t* wire = nullptr;
    const auto size = static_cast<std::uint32_t>(wire_bytes(frame, n, wire));
    std::uint32_t written = 0;
    ftStatus = FT_Write(ftHandle, const_cast<std::uint8_t*>(wire), size, &written);
    if (ftStatus != FT_OK || written != size) {
        return line_failed("FT_Write");
    }
    return true;
}

bool send_at(const char* command, std::uint8_t id, const std::uint8_t* parameter, std::size_t n) {
    std::uint8_t frame[8 + longest_parameter] = {start_delimiter,
                                                 0x00,
                                                 0x04,
                                                 api_at_command,
                                                 id,
                                                 static_cast<std::uint8_t>(command[0]),
                                                 static_cast<std::uint8_t>(command[1])};
    n = std::min(n, longest_parameter);
    frame[2] = static_cast<std::uint8_t>(4 + n);
    for (std::size_t i = 0; i < n; ++i) {
        frame[7 + i] = parameter[i];
    }
    frame[7 + n] = checksum(frame);
    return send_frame(frame, 8 + n);
}

bool answers(const std::uint8_t* frame, std::uint8_t id, const char* command) {
    return frame[2] >= 5 && frame[3] == api_at_response && frame[4] == id &&
           frame[5] == command[0] && frame[6] == command[1];
}

namespace {

struct NtWait {
    std::uint8_t id;
    bool answered;
    std::uint32_t nt;
};

void on_nt(const std::uint8_t* frame, void* context) {
    auto& wait = *static_cast<NtWait*>(context);
    if (!answers(frame, wait.id, "NT")) {
        return;
    }
    wait.answered = true;
    const std::size_t data = frame[2] - 5;
    if (frame[7] == 0 && data >= 1 && data <= 2) {
        wait.nt = frame[8];
        if (data == 2) {
            wait.nt = wait.nt << 8 | frame[9];
        }
    }
}

void on_node(const std::uint8_t* frame, void* context) {
    const auto id = *static_cast<const std::uint8_t*>(context);
    NodeRecord node{};
    if (!answers(frame, id, "ND") || frame[7] != 0 ||
        !read_node_record(frame + 8, frame[2] - 5u, node) || found_count == max_nodes) {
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
        chosen[count++] = *node;
        if (*list == '\0') {
            break;
        }
    }
    return count;
}

// Discovery on the adapter opened as ftHandle; returns the exit code.
int discover(bool write_config, const char* pick, const char* path) {
    found_count = 0;
    line_held = 0;
    if (const char* call = set_up_line(); call != nullptr) {
        line_failed(call);
        return 1;
    }

    NtWait nt{next_frame_id(), false, default_nt};
    if (!send_at("NT", nt.id) || !collect_frames(answer_wait_ms, on_nt, &nt, &nt.answered)) {
        return 1;
    }
    if (!nt.answered) {
        std::fprintf(stderr, "%s: the radio does not answer (check its line speed and API mode)\n",
                     program_name().c_str());
        return 1;
    }

    std::uint8_t nd_id = next_frame_id();
    failed_answers = 0;
    if (!send_at("ND", nd_id) ||
        !collect_frames(nt.nt * 100 + discovery_guard_ms, on_node, &nd_id, nullptr, true)) {
        return 1;
    }

    if (!json_discovery_requested()) {
        print_node_table(found.data(), found_count);
        std::fflush(stdout);
    }
    const OperatorOptions& options = operator_options();
    if (options.deep && !run_deep_discovery(found.data(), found_count, options.map)) {
        return 1;
    }
    if (json_discovery_requested()) {
        if (options.deep) {
            const DeepFound deep = deep_discovery_found();
            json_discovery_write(found.data(), found_count, &deep);
        } else {
            json_discovery_write(found.data(), found_count, nullptr);
        }
    }
    if (failed_answers > 0) {
        const bool one = failed_answers == 1;
        std::fprintf(stderr,
                     "%s: %zu discovery answer%s failed %s checksum and %s not listed (check "
                     "the API mode)\n",
                     program_name().c_str(), failed_answers, one ? "" : "s", one ? "its" : "their",
                     one ? "is" : "are");
    }
    if (!write_config) {
        return 0;
    }
    if (found_count == 0) {
        note_operator("'" + std::string(path) + "' not written: no node answered");
        return 1;
    }
    std::array<NodeRecord, max_picks> chosen{};
    const std::size_t count = choose(pick, chosen);
    if (count == 0) {
        return 1;
    }
    if (WriteFailure why{}; !write_address_file(path, chosen.data(), count, why)) {
        print_write_failure(path, why);
        return 1;
    }
    note_operator("wrote " + std::to_string(count) + " target" + (count == 1 ? "" : "s") + " to '" +
                  path + "'");
    return 0;
}

} // namespace

bool valid_pick(const char* pick) {
    std::size_t count = 0;
    for (const char* list = pick;;) {
        std::size_t length = 0;
        next_name(list, length);
        if (length == 0 || length > longest_identifier || ++count > max_picks) {
            return false;
        }
        if (*list == '\0') {
            return list[-1] != ',';
        }
    }
}

int discovery_run(const char* path) {
    ftStatus = open_chosen_adapter(&ftHandle);
    if (ftStatus != FT_OK) {
        if (!chosen_adapter_refused()) {
            std::fprintf(stderr, "%s: opening the adapter failed (D2XX status %u)\n",
                         program_name().c_str(), static_cast<unsigned>(ftStatus));
        }
        return 1;
    }
    const OperatorOptions& options = operator_options();
    const int code = discover(options.write_config, options.pick, path);
    close_adapter();
    return code;
}
