#include "adapter_choice.h"

#include "device_path.h"
#include "entry.h"
#include "ftdi.h"
#include "line_setup.h"
#include "operator_notes.h"
#include "platform.h"
#include "radio_requests.h"
#include "safe_text.h"
#include "stop.h"
#include "xbee_api.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

const char* chosen_serial = nullptr;
const char* chosen_path = nullptr;
std::uint8_t chosen_latency = 0; // 0: the adapter's own
bool refused = false;

// Who the adapter was at the first open, to know it again (--reconnect): its
// USB serial number and ID; without a serial number (a pseudo-terminal, a
// plain tty), the 64-bit address of the radio behind it.
struct Identity {
    bool wanted = false;
    bool kept = false;
    char serial[FT_SERIAL_NUMBER_SIZE] = {};
    std::uint32_t id = 0;
    bool addressed = false;
    std::uint64_t address = 0;
};
Identity identity;

// The device at the chosen path that was found not to be the adapter, as
// it was then: it is not asked again until another takes its place.
struct Seen {
    bool known = false;
    dev_t device = 0, node_device = 0;
    ino_t node = 0;
    long long changed = 0;
};
Seen turned_down;
// The device at the path when it was last found attached: the one opened
// then, which the path may no longer name once its questions are over.
Seen attached;

Seen seen_at(const char* path) {
    struct stat status {};
    if (stat(path, &status) != 0) {
        return {};
    }
    return {true, status.st_rdev, status.st_dev, status.st_ino,
            static_cast<long long>(status.st_ctime)};
}

bool same_seen(const Seen& a, const Seen& b) {
    return a.known && b.known && a.device == b.device && a.node_device == b.node_device &&
           a.node == b.node && a.changed == b.changed;
}

struct Detail {
    std::uint32_t flags = 0, type = FT_DEVICE_UNKNOWN, id = 0, location = 0;
    char serial[FT_SERIAL_NUMBER_SIZE] = {};
    char description[FT_DESCRIPTION_SIZE] = {};
    FT_HANDLE handle = nullptr;
};

bool detail_of(std::uint32_t index, Detail& d) {
    const bool ok = FT_GetDeviceInfoDetail(index, &d.flags, &d.type, &d.id, &d.location, d.serial,
                                           d.description, &d.handle) == FT_OK;
    // A library that fills the buffers to the brim leaves no NUL.
    d.serial[sizeof d.serial - 1] = 0;
    d.description[sizeof d.description - 1] = 0;
    return ok;
}

// Whether an adapter of the list has this serial number (any adapter for
// null); `unknown` when the list cannot be had.
bool serial_attached(const char* serial, bool unknown) {
    std::uint32_t count = 0;
    if (FT_CreateDeviceInfoList(&count) != FT_OK) {
        return unknown;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        Detail d;
        if (!detail_of(i, d)) {
            return unknown;
        }
        if (serial == nullptr || std::strcmp(d.serial, serial) == 0) {
            return true;
        }
    }
    return false;
}

// Where the operator finds the adapter: its device path, else its COM port,
// which D2XX gives only for an open adapter.
void where(std::uint32_t index, const Detail& d, char* text, std::size_t size) {
    if (device_path_of(index, text, size)) {
        return;
    }
    if ((d.flags & FT_FLAGS_OPENED) != 0) {
        std::snprintf(text, size, "in use");
        return;
    }
    FT_HANDLE handle = nullptr;
    const FT_STATUS opened = FT_Open(static_cast<int>(index), &handle);
    if (opened != FT_OK) {
        std::snprintf(text, size, opened == FT_DEVICE_NOT_OPENED ? "in use" : "-");
        return;
    }
    std::int32_t port = -1;
    if (FT_GetComPortNumber(handle, &port) == FT_OK && port >= 0) {
        std::snprintf(text, size, "COM%d", static_cast<int>(port));
    } else {
        std::snprintf(text, size, "no COM port");
    }
    FT_Close(handle);
}

FT_STATUS open_as_chosen(FT_HANDLE* handle) {
    if (chosen_path != nullptr) {
        const FT_STATUS status = device_path_open(chosen_path, handle);
        refused = status == FT_INVALID_PARAMETER;
        return status;
    }
    if (chosen_serial != nullptr) {
        // When the list cannot be had, FT_OpenEx has its say.
        if (!serial_attached(chosen_serial, true)) {
            note_operator("no adapter with the serial number '" + std::string(chosen_serial) +
                          "' is attached; '" + program_name() + " --list' shows those that are");
            refused = true;
            return FT_DEVICE_NOT_FOUND;
        }
        return FT_OpenEx(const_cast<char*>(chosen_serial), FT_OPEN_BY_SERIAL_NUMBER, handle);
    }
    return FT_Open(0, handle);
}

// Why the adapter did not take the --latency value, for the operator.
struct LatencyRefusal {
    FT_STATUS status;
    const char* why;
};
constexpr LatencyRefusal latency_refusals[] = {
    {FT_NOT_SUPPORTED,
     "this adapter has no latency timer (a pseudo-terminal has none); start without --latency"},
    {FT_INVALID_PARAMETER, "the adapter does not take it; 2 ms is D2XX's least"},
};

std::string latency_refusal(FT_STATUS status) {
    std::string why =
        "setting the latency timer failed (D2XX status " + std::to_string(status) + ")";
    for (const LatencyRefusal& refusal : latency_refusals) {
        if (refusal.status == status) {
            why = refusal.why;
        }
    }
    return "--latency " + std::to_string(chosen_latency) + ": " + why;
}

// The receive loop waits out the adapter's timer as it is now, whoever set
// it; where there is none to read (a pseudo-terminal), the factory's period.
void follow_latency_timer(FT_HANDLE handle) {
    std::uint8_t ms = 0;
    if (FT_GetLatencyTimer(handle, &ms) == FT_OK && ms != 0) {
        adapter_latency_ms = ms;
    } else {
        adapter_latency_ms = chosen_latency != 0 ? chosen_latency : latency_timer_ms;
    }
}

// ---- the adapter's identity -------------------------------------------------

// Its own frame ID, so that the console's count of frame IDs stays as the
// session would have it without the question.
constexpr std::uint8_t identity_frame_id = 0xFE;
constexpr std::uint32_t identity_answer_ms = 1000;

// The radio's SH and SL, asked on the line set as the session sets it; these
// two questions are all that is written. False when it does not tell.
bool radio_address(std::uint64_t& address) {
    if (set_up_line() != nullptr) {
        return false;
    }
    radio_reset();
    address = 0;
    for (const char* command : {"SH", "SL"}) {
        std::uint8_t answer[frame_overhead + 255];
        std::size_t size = 0;
        if (!radio_send_at(identity_frame_id, command) ||
            !radio_await(identity_frame_id, platform_clock_ms() + identity_answer_ms, answer,
                         sizeof answer, &size)) {
            return false;
        }
        const AtAnswer part = at_answer_of(answer);
        const std::uint8_t* named = answer + frame_field::at_response::command;
        if (named[0] != command[0] || named[1] != command[1] || part.status != 0 || part.size < 1 ||
            part.size > 4) {
            return false;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < part.size; ++i) {
            value = value << 8 | part.data[i];
        }
        address = address << 32 | value;
    }
    return true;
}

std::string address_text(std::uint64_t address) {
    char text[20];
    std::snprintf(text, sizeof text, "%08X %08X", static_cast<unsigned>(address >> 32),
                  static_cast<unsigned>(address & 0xFFFFFFFFu));
    return text;
}

void keep_identity(FT_HANDLE handle) {
    FT_DEVICE type = 0;
    char description[FT_DESCRIPTION_SIZE] = {};
    if (FT_GetDeviceInfo(handle, &type, &identity.id, identity.serial, description, nullptr) !=
        FT_OK) {
        identity.serial[0] = '\0';
    }
    identity.serial[sizeof identity.serial - 1] = '\0';
    identity.kept = true;
    if (identity.serial[0] != '\0') {
        return;
    }
    identity.addressed = radio_address(identity.address);
    if (!identity.addressed) {
        note_operator("--reconnect: this adapter has no serial number and the radio behind it did "
                      "not tell its address (SH, SL), by which it would be known again; should "
                      "it go, the session ends");
    }
}

// Whether the adapter open now is the one kept; why not, otherwise.
bool adapter_matches(std::string& why) {
    FT_DEVICE type = 0;
    std::uint32_t id = 0;
    char serial[FT_SERIAL_NUMBER_SIZE] = {};
    char description[FT_DESCRIPTION_SIZE] = {};
    if (FT_GetDeviceInfo(ftHandle, &type, &id, serial, description, nullptr) != FT_OK) {
        why = "the adapter found cannot say who it is";
        return false;
    }
    serial[sizeof serial - 1] = '\0';
    if (std::strcmp(serial, identity.serial) != 0 || (serial[0] != '\0' && id != identity.id)) {
        char ids[40];
        std::snprintf(ids, sizeof ids, "%04X:%04X", static_cast<unsigned>(id >> 16),
                      static_cast<unsigned>(id & 0xFFFFu));
        why = std::string("not the adapter that went: serial number '") +
              (serial[0] != '\0' ? serial : "none") + "', USB ID " + ids + ", not '" +
              (identity.serial[0] != '\0' ? identity.serial : "none") + "'";
        return false;
    }
    if (serial[0] != '\0') {
        return true;
    }
    std::uint64_t address = 0;
    if (!radio_address(address)) {
        why = "not the same radio: it does not answer SH and SL";
        return false;
    }
    if (address != identity.address) {
        why = "not the same radio: it is " + address_text(address) + ", the one that went " +
              address_text(identity.address);
        return false;
    }
    return true;
}

} // namespace

void keep_adapter_identity() {
    identity.wanted = true;
}

bool adapter_identity_kept() {
    return identity.kept && (identity.serial[0] != '\0' || identity.addressed);
}

bool opened_adapter_is_kept(std::string& why) {
    if (!adapter_matches(why)) {
        if (chosen_path != nullptr) {
            turned_down = attached;
        }
        return false;
    }
    return true;
}

void choose_latency(std::uint8_t ms) {
    chosen_latency = ms;
}

void choose_serial_number(const char* serial) {
    chosen_serial = serial;
}

void choose_device_path(const char* path) {
    chosen_path = path;
}

FT_STATUS open_chosen_adapter(FT_HANDLE* handle) {
    refused = false;
    const FT_STATUS opened = open_as_chosen(handle);
    if (opened != FT_OK) {
        return opened;
    }
    if (chosen_latency != 0) {
        const FT_STATUS set = FT_SetLatencyTimer(*handle, chosen_latency);
        if (set != FT_OK) {
            note_operator(latency_refusal(set));
            FT_Close(*handle);
            *handle = nullptr;
            refused = true;
            return set;
        }
    }
    follow_latency_timer(*handle);
    // From here every way out closes it, which puts back the latency timer.
    if (handle == &ftHandle) {
        adapter_opened();
    }
    if (identity.wanted && !identity.kept) {
        keep_identity(*handle);
    }
    return FT_OK;
}

bool chosen_adapter_attached() {
    if (chosen_path != nullptr) {
        attached = seen_at(chosen_path);
        return attached.known && !same_seen(attached, turned_down);
    }
    // The first adapter is the one that went, by its serial number.
    if (chosen_serial == nullptr && identity.kept && identity.serial[0] != '\0') {
        chosen_serial = identity.serial;
    }
    return serial_attached(chosen_serial, false);
}

bool chosen_adapter_refused() {
    return refused;
}

int list_adapters() {
    std::uint32_t count = 0;
    const FT_STATUS listed = FT_CreateDeviceInfoList(&count);
    if (listed != FT_OK) {
        note_operator("the adapters cannot be listed (D2XX status " + std::to_string(listed) + ")");
        return 1;
    }
    if (count == 0) {
        note_operator("no adapter found");
        return 1;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        Detail d;
        if (!detail_of(i, d)) {
            std::printf("%u  -\n", i);
            continue;
        }
        char place[256];
        where(i, d, place, sizeof place);
        // Serial number and description come from the adapter's EEPROM.
        std::printf("%u  %s  %s  ", i, place, device_type_name(d.type));
        print_unambiguous(stdout, *d.serial != 0 ? d.serial : "-");
        std::fputs("  ", stdout);
        print_unambiguous(stdout, d.description);
        std::putchar('\n');
    }
    std::fflush(stdout);
    return 0;
}

bool open_adapter_for_run() {
    ftStatus = open_chosen_adapter(&ftHandle);
    if (ftStatus == FT_OK) {
        return true;
    }
    if (!chosen_adapter_refused()) {
        std::fprintf(stderr, "%s: opening the adapter failed (D2XX status %u)\n",
                     program_name().c_str(), static_cast<unsigned>(ftStatus));
    }
    return false;
}
