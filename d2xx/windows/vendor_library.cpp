#include "vendor_library.h"

#include <cstdio>
#include <windows.h>

namespace {

constexpr const char* library_name = "FTD2XX.dll";
constexpr const char* driver_source =
    "install FTDI's D2XX driver from https://ftdichip.com/drivers/d2xx-drivers/";

constexpr const char* call_names[vendor_call_count] = {
    "FT_Open",
    "FT_GetComPortNumber",
    "FT_GetDeviceInfo",
    "FT_SetBaudRate",
    "FT_SetDataCharacteristics",
    "FT_SetTimeouts",
    "FT_GetStatus",
    "FT_Read",
    "FT_Write",
    "FT_Close",
    "FT_OpenEx",
    "FT_CreateDeviceInfoList",
    "FT_GetDeviceInfoDetail",
    "FT_SetEventNotification",
    "FT_SetLatencyTimer",
    "FT_GetLatencyTimer",
};

HMODULE library = nullptr;
VendorEntry entries[vendor_call_count] = {};

} // namespace

bool vendor_load() {
    if (library != nullptr) {
        return true;
    }
    // The program's own folder first, then the system folder where the driver
    // puts the library; never the working directory, which may hold anything.
    HMODULE loaded = LoadLibraryExA(library_name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (loaded == nullptr) {
        std::fprintf(stderr, "%s could not be loaded (system error %lu): %s\n", library_name,
                     static_cast<unsigned long>(GetLastError()), driver_source);
        return false;
    }
    for (std::size_t call = 0; call < vendor_call_count; ++call) {
        FARPROC address = GetProcAddress(loaded, call_names[call]);
        if (address == nullptr) {
            std::fprintf(stderr, "%s has no %s: %s\n", library_name, call_names[call],
                         driver_source);
            FreeLibrary(loaded);
            return false;
        }
        entries[call] = reinterpret_cast<VendorEntry>(address);
    }
    library = loaded;
    return true;
}

VendorEntry vendor_entry(VendorCall call) {
    return library != nullptr ? entries[call] : nullptr;
}
