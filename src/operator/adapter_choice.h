// Which adapter the terminal opens: the first one, the one with a given USB
// serial number, or (on back ends with device paths) a serial device by its
// path; and the list of the adapters attached.
#pragma once

#include "d2xx.h"

#include <cstdint>

// Both keep the pointer: it must live as long as the run (an argv string).
void choose_serial_number(const char* serial);
void choose_device_path(const char* path);
// The adapter's latency timer, set as it opens; without a call it keeps its own.
void choose_latency(std::uint8_t ms);

// Whether the adapter chosen (or any, when none was) is attached, asked
// without a word on standard error.
bool chosen_adapter_attached();
// From now on the adapter open is the one chosen, by its serial number, when
// the operator chose none: the one to wait for should it go.
void keep_chosen_adapter();

// One line per adapter on standard output: index, COM port or device path,
// chip, serial number, description. Returns the exit code: 0 when there is
// an adapter, 1 with one line on standard error when there is none.
int list_adapters();
