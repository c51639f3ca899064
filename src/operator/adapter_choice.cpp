#include "adapter_choice.h"

#include "device_path.h"
#include "entry.h"
#include "ftdi.h"
#include "operator_notes.h"
#include "safe_text.h"
#include "stop.h"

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
char kept_serial[FT_SERIAL_NUMBER_SIZE];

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

} // namespace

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
    return FT_OK;
}

bool chosen_adapter_attached() {
    if (chosen_path != nullptr) {
        struct stat status {};
        return stat(chosen_path, &status) == 0;
    }
    return serial_attached(chosen_serial, false);
}

void keep_chosen_adapter() {
    if (chosen_path != nullptr || chosen_serial != nullptr) {
        return;
    }
    FT_DEVICE type = 0;
    std::uint32_t id = 0;
    char description[FT_DESCRIPTION_SIZE] = {};
    if (FT_GetDeviceInfo(ftHandle, &type, &id, kept_serial, description, nullptr) == FT_OK) {
        kept_serial[sizeof kept_serial - 1] = '\0';
        if (kept_serial[0] != '\0') {
            chosen_serial = kept_serial;
        }
    }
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
        print_safe(stdout, *d.serial != 0 ? d.serial : "-");
        std::fputs("  ", stdout);
        print_safe(stdout, d.description);
        std::putchar('\n');
    }
    std::fflush(stdout);
    return 0;
}
