// The contract of d2xx.h, one table for every back end. A back end's test is
// this file linked with the back end, a platform and a rig (d2xx_rig.h).
//
// A call added to the seam gets a line in handle_calls and one per pointer in
// null_pointer_calls; behaviour of its own gets a case in the table at the end
// (the calls without a handle, FT_CreateDeviceInfoList, FT_GetDeviceInfoDetail
// and FT_OpenEx, have theirs there alone).
#include "check.h"
#include "d2xx.h"
#include "d2xx_rig.h"
#include "frame_table.h"
#include "platform.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

// Every FT_GetStatus, the back end's own among them: the test is linked with
// --wrap=FT_GetStatus, which sends the calls made from other files through here.
namespace {
unsigned status_looks = 0;
}
extern "C" FT_STATUS D2XX_API __real_FT_GetStatus(FT_HANDLE ftHandle, std::uint32_t* rx,
                                                  std::uint32_t* tx, std::uint32_t* events);
extern "C" FT_STATUS D2XX_API __wrap_FT_GetStatus(FT_HANDLE ftHandle, std::uint32_t* rx,
                                                  std::uint32_t* tx, std::uint32_t* events) {
    ++status_looks;
    return __real_FT_GetStatus(ftHandle, rx, tx, events);
}

namespace {

// Handles the case opened; closed after it, whatever happened.
std::vector<FT_HANDLE> opened;

bool open_adapter(Check& c, FT_HANDLE& handle) {
    handle = nullptr;
    if (!c.expect_eq(FT_Open(0, &handle), FT_OK, "FT_Open(0) of the attached adapter")) {
        return false;
    }
    opened.push_back(handle);
    return true;
}

void close_what_is_open() {
    for (FT_HANDLE handle : opened) {
        FT_Close(handle);
    }
    opened.clear();
}

// Every call that takes a handle, with good arguments that change nothing for
// later calls. FT_Close stays last.
struct HandleCall {
    const char* name;
    FT_STATUS (*call)(FT_HANDLE handle);
};
const HandleCall handle_calls[] = {
    {"FT_GetComPortNumber",
     [](FT_HANDLE h) {
         std::int32_t port = 0;
         return FT_GetComPortNumber(h, &port);
     }},
    {"FT_GetDeviceInfo",
     [](FT_HANDLE h) {
         FT_DEVICE type = 0;
         std::uint32_t id = 0;
         char serial[FT_SERIAL_NUMBER_SIZE];
         char description[FT_DESCRIPTION_SIZE];
         return FT_GetDeviceInfo(h, &type, &id, serial, description, nullptr);
     }},
    {"FT_SetBaudRate", [](FT_HANDLE h) { return FT_SetBaudRate(h, 9600); }},
    {"FT_SetDataCharacteristics",
     [](FT_HANDLE h) {
         return FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
     }},
    {"FT_SetTimeouts", [](FT_HANDLE h) { return FT_SetTimeouts(h, 300, 300); }},
    {"FT_SetLatencyTimer", [](FT_HANDLE h) { return FT_SetLatencyTimer(h, 16); }},
    {"FT_GetLatencyTimer",
     [](FT_HANDLE h) {
         std::uint8_t ms = 0;
         return FT_GetLatencyTimer(h, &ms);
     }},
    {"FT_GetStatus",
     [](FT_HANDLE h) {
         std::uint32_t rx = 0, tx = 0, events = 0;
         return FT_GetStatus(h, &rx, &tx, &events);
     }},
    {"FT_Read",
     [](FT_HANDLE h) {
         std::uint8_t buffer[1];
         std::uint32_t got = 0;
         return FT_Read(h, buffer, 0, &got);
     }},
    {"FT_Write",
     [](FT_HANDLE h) {
         std::uint8_t buffer[1] = {0};
         std::uint32_t written = 0;
         return FT_Write(h, buffer, 0, &written);
     }},
    // A back end that cannot block says so, and that is its success.
    {"d2xx_wait_for_receive",
     [](FT_HANDLE h) {
         const FT_STATUS status = d2xx_wait_for_receive(h, 0);
         return status == FT_NOT_SUPPORTED && !rig.blocks_for_receive ? FT_OK : status;
     }},
    {"FT_Close", [](FT_HANDLE h) { return FT_Close(h); }},
};

// Each required pointer of each call, null, the others good.
const HandleCall null_pointer_calls[] = {
    {"FT_GetComPortNumber lplComPortNumber",
     [](FT_HANDLE h) { return FT_GetComPortNumber(h, nullptr); }},
    {"FT_GetDeviceInfo lpftDevice",
     [](FT_HANDLE h) {
         std::uint32_t id = 0;
         char serial[FT_SERIAL_NUMBER_SIZE], description[FT_DESCRIPTION_SIZE];
         return FT_GetDeviceInfo(h, nullptr, &id, serial, description, nullptr);
     }},
    {"FT_GetDeviceInfo lpdwID",
     [](FT_HANDLE h) {
         FT_DEVICE type = 0;
         char serial[FT_SERIAL_NUMBER_SIZE], description[FT_DESCRIPTION_SIZE];
         return FT_GetDeviceInfo(h, &type, nullptr, serial, description, nullptr);
     }},
    {"FT_GetDeviceInfo pcSerialNumber",
     [](FT_HANDLE h) {
         FT_DEVICE type = 0;
         std::uint32_t id = 0;
         char description[FT_DESCRIPTION_SIZE];
         return FT_GetDeviceInfo(h, &type, &id, nullptr, description, nullptr);
     }},
    {"FT_GetDeviceInfo pcDescription",
     [](FT_HANDLE h) {
         FT_DEVICE type = 0;
         std::uint32_t id = 0;
         char serial[FT_SERIAL_NUMBER_SIZE];
         return FT_GetDeviceInfo(h, &type, &id, serial, nullptr, nullptr);
     }},
    {"FT_GetStatus lpdwAmountInRxQueue",
     [](FT_HANDLE h) {
         std::uint32_t tx = 0, events = 0;
         return FT_GetStatus(h, nullptr, &tx, &events);
     }},
    {"FT_GetStatus lpdwAmountInTxQueue",
     [](FT_HANDLE h) {
         std::uint32_t rx = 0, events = 0;
         return FT_GetStatus(h, &rx, nullptr, &events);
     }},
    {"FT_GetStatus lpdwEventStatus",
     [](FT_HANDLE h) {
         std::uint32_t rx = 0, tx = 0;
         return FT_GetStatus(h, &rx, &tx, nullptr);
     }},
    {"FT_Read lpBuffer",
     [](FT_HANDLE h) {
         std::uint32_t got = 0;
         return FT_Read(h, nullptr, 1, &got);
     }},
    {"FT_Read lpBuffer, reading 0",
     [](FT_HANDLE h) {
         std::uint32_t got = 0;
         return FT_Read(h, nullptr, 0, &got);
     }},
    {"FT_Read lpdwBytesReturned",
     [](FT_HANDLE h) {
         std::uint8_t buffer[1];
         return FT_Read(h, buffer, 1, nullptr);
     }},
    {"FT_GetLatencyTimer pucLatency", [](FT_HANDLE h) { return FT_GetLatencyTimer(h, nullptr); }},
    {"FT_Write lpBuffer",
     [](FT_HANDLE h) {
         std::uint32_t written = 0;
         return FT_Write(h, nullptr, 1, &written);
     }},
    {"FT_Write lpdwBytesWritten",
     [](FT_HANDLE h) {
         std::uint8_t buffer[1] = {0x7E};
         return FT_Write(h, buffer, 1, nullptr);
     }},
};

// Every call on this handle is FT_INVALID_HANDLE, null pointers or not; the
// adapter, when open, is not disturbed.
void expect_refused(Check& c, FT_HANDLE bad, const std::string& kind) {
    for (const HandleCall& call : handle_calls) {
        c.expect_eq(call.call(bad), FT_INVALID_HANDLE, std::string(call.name) + " on " + kind);
    }
    for (const HandleCall& call : null_pointer_calls) {
        c.expect_eq(call.call(bad), FT_INVALID_HANDLE,
                    std::string(call.name) + " null, on " + kind);
    }
}

bool still_works(Check& c, FT_HANDLE handle) {
    std::uint32_t rx = 0, tx = 0, events = 0;
    return c.expect_eq(FT_GetStatus(handle, &rx, &tx, &events), FT_OK,
                       "FT_GetStatus on the open handle");
}

// The line at the terminal's settings, reads waiting up to read_ms.
bool terminal_line(Check& c, FT_HANDLE handle, std::uint32_t read_ms) {
    return c.expect_eq(FT_SetBaudRate(handle, 9600), FT_OK, "FT_SetBaudRate(9600)") &&
           c.expect_eq(FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE),
                       FT_OK, "FT_SetDataCharacteristics(8N1)") &&
           c.expect_eq(FT_SetTimeouts(handle, read_ms, 300), FT_OK, "FT_SetTimeouts");
}

// The receive count once the rig has sent bytes to the host; 0 when none
// came within five seconds of the platform clock.
std::uint32_t bytes_sent_to_host(FT_HANDLE handle) {
    rig.send_to_host(handle);
    std::uint32_t rx = 0, tx = 0, events = 0;
    const std::uint32_t start = platform_clock_ms();
    while (FT_GetStatus(handle, &rx, &tx, &events) == FT_OK && rx == 0 &&
           platform_clock_ms() - start < 5000) {
        platform_sleep_ms(1);
    }
    return rx;
}

// Reads whatever the adapter holds, so that a wait starts with nothing there.
void read_off_what_waits(FT_HANDLE handle) {
    std::uint32_t rx = 0, tx = 0, events = 0;
    std::uint8_t buffer[512];
    while (FT_GetStatus(handle, &rx, &tx, &events) == FT_OK && rx > 0) {
        std::uint32_t got = 0;
        FT_Read(handle, buffer, std::min<std::uint32_t>(rx, sizeof buffer), &got);
    }
}

constexpr std::uint8_t guard = 0xA5;

// What FT_GetDeviceInfoDetail gives for one adapter, its buffers guarded.
struct Detail {
    std::uint32_t flags = 0xFFFFFFFF, type = 0xFFFFFFFF, id = 0, location = 0;
    char serial[FT_SERIAL_NUMBER_SIZE + 8];
    char description[FT_DESCRIPTION_SIZE + 8];
    FT_HANDLE handle = &guard_handle;
    static int guard_handle;
    Detail() {
        std::memset(serial, guard, sizeof serial);
        std::memset(description, guard, sizeof description);
    }
    FT_STATUS get(std::uint32_t index) {
        return FT_GetDeviceInfoDetail(index, &flags, &type, &id, &location, serial, description,
                                      &handle);
    }
};
int Detail::guard_handle = 0;

bool untouched(const char* from, const char* to) {
    return std::all_of(from, to, [](char b) { return b == static_cast<char>(guard); });
}

// The adapter's list entry, with its strings terminated in their buffers.
bool listed_alone(Check& c, Detail& d) {
    std::uint32_t count = 0;
    if (!c.expect_eq(FT_CreateDeviceInfoList(&count), FT_OK, "FT_CreateDeviceInfoList") ||
        !c.expect_eq(count, 1, "the count of adapters") ||
        !c.expect_eq(d.get(0), FT_OK, "FT_GetDeviceInfoDetail(0)")) {
        return false;
    }
    c.expect(std::memchr(d.serial, 0, FT_SERIAL_NUMBER_SIZE) != nullptr &&
                 untouched(d.serial + FT_SERIAL_NUMBER_SIZE, d.serial + sizeof d.serial),
             "a serial number terminated inside its buffer, nothing past it");
    c.expect(
        std::memchr(d.description, 0, FT_DESCRIPTION_SIZE) != nullptr &&
            untouched(d.description + FT_DESCRIPTION_SIZE, d.description + sizeof d.description),
        "a description terminated inside its buffer, nothing past it");
    return true;
}

// Opens by FT_OpenEx; the handle is closed after the case.
FT_STATUS open_ex(void* name, std::uint32_t flags, FT_HANDLE& handle) {
    const FT_STATUS status = FT_OpenEx(name, flags, &handle);
    if (status == FT_OK) {
        opened.push_back(handle);
    }
    return status;
}

const Case cases[] = {
    // Opening and closing, in every order.
    {"open, then every call on the handle succeeds, close last",
     [](Check& c) {
         FT_HANDLE h;
         if (open_adapter(c, h)) {
             for (const HandleCall& call : handle_calls) {
                 c.expect_eq(call.call(h), FT_OK, call.name);
             }
         }
     }},
    {"an adapter that is not attached is not found, and the handle is left alone",
     [](Check& c) {
         int sentinel = 0;
         for (const int number : {1, 2, -1}) {
             FT_HANDLE h = &sentinel;
             c.expect_eq(FT_Open(number, &h), FT_DEVICE_NOT_FOUND,
                         "FT_Open(" + std::to_string(number) + ")");
             c.expect(h == &sentinel, "the handle untouched");
         }
     }},
    {"FT_Open with a null pHandle is an invalid parameter and holds nothing",
     [](Check& c) {
         c.expect_eq(FT_Open(0, nullptr), FT_INVALID_PARAMETER, "FT_Open(0, nullptr)");
         FT_HANDLE h;
         open_adapter(c, h);
     }},
    {"a second open of an open adapter is refused, and the first handle still works",
     [](Check& c) {
         FT_HANDLE first;
         if (!open_adapter(c, first)) {
             return;
         }
         int sentinel = 0;
         FT_HANDLE second = &sentinel;
         c.expect_eq(FT_Open(0, &second), FT_DEVICE_NOT_OPENED, "the second FT_Open(0)");
         c.expect(second == &sentinel, "the second handle untouched");
         still_works(c, first);
     }},
    {"closed, the adapter opens again",
     [](Check& c) {
         FT_HANDLE h;
         if (open_adapter(c, h)) {
             c.expect_eq(FT_Close(h), FT_OK, "FT_Close");
             FT_HANDLE again;
             if (open_adapter(c, again)) {
                 still_works(c, again);
             }
         }
     }},

    // Handles that FT_Open did not give, or FT_Close took back.
    {"every call after close is an invalid handle, close too",
     [](Check& c) {
         FT_HANDLE h;
         if (open_adapter(c, h)) {
             c.expect_eq(FT_Close(h), FT_OK, "FT_Close");
             expect_refused(c, h, "the closed handle");
         }
     }},
    {"every call on a null handle is an invalid handle",
     [](Check& c) {
         FT_HANDLE h;
         if (open_adapter(c, h)) {
             expect_refused(c, nullptr, "a null handle");
             still_works(c, h);
         }
     }},
    {"every call on a handle never given out is an invalid handle",
     [](Check& c) {
         FT_HANDLE h;
         if (open_adapter(c, h)) {
             int elsewhere = 0;
             expect_refused(c, &elsewhere, "a foreign handle");
             still_works(c, h);
         }
     }},
    {"every call before any open is an invalid handle",
     [](Check& c) {
         int elsewhere = 0;
         expect_refused(c, nullptr, "a null handle");
         expect_refused(c, &elsewhere, "a foreign handle");
     }},

    // Pointers.
    {"every required pointer, null, is an invalid parameter",
     [](Check& c) {
         FT_HANDLE h;
         if (open_adapter(c, h)) {
             for (const HandleCall& call : null_pointer_calls) {
                 c.expect_eq(call.call(h), FT_INVALID_PARAMETER, std::string(call.name) + " null");
             }
             still_works(c, h);
         }
     }},

    // What the adapter says about itself.
    {"device info fills both strings terminated inside their buffers and nothing past them",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h)) {
             return;
         }
         char serial[FT_SERIAL_NUMBER_SIZE + 8];
         char description[FT_DESCRIPTION_SIZE + 8];
         std::memset(serial, guard, sizeof serial);
         std::memset(description, guard, sizeof description);
         FT_DEVICE type = 0xFFFFFFFF;
         std::uint32_t id = 0;
         c.expect_eq(FT_GetDeviceInfo(h, &type, &id, serial, description, nullptr), FT_OK,
                     "FT_GetDeviceInfo");
         c.expect(std::memchr(serial, 0, FT_SERIAL_NUMBER_SIZE) != nullptr,
                  "a terminated serial number");
         c.expect(std::memchr(description, 0, FT_DESCRIPTION_SIZE) != nullptr,
                  "a terminated description");
         const auto untouched = [](const char* from, const char* to) {
             return std::all_of(from, to, [](char b) { return b == static_cast<char>(guard); });
         };
         c.expect(untouched(serial + FT_SERIAL_NUMBER_SIZE, serial + sizeof serial),
                  "nothing written past the serial number's buffer");
         c.expect(untouched(description + FT_DESCRIPTION_SIZE, description + sizeof description),
                  "nothing written past the description's buffer");
         c.expect(type != 0xFFFFFFFF, "a chip type");
     }},

    // The list of adapters, and opening one by what the list says of it.
    {"the list holds the attached adapter as FT_GetDeviceInfo describes it",
     [](Check& c) {
         Detail closed;
         if (!listed_alone(c, closed)) {
             return;
         }
         c.expect_eq(closed.flags & FT_FLAGS_OPENED, 0, "not opened, before the open");
         c.expect(closed.handle == nullptr, "no handle, before the open");
         FT_HANDLE h;
         if (!open_adapter(c, h)) {
             return;
         }
         FT_DEVICE type = 0;
         std::uint32_t id = 0;
         char serial[FT_SERIAL_NUMBER_SIZE], description[FT_DESCRIPTION_SIZE];
         c.expect_eq(FT_GetDeviceInfo(h, &type, &id, serial, description, nullptr), FT_OK,
                     "FT_GetDeviceInfo");
         c.expect_eq(closed.type, type, "the type in the list");
         c.expect_eq(closed.id, id, "the ID in the list");
         c.expect(std::strcmp(closed.serial, serial) == 0, "the serial number in the list");
         c.expect(std::strcmp(closed.description, description) == 0, "the description in the list");
         Detail open;
         if (listed_alone(c, open)) {
             c.expect_eq(open.flags & FT_FLAGS_OPENED, FT_FLAGS_OPENED, "opened, once open");
             c.expect(open.handle == h, "the handle it is held by");
         }
     }},
    {"an index beyond the list is not found, and nothing is written",
     [](Check& c) {
         std::uint32_t count = 0;
         c.expect_eq(FT_CreateDeviceInfoList(&count), FT_OK, "FT_CreateDeviceInfoList");
         Detail d;
         c.expect_eq(d.get(count), FT_DEVICE_NOT_FOUND, "FT_GetDeviceInfoDetail(count)");
         c.expect(d.flags == 0xFFFFFFFF && d.type == 0xFFFFFFFF &&
                      d.handle == &Detail::guard_handle &&
                      untouched(d.serial, d.serial + sizeof d.serial) &&
                      untouched(d.description, d.description + sizeof d.description),
                  "the outputs untouched");
     }},
    {"FT_OpenEx finds the adapter by its serial number, description and location",
     [](Check& c) {
         Detail d;
         if (!listed_alone(c, d)) {
             return;
         }
         const struct {
             const char* how;
             void* name;
             std::uint32_t flags;
         } ways[] = {
             {"serial number", d.serial, FT_OPEN_BY_SERIAL_NUMBER},
             {"description", d.description, FT_OPEN_BY_DESCRIPTION},
             {"location", reinterpret_cast<void*>(static_cast<std::uintptr_t>(d.location)),
              FT_OPEN_BY_LOCATION},
         };
         for (const auto& way : ways) {
             FT_HANDLE h = nullptr;
             if (!c.expect_eq(open_ex(way.name, way.flags, h), FT_OK,
                              std::string("FT_OpenEx by ") + way.how)) {
                 continue;
             }
             still_works(c, h);
             int sentinel = 0;
             FT_HANDLE second = &sentinel;
             c.expect_eq(FT_OpenEx(way.name, way.flags, &second), FT_DEVICE_NOT_OPENED,
                         std::string("a second FT_OpenEx by ") + way.how);
             c.expect_eq(FT_Open(0, &second), FT_DEVICE_NOT_OPENED, "FT_Open(0) meanwhile");
             c.expect(second == &sentinel, "the second handle untouched");
             c.expect_eq(FT_Close(h), FT_OK, "FT_Close");
             opened.pop_back();
         }
     }},
    {"FT_OpenEx of a name or location nobody has is not found, the handle left alone",
     [](Check& c) {
         Detail d;
         if (!listed_alone(c, d)) {
             return;
         }
         char other_serial[] = "NOBODY-HAS-IT";
         std::string longer = std::string(d.description) + "X";
         int sentinel = 0;
         FT_HANDLE h = &sentinel;
         c.expect_eq(FT_OpenEx(other_serial, FT_OPEN_BY_SERIAL_NUMBER, &h), FT_DEVICE_NOT_FOUND,
                     "FT_OpenEx of another serial number");
         c.expect_eq(FT_OpenEx(longer.data(), FT_OPEN_BY_DESCRIPTION, &h), FT_DEVICE_NOT_FOUND,
                     "FT_OpenEx of a longer description");
         const auto elsewhere =
             reinterpret_cast<void*>(static_cast<std::uintptr_t>(d.location + 1));
         c.expect_eq(FT_OpenEx(elsewhere, FT_OPEN_BY_LOCATION, &h), FT_DEVICE_NOT_FOUND,
                     "FT_OpenEx of another location");
         c.expect(h == &sentinel, "the handle untouched");
         FT_HANDLE fine;
         open_adapter(c, fine);
     }},
    {"the list and FT_OpenEx: null pointers and unknown flags are invalid parameters",
     [](Check& c) {
         c.expect_eq(FT_CreateDeviceInfoList(nullptr), FT_INVALID_PARAMETER,
                     "FT_CreateDeviceInfoList(nullptr)");
         Detail d;
         if (!listed_alone(c, d)) {
             return;
         }
         std::uint32_t n = 0;
         char s[FT_SERIAL_NUMBER_SIZE], t[FT_DESCRIPTION_SIZE];
         FT_HANDLE h = nullptr;
         const FT_STATUS nulls[] = {
             FT_GetDeviceInfoDetail(0, nullptr, &n, &n, &n, s, t, &h),
             FT_GetDeviceInfoDetail(0, &n, nullptr, &n, &n, s, t, &h),
             FT_GetDeviceInfoDetail(0, &n, &n, nullptr, &n, s, t, &h),
             FT_GetDeviceInfoDetail(0, &n, &n, &n, nullptr, s, t, &h),
             FT_GetDeviceInfoDetail(0, &n, &n, &n, &n, nullptr, t, &h),
             FT_GetDeviceInfoDetail(0, &n, &n, &n, &n, s, nullptr, &h),
             FT_GetDeviceInfoDetail(0, &n, &n, &n, &n, s, t, nullptr),
             FT_OpenEx(nullptr, FT_OPEN_BY_SERIAL_NUMBER, &h),
             FT_OpenEx(nullptr, FT_OPEN_BY_DESCRIPTION, &h),
             FT_OpenEx(d.serial, FT_OPEN_BY_SERIAL_NUMBER, nullptr),
             FT_OpenEx(d.serial, 8, &h),
             FT_OpenEx(d.serial, FT_OPEN_BY_SERIAL_NUMBER | FT_OPEN_BY_DESCRIPTION, &h),
         };
         for (std::size_t i = 0; i < sizeof nulls / sizeof nulls[0]; ++i) {
             c.expect_eq(nulls[i], FT_INVALID_PARAMETER, "call " + std::to_string(i + 1));
         }
         FT_HANDLE fine;
         open_adapter(c, fine);
     }},

    // Line settings.
    {"the baud rates the back end takes, and those it refuses",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h)) {
             return;
         }
         for (const std::uint32_t baud : rig.accepted_bauds) {
             c.expect_eq(FT_SetBaudRate(h, baud), FT_OK,
                         "FT_SetBaudRate(" + std::to_string(baud) + ")");
         }
         for (const std::uint32_t baud : rig.refused_bauds) {
             c.expect_eq(FT_SetBaudRate(h, baud), FT_INVALID_BAUD_RATE,
                         "FT_SetBaudRate(" + std::to_string(baud) + ")");
         }
     }},
    {"8N1 and the characteristics the back end takes; codes D2XX does not know are refused",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h)) {
             return;
         }
         std::vector<std::vector<std::uint8_t>> taken = rig.accepted_characteristics;
         taken.push_back({FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE});
         for (const auto& chosen : taken) {
             c.expect_eq(FT_SetDataCharacteristics(h, chosen[0], chosen[1], chosen[2]), FT_OK,
                         "FT_SetDataCharacteristics(" + std::to_string(chosen[0]) + ", " +
                             std::to_string(chosen[1]) + ", " + std::to_string(chosen[2]) + ")");
         }
         const std::uint8_t unknown[][3] = {{6, 0, 0}, {9, 0, 0}, {8, 1, 0}, {8, 3, 0}, {8, 0, 5}};
         for (const auto& codes : unknown) {
             c.expect_eq(FT_SetDataCharacteristics(h, codes[0], codes[1], codes[2]),
                         FT_INVALID_PARAMETER,
                         "FT_SetDataCharacteristics(" + std::to_string(codes[0]) + ", " +
                             std::to_string(codes[1]) + ", " + std::to_string(codes[2]) + ")");
         }
     }},
    {"any time-outs are taken",
     [](Check& c) {
         FT_HANDLE h;
         if (open_adapter(c, h)) {
             c.expect_eq(FT_SetTimeouts(h, 0, 0), FT_OK, "FT_SetTimeouts(0, 0)");
             c.expect_eq(FT_SetTimeouts(h, 0xFFFFFFFF, 0xFFFFFFFF), FT_OK,
                         "FT_SetTimeouts(max, max)");
         }
     }},

    {"the latency timer reads 16 ms at the open and holds each value it takes",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h)) {
             return;
         }
         std::uint8_t ms = 0;
         c.expect_eq(FT_GetLatencyTimer(h, &ms), FT_OK, "FT_GetLatencyTimer");
         c.expect_eq(ms, std::uint8_t{16}, "the timer at the open");
         for (const std::uint8_t taken : rig.accepted_latencies) {
             const std::string set = "FT_SetLatencyTimer(" + std::to_string(taken) + ")";
             c.expect_eq(FT_SetLatencyTimer(h, taken), FT_OK, set);
             c.expect_eq(FT_GetLatencyTimer(h, &ms), FT_OK, "FT_GetLatencyTimer after " + set);
             c.expect_eq(ms, taken, "the timer after " + set);
         }
         const std::uint8_t held = ms;
         for (const std::uint8_t refused : rig.refused_latencies) {
             const std::string set = "FT_SetLatencyTimer(" + std::to_string(refused) + ")";
             c.expect_eq(FT_SetLatencyTimer(h, refused), FT_INVALID_PARAMETER, set);
             c.expect_eq(FT_GetLatencyTimer(h, &ms), FT_OK, "FT_GetLatencyTimer after " + set);
             c.expect_eq(ms, held, "the timer unchanged by " + set);
         }
     }},
    {"closed and opened again, the latency timer reads as the first open found it",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h)) {
             return;
         }
         c.expect_eq(FT_SetLatencyTimer(h, 2), FT_OK, "FT_SetLatencyTimer(2)");
         c.expect_eq(FT_Close(h), FT_OK, "FT_Close");
         FT_HANDLE again;
         std::uint8_t ms = 0;
         if (open_adapter(c, again)) {
             c.expect_eq(FT_GetLatencyTimer(again, &ms), FT_OK, "FT_GetLatencyTimer");
             c.expect_eq(ms, std::uint8_t{16}, "the timer at the second open");
         }
     }},

    // Bytes.
    {"an idle adapter reports no events",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h)) {
             return;
         }
         std::uint32_t rx = 0, tx = 0, events = 0xFFFFFFFF;
         c.expect_eq(FT_GetStatus(h, &rx, &tx, &events), FT_OK, "FT_GetStatus");
         c.expect_eq(events, 0, "the event status");
     }},
    {"a read of what FT_GetStatus reports returns exactly that",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h) || !terminal_line(c, h, 1000)) {
             return;
         }
         const std::uint32_t waiting = bytes_sent_to_host(h);
         if (!c.expect(waiting > 0, "bytes waiting once the rig sent some")) {
             return;
         }
         std::vector<std::uint8_t> buffer(waiting);
         std::uint32_t got = 0;
         c.expect_eq(FT_Read(h, buffer.data(), waiting, &got), FT_OK, "FT_Read");
         c.expect_eq(got, waiting, "the count read");
     }},
    {"a read of more than waits returns what came within the time-out, with FT_OK",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h) || !terminal_line(c, h, 50)) {
             return;
         }
         const std::uint32_t waiting = bytes_sent_to_host(h);
         if (!c.expect(waiting > 0, "bytes waiting once the rig sent some")) {
             return;
         }
         const std::uint32_t asked = waiting + 200;
         std::vector<std::uint8_t> buffer(asked);
         std::uint32_t got = 0;
         c.expect_eq(FT_Read(h, buffer.data(), asked, &got), FT_OK, "FT_Read");
         c.expect(got >= waiting && got < asked,
                  "at least the " + std::to_string(waiting) + " bytes waiting and fewer than the " +
                      std::to_string(asked) + " asked, got " + std::to_string(got));
     }},
    {"a read of 0 succeeds with 0",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h)) {
             return;
         }
         std::uint8_t buffer[1];
         std::uint32_t got = 99;
         c.expect_eq(FT_Read(h, buffer, 0, &got), FT_OK, "FT_Read of 0");
         c.expect_eq(got, 0, "the count read");
     }},
    {"a write of 0 succeeds with 0",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h)) {
             return;
         }
         std::uint8_t buffer[1] = {0x7E};
         std::uint32_t written = 99;
         c.expect_eq(FT_Write(h, buffer, 0, &written), FT_OK, "FT_Write of 0");
         c.expect_eq(written, 0, "the count written");
     }},
    // A failed call is no unplugged adapter: one that is there is never gone.
    {"an adapter that is there is not gone",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h)) {
             return;
         }
         c.expect(!d2xx_adapter_gone(h), "d2xx_adapter_gone of the open adapter");
     }},
    // Waiting for bytes.
    {"the wait for bytes returns at once when bytes wait",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h) || !terminal_line(c, h, 300)) {
             return;
         }
         if (!c.expect(bytes_sent_to_host(h) > 0, "bytes waiting once the rig sent some")) {
             return;
         }
         const std::uint32_t start = platform_clock_ms();
         c.expect_eq(d2xx_wait_for_receive(h, 5000),
                     rig.blocks_for_receive ? FT_OK : FT_NOT_SUPPORTED, "d2xx_wait_for_receive");
         c.expect(platform_clock_ms() - start < 1000, "returned well before its 5000 ms");
     }},
    {"a read of part of what waits leaves the rest waiting, and the wait ends at once for it",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h) || !terminal_line(c, h, 300)) {
             return;
         }
         const std::uint32_t waiting = bytes_sent_to_host(h);
         if (!c.expect(waiting > 1, "more than one byte waiting once the rig sent some")) {
             return;
         }
         std::uint8_t first = 0;
         std::uint32_t got = 0;
         c.expect_eq(FT_Read(h, &first, 1, &got), FT_OK, "FT_Read of 1");
         const std::uint32_t start = platform_clock_ms();
         c.expect_eq(d2xx_wait_for_receive(h, 5000),
                     rig.blocks_for_receive ? FT_OK : FT_NOT_SUPPORTED, "d2xx_wait_for_receive");
         c.expect(platform_clock_ms() - start < 1000, "returned well before its 5000 ms");
         std::uint32_t rx = 0, tx = 0, events = 0;
         c.expect_eq(FT_GetStatus(h, &rx, &tx, &events), FT_OK, "FT_GetStatus");
         c.expect(rx >= waiting - 1, std::to_string(waiting - 1) +
                                         " bytes or more still waiting, " + std::to_string(rx) +
                                         " reported");
         std::vector<std::uint8_t> rest(rx + 1);
         c.expect_eq(FT_Read(h, rest.data(), rx, &got), FT_OK, "FT_Read of the rest");
         c.expect_eq(got, rx, "the count read");
     }},
    // The caller asks the queue after every wait, so a look of the wait's own
    // would be a second per wake-up.
    {"once the handle was waited on, a wait asks no status of its own",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h) || !terminal_line(c, h, 300)) {
             return;
         }
         read_off_what_waits(h);
         d2xx_wait_for_receive(h, 0);
         for (int i = 0; i < 5; ++i) {
             const unsigned before = status_looks;
             d2xx_wait_for_receive(h, 10);
             c.expect_eq(status_looks - before, 0, "status looks in wait " + std::to_string(i + 1));
             read_off_what_waits(h);
         }
     }},
    {"with nothing waiting, the wait lasts its time unless bytes come",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h) || !terminal_line(c, h, 300)) {
             return;
         }
         read_off_what_waits(h);
         std::uint32_t rx = 0, tx = 0, events = 0;
         const std::uint32_t start = platform_clock_ms();
         const FT_STATUS status = d2xx_wait_for_receive(h, 200);
         const std::uint32_t passed = platform_clock_ms() - start;
         if (!rig.blocks_for_receive) {
             c.expect_eq(status, FT_NOT_SUPPORTED, "d2xx_wait_for_receive");
             c.expect(passed < 100, "returned at once, took " + std::to_string(passed) + " ms");
             return;
         }
         c.expect_eq(status, FT_OK, "d2xx_wait_for_receive");
         const bool came =
             c.expect_eq(FT_GetStatus(h, &rx, &tx, &events), FT_OK, "FT_GetStatus") && rx > 0;
         // The clock counts whole milliseconds.
         c.expect(came || passed >= 199,
                  "bytes came, or the 200 ms passed; took " + std::to_string(passed) + " ms");
         c.expect(passed < 2000, "ended soon after its time, took " + std::to_string(passed));
     }},
#if !defined(_WIN32)
    {"the joint wait ends at once for standard input, and lasts its time without",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h) || !terminal_line(c, h, 300)) {
             return;
         }
         read_off_what_waits(h);
         std::uint32_t rx = 0, tx = 0, events = 0;
         const FT_STATUS blocking = rig.blocks_for_receive ? FT_OK : FT_NOT_SUPPORTED;
         int ends[2];
         const int saved = dup(0);
         if (!c.expect(pipe(ends) == 0 && dup2(ends[0], 0) == 0, "a pipe as standard input")) {
             return;
         }
         std::uint32_t start = platform_clock_ms();
         c.expect_eq(d2xx_wait_for_receive_or_input(h, 200), blocking, "with nothing to read");
         std::uint32_t passed = platform_clock_ms() - start;
         const bool came =
             c.expect_eq(FT_GetStatus(h, &rx, &tx, &events), FT_OK, "FT_GetStatus") && rx > 0;
         c.expect(!rig.blocks_for_receive || came || passed >= 199,
                  "bytes came, or the 200 ms passed; took " + std::to_string(passed) + " ms");
         c.expect(passed < 2000, "ended soon after its time, took " + std::to_string(passed));
         c.expect(write(ends[1], "x", 1) == 1, "a byte to read");
         start = platform_clock_ms();
         c.expect_eq(d2xx_wait_for_receive_or_input(h, 5000), blocking, "with a byte to read");
         passed = platform_clock_ms() - start;
         c.expect(passed < 1000,
                  "returned well before its 5000 ms, took " + std::to_string(passed));
         dup2(saved, 0);
         close(saved);
         close(ends[0]);
         close(ends[1]);
     }},
#endif
    {"a whole frame is written whole",
     [](Check& c) {
         FT_HANDLE h;
         if (!open_adapter(c, h) || !terminal_line(c, h, 300)) {
             return;
         }
         Bytes at_ni = at_command_ni;
         const auto size = static_cast<std::uint32_t>(at_ni.size());
         std::uint32_t written = 0;
         c.expect_eq(FT_Write(h, at_ni.data(), size, &written), FT_OK, "FT_Write");
         c.expect_eq(written, size, "the count written");
     }},
};

} // namespace

int main(int argc, char** argv) {
    const Suite suite = {"d2xx contract", rig.attach, [] {
                             close_what_is_open();
                             rig.detach();
                         }};
    return run_cases(suite, cases, argc, argv);
}
