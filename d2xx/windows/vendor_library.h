// FTD2XX.dll, the vendor's D2XX library, loaded when the adapter is opened.
#pragma once

#include <cstddef>

// The calls taken from the library; vendor_library.cpp names them in this order.
enum VendorCall : std::size_t {
    vendor_open,
    vendor_get_com_port_number,
    vendor_get_device_info,
    vendor_set_baud_rate,
    vendor_set_data_characteristics,
    vendor_set_timeouts,
    vendor_get_status,
    vendor_read,
    vendor_write,
    vendor_close,
    vendor_open_ex,
    vendor_create_device_info_list,
    vendor_get_device_info_detail,
    vendor_set_event_notification,
    vendor_set_latency_timer,
    vendor_get_latency_timer,
    vendor_call_count
};

// The address of a call as the loader hands it over; cast to the call's type.
using VendorEntry = void (*)();

// Loads the library and all its calls unless that is done already. When the
// library or one of its calls is missing, one line on stderr says what is
// missing and where the driver comes from, and nothing stays loaded.
bool vendor_load();

// The loaded library's entry for a call; nullptr while nothing is loaded.
VendorEntry vendor_entry(VendorCall call);
