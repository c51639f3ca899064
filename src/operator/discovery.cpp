#include "discovery.h"

#include "deep_discovery.h"

#include "api_escape.h"
#include "d2xx.h"
#include "ftdi.h"
#include "operator_notes.h"
#include "platform.h"
#include "safe_text.h"
#include "xbee_api.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t max_nodes = 256;
// Room for any identifier a radio sends, shown escaped if it is too long.
constexpr std::size_t kept_identifier = 32;

// The radio's NT when it does not say, and the time it is given to say.
constexpr std::uint32_t default_nt = 0x3C;
constexpr std::uint32_t answer_wait_ms = 1000;
// Answers may still be on the line when NT has passed.
constexpr std::uint32_t discovery_guard_ms = 1000;
constexpr std::uint32_t poll_ms = 10;

struct Found {
    NodeRecord node;
    std::uint8_t ni[kept_identifier];
};
std::array<Found, max_nodes> found;
std::size_t found_count;

// ---- frames from the line -------------------------------------------------

// The largest frame kept whole (L below 256); longer ones are dropped.
constexpr std::size_t frame_room = 255 + frame_overhead;
std::uint8_t assembling[frame_room];
std::size_t assembled;
bool escaping; // API mode 2: the last byte was an escape mark
// AT command responses dropped for their checksum, told so that a short
// table does not pass for a whole one.
std::size_t failed_answers;

std::size_t expected_size() {
    return (static_cast<std::size_t>(assembling[1]) << 8 | assembling[2]) + frame_overhead;
}

void feed(std::uint8_t byte, FrameHandler handler, void* context);

// API mode 1 leaves a 0x7E inside a frame as it is, so only the length tells
// where a frame ends; when that frame proves broken, a 0x7E inside it may
// have started the next one, and reading starts again there.
void resynchronise(std::size_t size, FrameHandler handler, void* context) {
    if (api_mode == 2) {
        return;
    }
    std::uint8_t broken[frame_room];
    std::memcpy(broken, assembling, size);
    for (std::size_t i = 1; i < size; ++i) {
        if (broken[i] == start_delimiter) {
            for (std::size_t j = i; j < size; ++j) {
                feed(broken[j], handler, context);
            }
            return;
        }
    }
}

// Feeds one byte; a whole frame with a good checksum goes to the handler.
void feed(std::uint8_t byte, FrameHandler handler, void* context) {
    if (byte == start_delimiter && (api_mode == 2 || assembled == 0)) {
        assembled = 0;
        escaping = false;
    } else if (assembled == 0) {
        return; // noise between frames
    } else if (api_mode == 2 && byte == escape_mark) {
        escaping = true;
        return;
    } else if (escaping) {
        byte = static_cast<std::uint8_t>(byte ^ escape_flip);
        escaping = false;
    }
    assembling[assembled++] = byte;
    if (assembled < 3) {
        return;
    }
    if (expected_size() > frame_room) {
        const std::size_t size = assembled;
        assembled = 0;
        resynchronise(size, handler, context);
        return;
    }
    if (assembled == expected_size()) {
        const std::size_t size = assembled;
        assembled = 0;
        if (test_checksum(assembling) > 0) {
            handler(assembling, context);
            return;
        }
        if (assembling[3] == api_at_response) {
            ++failed_answers;
        }
        resynchronise(size, handler, context);
    }
}

bool line_failed(const char* call) {
    std::fprintf(stderr, "%s: %s failed with D2XX status %u\n", program_name().c_str(), call,
                 static_cast<unsigned>(ftStatus));
    return false;
}

} // namespace

bool collect_frames(std::uint32_t duration_ms, FrameHandler handler, void* context,
                    const bool* done) {
    const std::uint32_t start = platform_clock_ms();
    std::uint8_t chunk[64];
    while (done == nullptr || !*done) {
        std::uint32_t rx = 0, tx = 0, event = 0;
        ftStatus = FT_GetStatus(ftHandle, &rx, &tx, &event);
        if (ftStatus != FT_OK) {
            return line_failed("FT_GetStatus");
        }
        if (rx == 0) {
            if (platform_clock_ms() - start >= duration_ms) {
                break;
            }
            delay_ms(poll_ms);
            continue;
        }
        std::uint32_t got = 0;
        const std::uint32_t wanted = rx < sizeof chunk ? rx : sizeof chunk;
        ftStatus = FT_Read(ftHandle, chunk, wanted, &got);
        if (ftStatus != FT_OK) {
            return line_failed("FT_Read");
        }
        for (std::uint32_t i = 0; i < got && i < wanted; ++i) {
            feed(chunk[i], handler, context);
        }
    }
    return true;
}

bool send_frame(const std::uint8_t* frame, std::size_t n) {
    const std::uint8_t* wire = nullptr;
    const auto size = static_cast<std::uint32_t>(wire_bytes(frame, n, wire));
    std::uint32_t written = 0;
    ftStatus = FT_Write(ftHandle, const_cast<std::uint8_t*>(wire), size, &written);
    if (size == 0 || ftStatus != FT_OK || written != size) {
        return line_failed("FT_Write");
    }
    return true;
}

bool send_at(const char* command, std::uint8_t id, const std::uint8_t* parameter, std::size_t n) {
    constexpr std::size_t longest_parameter = 20;
    std::uint8_t frame[8 + longest_parameter] = {start_delimiter,
                                                 0x00,
                                                 static_cast<std::uint8_t>(4 + n),
                                                 api_at_command,
                                                 id,
                                                 static_cast<std::uint8_t>(command[0]),
                                                 static_cast<std::uint8_t>(command[1])};
    n = n < longest_parameter ? n : longest_parameter;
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
        if (std::memcmp(found[i].node.address64, node.address64, 8) == 0) {
            return; // answered twice
        }
    }
    Found& entry = found[found_count++];
    entry.node = node;
    entry.node.ni_length = node.ni_length < kept_identifier ? node.ni_length : kept_identifier;
    std::memcpy(entry.ni, node.ni, entry.node.ni_length);
    entry.node.ni = entry.ni;
}

bool set_up_line() {
    ftStatus = FT_SetBaudRate(ftHandle, line_baud_rate);
    if (ftStatus != FT_OK) {
        return line_failed("FT_SetBaudRate");
    }
    ftStatus = FT_SetDataCharacteristics(ftHandle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
    if (ftStatus != FT_OK) {
        return line_failed("FT_SetDataCharacteristics");
    }
    ftStatus = FT_SetTimeouts(ftHandle, line_read_timeout_ms, line_write_timeout_ms);
    if (ftStatus != FT_OK) {
        return line_failed("FT_SetTimeouts");
    }
    return true;
}

// ---- the table --------------------------------------------------------------

void print_table() {
    std::printf("%-16s  %-6s  %-20s  %-11s  %-6s  %s\n", "64-bit", "16-bit", "NI", "device type",
                "parent", "signal");
    for (std::size_t i = 0; i < found_count; ++i) {
        const NodeRecord& node = found[i].node;
        for (std::uint8_t byte : node.address64) {
            std::printf("%02X", byte);
        }
        std::printf("  %02X%02X    ", node.address16[0], node.address16[1]);
        const auto* ni = reinterpret_cast<const char*>(node.ni);
        print_safe(stdout, ni, node.ni_length);
        for (std::size_t w = safe_width(ni, node.ni_length); w < longest_identifier; ++w) {
            std::putchar(' ');
        }
        const char* type = device_type_text(node.device_type);
        std::printf("  %-11s  %02X%02X    ", *type != '\0' ? type : "unknown", node.parent[0],
                    node.parent[1]);
        if (node.has_rssi) {
            std::printf("-%u dBm\n", node.rssi);
        } else {
            std::puts("-");
        }
    }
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

const Found* named(const char* name, std::size_t length) {
    for (std::size_t i = 0; i < found_count; ++i) {
        const NodeRecord& node = found[i].node;
        if (node.ni_length == length && std::memcmp(node.ni, name, length) == 0) {
            return &found[i];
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
            chosen[count] = found[count].node;
        }
        return count;
    }
    std::size_t count = 0;
    for (const char* list = pick; count < max_picks;) {
        std::size_t length = 0;
        const char* name = next_name(list, length);
        const Found* entry = named(name, length);
        if (entry == nullptr) {
            std::fprintf(stderr, "%s: no node named '%.*s' answered the discovery\n",
                         program_name().c_str(), static_cast<int>(length), name);
            return 0;
        }
        chosen[count++] = entry->node;
        if (*list == '\0') {
            break;
        }
    }
    return count;
}

void write_failed(const char* path, const char* what) {
    std::fprintf(stderr, "%s: cannot write '%s': %s%s%s\n", program_name().c_str(), path, what,
                 errno != 0 ? ": " : "", errno != 0 ? std::strerror(errno) : "");
}

// Copies the file at from to to, if from exists; false when it exists and
// cannot be copied.
bool keep_copy(const char* from, const char* to) {
    std::FILE* in = std::fopen(from, "rb");
    if (in == nullptr) {
        return errno == ENOENT;
    }
    std::FILE* out = std::fopen(to, "wb");
    bool ok = out != nullptr;
    char block[4096];
    while (ok) {
        const std::size_t n = std::fread(block, 1, sizeof block, in);
        if (n == 0) {
            ok = std::ferror(in) == 0;
            break;
        }
        ok = std::fwrite(block, 1, n, out) == n;
    }
    std::fclose(in);
    if (out != nullptr) {
        ok = std::fclose(out) == 0 && ok;
    }
    return ok;
}

bool replace(const char* temp, const char* path) {
    if (std::rename(temp, path) == 0) {
        return true;
    }
    // Windows will not rename onto an existing file.
    if (errno != EEXIST && errno != EACCES) {
        return false;
    }
    return std::remove(path) == 0 && std::rename(temp, path) == 0;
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

bool write_address_file(const char* path, const NodeRecord* nodes, std::size_t count) {
    char temp[4096];
    char backup[4096];
    if (std::snprintf(temp, sizeof temp, "%s.new", path) >= static_cast<int>(sizeof temp) ||
        std::snprintf(backup, sizeof backup, "%s~", path) >= static_cast<int>(sizeof backup)) {
        errno = ENAMETOOLONG;
        write_failed(path, "the name is too long");
        return false;
    }
    errno = 0;
    std::FILE* file = std::fopen(temp, "w");
    if (file == nullptr) {
        write_failed(path, "cannot create a temporary file beside it");
        return false;
    }
    count = count < max_picks ? count : max_picks;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::uint8_t byte : nodes[i].address64) {
            std::fprintf(file, "%02X", byte);
        }
        std::fprintf(file, "%02X%02X\n", nodes[i].address16[0], nodes[i].address16[1]);
    }
    // The reader stops after the third record; before it, text would be read
    // as digits.
    if (count == max_picks) {
        std::fputs("\nWritten by xbee-console --discover --write-config, read as #2 to #4:\n",
                   file);
        for (std::size_t i = 0; i < count; ++i) {
            std::fprintf(file, "  #%zu  ", i + 2);
            print_safe(file, reinterpret_cast<const char*>(nodes[i].ni), nodes[i].ni_length);
            std::fputc('\n', file);
        }
    }
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written) {
        write_failed(path, "writing the temporary file failed");
        std::remove(temp);
        return false;
    }
    errno = 0;
    if (!keep_copy(path, backup)) {
        write_failed(path, "cannot keep the previous file as its ~ copy");
        std::remove(temp);
        return false;
    }
    errno = 0;
    if (!replace(temp, path)) {
        write_failed(path, "cannot rename the temporary file onto it");
        std::remove(temp);
        return false;
    }
    return true;
}

int run_discovery(const DiscoveryOptions& options) {
    found_count = 0;
    assembled = 0;
    escaping = false;
    if (!set_up_line()) {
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
        !collect_frames(nt.nt * 100 + discovery_guard_ms, on_node, &nd_id, nullptr)) {
        return 1;
    }

    if (found_count == 0) {
        std::puts("no node answered the discovery");
    } else {
        print_table();
    }
    std::fflush(stdout);
    if (options.deep) {
        static std::array<NodeRecord, max_nodes> records;
        for (std::size_t i = 0; i < found_count; ++i) {
            records[i] = found[i].node;
        }
        if (!run_deep_discovery(records.data(), found_count, options.map_path)) {
            return 1;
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
    if (!options.write_config) {
        return 0;
    }
    if (found_count == 0) {
        std::fprintf(stderr, "%s: '%s' not written: no node answered\n", program_name().c_str(),
                     options.config_path);
        return 1;
    }
    std::array<NodeRecord, max_picks> chosen{};
    const std::size_t count = choose(options.pick, chosen);
    if (count == 0 || !write_address_file(options.config_path, chosen.data(), count)) {
        return 1;
    }
    std::fprintf(stderr, "%s: wrote %zu target%s to '%s'\n", program_name().c_str(), count,
                 count == 1 ? "" : "s", options.config_path);
    return 0;
}
